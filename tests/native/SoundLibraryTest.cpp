/*
 * Drives the sound library through its request interface and checks both the answer and what is
 * left on disk. A test sends juce::var requests against its own TempRoot folder, then compares the
 * answer's value or error text and often reads manifest.json or the assets folder directly. State
 * passes from one request to the next through that folder, so tests prepare awkward situations by
 * editing it between calls. Taken together, the error cases fix an order of checks: root folder,
 * index, id, entry, then action. The later tests make writes fail and check that earlier data
 * survives.
 */
#include <gtest/gtest.h>

#include "library/LibraryRecord.h"
#include "library/Manifest.h"
#include "support/DiskFull.h"
#include "support/LibraryFixtures.h"

#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

using namespace kibbo::test;
using kibbo::SoundLibrary;

namespace
{
// Tests compare these texts whole, so a changed word or punctuation mark counts as a failure. Some
// texts cover several causes: msgAddRefused stands for a malformed id, a duplicate and a full
// index, and msgAudioMissing also answers for a file that is too large to load.
const auto msgBusy            = utf8 ("素材库正忙，请稍后重试。");
const auto msgNoRoot          = utf8 ("无法创建本机素材目录。");
const auto msgUnreadable      = utf8 ("素材索引无法读取，原始文件仍保留在本机。");
const auto msgAddRefused      = utf8 ("素材记录无效、重复或已达到 500 条上限。");
const auto msgAddAudio        = utf8 ("无法识别音频或超出内存预算，请使用 WAV/MP3。");
const auto msgAddNotWritten   = utf8 ("无法保存音频，请检查磁盘空间。");
const auto msgAddIndex        = utf8 ("音频已保留，但索引保存失败，请重试。");
const auto msgBadId           = utf8 ("素材标识无效。");
const auto msgNoEntry         = utf8 ("素材记录不存在。");
const auto msgAudioMissing    = utf8 ("音频文件已丢失，请重新定位。");
const auto msgPatchInvalid    = utf8 ("素材修改无效。");
const auto msgPatchNotSaved   = utf8 ("修改未能保存，请重试。");
const auto msgReplaceInvalid  = utf8 ("替换音频无效。");
const auto msgReplaceFailed   = utf8 ("无法重新连接音频。");
const auto msgUnknown         = utf8 ("未知素材操作。");
const auto msgClipInvalid     = utf8 ("WAV 片段无效。");

juce::File manifestOf (const juce::File& root)    { return root.getChildFile ("manifest.json"); }
// The extension is ".audio" whatever the format, so replacing a WAV with an MP3 keeps the same
// path and leaves a single file for the id.
juce::File audioOf (const juce::File& root, const juce::String& id) { return root.getChildFile ("assets").getChildFile (id + ".audio"); }

/** Writes an index of `count` records straight to disk, as a finished collection would hold. */
void writeManifestFixture (const juce::File& root, int count, const juce::String& seed = "fixture")
{
    // Only records are made here, with no audio files behind them. Record i gets the id of seed +
    // i and the time 1000 + i, so a test can find a given record again with idFor ("fixture7").
    juce::Array<juce::var> records;
    for (int i = 0; i < count; ++i)
        records.add (kibbo::library::buildRecord (object ({ { "name", "clip " + juce::String (i) } }),
                                                  idFor (seed + juce::String (i)), 1000 + i));
    root.createDirectory();
    // ASSERT_TRUE needs a function that returns void. It leaves only this helper when it fails, so
    // the calling test would still go on.
    ASSERT_TRUE (kibbo::library::saveManifest (root, records));
}

// Adds one small WAV and returns its id. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value, so the id comes back even when the add failed.
juce::String addOne (const juce::File& root, const juce::String& seed, Fields extra = {})
{
    const auto id = idFor (seed);
    const auto answer = run (root, addRequest (id, smallWav(), extra));
    EXPECT_TRUE (succeeded (answer)) << errorOf (answer);
    return id;
}
} // namespace

TEST (SoundLibrary, FreshListCreatesTheFolderAndWritesNoIndex)
{
    TempRoot t;
    // The root must be absent at the start, otherwise the later check for the folder would prove
    // nothing about the list request.
    ASSERT_FALSE (t.root.exists());

    SoundLibrary library (t.root);
    const auto answer = library.handleRequest (request ("list"));

    EXPECT_EQ (answer["requestId"].toString(), "req-list");
    ASSERT_TRUE (succeeded (answer));
    EXPECT_TRUE (valueOf (answer).isArray());
    EXPECT_EQ (valueOf (answer).size(), 0);
    EXPECT_TRUE (t.root.isDirectory());
    // A missing index counts as an empty collection and stays missing after a list. An index file
    // that exists but is empty is an error instead, as the unreadable index cases show.
    EXPECT_FALSE (manifestOf (t.root).exists());
    EXPECT_TRUE (filesBelow (t.root).isEmpty());
}

TEST (SoundLibrary, AnswerCopiesTheRequestIdAndHoldsErrorOrValue)
{
    TempRoot t;
    SoundLibrary library (t.root);

    // The request id may be any JSON value: a string, a number, nothing or an object. It has to
    // come back unchanged in each case.
    for (auto requestId : { juce::var ("6a1f0c1e-9d93-4f2b-bb35-2a4f3f5bd9a1"), juce::var (17), juce::var(),
                            object ({ { "nested", 1 } }) })
    {
        // One action that succeeds and two that fail, so both forms of the answer are seen. "load"
        // fails here because it carries no id.
        for (auto action : { "list", "load", "nonsense" })
        {
            auto r = request (action);
            r.getDynamicObject()->setProperty ("requestId", requestId);
            const auto answer = library.handleRequest (r);
            auto* fields = answer.getDynamicObject();
            ASSERT_NE (fields, nullptr);
            EXPECT_EQ (fields->getProperties().getName (0).toString(), "requestId");
            // The type has to match too: 17 must not come back as the string "17".
            EXPECT_TRUE (answer["requestId"].equalsWithSameType (requestId));
            EXPECT_EQ (fields->getProperties().size(), 2);
            // Exactly one of the two may be present. Both or neither would make the two sides
            // equal and fail here.
            EXPECT_NE (fields->hasProperty ("error"), fields->hasProperty ("value"));
        }
    }

    // Not even an object: answered, not crashed.
    const auto answer = library.handleRequest (juce::var ("list"));
    // A bare string has neither action nor id, and the id check comes before the action check, so
    // the answer is the bad id text even though the string reads "list".
    EXPECT_EQ (errorOf (answer), msgBadId);
}

TEST (SoundLibrary, AddStoresTheCleanRecordAndTheAudioBytes)
{
    TempRoot t;
    const auto id = idFor ("add");
    const auto wav = smallWav (2);
    const auto before = juce::Time::currentTimeMillis();

    // The sender's times of 0 and the unknown key "foo" must not reach the record. The clock is
    // read before and after the call so that the stored time can be held between the two.
    const auto answer = run (t.root, addRequest (id, wav, { { "created", 0 }, { "updated", 0 }, { "foo", "bar" },
                                                              { "name", utf8 ("底鼓") }, { "favorite", true } }));
    const auto after = juce::Time::currentTimeMillis();

    ASSERT_TRUE (succeeded (answer)) << errorOf (answer);
    const auto record = valueOf (answer);
    EXPECT_FALSE (record.hasProperty ("foo"));
    EXPECT_EQ (record["id"].toString(), id);
    EXPECT_EQ (record["name"].toString(), utf8 ("底鼓"));
    EXPECT_TRUE ((bool) record["favorite"]);

    const auto created = (juce::int64) record["created"];
    EXPECT_GE (created, before);
    EXPECT_LE (created, after);
    // A new record starts with equal times, so a later patch can be recognised by "updated" moving
    // past "created".
    EXPECT_EQ ((juce::int64) record["updated"], created);

    EXPECT_EQ (fileBytes (audioOf (t.root, id)), wav);

    const auto listed = listOf (t.root);
    ASSERT_EQ (listed.size(), 1);
    // Comparing the JSON text also covers key order, so the answer must match the record read back
    // from the index in content and layout.
    EXPECT_EQ (juce::JSON::toString (listed[0]), juce::JSON::toString (record));
}

TEST (SoundLibrary, AddAcceptsMp3)
{
    TempRoot t;
    const auto answer = run (t.root, addRequest (idFor ("mp3"), mp3Fixture(), { { "type", "audio/mpeg" } }));
    EXPECT_TRUE (succeeded (answer)) << errorOf (answer);
}

TEST (SoundLibrary, AddRefusalTable)
{
    TempRoot t;
    const auto taken = addOne (t.root, "taken");

    struct Case { const char* what; juce::var request; juce::String error; };
    // Puts any value in place of the entry, for shapes where there is no usable id to hand to
    // addRequest.
    auto withEntry = [] (juce::var entry) { return request ("add", { { "entry", entry }, { "data", base64 (smallWav()) } }); };

    // Three rows share the id made from "y". Each must fail on its audio: had an earlier row left
    // a file or a record behind, the next would get msgAddRefused instead.
    const Case cases[] {
        { "upper-case id", addRequest (idFor ("x").toUpperCase(), smallWav()), msgAddRefused },
        { "braced id", addRequest ("{" + idFor ("x") + "}", smallWav()), msgAddRefused },
        { "id with ../", addRequest ("../../../../../../../../../../../tmp", smallWav()), msgAddRefused },
        { "numeric id", withEntry (object ({ { "id", 5 } })), msgAddRefused },
        { "entry not an object", withEntry ("entry"), msgAddRefused },
        { "entry an array", withEntry (juce::var (juce::Array<juce::var> { idFor ("x") })), msgAddRefused },
        { "no entry", request ("add", { { "data", base64 (smallWav()) } }), msgAddRefused },
        { "duplicate id", addRequest (taken, smallWav()), msgAddRefused },
        { "not audio", addRequest (idFor ("y"), juce::MemoryBlock ("nope", 4)), msgAddAudio },
        { "three channels", addRequest (idFor ("y"), smallWav (3)), msgAddAudio },
        { "no data", request ("add", { { "entry", object ({ { "id", idFor ("y") } }) } }), msgAddAudio },
    };

    for (auto& c : cases)
        EXPECT_EQ (errorOf (run (t.root, c.request)), c.error) << c.what;

    EXPECT_EQ (listOf (t.root).size(), 1);
    // One file left means the refused requests stored no audio and left no temporary files either.
    EXPECT_EQ (filesBelow (t.root.getChildFile ("assets")), juce::StringArray (taken + ".audio"));
}

TEST (SoundLibrary, AddRefusesAnIdWhoseAudioFileExists)
{
    TempRoot t;
    const auto id = idFor ("orphan");
    // Creates an empty file and its parent folder without any index, so the file alone has to
    // cause the refusal.
    audioOf (t.root, id).create();

    EXPECT_EQ (errorOf (run (t.root, addRequest (id, smallWav()))), msgAddRefused);
    // The size is still 0, which shows that the existing file was not overwritten with the WAV.
    EXPECT_EQ (audioOf (t.root, id).getSize(), 0);
}

TEST (SoundLibrary, AddRefusesAnIdAlreadyInTheIndex)
{
    // The audio of a listed entry was deleted by hand: a second record with that id could never
    // be looked up, so it is refused like a duplicate.
    TempRoot t;
    const auto id = addOne (t.root, "listed");
    // With the file gone, only the index can reveal the duplicate. This is the reverse of the
    // orphan file test above.
    ASSERT_TRUE (audioOf (t.root, id).deleteFile());

    EXPECT_EQ (errorOf (run (t.root, addRequest (id, smallWav()))), msgAddRefused);
    EXPECT_EQ (listOf (t.root).size(), 1);
}

TEST (SoundLibrary, FiveHundredthAddSucceedsAndTheNextIsRefused)
{
    TempRoot t;
    // Starting at 499 tests both sides of the limit: the next add makes 500 and passes, the one
    // after it is refused.
    writeManifestFixture (t.root, 499);

    const auto fifthHundred = run (t.root, addRequest (idFor ("500"), smallWav()));
    ASSERT_TRUE (succeeded (fifthHundred)) << errorOf (fifthHundred);

    EXPECT_EQ (errorOf (run (t.root, addRequest (idFor ("501"), smallWav()))), msgAddRefused);
    // The limit has to be applied before the audio is written, or each refused add would leave a
    // file that no record points to.
    EXPECT_FALSE (audioOf (t.root, idFor ("501")).exists());

    const auto listed = listOf (t.root);
    ASSERT_EQ (listed.size(), 500);
    // New records go to the end, so the last position holds the new id and fixture0 keeps its
    // place at the front.
    EXPECT_EQ (listed[499]["id"].toString(), idFor ("500"));
    EXPECT_EQ (listed[0]["id"].toString(), idFor ("fixture0"));
}

TEST (SoundLibrary, LongTextsAreCutByCodePointsOnAdd)
{
    TempRoot t;
    const auto note = juce::String::repeatedString (utf8 ("音"), 600);
    const auto name = juce::String::repeatedString (utf8 ("鼓"), 200);

    addOne (t.root, "long", { { "note", note }, { "name", name } });
    const auto stored = listOf (t.root)[0];

    // juce::String counts code points, so 600 characters are cut to 500 and the 200 of the name to
    // 160.
    EXPECT_EQ (stored["note"].toString(), note.substring (0, 500));
    // This character takes three bytes in UTF-8, so 500 of them make 1500 bytes. A limit counted
    // in bytes would have kept far fewer.
    EXPECT_EQ (stored["note"].toString().getNumBytesAsUTF8(), 1500u);
    EXPECT_EQ (stored["name"].toString(), name.substring (0, 160));
}

TEST (SoundLibrary, OversizedEditIsDroppedByAddAndSkippedByPatch)
{
    TempRoot t;
    // Measures the JSON text around an empty value first, so that the padding brings the whole
    // text to exactly 25000 characters. The layout flag must be the same in both calls, because
    // line breaks and indentation count.
    const auto overhead = juce::JSON::toString (object ({ { "start", "" } }), false).length();
    const auto big = object ({ { "start", juce::String::repeatedString ("9", 25000 - overhead) } });
    ASSERT_EQ (juce::JSON::toString (big, false).length(), 25000);

    const auto id = addOne (t.root, "edit", { { "edit", big } });
    // An edit that is too long does not fail the add. The record is stored without that key.
    EXPECT_FALSE (listOf (t.root)[0].hasProperty ("edit"));

    // Stores a small edit first, so that the oversized patch has something to leave in place.
    const auto small = object ({ { "start", 0 }, { "end", 1.5 } });
    ASSERT_TRUE (succeeded (run (t.root, request ("patch", { { "id", id }, { "patch", object ({ { "edit", small } }) } }))));

    const auto patched = run (t.root, request ("patch", { { "id", id }, { "patch", object ({ { "edit", big } }) } }));
    ASSERT_TRUE (succeeded (patched)) << errorOf (patched);
    // The patch succeeds but skips the long edit. The earlier one survives in the answer and, as
    // the next check shows, in the index.
    EXPECT_EQ (juce::JSON::toString (valueOf (patched)["edit"], true), "{\"start\": 0, \"end\": 1.5}");
    EXPECT_EQ (juce::JSON::toString (listOf (t.root)[0]["edit"], true), "{\"start\": 0, \"end\": 1.5}");
}

TEST (SoundLibrary, PatchWithOnlyFavoriteChangesFavoriteAndUpdated)
{
    TempRoot t;
    const auto id = addOne (t.root, "fav", { { "name", "hat" }, { "note", "open" }, { "edit", object ({ { "start", 0.1 } }) } });
    const auto before = listOf (t.root)[0];
    // Times are in milliseconds. Without the pause the add and the patch could fall in the same
    // one, and the strict comparison of "updated" would fail.
    juce::Thread::sleep (3);

    const auto answer = run (t.root, request ("patch", { { "id", id }, { "patch", object ({ { "favorite", true } }) } }));
    ASSERT_TRUE (succeeded (answer)) << errorOf (answer);
    const auto after = listOf (t.root)[0];

    EXPECT_TRUE ((bool) after["favorite"]);
    EXPECT_GT ((juce::int64) after["updated"], (juce::int64) before["updated"]);

    // Everything else is as it was.
    auto* a = after.getDynamicObject();
    auto* b = before.getDynamicObject();
    ASSERT_EQ (a->getProperties().size(), b->getProperties().size());
    // Keys are compared by position, so a patch that reordered the record would fail even if the
    // values were the same.
    for (int i = 0; i < a->getProperties().size(); ++i)
    {
        const auto key = a->getProperties().getName (i);
        EXPECT_EQ (key, b->getProperties().getName (i));
        if (key.toString() != "favorite" && key.toString() != "updated")
            EXPECT_EQ (juce::JSON::toString (a->getProperty (key)), juce::JSON::toString (b->getProperty (key))) << key.toString();
    }
    EXPECT_EQ (juce::JSON::toString (valueOf (answer)), juce::JSON::toString (after));
}

TEST (SoundLibrary, PatchIgnoresIdCreatedAndUnknownKeys)
{
    TempRoot t;
    const auto id = addOne (t.root, "ignore");
    const auto before = listOf (t.root)[0];

    // The valid key "use" travels with the ignored ones. Its change shows that the patch was
    // applied and that the others were skipped one by one, not rejected as a whole.
    const auto answer = run (t.root, request ("patch", { { "id", id },
                                                         { "patch", object ({ { "id", idFor ("other") }, { "created", 1 },
                                                                              { "foo", 1 }, { "use", "fx" } }) } }));
    ASSERT_TRUE (succeeded (answer));
    const auto after = listOf (t.root)[0];
    EXPECT_EQ (after["id"].toString(), id);
    EXPECT_EQ ((juce::int64) after["created"], (juce::int64) before["created"]);
    EXPECT_FALSE (after.hasProperty ("foo"));
    EXPECT_EQ (after["use"].toString(), "fx");
}

TEST (SoundLibrary, LookupAndPatchErrorTable)
{
    TempRoot t;
    const auto id = addOne (t.root, "lookup");
    const auto unknown = idFor ("unknown");

    struct Case { const char* what; juce::var request; juce::String error; };
    // The "remove" rows show the order of checks. A malformed id gives msgBadId, a well-formed id
    // without a record gives msgNoEntry, and only a known id gets as far as msgUnknown. The id in
    // "load bad id" swaps its first three characters for "../", so it keeps its length and a check
    // of length alone would let it pass.
    const Case cases[] {
        { "patch bad id", request ("patch", { { "id", id.toUpperCase() }, { "patch", object ({}) } }), msgBadId },
        { "patch no id", request ("patch", { { "patch", object ({}) } }), msgBadId },
        { "patch unknown id", request ("patch", { { "id", unknown }, { "patch", object ({}) } }), msgNoEntry },
        { "patch not an object", request ("patch", { { "id", id }, { "patch", "favorite" } }), msgPatchInvalid },
        { "patch an array", request ("patch", { { "id", id }, { "patch", juce::var (juce::Array<juce::var>()) } }), msgPatchInvalid },
        { "patch missing", request ("patch", { { "id", id } }), msgPatchInvalid },
        { "load bad id", request ("load", { { "id", "../" + id.substring (3) } }), msgBadId },
        { "load unknown id", request ("load", { { "id", unknown } }), msgNoEntry },
        { "replace bad id", request ("replace", { { "id", "/etc/passwd" }, { "data", base64 (smallWav()) } }), msgBadId },
        { "replace unknown id", request ("replace", { { "id", unknown }, { "data", base64 (smallWav()) } }), msgNoEntry },
        { "replace bad audio", request ("replace", { { "id", id }, { "data", "AAAA" } }), msgReplaceInvalid },
        { "replace no data", request ("replace", { { "id", id } }), msgReplaceInvalid },
        { "unknown action, bad id", request ("remove", { { "id", "x" } }), msgBadId },
        { "unknown action, unknown id", request ("remove", { { "id", unknown } }), msgNoEntry },
        { "unknown action, known id", request ("remove", { { "id", id } }), msgUnknown },
        { "action not a string", [&] { auto r = request ("x", { { "id", id } }); r.getDynamicObject()->setProperty ("action", 3); return r; }(), msgUnknown },
        { "action in another case", request ("LIST", { { "id", id } }), msgUnknown },
    };

    // Taken after the add and compared after the whole table, so a single refused request that
    // writes anything is noticed.
    const auto manifestBefore = fileBytes (manifestOf (t.root));
    const auto audioBefore = fileBytes (audioOf (t.root, id));

    for (auto& c : cases)
        EXPECT_EQ (errorOf (run (t.root, c.request)), c.error) << c.what;

    EXPECT_EQ (fileBytes (manifestOf (t.root)), manifestBefore);
    EXPECT_EQ (fileBytes (audioOf (t.root, id)), audioBefore);
}

TEST (SoundLibrary, LoadAfterTheAudioWasDeletedThenReplaceThenLoad)
{
    TempRoot t;
    const auto id = addOne (t.root, "relink", { { "type", "audio/wav" } });

    const auto first = run (t.root, request ("load", { { "id", id } }));
    ASSERT_TRUE (succeeded (first));
    EXPECT_EQ (valueOf (first)["data"].toString(), base64 (smallWav()));
    EXPECT_EQ (valueOf (first)["type"].toString(), "audio/wav");

    ASSERT_TRUE (audioOf (t.root, id).deleteFile());
    // The record is still in the index, so the answer speaks of lost audio and not of a missing
    // entry.
    EXPECT_EQ (errorOf (run (t.root, request ("load", { { "id", id } }))), msgAudioMissing);

    const auto mp3 = mp3Fixture();
    const auto manifestBefore = fileBytes (manifestOf (t.root));
    const auto replaced = run (t.root, request ("replace", { { "id", id }, { "data", base64 (mp3) }, { "type", "audio/mpeg" } }));
    ASSERT_TRUE (succeeded (replaced)) << errorOf (replaced);
    EXPECT_TRUE (valueOf (replaced).isBool() && (bool) valueOf (replaced));
    EXPECT_EQ (fileBytes (manifestOf (t.root)), manifestBefore);     // the page patches the record itself

    const auto again = run (t.root, request ("load", { { "id", id } }));
    ASSERT_TRUE (succeeded (again)) << errorOf (again);
    EXPECT_EQ (valueOf (again)["data"].toString(), base64 (mp3));
    // Load takes the type from the record, and replace leaves the record alone. The bytes are now
    // MP3 while the type still says WAV, until a patch changes it.
    EXPECT_EQ (valueOf (again)["type"].toString(), "audio/wav");
    EXPECT_EQ (filesBelow (t.root.getChildFile ("assets")), juce::StringArray (id + ".audio"));
}

TEST (SoundLibrary, ReplaceRecreatesAMissingAssetsFolder)
{
    TempRoot t;
    const auto id = addOne (t.root, "folder");
    // Removes the folder along with the file, so replace has to create the folder before it can
    // write.
    ASSERT_TRUE (t.root.getChildFile ("assets").deleteRecursively());

    EXPECT_TRUE (succeeded (run (t.root, request ("replace", { { "id", id }, { "data", base64 (smallWav (2)) } }))));
    EXPECT_EQ (fileBytes (audioOf (t.root, id)), smallWav (2));
}

TEST (SoundLibrary, LoadRefusesMissingOversizedOrUnreadableAudio)
{
    TempRoot t;
    const auto id = addOne (t.root, "load");
    const auto file = audioOf (t.root, id);

    // One byte over 52 MiB, as a sparse file.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.create());
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 54525953), 0);
    EXPECT_EQ (errorOf (run (t.root, request ("load", { { "id", id } }))), msgAudioMissing);

    // Exactly 52 × 1024 × 1024 bytes, the largest size that loads. The file holds only zeros, so
    // load evidently returns the bytes without checking that they are audio.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 54525952), 0);
    const auto atLimit = run (t.root, request ("load", { { "id", id } }));
    ASSERT_TRUE (succeeded (atLimit)) << errorOf (atLimit);
    // Base64 turns each started group of 3 bytes into 4 characters: 54525952 / 3 rounds up to
    // 18175318, times 4 gives 72701272.
    EXPECT_EQ (valueOf (atLimit)["data"].toString().length(), 72701272);

    ASSERT_TRUE (file.deleteFile());
    // A folder at the audio path exists but is no file, and it must be answered like a lost one.
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (errorOf (run (t.root, request ("load", { { "id", id } }))), msgAudioMissing);
}

TEST (SoundLibrary, UnreadableIndexRefusesEveryActionAndStaysUntouched)
{
    const auto valid = idFor ("kept");
    // The brackets are balanced and take only 10000 characters, so neither syntax nor size can be
    // the reason for the refusal, only the depth.
    const juce::String deep = juce::String::repeatedString ("[", 5000) + juce::String::repeatedString ("]", 5000);

    struct Case { const char* what; std::function<void (const juce::File&)> make; };
    // Each row makes its own broken index. The oversized one is 16 × 1024 × 1024 + 1 = 16777217
    // bytes, grown from a short text by truncate.
    const Case cases[] {
        { "object", [] (const juce::File& f) { f.replaceWithText ("{}"); } },
        { "not JSON", [] (const juce::File& f) { f.replaceWithText ("manifest"); } },
        { "truncated", [] (const juce::File& f) { f.replaceWithText ("[\r\n  {\r\n    \"name\": \"a\""); } },
        { "empty file", [] (const juce::File& f) { f.create(); } },
        { "a string", [] (const juce::File& f) { f.replaceWithText ("\"[]\""); } },
        { "nested too deeply", [deep] (const juce::File& f) { f.replaceWithText (deep); } },
        { "one byte over 16 MiB", [] (const juce::File& f)
          {
              f.replaceWithText ("[]");
              ::truncate (f.getFullPathName().toRawUTF8(), 16777217);
          } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new root for each row keeps one broken index from affecting the next.
        TempRoot t;
        t.root.createDirectory();
        const auto manifest = manifestOf (t.root);
        c.make (manifest);
        const auto bytesBefore = fileBytes (manifest);
        // Equal bytes alone would not reveal an index that was rewritten with the same content.
        // The modification time can.
        const auto timeBefore = manifest.getLastModificationTime();
        const auto filesBefore = filesBelow (t.root);

        // The index is read before anything else in the request is judged: even "remove" without
        // an id gets msgUnreadable here, not msgBadId.
        const juce::var requests[] {
            request ("list"),
            addRequest (valid, smallWav()),
            request ("patch", { { "id", valid }, { "patch", object ({ { "favorite", true } }) } }),
            request ("load", { { "id", valid } }),
            request ("replace", { { "id", valid }, { "data", base64 (smallWav()) } }),
            request ("prepare", { { "data", base64 (smallWav()) }, { "name", "x" } }),
            request ("remove", { { "id", valid } }),
            request ("remove"),
        };

        for (auto& r : requests)
            EXPECT_EQ (errorOf (run (t.root, r)), msgUnreadable) << r["action"].toString();

        EXPECT_EQ (fileBytes (manifest), bytesBefore);
        EXPECT_EQ (manifest.getLastModificationTime(), timeBefore);
        EXPECT_EQ (filesBelow (t.root), filesBefore);
    }
}

TEST (SoundLibrary, AnyJsonArrayIsAcceptedAsIndex)
{
    TempRoot t;
    t.root.createDirectory();
    // A byte-order mark and foreign items: read as they are, kept as they are.
    const char text[] = "\xef\xbb\xbf[1, \"x\", {\"id\": 5}, null]";
    // The size is reduced by one to leave out the string's closing zero, which would otherwise end
    // up in the file.
    ASSERT_TRUE (manifestOf (t.root).replaceWithData (text, sizeof (text) - 1));

    const auto listed = listOf (t.root);
    ASSERT_EQ (listed.size(), 4);

    const auto id = addOne (t.root, "after-foreign");
    const auto after = listOf (t.root);
    ASSERT_EQ (after.size(), 5);
    EXPECT_EQ ((int) after[0], 1);
    EXPECT_EQ (after[4]["id"].toString(), id);
    // The add wrote the index anew, and 0xef is the first byte of the UTF-8 mark, so the mark is
    // gone while the foreign items stay.
    EXPECT_NE ((unsigned char) fileText (manifestOf (t.root))[0], 0xef);
}

TEST (SoundLibrary, IndexIsMultiLineJsonWithCrLfInRecordOrder)
{
    TempRoot t;
    // The line break inside the name must be escaped in the file. Written raw, it would show up as
    // a bare LF in the loop below.
    const auto id = addOne (t.root, "form", { { "name", utf8 ("军鼓\n第二行") }, { "edit", object ({ { "start", 0 } }) } });
    // A key added by a later patch still takes its place in the record order.
    ASSERT_TRUE (succeeded (run (t.root, request ("patch", { { "id", id }, { "patch", object ({ { "audio", object ({ { "channels", 1 } }) } }) } }))));

    const auto bytes = fileBytes (manifestOf (t.root));
    const auto text = bytes.toString();

    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[0], '[');     // no byte-order mark
    EXPECT_TRUE (text.startsWith ("[\r\n  {\r\n    \"name\": \""));

    int crlf = 0;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
            ++crlf;
        }
        else if (text[i] == '\r')
        {
            EXPECT_TRUE (i + 1 < text.length() && text[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    EXPECT_GT (crlf, 17);

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (text, parsed).wasOk());
    juce::StringArray keys;
    for (auto& property : parsed[0].getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    // "audio" came with the patch, after "edit" was already stored, yet it stands before it.
    // Appending new keys at the end would fail here.
    EXPECT_EQ (keys, juce::StringArray ({ "name", "source", "projectId", "projectName", "use", "note", "type", "favorite",
                                          "audio", "edit", "id", "created", "updated" }));
    EXPECT_EQ (parsed[0]["name"].toString(), utf8 ("军鼓\n第二行"));
}

TEST (SoundLibrary, RootThatCannotBeCreated)
{
    TempRoot t;
    // A path below an ordinary file cannot become a folder, whatever rights the test runs with.
    const auto blocker = t.sandbox.getChildFile ("file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    // The requests carry no entry and no data, so the answer also shows that the root is checked
    // before the contents.
    for (auto action : { "list", "add", "prepare" })
        EXPECT_EQ (errorOf (run (blocker.getChildFile ("Library"), request (action))), msgNoRoot) << action;
}

TEST (SoundLibrary, AudioThatCannotBeWritten)
{
    TempRoot t;
    t.root.createDirectory();
    // A file stands where the folder is needed, so the audio write fails. The index must not exist
    // afterwards, because a record without audio would be of no use.
    ASSERT_TRUE (t.root.getChildFile ("assets").replaceWithText ("not a folder"));

    EXPECT_EQ (errorOf (run (t.root, addRequest (idFor ("a"), smallWav()))), msgAddNotWritten);
    EXPECT_FALSE (manifestOf (t.root).exists());
}

TEST (SoundLibrary, IndexThatCannotBeSavedKeepsTheAudioAndThePreviousIndex)
{
    TempRoot t;
    writeManifestFixture (t.root, 300);     // well over the limit below once written again
    const auto manifestBefore = fileBytes (manifestOf (t.root));
    // Guards the premise: an index below the 16384 limit would be saved without trouble and the
    // test would prove nothing.
    ASSERT_GT (manifestBefore.getSize(), 70000u);
    const auto existing = idFor ("fixture7");
    const auto id = idFor ("full-disk");

    // Declared outside the block so that the answers outlive the limit. The limit ends with the
    // block, before the final add needs to write the index again.
    juce::var added, patched;
    {
        ScopedWriteLimit limit (16384);
        added = run (t.root, addRequest (id, smallWav()));
        patched = run (t.root, request ("patch", { { "id", existing }, { "patch", object ({ { "note", "x" } }) } }));
    }

    EXPECT_EQ (errorOf (added), msgAddIndex);
    EXPECT_EQ (errorOf (patched), msgPatchNotSaved);
    // The audio is written before the index and fits under the limit, so it stays on disk although
    // the add as a whole reports an error.
    EXPECT_EQ (fileBytes (audioOf (t.root, id)), smallWav());
    // The old index is intact byte for byte, so a save must not cut or overwrite it before the new
    // one is complete.
    EXPECT_EQ (fileBytes (manifestOf (t.root)), manifestBefore);
    EXPECT_EQ (listOf (t.root).size(), 300);

    // With room again the same audio file blocks that id: the page retries with a new one.
    EXPECT_EQ (errorOf (run (t.root, addRequest (id, smallWav()))), msgAddRefused);
    EXPECT_TRUE (succeeded (run (t.root, addRequest (idFor ("retry"), smallWav()))));
}

TEST (SoundLibrary, ReplaceThatCannotMoveOverTheAudio)
{
    TempRoot t;
    const auto id = addOne (t.root, "blocked");
    const auto file = audioOf (t.root, id);
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getChildFile ("inside").create());     // a non-empty folder in its place

    // The audio itself is valid and the record exists, so only the last step, putting the new file
    // in place, can fail.
    EXPECT_EQ (errorOf (run (t.root, request ("replace", { { "id", id }, { "data", base64 (smallWav()) } }))), msgReplaceFailed);
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    // The listing includes folders, hence two entries. A temporary file left over from the failed
    // move would be a third.
    EXPECT_EQ (filesBelow (t.root.getChildFile ("assets")), juce::StringArray (juce::Array<juce::String> { id + ".audio", id + ".audio/inside" }));
}

TEST (SoundLibrary, RequestsFromThePageNeverTouchFilesOutsideTheRoot)
{
    TempRoot t;
    // Lists one level only, without descending. The names are sorted because the order in which a
    // folder returns its entries is not fixed.
    auto topLevel = [] (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    };
    // A relative path would resolve against the working directory, so its contents are compared as
    // well.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto cwdBefore = topLevel (cwd);
    // A valid record is needed so that the last patch in the loop gets past the id check and
    // really stores the odd strings as name and type.
    const auto id = addOne (t.root, "escape");

    const juce::String hostile[] { "../../../../../../../../tmp/kibbo", "/tmp/kibbo-escape", "..\\..\\x", "~", "~/x",
                                   "C:\\Windows\\x", juce::String::repeatedString ("../", 300), "" };

    for (auto& h : hostile)
    {
        // The answers are ignored on purpose: some of these requests are refused and others
        // succeed, and only the files on disk matter here.
        run (t.root, addRequest (h, smallWav()));
        run (t.root, request ("load", { { "id", h } }));
        run (t.root, request ("replace", { { "id", h }, { "data", base64 (smallWav()) } }));
        run (t.root, request ("patch", { { "id", h }, { "patch", object ({ { "name", h } }) } }));
        run (t.root, request ("prepare", { { "data", base64 (smallWav()) }, { "name", h } }));
        run (t.root, request ("patch", { { "id", id }, { "patch", object ({ { "name", h }, { "type", h } }) } }));
    }

    // The sandbox lists the same entries as the root plus one, the root folder itself.
    EXPECT_EQ (filesBelow (t.sandbox).size(), filesBelow (t.root).size() + 1);
    for (auto& path : filesBelow (t.sandbox))
        EXPECT_TRUE (path.startsWith ("Library")) << path;
    EXPECT_EQ (topLevel (cwd), cwdBefore);
    EXPECT_FALSE (juce::File ("/tmp/kibbo-escape").exists());
    EXPECT_FALSE (juce::File ("/tmp/kibbo").exists());
}
