// Writes that fail half-way (a full disk, a file-size limit) or files found damaged: every
// writer reports the failure and leaves what was there before, and nothing readable is ever
// replaced by less than it held.
#include <gtest/gtest.h>

#include "editor/FileSaver.h"
#include "editor/HostedStorage.h"
#include "library/LibraryMessages.h"
#include "library/Manifest.h"
#include "support/DiskFull.h"
#include "support/LibraryFixtures.h"

using namespace kibbo::test;
using kibbo::HostedStorage;

namespace
{
/** Files the storage keeps in a folder, by name. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (file.getFileName());
    // Directory listings come in no fixed order, so sorting lets a test compare the result with a
    // literal list.
    names.sort (false);
    return names;
}

juce::var storedItems (const juce::File& folder)
{
    // A missing or unparsable file gives a void var whose properties read as empty, so a check on
    // a stored value fails instead of crashing.
    return juce::JSON::parse (folder.getChildFile ("page-storage.json"));
}

// Calls onClose with the preset file before launch returns, so no window or message loop is needed
// for the answer to arrive.
struct NoDialog : kibbo::SaveDialog
{
    explicit NoDialog (juce::File f) : chosen (std::move (f)) {}
    void launch (const juce::File&, std::function<void (const juce::File&)> onClose) override { onClose (chosen); }
    juce::File chosen;
};
} // namespace

TEST (WriteFailures, ACollectionAddCutShortLeavesNoAssetAndNoRecord)
{
    TempRoot t;
    ASSERT_TRUE (succeeded (run (t.root, addRequest (idFor ("first"), smallWav()))));
    // Compared byte for byte later, so even the same records written in another form would show
    // up.
    const auto manifestBefore = fileBytes (kibbo::library::manifestFile (t.root));

    const auto audio = smallWav (2, 48000, 20000);   // 80 kB, far past the limit below
    const auto id = idFor ("second");
    {
        // The limit ends with this block, so the checks and the retry below run with normal writes
        // again.
        ScopedWriteLimit full (16384);
        const auto answer = run (t.root, addRequest (id, audio));
        EXPECT_EQ (errorOf (answer), utf8 (kibbo::library::messages::addAudioNotWritten));
    }

    EXPECT_EQ (fileBytes (kibbo::library::manifestFile (t.root)), manifestBefore);
    // filesBelow counts folders as well as files, so 1 means the first add's audio and nothing
    // else, not even an empty folder.
    EXPECT_EQ (filesBelow (t.root.getChildFile ("assets")).size(), 1) << filesBelow (t.root).joinIntoString (", ");

    // Nothing of the failed try stands in the way of the same add once there is room.
    const auto retried = run (t.root, addRequest (id, audio));
    ASSERT_TRUE (succeeded (retried)) << errorOf (retried);
    // A failed listing gives an empty var of size 0, so 2 shows both that the index reads and that
    // the retry added one record.
    EXPECT_EQ (listOf (t.root).size(), 2);
}

TEST (WriteFailures, ASaveCutShortKeepsTheChosenFileAsItWas)
{
    TempRoot t;
    const auto target = t.sandbox.getChildFile ("take.wav");
    ASSERT_TRUE (target.replaceWithText ("before"));

    juce::StringArray messages;
    // Both lambdas capture by reference, so messages and target are declared first and outlive the
    // saver.
    kibbo::FileSaver saver ([&] (const juce::String& m) { messages.add (m); },
                            [&] { return std::make_unique<NoDialog> (target); });
    {
        ScopedWriteLimit full (1024);
        // The 8192 bytes are eight times the limit, so the write has to break off part-way.
        saver.save ("take.wav", juce::MemoryBlock (8192, true));
    }

    EXPECT_EQ (target.loadFileAsString(), "before");
    // Comparing whole lists demands exactly one message: silence and a second report both fail.
    EXPECT_EQ (messages, juce::StringArray (juce::String::fromUTF8 ("保存失败，请选择可写入的位置。")));
    EXPECT_EQ (namesIn (t.sandbox), juce::StringArray ("take.wav")) << "no temporary file left behind";
}

TEST (WriteFailures, AStorageSaveCutShortKeepsTheFileAndTheChange)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    {
        // This storage is destroyed before the next one is made, so the second starts from what is
        // on disk.
        HostedStorage first (folder.getFile());
        first.apply ("set", "kibbo-games-shared-v3", "{\"games\":{\"merge\":{\"best\":2048}}}");
        ASSERT_TRUE (first.save());
    }
    const auto before = folder.getFile().getChildFile ("page-storage.json").loadFileAsString();

    HostedStorage storage (folder.getFile());
    storage.apply ("set", "big", juce::String::repeatedString ("x", 10000));
    {
        ScopedWriteLimit full (2048);
        EXPECT_FALSE (storage.save());
    }

    EXPECT_EQ (folder.getFile().getChildFile ("page-storage.json").loadFileAsString(), before);
    // The change must still count as unsaved, because the save below runs without a second apply
    // and has to write "big" from memory.
    EXPECT_TRUE (storage.hasUnsavedChanges());

    ASSERT_TRUE (storage.save());
    const auto saved = storedItems (folder.getFile());
    EXPECT_EQ (saved["big"].toString().length(), 10000);
    EXPECT_TRUE (saved["kibbo-games-shared-v3"].toString().contains ("2048"));
}

TEST (WriteFailures, ADamagedStorageFileIsNeverTakenForAnEmptyOne)
{
    const juce::String good = "{\"kibbo-games-shared-v3\":\"progress\",\"other\":\"kept\"}";

    // Damaged after this process read it: what it held stays, the damaged bytes are kept aside.
    {
        juce::TemporaryFile folder;
        folder.getFile().createDirectory();
        const auto file = folder.getFile().getChildFile ("page-storage.json");
        ASSERT_TRUE (file.replaceWithText (good));

        HostedStorage storage (folder.getFile());
        // The cut falls inside the first value and leaves {"kibbo-games-shared-v3":"prog, which no
        // longer parses. The storage is built before it, while the file is still whole.
        ASSERT_TRUE (file.replaceWithText (good.substring (0, 30)));   // torn

        EXPECT_EQ (juce::JSON::parse (storage.snapshotJson())["other"].toString(), "kept");
        storage.apply ("set", "k", "v");
        ASSERT_TRUE (storage.save());

        const auto saved = storedItems (folder.getFile());
        EXPECT_EQ (saved["kibbo-games-shared-v3"].toString(), "progress");
        EXPECT_EQ (saved["other"].toString(), "kept");
        EXPECT_EQ (saved["k"].toString(), "v");
        EXPECT_EQ (folder.getFile().getChildFile (HostedStorage::damagedCopyName).loadFileAsString(), good.substring (0, 30));
    }

    // Damaged before anything read it: nothing can be known of it, but it is not thrown away.
    for (const char* content : { "not json", "[1,2]", "{\"truncated\":\"val" })
    {
        juce::TemporaryFile folder;
        folder.getFile().createDirectory();
        // Covers text that is no JSON, valid JSON that is an array instead of an object, and an
        // object cut off inside a string. A fresh folder per round keeps one round's damaged copy
        // from passing for the next one's.
        folder.getFile().getChildFile ("page-storage.json").replaceWithText (content);

        HostedStorage storage (folder.getFile());
        storage.apply ("set", "k", "v");
        ASSERT_TRUE (storage.save()) << content;

        EXPECT_EQ (storedItems (folder.getFile())["k"].toString(), "v") << content;
        EXPECT_EQ (folder.getFile().getChildFile (HostedStorage::damagedCopyName).loadFileAsString(), juce::String (content)) << content;
    }
}

TEST (WriteFailures, TheIndexNeverGrowsPastWhatCanBeReadBack)
{
    TempRoot t;
    ASSERT_TRUE (succeeded (run (t.root, addRequest (idFor ("small"), smallWav()))));
    auto records = listOf (t.root);

    // Fill the index to 100 bytes short of its limit.
    auto filler = object ({ { "id", idFor ("filler") }, { "blob", juce::String() } });
    // The list's copy of the var refers to the same DynamicObject, so setting "blob" on filler
    // afterwards also changes the record in the list.
    records.append (filler);
    // Measured with "blob" present but empty, so its key and quotes are already counted and each
    // "a" adds one byte. With an overhead of 500, the limit minus 600 letters gives a file of the
    // limit minus 100.
    const auto overhead = kibbo::library::manifestBytes (records).getSize();
    filler.getDynamicObject()->setProperty ("blob", juce::String::repeatedString ("a", (int) (kibbo::library::maxManifestBytes - 100 - (juce::int64) overhead)));
    // Saved directly instead of through an add request, so filler has a record but no audio file.
    ASSERT_TRUE (kibbo::library::saveManifest (t.root, records));
    // The refusals below depend on this exact size, so the test stops here if the arithmetic is
    // off.
    ASSERT_EQ (kibbo::library::manifestFile (t.root).getSize(), kibbo::library::maxManifestBytes - 100);

    const auto added = run (t.root, addRequest (idFor ("one more"), smallWav()));
    EXPECT_EQ (errorOf (added), utf8 (kibbo::library::messages::addIndexFull));
    EXPECT_EQ (filesBelow (t.root.getChildFile ("assets")).size(), 1) << "no audio kept for a refused add";

    // The limit holds for edits too: a 400-character note overshoots the 100 bytes left.
    const auto patched = run (t.root, request ("patch", { { "id", idFor ("small") },
                                                          { "patch", object ({ { "note", juce::String::repeatedString ("n", 400) } }) } }));
    EXPECT_EQ (errorOf (patched), utf8 (kibbo::library::messages::patchIndexFull));

    // The collection stays open: it lists, and an edit that fits is kept.
    EXPECT_EQ (listOf (t.root).size(), 2);
    EXPECT_TRUE (succeeded (run (t.root, request ("patch", { { "id", idFor ("small") }, { "patch", object ({ { "favorite", true } }) } }))));
}
