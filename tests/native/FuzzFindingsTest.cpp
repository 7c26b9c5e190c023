// What the fuzz targets found, kept as tests of the normal build. The inputs that first showed
// each fault are committed in fuzz/corpus/<target>/ (crash-* and ubsan-* files) and replayed
// here as well as by ./kibbo fuzz.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/BoundedJson.h"
#include "common/NumberText.h"
#include "common/Utf8Text.h"
#include "editor/BridgeProtocol.h"
#include "processor/KibboProcessor.h"
#include "voices/ComparePlayer.h"
#include "voices/PreviewVoice.h"

using namespace kibbo;

namespace
{
juce::File corpusFile (const char* target, const char* name)
{
    return juce::File (KIBBO_FUZZ_CORPUS).getChildFile (target).getChildFile (name);
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}

juce::MemoryBlock wrapped (const std::string& xmlText)
{
    // The framework's wrapper, written by hand so the text can hold bytes no String would.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) xmlText.size());
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    return block;
}

std::vector<float> rawValues (KibboProcessor& p)
{
    std::vector<float> values;
    for (auto* id : params::all)
        values.push_back (p.getParameterTree().getRawParameterValue (id)->load());
    return values;
}

// The declaration and one parameter entry, as the framework's writer puts them in a blob.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
const std::string drive = "<PARAM id=\"colorDrive\" value=\"12.5\"/>";

struct BlobCase
{
    const char* name;
    juce::MemoryBlock blob;
};

/** Each blob, restored into a processor with set values and page text, changes neither. */
template <size_t n>
void expectIgnored (const BlobCase (&cases)[n])
{
    for (const auto& c : cases)
    {
        KibboProcessor p;
        ASSERT_TRUE (p.setUiJson (R"({"notes":["kept"]})"));
        const auto before = rawValues (p);

        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (rawValues (p), before) << c.name;
        EXPECT_EQ (p.getUiJson(), R"({"notes":["kept"]})") << c.name;
    }
}

juce::var parsed (const juce::String& text)
{
    juce::var result;
    EXPECT_TRUE (parseJsonBounded (text, result).wasOk()) << text;
    return result;
}
} // namespace

//==============================================================================
TEST (Utf8Text, AcceptsOnlyCompleteSequences)
{
    struct Case { const char* name; std::string bytes; bool wellFormed; };
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "{\"notes\":[]}", true },
        { "two, three and four byte sequences", "\xc3\xa9 \xe9\x9f\xb3 \xf0\x9f\x8e\xb5", true },
        { "zero bytes between valid runs", std::string ("ab\0\xc3\xa9\0c", 7), true },
        { "two-byte sequence cut short at the end", "abc\xc3", false },
        { "three-byte sequence cut short at the end", "abc\xe9\x9f", false },
        { "four-byte sequence cut short at the end", "abc\xf0\x9f\x8e", false },
        { "lead byte followed by ASCII", "a\xe9" "bc", false },
        { "continuation byte alone", "a\x80" "b", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "cut short after a zero byte", std::string ("{}\0\xe9", 4), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.name;
        EXPECT_EQ (textFromUtf8 (c.bytes.data(), c.bytes.size()).has_value(), c.wellFormed) << c.name;
    }

    EXPECT_EQ (*textFromUtf8 ("\xe9\x9f\xb3", 3), juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3")));
}

//==============================================================================
// A state blob with malformed UTF-8 (a damaged project file) used to become a String the
// framework's XML and our JSON readers walked past the end of. Now it holds nothing readable
// and the restore is ignored, like any other unreadable blob.
TEST (FuzzFindings, StateBlobsWithMalformedUtf8AreIgnored)
{
    const std::string params =
        "<PARAM id=\"colorDrive\" value=\"12.5\"/><PARAM id=\"colorEnabled\" value=\"1.0\"/>";

    const BlobCase cases[] = {
        { "page JSON ending in a cut-short sequence", bytesOf ("{\"notes\":[]}\xe9\x9f") },
        { "page JSON with a stray lead byte in a string", bytesOf ("{\"notes\":[\"a\xe9" "b\"]}") },
        { "wrapper whose ui attribute ends in a cut-short sequence",
          wrapped ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <COLOR ui=\"{&quot;notes&quot;:[]}\xe9\">" + params + "</COLOR>") },
        { "wrapper with a lead byte in a parameter value",
          wrapped ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <COLOR>" + params + "<PARAM id=\"colorTone\" value=\"\xf0\"/></COLOR>") },
        { "fuzz finding: wrapped XML", fileBytes (corpusFile ("state_blob", "crash-wrapper-malformed-utf8")) },
        { "fuzz finding: bare page JSON", fileBytes (corpusFile ("state_blob", "crash-legacy-malformed-utf8")) },
    };

    expectIgnored (cases);
}

// The framework's XML reader loops forever on a processing instruction followed by text inside
// an element: a damaged project hung the host while it loaded. Such blobs are refused now.
TEST (FuzzFindings, StateBlobsWithInstructionsInsideElementsAreIgnored)
{

    const BlobCase cases[] = {
        { "instruction then text", wrapped (declaration + "<COLOR>" + drive + "<?x?>text</COLOR>") },
        { "instruction then an element", wrapped (declaration + "<COLOR><?x?>" + drive + "</COLOR>") },
        { "second declaration", wrapped (declaration + "<COLOR>" + drive + declaration + "</COLOR>") },
        { "unterminated declaration", wrapped ("<?xml version=\"1.0\" <COLOR>" + drive + "</COLOR>") },
        { "fuzz finding", fileBytes (corpusFile ("state_blob", "timeout-instruction-in-element")) },
    };

    expectIgnored (cases);

    // A "<?" inside the page text is escaped by the writer, so real projects are unaffected.
    KibboProcessor source;
    ASSERT_TRUE (source.setUiJson (R"({"notes":["<?x?> and <COLOR>"]})"));
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    KibboProcessor target;
    target.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (target.getUiJson(), source.getUiJson());
}

// The framework's XML reader steps past the end of its text when a "&#x" character reference
// ends with the text (a heap read past the end, found by the address sanitizer). Blobs with an
// incomplete reference anywhere are refused; the references the writer makes still restore.
TEST (FuzzFindings, StateBlobsWithIncompleteCharacterReferencesAreIgnored)
{

    const BlobCase cases[] = {
        { "hex reference cut by the end", wrapped (declaration + "<COLOR>" + drive + "&#x") },
        { "hex digits cut by the end", wrapped (declaration + "<COLOR>" + drive + "&#x1F") },
        { "decimal digits cut by the end", wrapped (declaration + "<COLOR>" + drive + "&#12") },
        { "hex reference without digits", wrapped (declaration + "<COLOR>" + drive + "&#x;</COLOR>") },
        { "reference without a semicolon", wrapped (declaration + "<COLOR ui=\"&#x41 \">" + drive + "</COLOR>") },
        { "reference with no digits at all", wrapped (declaration + "<COLOR>" + drive + "&#;</COLOR>") },
        { "fuzz finding", fileBytes (corpusFile ("state_blob", "crash-cut-short-character-reference")) },
    };

    expectIgnored (cases);

    // Line breaks in the page text are written as "&#10;" and the like.
    KibboProcessor source;
    ASSERT_TRUE (source.setUiJson ("{\n\"notes\":[\"one\"],\r\n\t\"b\":1}"));
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    ASSERT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 8).contains ("&#10;"));
    KibboProcessor target;
    target.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (target.getUiJson(), source.getUiJson());
}

TEST (FuzzFindings, WellFormedStateBlobsStillRestore)
{
    // The check must not cost real projects anything: multi-byte page text in a wrapper, and an
    // old project's bare JSON, both restore as before.
    KibboProcessor source;
    ASSERT_TRUE (source.setUiJson (juce::String (juce::CharPointer_UTF8 (R"({"notes":["副歌 🎵"]})"))));
    source.getParameterTree().getParameter (params::colorDrive)->setValueNotifyingHost (0.5f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    KibboProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (target.getUiJson(), source.getUiJson());
    EXPECT_EQ (rawValues (target), rawValues (source));

    const auto legacy = bytesOf (R"({"notes":["旧工程"]})");
    KibboProcessor old;
    old.setStateInformation (legacy.getData(), (int) legacy.getSize());
    EXPECT_EQ (old.getUiJson(), juce::String (juce::CharPointer_UTF8 (R"({"notes":["旧工程"]})")));
}

// A damaged project repeated attributes inside a parameter entry ("value" twice, or a second
// "id" run into the first's value). The restore read the first of each, but the next save wrote
// the last, so reopening a project saved from it changed the sound.
TEST (FuzzFindings, RepeatedAttributesRestoreTheFirstAndSaveWhatWasRestored)
{

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        const char* id;
        float expected;
    };

    const Case cases[] = {
        { "value twice", wrapped (declaration + "<COLOR><PARAM id=\"colorDrive\" value=\"3.0\" value=\"9.0\"/></COLOR>"),
          params::colorDrive, 3.0f },
        { "a second id and value run on", wrapped (declaration + "<COLOR><PARAM id=\"colorOutput\" value=\"-6.0\"id=\"colorQuality\" value=\"1.0\"/></COLOR>"),
          params::colorOutput, -6.0f },
        { "id twice, the second naming another parameter", wrapped (declaration + "<COLOR><PARAM id=\"colorTone\" id=\"colorDrive\" value=\"2.0\" value=\"5.0\"/></COLOR>"),
          params::colorTone, 2.0f },
        { "fuzz finding", fileBytes (corpusFile ("state_blob", "crash-repeated-attributes")), params::colorOutput, 0.0f },
    };

    for (const auto& c : cases)
    {
        KibboProcessor restored;
        restored.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (restored.getParameterTree().getRawParameterValue (c.id)->load(), c.expected) << c.name;

        juce::MemoryBlock saved;
        restored.getStateInformation (saved);
        KibboProcessor reopened;
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (rawValues (reopened), rawValues (restored)) << c.name;
    }

    // The page text is an attribute too: the first of two is the one kept.
    KibboProcessor p;
    const auto blob = wrapped (declaration + "<COLOR ui=\"{&quot;notes&quot;:[&quot;a&quot;]}\" ui=\"{&quot;notes&quot;:[&quot;b&quot;]}\"/>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getUiJson(), R"({"notes":["a"]})");
}

//==============================================================================
// The framework's JSON reader gathers integer digits in a signed 64-bit value and exponent
// digits in an int: an integer above 2^63 - 1 or a ten-digit exponent overflowed them
// (undefined behaviour; in practice a wrapped value, so 2^64 + 4 frames read as 4). Such
// numbers now read as the double they denote, as JavaScript reads the same text.
TEST (FuzzFindings, NumbersBeyondTheReadersAccumulatorsReadAsDoubles)
{
    struct Case { const char* name; const char* json; juce::var expected; };
    const Case cases[] = {
        { "largest int64 stays exact", "[9223372036854775807]", juce::var ((juce::int64) 9223372036854775807LL) },
        { "one more becomes a double", "[9223372036854775808]", juce::var (9223372036854775808.0) },
        { "twenty digits", "[12345678901234567890]", juce::var (12345678901234567890.0) },
        { "negative beyond int64", "[-9223372036854775809]", juce::var (-9223372036854775809.0) },
        { "with a fraction", "[12345678901234567890.5]", juce::var (12345678901234567890.5) },
        { "with an exponent", "[12345678901234567890e2]", juce::var (1234567890123456789000.0) },
        { "2^64 + 4 is not 4", "[18446744073709551620]", juce::var (18446744073709551620.0) },
        { "leading zeros keep a small integer", "[0000000000000000000007]", juce::var (7) },
        { "ordinary integer untouched", "[44100]", juce::var (44100) },
        { "ten-digit negative exponent reads as 0", "[1e-1234567890]", juce::var (0.0) },
        { "ten-digit exponent reads as infinity", "[5e+2147483648]", juce::var (std::numeric_limits<double>::infinity()) },
        { "zero with a ten-digit exponent", "[0.0e9999999999]", juce::var (0.0) },
        { "nine-digit exponent is the reader's own", "[1e-999999999]", juce::var (0.0) },
    };

    for (const auto& c : cases)
    {
        const auto value = parsed (c.json)[0];
        EXPECT_EQ (value.isDouble(), c.expected.isDouble()) << c.name;
        EXPECT_EQ ((double) value, (double) c.expected) << c.name;
    }

    // Digits inside strings, double- or single-quoted, are text and stay exactly as written.
    const auto strings = parsed (R"({"a":"12345678901234567890","b":['98765432109876543210'],"c":123456789012345678901})");
    EXPECT_EQ (strings["a"].toString(), "12345678901234567890");
    EXPECT_EQ (strings["b"][0].toString(), "98765432109876543210");
    EXPECT_EQ ((double) strings["c"], 123456789012345678901.0);

    // A number too large for a double reads as infinity, not as an error.
    EXPECT_TRUE (std::isinf ((double) parsed ("[" + juce::String::repeatedString ("9", 400) + "]")[0]));
}

// The framework's string-to-double reader has the same int exponent (found by state_blob: a
// parameter value in a project). Text that does not overflow reads exactly as it did.
TEST (FuzzFindings, ProjectNumbersWithTenDigitExponentsReadAsTheValueTheyDenote)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, double> huge[] = {
        { "2e4294967299", inf },   // wrapped, this was 2000
        { "5e-4294967297", 0.0 },  // and this 0.5
        { " -3.5E+12345678901", -inf },
        { "+.25e9999999999xyz", inf },
        { "0.000e99999999999", 0.0 },
        { "-0e99999999999", -0.0 },
        { ".e99999999999", 0.0 },
        { "1e00000000000000000001", 10.0 },  // leading zeros are not digits of the exponent
    };

    for (const auto& [text, expected] : huge)
    {
        EXPECT_EQ (readDoubleValue (text), expected) << text;
        EXPECT_EQ (std::signbit (readDoubleValue (text)), std::signbit (expected)) << text;
    }

    for (const auto* text : { "7.5", "  -18", "1e40", "1e-999999999", "nan", "-inf", "abc", " ", "", "3e", "12abc", "0x10" })
    {
        const auto framework = juce::String (text).getDoubleValue();
        const auto ours = readDoubleValue (text);
        EXPECT_TRUE (ours == framework || (std::isnan (ours) && std::isnan (framework))) << text;
    }

    KibboProcessor p;
    const auto blob = fileBytes (corpusFile ("state_blob", "ubsan-ten-digit-exponent"));
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getParameterTree().getRawParameterValue (params::colorCutoff)->load(), 20000.0f);
}

// The reader takes whatever follows a minus sign as a digit: "--5" read as 25, "-.5" as 15, and
// a minus, a letter and nineteen digits overflowed its accumulator. JSON has no such numbers.
TEST (FuzzFindings, AMinusSignNeedsADigit)
{
    struct Case { const char* json; bool readable; double value; };
    const Case cases[] = {
        { "[--5]", false, 0 },
        { "[-.5]", false, 0 },
        { "[-]", false, 0 },
        { "[1,-", false, 0 },
        { "{\"frames\":-x9223372036854775807}", false, 0 },
        { "[-5]", true, -5 },
        { "[- 5]", true, -5 },              // the reader's own leniency, kept
        { "[-0.25e-3]", true, -0.25e-3 },
        { "[1e-5]", true, 1e-5 },
        { "[\"--5\"]", true, 0 },          // inside a string it is text
    };

    for (const auto& c : cases)
    {
        juce::var result;
        const auto outcome = parseJsonBounded (c.json, result);
        EXPECT_EQ (outcome.wasOk(), c.readable) << c.json;
        if (c.readable && ! result[0].isString())
            EXPECT_EQ ((double) result[0], c.value) << c.json;
    }

    juce::var result;
    EXPECT_TRUE (parseJsonBounded (corpusFile ("compare_payload", "ubsan-double-minus").loadFileAsString(), result).failed());
}

// The framework writes every character beyond the first plane as an escaped surrogate pair and
// its reader took the halves as two lone surrogates: an emoji in a collection name or in the
// page's stored storage came back as garbage after a save. And it writes U+0007 as "\a", which
// the page's JSON.parse refuses, losing the whole message.
TEST (FuzzFindings, TextSurvivesTheFrameworksWriterAndReader)
{
    const juce::String texts[] = {
        juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5 \xe5\x89\xaf\xe6\xad\x8c")),      // emoji, then Chinese
        juce::String (juce::CharPointer_UTF8 ("\xf2\x99\x8d\x8d")),                            // plane 9
        juce::String::charToString (7) + "bell \\a" + juce::String::charToString (0x14) + "\r",
        "\\ud83c\\udfb5 as typed",                                                        // text, not an escape
    };

    for (const auto& text : texts)
    {
        juce::var back;
        const auto written = toJsonText (juce::Array<juce::var> { text });
        ASSERT_TRUE (parseJsonBounded (written, back).wasOk()) << written;
        EXPECT_EQ (back[0].toString(), text) << written;
        EXPECT_FALSE (written.contains ("\\a\"")) << written;

        juce::MemoryOutputStream stream;
        juce::JSON::writeToStream (stream, juce::Array<juce::var> { text }, true);   // as the manifest is written
        ASSERT_TRUE (parseJsonBounded (stream.toString(), back).wasOk());
        EXPECT_EQ (back[0].toString(), text);
    }

    // A lone surrogate escape is left to the reader as before.
    juce::var lone;
    EXPECT_TRUE (parseJsonBounded (R"(["\ud83c x"])", lone).wasOk());

    const auto finding = corpusFile ("page_message", "crash-escaped-surrogates").loadFileAsString();
    const auto message = bridge::parsePageMessage (finding);
    ASSERT_EQ (message.kind, bridge::PageMessage::Kind::event);
    EXPECT_EQ (bridge::parsePageMessage (bridge::encodeEvent (message.event, message.payload)).event, message.event);
}

TEST (FuzzFindings, AnOverlongFrameCountIsRefusedNotWrapped)
{
    // Four float frames of data with a frame count of 2^64 + 4: before, the count wrapped to 4
    // and the clip played.
    const auto data = juce::Base64::toBase64 (juce::MemoryBlock (16, true).getData(), 16);
    const auto preview = parsed (R"({"frames":18446744073709551620,"channels":1,"sampleRate":44100,"data":")" + data + "\"}");
    EXPECT_EQ (PreviewVoice::fromPayload (preview), nullptr);

    const auto slot = R"({"frames":18446744073709551618,"channels":1,"sampleRate":44100,"data":"AAAAAA=="})";
    const auto pair = parsed (juce::String (R"({"duration":1,"slots":[)") + slot + "," + slot + "]}");
    EXPECT_EQ (ComparePlayer::fromPayload (pair), nullptr);
}

TEST (FuzzFindings, LongIntegerInputsFromTheFuzzersParse)
{
    for (const auto* target : { "preview_payload", "compare_payload", "ui_json", "page_message" })
    {
        juce::var result;
        const auto text = corpusFile (target, "ubsan-long-integer").loadFileAsString();
        ASSERT_TRUE (text.isNotEmpty()) << target;
        parseJsonBounded (text, result);   // the finding was undefined behaviour inside the reader
        if (juce::String (target) == "preview_payload")
            EXPECT_EQ (PreviewVoice::fromPayload (result), nullptr) << "a sample rate of 4.4e32 Hz is refused";
    }
}
