/*
 * Checks that the library's index survives several writers and sudden kills. Writers are second
 * processes running the worker program, or threads with their own store or lock on the same
 * folder. Afterwards the tests compare record ids, order and counts, or expect a busy answer while
 * someone else holds the lock. The kill test reads manifest.json straight from disk without the
 * lock, so it can notice a half-written file that a normal request might hide.
 */
#include <gtest/gtest.h>

#include "common/BoundedJson.h"
#include "library/CollectionLock.h"
#include "library/LibraryRecord.h"
#include "library/Manifest.h"
#include "support/LibraryFixtures.h"

#include <atomic>
#include <iostream>
#include <set>
#include <thread>

using namespace kibbo::test;
using kibbo::SoundLibrary;

namespace
{
const auto msgBusy = utf8 ("素材库正忙，请稍后重试。");

// The program's path goes in front because ChildProcess takes the first entry as the executable.
// The list is passed by value, so the caller's stays as it was.
juce::StringArray workerArgs (juce::StringArray args)
{
    args.insert (0, KIBBO_LIBRARY_WORKER);
    return args;
}

// Callers must first make sure that records is an array, as the pointer is used unchecked.
// Duplicates collapse in the set, so a set smaller than the array reveals a repeated id.
std::set<juce::String> idsIn (const juce::var& records)
{
    std::set<juce::String> ids;
    for (auto& record : *records.getArray())
        ids.insert (record["id"].toString());
    return ids;
}

// Takes no lock and gives a void value when the text does not parse. Callers test for an array to
// tell a torn index from a whole one.
juce::var readIndexDirectly (const juce::File& root)
{
    juce::var parsed;
    const auto text = root.getChildFile ("manifest.json").loadFileAsString();
    if (kibbo::parseJsonBounded (text, parsed).failed())
        return {};
    return parsed;
}

/** The count the "bump" worker keeps in the first record's note; -1 for a torn index. */
juce::int64 countIn (const juce::var& index)
{
    // The -1 lies below any count the worker saves, so a loop waiting for a higher count simply
    // reads again.
    return index.isArray() && index.size() > 0 ? index[0]["note"].toString().getLargeIntValue() : -1;
}
} // namespace

TEST (LibraryConcurrency, TwoProcessesAddingAtOnceLoseNothing)
{
    TempRoot t;
    juce::ChildProcess first, second;

    ASSERT_TRUE (first.start (workerArgs ({ "add", t.root.getFullPathName(), "100", "first" })));
    ASSERT_TRUE (second.start (workerArgs ({ "add", t.root.getFullPathName(), "100", "second" })));

    ASSERT_TRUE (first.waitForProcessToFinish (60000));
    ASSERT_TRUE (second.waitForProcessToFinish (60000));
    EXPECT_EQ (first.getExitCode(), 0u) << first.readAllProcessOutput();
    EXPECT_EQ (second.getExitCode(), 0u) << second.readAllProcessOutput();

    const auto records = readIndexDirectly (t.root);
    ASSERT_TRUE (records.isArray());
    // Both workers add 100 entries under different ids, so a writer saving over the other's index
    // would leave fewer than 200.
    ASSERT_EQ (records.size(), 200);

    std::set<juce::String> expected;
    for (int i = 0; i < 100; ++i)
    {
        expected.insert (idFor ("first" + juce::String (i)));
        expected.insert (idFor ("second" + juce::String (i)));
    }
    EXPECT_EQ (idsIn (records), expected);

    // Each process's entries keep their own order, however the two interleaved.
    int nextFirst = 0, nextSecond = 0, switches = 0;
    juce::String previous;
    for (auto& record : *records.getArray())
    {
        const auto id = record["id"].toString();
        // The record must be the next one due from either writer. With nextFirst at 3 and
        // nextSecond at 0, "first3" belongs to the first writer and moves its counter to 4; any
        // other id is compared with "second0", so a skipped or reordered entry fails there.
        const juce::String owner (id == idFor ("first" + juce::String (nextFirst)) ? "first" : "second");
        EXPECT_EQ (id, owner == "first" ? idFor ("first" + juce::String (nextFirst++))
                                        : idFor ("second" + juce::String (nextSecond++)));
        // The first record has no predecessor and so counts as no hand-over. A low total would
        // mean that the writers hardly overlapped.
        switches += (previous.isNotEmpty() && previous != owner) ? 1 : 0;
        previous = owner;
    }
    std::cout << "[ figures  ] two processes: " << switches << " hand-overs between writers in 200 adds" << std::endl;
    // Counts the stored audio too: an index of 200 entries would not show that one writer's files
    // had been lost.
    EXPECT_EQ (t.root.getChildFile ("assets").getNumberOfChildFiles (juce::File::findFiles), 200);
}

TEST (LibraryConcurrency, TwoThreadsOfOneProcessAddingAtOnceLoseNothing)
{
    // Two editors of one host process, each with its own store object on the same folder.
    TempRoot t;
    // Separate objects share nothing in memory here but the folder, so the protection has to come
    // from the lock on it.
    SoundLibrary a (t.root), b (t.root);
    std::atomic<int> failures { 0 };

    // Threads only count failures, atomically; the main thread checks the total after both joins.
    auto adder = [&] (const SoundLibrary& library, const juce::String& seed)
    {
        for (int i = 0; i < 60; ++i)
            if (! succeeded (library.handleRequest (addRequest (idFor (seed + juce::String (i)), smallWav()))))
                ++failures;
    };

    // std::thread copies its arguments unless they are wrapped, and cref makes each thread use the
    // store made above.
    std::thread first (adder, std::cref (a), "a");
    std::thread second (adder, std::cref (b), "b");
    first.join();
    second.join();

    EXPECT_EQ (failures.load(), 0);
    const auto records = valueOf (a.handleRequest (request ("list")));
    ASSERT_TRUE (records.isArray());
    EXPECT_EQ (records.size(), 120);
    EXPECT_EQ (idsIn (records).size(), 120u);
}

TEST (LibraryConcurrency, LockHeldByAnotherProcessMakesTheJobBusy)
{
    TempRoot t;
    juce::ChildProcess holder;
    ASSERT_TRUE (holder.start (workerArgs ({ "hold", t.root.getFullPathName(), "1500" })));

    char buffer[16] = {};
    // Waits for the six letters of "locked", which the worker prints only once it has the lock.
    // Without this the requests below could run before it was taken.
    ASSERT_GT (holder.readProcessOutput (buffer, 6), 0);
    ASSERT_EQ (juce::String (buffer, 6), "locked");

    // These requests carry no fields, yet must answer busy and not complain about what is absent,
    // so the lock comes before any look at the arguments. All four have to finish within the 1500
    // ms hold.
    for (auto action : { "list", "add", "prepare", "patch" })
        EXPECT_EQ (errorOf (run (t.root, request (action), 100)), msgBusy) << action;
    EXPECT_FALSE (t.root.exists());     // nothing was done without the lock

    ASSERT_TRUE (holder.waitForProcessToFinish (10000));
    EXPECT_TRUE (succeeded (run (t.root, request ("list"), 4000)));
}

TEST (LibraryConcurrency, LockHeldByAnotherThreadMakesTheJobBusy)
{
    TempRoot t;
    std::atomic<bool> held { false }, release { false };

    std::thread holder ([&]
    {
        // The lock is made, entered and left within this one thread. Setting release ends the
        // function and its lock with it, and the join below makes sure of that before the last
        // request.
        kibbo::library::CollectionLock lock (t.root);
        held = lock.enter (1000);
        while (! release)
            juce::Thread::sleep (1);
    });

    while (! held)
        juce::Thread::sleep (1);

    EXPECT_EQ (errorOf (run (t.root, request ("list"), 100)), msgBusy);

    release = true;
    holder.join();
    EXPECT_TRUE (succeeded (run (t.root, request ("list"), 100)));
}

TEST (LibraryConcurrency, KilledMidSaveTheIndexIsAlwaysAWholeVersion)
{
    // A large index makes each save long enough for kills to land inside it.
    constexpr int records = 80;
    TempRoot t;
    t.root.createDirectory();
    // The curve has 700 times 6, so 4,200 characters: enough to swell 80 records to over 300,000
    // characters, yet below the size at which a record drops an object.
    const auto bulk = object ({ { "curve", juce::String::repeatedString ("0.125,", 700) } });
    juce::Array<juce::var> fixture;
    for (int i = 0; i < records; ++i)
        fixture.add (kibbo::library::buildRecord (object ({ { "name", "take " + juce::String (i) }, { "note", "0" }, { "recipe", bulk } }),
                                                  idFor ("crash" + juce::String (i)), 1000 + i));
    ASSERT_TRUE (kibbo::library::saveManifest (t.root, fixture));

    // Only the first record is patched by the worker. The others are kept as text, record i at
    // index i - 1, to show that no save alters a neighbour.
    const auto target = idFor ("crash0");
    std::vector<juce::String> untouched;
    for (int i = 1; i < records; ++i)
        untouched.push_back (juce::JSON::toString (fixture[i]));

    std::cout << "[ figures  ] index of " << t.root.getChildFile ("manifest.json").getSize() << " bytes" << std::endl;

    // The fixed seed gives the same series of delays on each run, though where a kill lands still
    // depends on the machine.
    juce::Random random (20240611);
    juce::int64 lastCount = 0;
    int kills = 0, reads = 0, tornReads = 0;

    // Reading while saves run is itself a check: a reader must never meet a half-written index.
    auto readWhileSaving = [&]
    {
        const auto index = readIndexDirectly (t.root);
        ++reads;
        if (! index.isArray() || index.size() != records)
            ++tornReads;
        return countIn (index);
    };

    for (int round = 0; round < 12; ++round)
    {
        juce::ChildProcess worker;
        // Flags of 0 leave the worker's output uncaptured, since nothing here reads it.
        ASSERT_TRUE (worker.start (workerArgs ({ "bump", t.root.getFullPathName(), target }), 0));

        // Kill only once this worker has saved at least once, then at a random point of its
        // save cycle, so that every round tests a kill among saves however slow the machine is.
        const auto giveUp = juce::Time::getMillisecondCounter() + 30000;
        // The worker starts from the count on disk, so with lastCount at 7 its first save shows 8
        // and ends the wait. After 30 seconds the wait gives up, and the count check below reports
        // the round.
        while (readWhileSaving() <= lastCount && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (1);

        // Adds 0 to 59 ms, and keeps reading throughout so that readers and saves overlap.
        const auto killAt = juce::Time::getMillisecondCounter() + (juce::uint32) random.nextInt (60);
        while (juce::Time::getMillisecondCounter() < killAt)
            readWhileSaving();

        ASSERT_TRUE (worker.kill());
        // The process must be gone before the index is read, or a last save could change it
        // between the read and the checks.
        ASSERT_TRUE (worker.waitForProcessToFinish (5000));
        ++kills;

        const auto index = readIndexDirectly (t.root);
        ASSERT_TRUE (index.isArray()) << "torn index after kill " << kills;
        ASSERT_EQ (index.size(), records);

        const auto count = countIn (index);
        EXPECT_GT (count, lastCount) << "no save in round " << round;
        // A patch must neither add nor drop keys, however often it is repeated.
        EXPECT_EQ (index[0].getDynamicObject()->getProperties().size(), fixture[0].getDynamicObject()->getProperties().size());
        lastCount = count;

        for (int i = 1; i < records; ++i)
            ASSERT_EQ (juce::JSON::toString (index[i]), untouched[(size_t) i - 1]) << "record " << i;
    }

    EXPECT_EQ (tornReads, 0) << "of " << reads << " reads during saves";
    std::cout << "[ figures  ] " << kills << " kills, " << lastCount << " saves completed in between, "
              << reads << " reads during saves, " << tornReads << " torn" << std::endl;

    // The one subtracted is manifest.json itself; folders such as assets are not counted.
    std::cout << "[ figures  ] " << t.root.getNumberOfChildFiles (juce::File::findFiles) - 1
              << " kills landed inside a save's write (temporary files left beside the index)" << std::endl;

    // Left-over temporary files do not disturb the next job.
    const auto listed = run (t.root, request ("list"));
    ASSERT_TRUE (succeeded (listed));
    EXPECT_EQ (valueOf (listed).size(), records);
}
