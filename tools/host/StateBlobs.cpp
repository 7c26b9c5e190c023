/*
 * Builds state blobs to feed a hosted plug-in and works out, from a blob's bytes alone, how the
 * plug-in should treat it. The fuzzer's constructor fills a list of fixed seeds from one valid
 * state and its page text; next() then returns fresh noise, a newly made COLOR tree, or a seed
 * passed through mutate() one to three times. These draws share one generator, so the sequence
 * repeats for the same inputs only while the order of draws stays the same. expectedKind() uses
 * none of this: it tests size, then XML wrapper, then bare page JSON, and the first match decides.
 */
#include "StateBlobs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/BoundedJson.h"
#include "common/Utf8Text.h"
#include "processor/WrappedXml.h"

namespace kibbo::host
{
namespace
{
// The first two limits count the bytes of a whole blob, the third the characters of a page text. A
// Chinese character counts once towards the third but takes three bytes towards the others.
constexpr size_t maxStateBytes = 8 * 1024 * 1024;
constexpr size_t maxLegacyBytes = 1024 * 1024;
constexpr int maxPageCharacters = 1048576;

const char* const parameterIds[] = { "colorEnabled", "colorDrive", "colorTone", "colorCutoff", "colorMix",
                                     "colorOutput", "colorStyle", "colorQuality", "colorMatch" };

// Values a damaged or hand-edited project might hold where a number belongs.
const char* const oddValues[] = { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e40", "-1e40", "3.4e38", "1e-45",
                                  "abc", "", " ", "0x10", "  7 ", "12dB", "1,5", "--1", "+", ".", "1e", "-0",
                                  "99999999999999999999999", "0.5.5" };

// Appends whole pieces until the target is reached. The longest piece has two characters, so the
// result can be one over: a target of 3 may give 4. A target of 0 gives an empty text.
juce::String randomText (juce::Random& random, int characters)
{
    // Chinese words of the product's own texts, with the characters JSON must escape.
    static const char* const pieces[] = { "灵感", "便签", "采样", "试听", "混音", "参考", "节拍", "工作", "记录", "游戏",
                                          "\"", "\\", "/", "\n", "\t", "<", ">", "&", "'", " ", "。", "，", "🎧", "♪", "x", "42" };
    juce::String text;
    while (text.length() < characters)
        text << juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]);
    return text;
}

// With `forcedValue` set, every parameter gets that same text and the generator is not touched;
// with null, each gets its own draw from 0 up to 4. An empty `pageText` leaves the `ui` attribute
// out altogether.
juce::String colourXmlText (juce::Random& random, const char* forcedValue, const juce::String& pageText)
{
    juce::XmlElement root ("COLOR");
    for (auto* id : parameterIds)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", forcedValue != nullptr ? juce::String (forcedValue) : juce::String (random.nextFloat() * 4.0f));
    }
    if (pageText.isNotEmpty())
        root.setAttribute ("ui", pageText);
    return root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Depth 3 gives "[[[]]]": balanced, so a parser can object only to the nesting.
juce::String deepJson (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}
} // namespace

const char* describe (BlobKind kind)
{
    switch (kind)
    {
        case BlobKind::colourState: return "COLOR state";
        case BlobKind::legacyPage:  return "bare page JSON";
        case BlobKind::refused:     return "refused";
    }
    // Reached only by a value outside the enumerators. Without a default label, the compiler can
    // still warn when a new kind is not handled above.
    return "?";
}

bool isAcceptablePageText (const juce::String& text)
{
    // Checked before parsing, so an overlong text costs no parse.
    if (text.length() > maxPageCharacters)
        return false;

    juce::var parsed;
    if (kibbo::parseJsonBounded (text, parsed).failed())
        return false;

    // A missing `notes` falls back to a void value, which is not an array, so "{}" is turned down
    // just as "{\"notes\":5}" is.
    return parsed.isObject() && parsed.getProperty ("notes", {}).isArray();
}

BlobKind expectedKind (const juce::MemoryBlock& blob)
{
    if (blob.getSize() == 0 || blob.getSize() > maxStateBytes)
        return BlobKind::refused;

    // The size check above keeps the cast to int in range. The content of `ui` plays no part here:
    // a COLOR tree with a spoiled page text is still a colour state, and its text has to be judged
    // separately.
    if (auto xml = kibbo::readWrappedXml (blob.getData(), (int) blob.getSize()))
        if (juce::ValueTree::fromXml (*xml).hasType ("COLOR"))
            return BlobKind::colourState;

    // A wrapper that did not yield a COLOR tree also arrives here and gets its chance as plain
    // text. The limit is inclusive, so a blob of exactly 1,048,576 bytes is still considered.
    if (blob.getSize() <= maxLegacyBytes)
        if (const auto text = kibbo::textFromUtf8 (blob.getData(), blob.getSize()))
            if (isAcceptablePageText (*text))
                return BlobKind::legacyPage;

    return BlobKind::refused;
}

juce::String randomPageText (juce::Random& random, int characters)
{
    auto* profile = new juce::DynamicObject();
    juce::Array<juce::var> notes;
    // One to six notes share the requested length with one share held back for the other fields.
    // For 300 characters and two notes, each note gets 300 / 3 = 100. The max keeps a tiny request
    // from producing empty notes.
    const int noteCount = 1 + random.nextInt (6);
    for (int i = 0; i < noteCount; ++i)
        notes.add (randomText (random, std::max (1, characters / (noteCount + 1))));
    profile->setProperty ("notes", notes);

    auto* worklog = new juce::DynamicObject();
    worklog->setProperty ("entries", juce::Array<juce::var> { juce::var (randomText (random, 12)), juce::var (random.nextInt (1000)) });
    profile->setProperty ("worklog", juce::var (worklog));
    profile->setProperty ("version", 3);
    profile->setProperty ("volume", random.nextDouble());
    profile->setProperty ("title", randomText (random, 8));
    // DynamicObject is reference counted, and this temporary var is the first owner of `profile`;
    // it frees the object once the text is made. An early return added above would leak it.
    return juce::JSON::toString (juce::var (profile), true);
}

juce::MemoryBlock wrapXmlText (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    const auto utf8 = xmlText.toRawUTF8();
    // The length field counts UTF-8 bytes, not characters, and leaves out the header and the
    // closing zero. "<COLOR/>" gives 4 + 4 + 8 + 1 = 17 bytes with 8 in the field.
    const auto length = std::strlen (utf8);
    out.writeInt ((int) length);
    out.write (utf8, length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock utf8Bytes (const juce::String& text)
{
    // The byte count excludes the terminating zero, which the cases lying exactly on a size limit
    // depend on.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
BlobFuzzer::BlobFuzzer (juce::MemoryBlock validState, juce::String pageText, juce::int64 seed)
    : random (seed)
{
    // Must stay the first seed, because next() favours seeds.front() as its starting point.
    seeds.push_back (validState);

    // The plug-in's own XML with its page text taken away, emptied or spoiled.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (validState.getData(), (int) validState.getSize()))
    {
        const juce::String pageVariants[] = { {}, "{", "{\"notes\":{}}", "[]", "{\"notes\":[]}", "null",
                                              "{\"notes\":" + deepJson (5000) + "}", "{\"notes\":[" + deepJson (200) + "]}" };
        for (const auto& variant : pageVariants)
        {
            // Each variant starts from its own copy, so one change never carries over into the
            // next. The empty variant stands for removing the attribute.
            auto copy = *xml;
            if (variant.isEmpty())
                copy.removeAttribute ("ui");
            else
                copy.setAttribute ("ui", variant);
            juce::MemoryBlock blob;
            juce::AudioProcessor::copyXmlToBinary (copy, blob);
            seeds.push_back (blob);
        }
    }

    // Every parameter holding the same odd value.
    for (auto* value : oddValues)
        seeds.push_back (wrapXmlText (colourXmlText (random, value, {})));

    // Trees of the right type but the wrong shape, and other roots.
    for (const char* text : { "<COLOR/>", "<COLOR><PARAM/></COLOR>", "<COLOR><PARAM id=\"colorDrive\"/></COLOR>",
                              "<COLOR><PARAM id=\"nobody\" value=\"1\"/><OTHER id=\"colorDrive\" value=\"9\"/></COLOR>",
                              "<COLOR><PARAM id=\"colorDrive\" value=\"3\"/><PARAM id=\"colorDrive\" value=\"nan\"/></COLOR>",
                              "<COLOR><COLOR><PARAM id=\"colorDrive\" value=\"5\"/></COLOR></COLOR>",
                              "<COLOR ui=\"{&quot;notes&quot;:[]}\"><PARAM id=\"colorStyle\" value=\"-7\"/><PARAM id=\"colorStyle\" value=\"77\"/></COLOR>",
                              "<OTHER/>", "<VST3PluginState/>", "<color/>", "<COLOR", "not xml at all" })
        seeds.push_back (wrapXmlText (juce::String::fromUTF8 (text)));

    // Forged lengths in an otherwise good wrapper.
    for (juce::uint32 length : { 0u, 1u, 7u, 0x7fffffffu, 0x80000000u, 0xffffffffu, (juce::uint32) validState.getSize() })
    {
        auto forged = validState;
        // The length field sits in bytes 4 to 7, right after the magic, so a shorter blob has
        // nothing to forge and goes in as it is.
        if (forged.getSize() >= 8)
            forged.copyFrom (&length, 4, 4);
        seeds.push_back (forged);
    }

    // Bare JSON, good and bad, at and beyond the size limit.
    seeds.push_back (utf8Bytes (pageText));
    for (const char* text : { "{}", "[]", "{\"notes\":5}", "{\"notes\":\"[]\"}", "{\"notes\":[]", "\xEF\xBB\xBF{\"notes\":[]}",
                              "{\"notes\":[\"\\ud800\"]}", "{\"notes\":[\"\xC3\"]}", "{\"notes\":[1,2,3],\"notes\":{}}", "null", "1", "\"text\"" })
        seeds.push_back (utf8Bytes (juce::String::fromUTF8 (text)));
    // About 200,000 bytes: well within the bare JSON limit, so only the nesting can decide, yet
    // too large for next() to pick as a base.
    seeds.push_back (utf8Bytes ("{\"notes\":[" + deepJson (100000) + "]}"));
    // The outermost value is an array, so this is refused whatever nesting depth the parser
    // allows.
    seeds.push_back (utf8Bytes (deepJson (300)));

    {
        // Exactly 1 MiB of page JSON is still read; one byte more is not.
        const juce::String head = "{\"notes\":[\"", tail = "\"]}";
        // The head has 11 characters and the tail 3, all ASCII, so the fill is 1,048,576 - 14 =
        // 1,048,562 bytes.
        const auto fill = (int) maxLegacyBytes - head.length() - tail.length();
        seeds.push_back (utf8Bytes (head + juce::String::repeatedString ("a", fill) + tail));
        seeds.push_back (utf8Bytes (head + juce::String::repeatedString ("a", fill + 1) + tail));
    }

    {
        // At and beyond the 8 MiB limit: a wrapper whose page text is far beyond the page limit.
        const auto overhead = wrapXmlText (colourXmlText (random, "0", "x")).getSize() - 1;
        // The overhead was measured with a one-character page text and that character taken off
        // again. The forced values "0" and "1" are equally long, so the first blob comes to
        // exactly 8 MiB and the second to one byte more.
        const auto bigText = juce::String::repeatedString ("a", (int) (maxStateBytes - overhead));
        seeds.push_back (wrapXmlText (colourXmlText (random, "1", bigText)));
        seeds.push_back (wrapXmlText (colourXmlText (random, "1", bigText + "a")));
    }

    // A blob of nothing but zeros, and one of a single byte.
    seeds.push_back (juce::MemoryBlock (64, true));
    seeds.push_back (juce::MemoryBlock ("\0", 1));
}

juce::MemoryBlock BlobFuzzer::next()
{
    const int choice = random.nextInt (100);

    if (choice < 8)
    {
        // Fresh noise, sometimes behind a wrapper's magic.
        juce::MemoryBlock noise ((size_t) (1 + random.nextInt (2048)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        // Eight bytes are the magic plus the length field. Only the magic is written, so the
        // length that follows stays random.
        if (random.nextBool() && noise.getSize() >= 8)
            noise.copyFrom ("VC2!", 0, 4);
        return noise;
    }

    if (choice < 30)
    {
        // A well-formed COLOR tree with hostile values here and there: accepted by design.
        auto xml = juce::parseXML (colourXmlText (random, nullptr, random.nextBool() ? randomPageText (random, 40) : juce::String()));
        for (auto* param : xml->getChildIterator())
        {
            // On average three of the nine parameters get an odd value.
            if (random.nextInt (3) == 0)
                param->setAttribute ("value", oddValues[random.nextInt ((int) std::size (oddValues))]);
            // The new id may already belong to another element, which gives a tree with one
            // parameter twice and another missing.
            if (random.nextInt (12) == 0)
                param->setAttribute ("id", parameterIds[random.nextInt ((int) std::size (parameterIds))]);
        }
        if (random.nextInt (5) == 0)
            xml->setAttribute ("ui", randomText (random, random.nextInt (60)));
        return wrapXmlText (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    }

    // Small seeds only: the megabyte ones are each used once.
    juce::MemoryBlock base;
    // A third of the draws take the valid state outright, the rest any seed. The loop ends because
    // the constructor always adds small seeds, such as the 64 zeros.
    do
        base = random.nextInt (3) == 0 ? seeds.front() : seeds[(size_t) random.nextInt ((int) seeds.size())];
    while (base.getSize() > 65536);

    // One to three rounds. A round can at most double a base of 64 KiB, so the result stays within
    // 512 KiB and the size limits are probed by the seeds alone.
    for (int rounds = 1 + random.nextInt (3); --rounds >= 0;)
        base = mutate (std::move (base));

    return base;
}

juce::MemoryBlock BlobFuzzer::mutate (juce::MemoryBlock blob)
{
    const auto size = blob.getSize();
    // Valid only until the blob is resized, so the cases that write through this pointer leave the
    // size alone.
    auto* bytes = static_cast<juce::uint8*> (blob.getData());

    switch (random.nextInt (8))
    {
        case 0:   // truncated
            // Leaves 1 to size - 1 bytes, so something is always cut and something always remains.
            if (size > 1)
                blob.setSize ((size_t) (1 + random.nextInt ((int) size - 1)));
            break;

        case 1:   // bits flipped
            for (int flips = 1 + random.nextInt (16); --flips >= 0 && size > 0;)
                bytes[random.nextInt ((int) size)] ^= (juce::uint8) (1u << random.nextInt (8));
            break;

        case 2:   // a run of bytes overwritten
            if (size > 0)
            {
                const int start = random.nextInt ((int) size);
                // Clipped to the end of the blob: with 100 bytes and a start of 90, at most 10 are
                // overwritten.
                const int length = std::min ((int) size - start, 1 + random.nextInt (32));
                const int fill = random.nextInt (3);
                for (int i = start; i < start + length; ++i)
                    bytes[i] = fill == 0 ? 0 : fill == 1 ? 0xff : (juce::uint8) random.nextInt (256);
            }
            break;

        case 3:   // the length field forged
            if (size >= 8)
            {
                const juce::uint32 length = (juce::uint32) random.nextInt() ^ (random.nextBool() ? 0u : 0x7fffff00u);
                blob.copyFrom (&length, 4, 4);
            }
            break;

        case 4:   // a piece of another seed spliced in
        {
            const auto& other = seeds[(size_t) random.nextInt ((int) seeds.size())];
            // A megabyte seed is passed over, and the blob then leaves this round unchanged.
            if (other.getSize() > 0 && other.getSize() <= 65536)
            {
                const int from = random.nextInt ((int) other.getSize());
                const int length = std::min ((int) other.getSize() - from, 1 + random.nextInt (256));
                // The position may equal the size, which puts the piece at the very end.
                blob.insert (static_cast<const char*> (other.getData()) + from, (size_t) length, (size_t) random.nextInt ((int) size + 1));
            }
            break;
        }

        case 5:   // a range cut out
            if (size > 1)
            {
                const int start = random.nextInt ((int) size);
                blob.removeSection ((size_t) start, (size_t) (1 + random.nextInt ((int) size - start)));
            }
            break;

        case 6:   // repeated
        {
            // Appending may move the blob's own storage, so the source has to be a separate copy.
            const auto copy = blob;
            blob.append (copy.getData(), copy.getSize());
            break;
        }

        default:  // garbage appended
        {
            juce::MemoryBlock tail ((size_t) (1 + random.nextInt (64)));
            random.fillBitsRandomly (tail.getData(), tail.getSize());
            blob.append (tail.getData(), tail.getSize());
            break;
        }
    }

    // Cutting out a range can remove everything. One byte is put back so that a blob from next()
    // is never empty.
    if (blob.getSize() == 0)
        blob.append ("x", 1);

    return blob;
}
} // namespace kibbo::host
