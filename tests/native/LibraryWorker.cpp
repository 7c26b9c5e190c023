// A small console program the collection tests start as a second process:
//
//   kibbo_library_worker add <root> <count> <seed>   adds <count> entries, ids from <seed>, a few ms apart; exit 0 when all succeeded
//   kibbo_library_worker bump <root> <id>            patches the first entry (<id>) with a rising count in its note, forever
//   kibbo_library_worker hold <root> <ms>            holds the collection lock for <ms>, printing "locked" once it has it
#include "library/CollectionLock.h"
#include "support/LibraryFixtures.h"

#include <iostream>

using namespace kibbo::test;

namespace
{
int addEntries (const juce::File& root, int count, const juce::String& seed)
{
    const auto audio = smallWav();
    juce::Random random (seed.hashCode());

    for (int i = 0; i < count; ++i)
    {
        // A page awaits each answer and does some work before its next request. The pause also
        // matters to the lock: JUCE polls it every 10 ms on Linux, so a process that asked again
        // the instant it let go would win every time and hold the other off for its whole run.
        juce::Thread::sleep (1 + random.nextInt (12));

        const auto answer = run (root, addRequest (idFor (seed + juce::String (i)), audio, { { "name", seed + " " + juce::String (i) } }));

        if (! succeeded (answer))
        {
            std::cerr << "add " << i << " failed: " << errorOf (answer) << std::endl;
            return 1;
        }
    }

    return 0;
}

int bumpForever (const juce::File& root, const juce::String& id)
{
    // Reads the count once, then saves count + 1, count + 2, … until it is killed, so every
    // index version on disk carries a larger count than the one before.
    const auto listed = run (root, request ("list"));
    const auto records = valueOf (listed);

    if (! records.isArray() || records.size() == 0)
    {
        std::cerr << "list failed: " << errorOf (listed) << std::endl;
        return 1;
    }

    auto count = records[0]["note"].toString().getLargeIntValue();

    for (;;)
    {
        const auto answer = run (root, request ("patch", { { "id", id }, { "patch", object ({ { "note", juce::String (++count) } }) } }));

        if (! succeeded (answer))
        {
            std::cerr << "patch failed: " << errorOf (answer) << std::endl;
            return 1;
        }
    }
}

int holdLock (const juce::File& root, int milliseconds)
{
    kibbo::library::CollectionLock lock (root);

    if (! lock.enter (10000))
        return 1;

    std::cout << "locked" << std::endl;
    juce::Thread::sleep (milliseconds);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 4 && args[0] == "add")
        return addEntries (juce::File (args[1]), args[2].getIntValue(), args[3]);

    if (args.size() == 3 && args[0] == "bump")
        return bumpForever (juce::File (args[1]), args[2]);

    if (args.size() == 3 && args[0] == "hold")
        return holdLock (juce::File (args[1]), args[2].getIntValue());

    std::cerr << "usage: kibbo_library_worker add <root> <count> <seed> | bump <root> <id> | hold <root> <ms>" << std::endl;
    return 2;
}
