/*
 * Tests the "prepare" request, which stores a WAV clip as exports/<token>/<name>, and
 * findPreparedClip, which leads from the token back to the file. The token is derived from the
 * clip's bytes and its stored file name, so repeating a request gives the same folder and another
 * name or other bytes give a new one. A lookup succeeds only while that folder directly holds
 * exactly one WAV file. Every test works in its own temporary root, and several place files there
 * by hand to provoke failures.
 */
#include <gtest/gtest.h>

#include "library/ClipExport.h"
#include "library/LibraryRecord.h"
#include "support/LibraryFixtures.h"

using namespace kibbo::test;
using kibbo::SoundLibrary;

namespace
{
// One message for each stage that can fail: the data, the folder, the file. They are compared
// character by character, so a change of wording has to be made here too.
const auto msgClipInvalid   = utf8 ("WAV 片段无效。");
const auto msgFolderFailed  = utf8 ("无法准备导出片段。");
const auto msgNotWritten    = utf8 ("无法写入导出片段。");

// The name is a var so that a test can also pass one that isn't there.
juce::var prepareRequest (const juce::MemoryBlock& wav, const juce::var& name)
{
    return request ("prepare", { { "data", base64 (wav) }, { "name", name } });
}

juce::String prepare (const juce::File& root, const juce::MemoryBlock& wav, const juce::var& name)
{
    const auto answer = run (root, prepareRequest (wav, name));
    // EXPECT and not ASSERT, which can't be used in a function that returns a value. After a
    // failure the caller goes on with whatever text the answer held.
    EXPECT_TRUE (succeeded (answer)) << errorOf (answer);
    return valueOf (answer).toString();
}

juce::File tokenFolder (const juce::File& root, const juce::String& token)
{
    return root.getChildFile ("exports").getChildFile (token);
}
} // namespace

TEST (ClipExport, SameClipSameNameGivesTheSameTokenAndLeavesTheFile)
{
    TempRoot t;
    SoundLibrary library (t.root);
    const auto wav = smallWav (2);

    const auto token = prepare (t.root, wav, "take");
    EXPECT_TRUE (kibbo::library::isValidId (token));
    // Calculated from "take.wav", the name as stored, though the request said "take". The
    // extension is added before the token is made, which is why both spellings share a token
    // further down.
    EXPECT_EQ (token, kibbo::library::clipToken (wav, "take.wav"));

    const auto clip = library.findPreparedClip (token);
    ASSERT_TRUE (clip.existsAsFile());
    EXPECT_EQ (clip, tokenFolder (t.root, token).getChildFile ("take.wav"));
    EXPECT_EQ (fileBytes (clip), wav);

    // Mark the file so that a rewrite would show, in its bytes and in its time.
    const auto marked = juce::Time (2001, 0, 1, 0, 0);
    // An old date that no write during the test could produce; juce::Time counts months from 0, so
    // this is 1 January 2001.
    ASSERT_TRUE (clip.setLastModificationTime (marked));

    EXPECT_EQ (prepare (t.root, wav, "take"), token);
    EXPECT_EQ (prepare (t.root, wav, "take.wav"), token);
    EXPECT_EQ (clip.getLastModificationTime(), marked);
    EXPECT_EQ (fileBytes (clip), wav);
    // A single entry shows that the repeated requests left neither a second copy nor a temporary
    // file.
    EXPECT_EQ (filesBelow (tokenFolder (t.root, token)), juce::StringArray ("take.wav"));
}

TEST (ClipExport, AnotherNameOrOtherBytesGiveAnotherToken)
{
    TempRoot t;
    SoundLibrary library (t.root);

    const auto a = prepare (t.root, smallWav(), "take");
    const auto b = prepare (t.root, smallWav(), "take 2");
    const auto c = prepare (t.root, smallWav (2), "take");

    EXPECT_NE (a, b);
    EXPECT_NE (a, c);
    EXPECT_NE (b, c);
    EXPECT_EQ (library.findPreparedClip (b).getFileName(), "take 2.wav");
    // filesBelow lists folders too: three token folders with one clip in each make 6.
    EXPECT_EQ (filesBelow (t.root.getChildFile ("exports")).size(), 6);
}

TEST (ClipExport, FileNameTable)
{
    struct Case { juce::var name; juce::String stored; };
    // Slashes are dropped, not turned into folders: "../../../outside" keeps its six dots and
    // becomes "......outside.wav". A present extension is recognised in any case and kept as
    // typed. 400 letters are cut to 100 before ".wav" is added, giving 104 characters.
    const Case cases[] {
        { "", "Kibbo-Clip.wav" },
        { juce::var(), "Kibbo-Clip.wav" },
        { "take", "take.wav" },
        { "Take.WAV", "Take.WAV" },
        { utf8 ("副歌 鼓组"), utf8 ("副歌 鼓组.wav") },
        { "../../../outside", "......outside.wav" },
        { "/tmp/absolute", "tmpabsolute.wav" },
        { "~", "~.wav" },
        { juce::String::repeatedString ("n", 400), juce::String::repeatedString ("n", 100) + ".wav" },
    };

    TempRoot t;
    SoundLibrary library (t.root);

    for (auto& c : cases)
    {
        const auto token = prepare (t.root, smallWav(), c.name);
        const auto clip = library.findPreparedClip (token);
        EXPECT_EQ (clip.getFileName(), c.stored) << c.name.toString();
        EXPECT_EQ (clip.getParentDirectory(), tokenFolder (t.root, token));
        // The token must follow the cleaned name, not the requested one, or two spellings that end
        // in the same file would get different folders.
        EXPECT_EQ (token, kibbo::library::clipToken (smallWav(), c.stored));
    }

    // Looks at the whole sandbox around the root, so a name that climbed out of the library would
    // show up here.
    for (auto& path : filesBelow (t.sandbox))
        EXPECT_TRUE (path.startsWith ("Library")) << path;
}

TEST (ClipExport, RefusedDataTable)
{
    auto rifx = smallWav();
    // Changes just the first byte, "RIFF" to "XIFF", so the rest is still a valid clip and only
    // the signature can cause the refusal.
    static_cast<char*> (rifx.getData())[0] = 'X';

    struct Case { const char* what; juce::var data; };
    // 43 bytes is one short of the usual 44-byte WAV header, and "no frames" is a header without
    // audio. Every row gets the same message, whether the Base64, the format or the content is at
    // fault.
    const Case cases[] {
        { "MP3", base64 (mp3Fixture()) },
        { "not RIFF", base64 (rifx) },
        { "43 bytes", base64 (juce::MemoryBlock (smallWav().getData(), 43)) },
        { "no frames", base64 (smallWav (1, 44100, 0)) },
        { "three channels", base64 (smallWav (3)) },
        { "not Base64", "RIFF!!!!" },
        { "empty", "" },
        { "missing", juce::var() },
    };

    TempRoot t;
    for (auto& c : cases)
        EXPECT_EQ (errorOf (run (t.root, request ("prepare", { { "data", c.data }, { "name", "x" } }))), msgClipInvalid) << c.what;

    // The data is checked before anything is created, so refused requests leave not even the
    // folder.
    EXPECT_FALSE (t.root.getChildFile ("exports").exists());
}

TEST (ClipExport, FolderThatCannotBeCreated)
{
    TempRoot t;
    t.root.createDirectory();
    // A plain file occupies the folder's name. Unlike removed permissions, this also blocks when
    // the tests run as root.
    ASSERT_TRUE (t.root.getChildFile ("exports").replaceWithText ("not a folder"));

    EXPECT_EQ (errorOf (run (t.root, prepareRequest (smallWav(), "take"))), msgFolderFailed);
}

TEST (ClipExport, ClipThatCannotBeWritten)
{
    TempRoot t;
    // The token can be worked out in advance, so the obstacle can be placed exactly where the clip
    // will go.
    const auto token = kibbo::library::clipToken (smallWav(), "take.wav");
    const auto blocker = tokenFolder (t.root, token).getChildFile ("take.wav");
    ASSERT_TRUE (blocker.getChildFile ("inside").create());       // a non-empty folder by that name

    EXPECT_EQ (errorOf (run (t.root, prepareRequest (smallWav(), "take"))), msgNotWritten);
    // The same two entries as before: the failed write neither removed the obstacle nor left a
    // temporary file beside it.
    EXPECT_EQ (filesBelow (tokenFolder (t.root, token)), juce::StringArray ({ "take.wav", "take.wav/inside" }));
}

TEST (ClipExport, FindPreparedClipTable)
{
    TempRoot t;
    SoundLibrary library (t.root);
    const auto token = prepare (t.root, smallWav(), "one");
    const auto folder = tokenFolder (t.root, token);

    EXPECT_EQ (library.findPreparedClip (token), folder.getChildFile ("one.wav"));

    // Bad tokens name nothing, whatever is on disk.
    for (auto bad : { token.toUpperCase(), "{" + token + "}", "../exports/" + token, folder.getFullPathName(),
                      juce::String ("/etc/passwd"), juce::String ("../../../../../../../../../../../../"), juce::String() })
        EXPECT_EQ (library.findPreparedClip (bad), juce::File()) << bad;

    // A valid token with no folder.
    EXPECT_EQ (library.findPreparedClip (idFor ("none")), juce::File());

    // Other files and folders do not count; a second WAV makes the clip ambiguous.
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("x"));
    // A folder with a WAV name is not a clip, and the search doesn't descend, so inner.wav below
    // isn't counted either.
    ASSERT_TRUE (folder.getChildFile ("folder.wav").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("deeper").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("deeper").getChildFile ("inner.wav").replaceWithData ("RIFF", 4));
    EXPECT_EQ (library.findPreparedClip (token), folder.getChildFile ("one.wav"));

    // Counts as a second clip although it is upper case and holds just four bytes: the lookup goes
    // by extension, in any case, and not by content. With two candidates it returns nothing rather
    // than choosing one.
    ASSERT_TRUE (folder.getChildFile ("TWO.WAV").replaceWithData ("RIFF", 4));
    EXPECT_EQ (library.findPreparedClip (token), juce::File());

    // An empty folder holds no clip.
    const auto emptyToken = idFor ("empty");
    ASSERT_TRUE (tokenFolder (t.root, emptyToken).createDirectory());
    EXPECT_EQ (library.findPreparedClip (emptyToken), juce::File());
}

TEST (ClipExport, UpperCaseExtensionIsFound)
{
    TempRoot t;
    SoundLibrary library (t.root);
    // The stored name keeps its capitals, so on a case-sensitive file system a search for "*.wav"
    // alone would miss it.
    const auto token = prepare (t.root, smallWav(), "Take.WAV");
    EXPECT_EQ (library.findPreparedClip (token).getFileName(), "Take.WAV");
}

TEST (ClipExport, APreparationCutShortLeavesNoSecondWav)
{
    // A job killed mid-write leaves its temporary file behind; it must not make the clip
    // ambiguous, neither before nor after the clip is prepared again.
    TempRoot t;
    SoundLibrary library (t.root);
    const auto token = prepare (t.root, smallWav(), "take");
    const auto folder = tokenFolder (t.root, token);

    // The only files a preparation leaves are the clip itself.
    EXPECT_EQ (filesBelow (folder), juce::StringArray ("take.wav"));

    // Renaming the finished clip recreates the state after an interrupted job: the folder and a
    // leftover part file exist, but no WAV.
    ASSERT_TRUE (folder.getChildFile ("take.wav").moveFileTo (folder.getChildFile (".pending.part")));
    EXPECT_EQ (library.findPreparedClip (token), juce::File());

    // Same bytes and name, so the same token and folder. The existing folder must not be mistaken
    // for a finished clip; the file has to be written again.
    EXPECT_EQ (prepare (t.root, smallWav(), "take"), token);
    EXPECT_EQ (library.findPreparedClip (token), folder.getChildFile ("take.wav"));
}
