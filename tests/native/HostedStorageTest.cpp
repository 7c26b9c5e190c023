/*
 * Checks the key-value store that hosted pages use: each apply call names an action and returns
 * the changes it made, save writes them to the folder, and snapshotJson gives the contents as
 * JSON. Several stores on one folder stand in for separate processes, so saving has to merge into
 * the file and not overwrite it with one store's view.
 */
#include <gtest/gtest.h>

#include "editor/HostedStorage.h"

using kibbo::HostedStorage;

namespace
{
// Parses the snapshot afresh on each call, so a result shows the store at that moment and does not
// follow later changes.
juce::var items (HostedStorage& s) { return juce::JSON::parse (s.snapshotJson()); }
} // namespace

TEST (HostedStorage, SetRemoveAndClearReportTheirChanges)
{
    juce::TemporaryFile folder;
    HostedStorage storage (folder.getFile());

    auto changes = storage.apply ("set", "a", "1");
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes[0].key, "a");
    // A void old value means the key was absent, which differs from holding empty text; a void new
    // value marks a removal in the same way.
    EXPECT_TRUE (changes[0].oldValue.isVoid());
    EXPECT_EQ (changes[0].newValue.toString(), "1");

    EXPECT_TRUE (storage.apply ("set", "a", "1").empty()) << "an unchanged value is no change";

    changes = storage.apply ("set", "a", "2");
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes[0].oldValue.toString(), "1");

    changes = storage.apply ("remove", "a", {});
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_TRUE (changes[0].newValue.isVoid());
    EXPECT_TRUE (storage.apply ("remove", "a", {}).empty());

    storage.apply ("set", "b", "x");
    changes = storage.apply ("clear", {}, {});
    // Clearing is one change with an empty key, standing for the whole store, so "b" is not named.
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_TRUE (changes[0].key.isEmpty());
    EXPECT_EQ (items (storage).getDynamicObject()->getProperties().size(), 0);
}

TEST (HostedStorage, SurvivesARestartAndKeepsOtherWritersKeys)
{
    juce::TemporaryFile folder;
    {
        HostedStorage first (folder.getFile());
        first.apply ("set", "kibbo-games-shared-v3", juce::String::fromUTF8 ("{\"games\":{},\"lastGame\":\"sky\",\"n\":\"音\"}"));
        first.apply ("set", "gone", "soon");
        ASSERT_TRUE (first.save());
        EXPECT_FALSE (first.hasUnsavedChanges());
    }

    HostedStorage mine (folder.getFile());
    HostedStorage theirs (folder.getFile());   // another process on the same folder

    EXPECT_EQ (items (mine).getProperty ("kibbo-games-shared-v3", {}).toString(),
               juce::String::fromUTF8 ("{\"games\":{},\"lastGame\":\"sky\",\"n\":\"音\"}"));

    theirs.apply ("set", "theirs", "1");
    ASSERT_TRUE (theirs.save());

    // This store has not been told of "theirs", so its save must pick that key up from disk while
    // still applying its own removal of "gone", which the file still holds.
    mine.apply ("set", "mine", "2");
    mine.apply ("remove", "gone", {});
    ASSERT_TRUE (mine.save());

    HostedStorage later (folder.getFile());
    const auto all = items (later);
    EXPECT_EQ (all.getProperty ("theirs", {}).toString(), "1");
    EXPECT_EQ (all.getProperty ("mine", {}).toString(), "2");
    EXPECT_FALSE (all.hasProperty ("gone"));
    EXPECT_TRUE (all.hasProperty ("kibbo-games-shared-v3"));

    // A page loading now sees the other writer's key too.
    theirs.apply ("set", "late", "3");
    ASSERT_TRUE (theirs.save());
    EXPECT_EQ (items (mine).getProperty ("late", {}).toString(), "3");
}

TEST (HostedStorage, OnlyTextValuesAreStorageItems)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    // "a" holds the number 5, not text, so the next save drops it, while the text under "b" is
    // carried over beside the new "k".
    folder.getFile().getChildFile ("page-storage.json").replaceWithText ("{\"a\":5,\"b\":\"kept\"}");

    HostedStorage storage (folder.getFile());
    storage.apply ("set", "k", "v");
    ASSERT_TRUE (storage.save());

    const auto saved = juce::JSON::parse (folder.getFile().getChildFile ("page-storage.json"));
    ASSERT_TRUE (saved.isObject());
    EXPECT_EQ (saved.getProperty ("k", {}).toString(), "v");
    EXPECT_EQ (saved.getProperty ("b", {}).toString(), "kept");
    EXPECT_FALSE (saved.hasProperty ("a"));
}
