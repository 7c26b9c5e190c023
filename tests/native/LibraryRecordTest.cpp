/*
 * Checks the rules by which incoming content becomes a stored record, and how exported clips are
 * named. cleanContent filters and normalises the content, buildRecord adds id and times to it, and
 * applyPatch merges a partial change into an existing record. The clip functions turn a requested
 * name into a safe file name, derive an id-like token from bytes and name, and resolve a name
 * inside one folder. The lock name is checked here too, against a hash worked out separately.
 */
#include <gtest/gtest.h>

#include "library/ClipExport.h"
#include "library/CollectionLock.h"
#include "library/LibraryRecord.h"
#include "support/LibraryFixtures.h"

using namespace kibbo::library;
using namespace kibbo::test;

namespace
{
// Properties come in the order they were set, so comparing these lists checks key order as well as
// presence. A value that is no object gives an empty list.
juce::StringArray keysOf (const juce::var& value)
{
    juce::StringArray keys;
    if (auto* object = value.getDynamicObject())
        for (auto& property : object->getProperties())
            keys.add (property.name.toString());
    return keys;
}

/** An object whose multi-line JSON text is exactly `length` characters long. */
juce::var objectWithJsonLength (int length)
{
    // Measures the object with no padding first, then fills the rest: each "x" adds exactly one
    // character to the text. The length asked for must be at least that overhead.
    auto make = [] (int padding) { return object ({ { "start", juce::String::repeatedString ("x", padding) } }); };
    const auto overhead = juce::JSON::toString (make (0), false).length();
    auto value = make (length - overhead);
    EXPECT_EQ (juce::JSON::toString (value, false).length(), length);
    return value;
}

// The order of a full record: text fields and favourite first, then the six object fields, then id
// and the two times.
const juce::StringArray recordOrder { "name", "source", "projectId", "projectName", "use", "note", "type", "favorite",
                                      "audio", "edit", "recipe", "processing", "granular", "renderRecipe",
                                      "id", "created", "updated" };
} // namespace

TEST (LibraryRecord, ValidIdRuleTable)
{
    struct Case { juce::String id; bool valid; };
    // Most refused ids have the right length of 36, so they fail on something else: upper case, a
    // moved dash, a slash, or no hex digits at all. The repeated Han character is 36 characters
    // long but 108 bytes, so a length check alone would let it through.
    const Case cases[] {
        { "0f8fad5b-d9cb-469f-a165-70867728950e", true },
        { "00000000-0000-0000-0000-000000000000", true },
        { "0F8FAD5B-D9CB-469F-A165-70867728950E", false },        // upper case
        { "{0f8fad5b-d9cb-469f-a165-70867728950e}", false },      // braces
        { "0f8fad5bd9cb469fa16570867728950e", false },            // no dashes
        { "0f8fad5b-d9cb-469f-a165-70867728950", false },         // 35
        { "0f8fad5b-d9cb-469f-a165-70867728950e0", false },       // 37
        { "0f8fad5bd-9cb-469f-a165-70867728950e", false },        // dash moved
        { "0f8fad5b-d9cb-469f-a165-70867728950g", false },        // not hex
        { "0f8fad5b-d9cb-469f-a165-7086772895/e", false },
        { "../../../../../../../../../../etc/pa", false },
        { "/tmp/0f8fad5b-d9cb-469f-a165-7086772", false },
        { "------------------------------------", false },
        { juce::String::repeatedString (utf8 ("声"), 36), false },
        { "", false },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (isValidId (c.id), c.valid) << c.id;
        // The same rule must hold for a value taken from JSON. There, anything but text is
        // refused, including a number or a missing value.
        EXPECT_EQ (isValidId (juce::var (c.id)), c.valid) << c.id;
    }

    EXPECT_FALSE (isValidId (juce::var (12345)));
    EXPECT_FALSE (isValidId (juce::var()));
}

TEST (LibraryRecord, CleanKeepsOnlyContentKeysInRecordOrder)
{
    auto source = object ({ { "renderRecipe", object ({ { "sourceId", "x" } }) },
                            { "foo", "dropped" },
                            { "edit", object ({ { "start", 0.5 } }) },
                            { "name", "kick" },
                            { "created", 0 },
                            { "id", "not copied by cleaning" } });

    // Wrapping the raw pointer in a var takes a reference of its own, so the object lives on when
    // the temporary pointer goes.
    const auto clean = juce::var (cleanContent (source).get());

    // Text fields and favourite are filled in even when the source lacks them, whereas an object
    // field appears only if given. The source's own order, and its id and created, leave no trace.
    EXPECT_EQ (keysOf (clean), juce::StringArray ({ "name", "source", "projectId", "projectName", "use", "note", "type",
                                                    "favorite", "edit", "renderRecipe" }));
    EXPECT_EQ (clean["name"].toString(), "kick");
    EXPECT_EQ (clean["source"].toString(), "");
    EXPECT_TRUE (clean["favorite"].isBool());
    EXPECT_FALSE ((bool) clean["favorite"]);
}

TEST (LibraryRecord, TextsAreCutByCodePoints)
{
    struct Case { const char* key; juce::String value; int expectedLength; };
    const auto han = utf8 ("声");         // three bytes in UTF-8
    const auto emoji = utf8 ("🎵");       // four bytes in UTF-8
    // Limits count characters, not bytes: 600 emoji take 2,400 bytes and are cut to 500
    // characters, or 2,000 bytes. Lengths of 159, 160 and 161 sit around the shorter limit.
    const Case cases[] {
        { "name", juce::String::repeatedString (han, 200), 160 },
        { "note", juce::String::repeatedString (han, 600), 500 },
        { "note", juce::String::repeatedString (emoji, 600), 500 },
        { "projectName", juce::String::repeatedString ("a", 160), 160 },
        { "use", juce::String::repeatedString ("a", 159), 159 },
        { "type", juce::String::repeatedString (emoji, 161), 160 },
    };

    for (auto& c : cases)
    {
        const auto clean = juce::var (cleanContent (object ({ { c.key, c.value } })).get());
        const auto stored = clean[c.key].toString();
        EXPECT_EQ (stored.length(), c.expectedLength) << c.key;
        EXPECT_EQ (stored, c.value.substring (0, c.expectedLength)) << c.key;
        // A cut by bytes could split a character and leave invalid UTF-8, which this would catch.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (stored.toRawUTF8(), (int) stored.getNumBytesAsUTF8()));
    }
}

TEST (LibraryRecord, NonTextValuesAreStoredAsText)
{
    struct Case { juce::var value; juce::String expected; };
    // Objects and arrays become one-line JSON text, and true becomes "1", since that is how a JUCE
    // bool turns into a string.
    const Case cases[] {
        { juce::var(), "" },
        { 42, "42" },
        { 2.5, "2.5" },
        { true, "1" },
        { object ({ { "a", 1 } }), "{\"a\": 1}" },
        { juce::var (juce::Array<juce::var> { 1, 2 }), "[1, 2]" },
    };

    for (auto& c : cases)
        EXPECT_EQ (juce::var (cleanContent (object ({ { "name", c.value } })).get())["name"].toString(), c.expected);

    // Missing keys are stored as empty text and a false favourite.
    const auto empty = juce::var (cleanContent (object ({})).get());
    // The eight are the seven text fields and favourite; no object field is invented.
    EXPECT_EQ (keysOf (empty).size(), 8);
    EXPECT_FALSE ((bool) empty["favorite"]);
}

TEST (LibraryRecord, FavoriteBecomesABool)
{
    struct Case { juce::var value; bool expected; };
    // Numbers and text are converted before storing, so the saved index holds a real true or false
    // and not 1 or "true".
    const Case cases[] { { true, true }, { false, false }, { 1, true }, { 0, false }, { "true", true }, { "", false } };

    for (auto& c : cases)
    {
        const auto stored = juce::var (cleanContent (object ({ { "favorite", c.value } })).get())["favorite"];
        EXPECT_TRUE (stored.isBool());
        EXPECT_EQ ((bool) stored, c.expected) << c.value.toString();
    }
}

TEST (LibraryRecord, ObjectKeysNeedAPlainObjectBelowTwentyThousandCharacters)
{
    struct Case { juce::var value; bool kept; };
    // The limit itself is excluded: 19,999 characters are kept and 20,000 are not. An object that
    // is too large is left out whole, since cutting its text would break it. Arrays are refused
    // although they are valid JSON.
    const Case cases[] {
        { objectWithJsonLength (19999), true },
        { objectWithJsonLength (20000), false },
        { objectWithJsonLength (25000), false },
        { object ({}), true },
        { juce::var (juce::Array<juce::var> { 1 }), false },
        { "start", false },
        { 3, false },
        { juce::var(), false },
    };

    for (const char* key : { "audio", "edit", "recipe", "processing", "granular", "renderRecipe" })
        for (auto& c : cases)
            EXPECT_EQ (juce::var (cleanContent (object ({ { key, c.value } })).get()).hasProperty (key), c.kept) << key;
}

TEST (LibraryRecord, ObjectsAreDeepCopies)
{
    // A var holding an object only shares it, so a shallow copy would follow later changes. The
    // test alters both levels afterwards: the nested fade, and a new key on edit itself.
    auto inner = object ({ { "fade", 0.25 } });
    auto edit = object ({ { "curve", inner } });
    const auto record = buildRecord (object ({ { "edit", edit } }), idFor ("copy"), 7);

    inner.getDynamicObject()->setProperty ("fade", 0.9);
    edit.getDynamicObject()->setProperty ("start", 1);

    EXPECT_EQ (juce::JSON::toString (record["edit"], true), "{\"curve\": {\"fade\": 0.25}}");
}

TEST (LibraryRecord, BuiltRecordEndsWithIdCreatedUpdated)
{
    // The content brings its own created and updated, which must lose to the time passed in. That
    // time does not fit in 32 bits, hence the 64-bit casts below.
    const auto record = buildRecord (object ({ { "created", 0 }, { "updated", 1 }, { "audio", object ({}) },
                                               { "recipe", object ({}) }, { "processing", object ({}) },
                                               { "granular", object ({}) }, { "edit", object ({}) },
                                               { "renderRecipe", object ({}) } }),
                                     idFor ("order"), 1700000000123);

    EXPECT_EQ (keysOf (record), recordOrder);
    EXPECT_EQ ((juce::int64) record["created"], 1700000000123);
    EXPECT_EQ ((juce::int64) record["updated"], 1700000000123);
    EXPECT_EQ (record["id"].toString(), idFor ("order"));
}

TEST (LibraryRecord, PatchReplacesOnlyWhatItCarries)
{
    // Shared by all the cases, so applyPatch must return a new record and leave this one as it is.
    const auto target = buildRecord (object ({ { "name", "a" }, { "note", "n" }, { "audio", object ({ { "channels", 2 } }) } }),
                                     idFor ("patch"), 100);

    struct Case
    {
        const char* what;
        juce::var patch;
        std::function<void (const juce::var&)> check;
    };

    // A refused field does not stop the rest of its patch: the oversized edit is skipped while the
    // note becomes "m". An explicit null differs from an absent key, as it empties the name; an
    // absent key leaves the old value.
    const Case cases[] {
        { "favorite only", object ({ { "favorite", true } }), [] (const juce::var& r)
          {
              EXPECT_TRUE ((bool) r["favorite"]);
              EXPECT_EQ (r["name"].toString(), "a");
              EXPECT_EQ (r["note"].toString(), "n");
          } },
        { "id, created and unknown keys ignored", object ({ { "id", idFor ("other") }, { "created", 5 }, { "foo", 1 } }), [] (const juce::var& r)
          {
              EXPECT_EQ (r["id"].toString(), idFor ("patch"));
              EXPECT_EQ ((int) r["created"], 100);
              EXPECT_FALSE (r.hasProperty ("foo"));
          } },
        { "too large edit skipped", object ({ { "edit", objectWithJsonLength (25000) }, { "note", "m" } }), [] (const juce::var& r)
          {
              EXPECT_FALSE (r.hasProperty ("edit"));
              EXPECT_EQ (r["note"].toString(), "m");
          } },
        { "non-object audio skipped", object ({ { "audio", "x" } }), [] (const juce::var& r)
          {
              EXPECT_EQ ((int) r["audio"]["channels"], 2);
          } },
        { "null text becomes empty", object ({ { "name", juce::var() } }), [] (const juce::var& r)
          {
              EXPECT_EQ (r["name"].toString(), "");
          } },
        { "long note cut", object ({ { "note", juce::String::repeatedString (utf8 ("音"), 600) } }), [] (const juce::var& r)
          {
              EXPECT_EQ (r["note"].toString().length(), 500);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto patched = applyPatch (target, c.patch, 200);
        // The time moves on even when a patch carried nothing usable, as with the patch of id,
        // created and an unknown key.
        EXPECT_EQ ((juce::int64) patched["updated"], 200);
        c.check (patched);
    }

    // The target itself is never changed.
    EXPECT_EQ ((juce::int64) target["updated"], 100);
    EXPECT_FALSE ((bool) target["favorite"]);
}

TEST (LibraryRecord, PatchKeepsRecordOrderAndOlderExtraKeys)
{
    // A record written by an older version: no `edit`, an extra key, keys out of order.
    juce::var target;
    ASSERT_TRUE (juce::JSON::parse (R"({"legacy": 1, "id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "a", "created": 3, "updated": 4})", target).wasOk());

    // Unlike cleaning, patching does not fill in absent text fields: the result gains edit but no
    // source or note.
    const auto patched = applyPatch (target, object ({ { "edit", object ({ { "start", 0 } }) } }), 9);

    // Known keys are put back into record order, and the unknown one is kept but moved to the end.
    EXPECT_EQ (keysOf (patched), juce::StringArray ({ "name", "edit", "id", "created", "updated", "legacy" }));
}

TEST (LibraryRecord, LockNameIsThePathHashInHex)
{
    // Processes exclude each other only if they derive the same name from the same path, so the
    // name is pinned here, including for spaces and Chinese characters.
    for (auto path : { juce::String ("/tmp/Library"), utf8 ("/tmp/声音 素材/Library"), juce::String ("/") })
    {
        juce::uint64 hash = 0;
        // Walks over characters, not bytes, and lets the 64-bit value wrap. For "/" the hash is
        // 47, so the name ends in "2f", without leading zeros.
        for (auto p = path.getCharPointer(); ! p.isEmpty();)
            hash = hash * 101 + (juce::uint64) p.getAndAdvance();

        char hex[32];
        std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) hash);
        EXPECT_EQ (collectionLockName (juce::File (path)), "KibboGamesLibrary-" + juce::String (hex)) << path;
    }
}

TEST (ClipNaming, FileNameTable)
{
    struct Case { juce::String requested; juce::String expected; };
    // Forbidden characters are removed, not replaced, and a name left empty becomes the default.
    // The cut to 100 characters comes before the ending is checked: 96 letters plus ".wav" just
    // fit, but with 97 the cut leaves ".wa", so a second ending is added. An existing ending is
    // recognised in either case.
    const Case cases[] {
        { "", "Kibbo-Clip.wav" },
        { "take", "take.wav" },
        { "Take.WAV", "Take.WAV" },
        { "take.wav", "take.wav" },
        { "take.mp3", "take.mp3.wav" },
        { "???", "Kibbo-Clip.wav" },
        { "../../etc/passwd", "....etcpasswd.wav" },
        { "/abs/path", "abspath.wav" },
        { "C:\\Windows\\x", "CWindowsx.wav" },
        { "a<b>c|d\"e*f", "abcdef.wav" },
        { "~", "~.wav" },
        { juce::String::repeatedString ("a", 300), juce::String::repeatedString ("a", 100) + ".wav" },
        { juce::String::repeatedString (utf8 ("鼓"), 120), juce::String::repeatedString (utf8 ("鼓"), 100) + ".wav" },
        { juce::String::repeatedString ("b", 96) + ".wav", juce::String::repeatedString ("b", 96) + ".wav" },
        { juce::String::repeatedString ("b", 97) + ".wav", juce::String::repeatedString ("b", 97) + ".wa.wav" },
    };

    for (auto& c : cases)
    {
        const auto name = clipFileName (c.requested);
        EXPECT_EQ (name, c.expected) << c.requested;
        // Whatever was asked for, no path separator or drive colon may remain, since the name is
        // meant to be used inside a folder.
        EXPECT_FALSE (name.containsAnyOf ("/\\:"));
    }
}

TEST (ClipNaming, TokenIsTheDashedMd5OfBytesThenName)
{
    // RFC 1321's test vector: MD5 ("abc") = 900150983cd24fb0d6963f7d28e17f72.
    EXPECT_EQ (clipToken (juce::MemoryBlock ("ab", 2), "c"), "90015098-3cd2-4fb0-d696-3f7d28e17f72");
    // The empty input: d41d8cd98f00b204e9800998ecf8427e.
    EXPECT_EQ (clipToken (juce::MemoryBlock(), ""), "d41d8cd9-8f00-b204-e980-0998ecf8427e");

    // The name is hashed as UTF-8.
    const auto name = utf8 ("鼓.wav");
    juce::MemoryBlock joined ("RIFF", 4);
    joined.append (name.toRawUTF8(), name.getNumBytesAsUTF8());
    const auto hex = juce::MD5 (joined).toHexString();
    EXPECT_EQ (clipToken (juce::MemoryBlock ("RIFF", 4), name).removeCharacters ("-"), hex);
    // A token has the form of a record id, lower case and dashes included, so the same check
    // accepts it.
    EXPECT_TRUE (isValidId (clipToken (juce::MemoryBlock ("RIFF", 4), name)));
}

TEST (ClipNaming, NamedChildStaysInItsFolder)
{
    // Nothing is created on disk; the test works on paths alone.
    const juce::File folder ("/tmp/kibbo-named-child");

    struct Case { juce::String name; bool allowed; };
    // A leading tilde needs care because JUCE can read it as a home directory, outside the folder.
    // As plain names "~.wav" and "~root" must stay inside, while "~/x.wav" is refused for its
    // slash. Names that merely begin with dots are allowed, but "." and ".." are not.
    const Case cases[] {
        { "take.wav", true }, { "~.wav", true }, { "~root", true }, { "..wav", true }, { "...wav", true },
        { "", false }, { ".", false }, { "..", false }, { "a/b.wav", false }, { "/etc/passwd", false },
        { "~/x.wav", false },
    };

    for (auto& c : cases)
    {
        const auto child = namedChild (folder, c.name);
        // An empty File is the sign of refusal, so callers must test for it before using the
        // result.
        EXPECT_EQ (child != juce::File(), c.allowed) << c.name;
        if (c.allowed)
        {
            EXPECT_EQ (child.getParentDirectory(), folder) << c.name;
            // An allowed name is kept letter for letter, with no tidying of dots or tilde.
            EXPECT_EQ (child.getFileName(), c.name);
        }
    }
}
