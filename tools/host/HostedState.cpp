/*
 * Takes the plug-in's own state blob out of what the host saved, puts one back by the same route,
 * and compares two moments of an instance. Both directions branch on the format: LV2 works on the
 * Base64 string inside the Turtle text, VST3 on the host's XML. A snapshot joins two sources, the
 * live parameters for the host's values and a fresh save for the plug-in's values and page text,
 * paired by the order that parameterRanges and colourParameters share.
 */
#include "HostedState.h"

#include "CheckRunner.h"
#include "HostedPlugin.h"

namespace kibbo::host
{
namespace
{
// The trailer JUCE's VST3 wrapper appends to the processor's blob: 8 zero bytes, the private
// data, its size as a 64-bit integer, then this marker.
constexpr const char* trailerMarker = "JUCEPrivateData";

// Works backwards from the end, since only the marker's place is known at first. The 16 stands for
// two 8-byte fields, the zeros and the size. With 200 bytes and a private size of 16, the blob is
// the first 200 - 15 - 16 - 16 = 153 bytes.
juce::MemoryBlock withoutWrapperTrailer (const juce::MemoryBlock& component)
{
    const auto markerLength = std::strlen (trailerMarker);
    const auto size = component.getSize();
    // Keeps the reads below from starting before the buffer. Exactly 31 bytes pass, and with a
    // private size of 0 they give an empty blob.
    expect (size >= markerLength + 16, "component state too short for the wrapper's trailer");

    const auto* bytes = static_cast<const char*> (component.getData());
    expect (std::memcmp (bytes + size - markerLength, trailerMarker, markerLength) == 0, "component state has no wrapper trailer");

    juce::uint64 privateSize = 0;
    // Copied rather than read through a pointer, because the field can lie at an unaligned
    // address. It is stored little-endian.
    std::memcpy (&privateSize, bytes + size - markerLength - 8, 8);
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    expect (privateSize + markerLength + 16 <= size, "the wrapper's trailer claims more than there is");

    return juce::MemoryBlock (bytes, (size_t) (size - markerLength - 16 - privateSize));
}
} // namespace

namespace
{
bool isLv2 (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "LV2"; }

/** Where the wrapper's state string sits in an LV2 host's saved state (Turtle, as lilv writes
    it): the wrapper stores the processor's blob as Base64 under "<plug-in URI>:StateString". */
juce::Range<int> lv2StateStringRange (const juce::String& turtle)
{
    const auto property = turtle.indexOf ("StateString");
    expect (property >= 0, "the LV2 state has no state string");
    auto start = turtle.indexOf (property, "\"");
    expect (start >= 0, "the LV2 state string has no value");
    // Steps over a run of quotes, so a Turtle long string in triple quotes works like one in
    // single ones. Base64 has no quotes, so the next one ends the value.
    while (turtle[start] == '"')
        ++start;
    const auto end = turtle.indexOf (start, "\"");
    expect (end >= start, "the LV2 state string is not closed");
    // The end is exclusive, and the offsets hold only for this very text. A new save needs a new
    // search.
    return { start, end };
}

juce::String lv2HostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return hostState.toString();
}
} // namespace

juce::MemoryBlock processorState (juce::AudioPluginInstance& plugin)
{
    if (isLv2 (plugin))
    {
        const auto turtle = lv2HostState (plugin);
        juce::MemoryBlock blob;
        const auto range = lv2StateStringRange (turtle);
        // This reads JUCE's own Base64 form, a byte count and a dot before the characters, which
        // toBase64Encoding writes on the way back. Standard Base64 would not decode here.
        expect (blob.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd())), "the LV2 state string does not decode");
        return blob;
    }

    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    expect (xml != nullptr && xml->hasTagName ("VST3PluginState"), "the host's state is not its VST3 XML");

    const auto* component = xml->getChildByName ("IComponent");
    expect (component != nullptr, "the host's state has no component state");

    juce::MemoryBlock bytes;
    expect (bytes.fromBase64Encoding (component->getAllSubText()), "the component state does not decode");
    return withoutWrapperTrailer (bytes);
}

// The LV2 branch saves the instance first, so everything around the replaced string is its present
// state. The VST3 branch builds a new document holding the component state alone, with no wrapper
// trailer added after `blob`.
void restoreProcessorState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    if (isLv2 (plugin))
    {
        // An LV2 host restores what it saved; the plug-in's part of that is swapped for `blob`.
        auto turtle = lv2HostState (plugin);
        const auto range = lv2StateStringRange (turtle);
        turtle = turtle.replaceSection (range.getStart(), range.getLength(), blob.toBase64Encoding());
        // The size is in UTF-8 bytes, without the terminator, as a character count would cut the
        // text short if it held non-ASCII characters.
        plugin.setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
        return;
    }

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// Must stay in the order of colourParameters(), because snapshots use one index for both. The
// defaults also stand in for values absent from a save.
const std::array<ParameterRange, 9> parameterRanges { {
    { "colorEnabled", 0.0f, 1.0f, 0.0f },        { "colorDrive", 0.0f, 18.0f, 0.0f },   { "colorTone", -6.0f, 6.0f, 0.0f },
    { "colorCutoff", 1000.0f, 20000.0f, 20000.0f }, { "colorMix", 0.0f, 1.0f, 1.0f },   { "colorOutput", -18.0f, 6.0f, 0.0f },
    { "colorStyle", 0.0f, 3.0f, 0.0f },          { "colorQuality", 0.0f, 1.0f, 1.0f },  { "colorMatch", 0.0f, 1.0f, 0.0f },
} };

// Reads as a change from `other` to this one, such as "colorDrive 0.0 -> 6.0", and is empty when
// nothing differs. The host's copy is mentioned only if the plug-in's text agrees, so a parameter
// appears at most once.
juce::String PluginSnapshot::differencesFrom (const PluginSnapshot& other) const
{
    juce::StringArray parts;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (values[i] != other.values[i])
            parts.add (juce::String (parameterRanges[i].id) + " " + other.values[i] + " -> " + values[i]);
        else if (hostValues[i] != other.hostValues[i])
            parts.add (juce::String (parameterRanges[i].id) + " as the host sees it " + juce::String (other.hostValues[i], 6) + " -> "
                       + juce::String (hostValues[i], 6));
    }

    // Only the lengths are shown, to keep the message short, so an edit of equal length reads like
    // "5 -> 5 characters".
    if (pageText != other.pageText)
        parts.add ("page text (" + juce::String (other.pageText.length()) + " -> " + juce::String (pageText.length()) + " characters)");

    return parts.joinIntoString (", ");
}

// The host's values are taken as they stand, so call settle() first if the plug-in may still have
// changes to announce.
PluginSnapshot snapshot (juce::AudioPluginInstance& plugin)
{
    PluginSnapshot result;
    const auto parameters = colourParameters (plugin);
    for (size_t i = 0; i < parameters.size(); ++i)
        result.hostValues[i] = parameters[i]->getValue();

    const auto xml = stateXml (processorState (plugin));
    expect (xml != nullptr && xml->hasTagName ("COLOR"), "the plug-in's own state is not its COLOR XML");
    result.pageText = xml->getStringAttribute ("ui");

    for (size_t i = 0; i < parameterRanges.size(); ++i)
    {
        // The parameter tree leaves out the value of a parameter that was restored from a PARAM
        // without one and so sits at its default; that is what it means.
        auto* param = xml->getChildByAttribute ("id", parameterRanges[i].id);
        // Entries are found by id, so their order in the save does not matter, but a missing entry
        // fails while a missing value does not.
        expect (param != nullptr, juce::String ("the saved state has no entry for ") + parameterRanges[i].id);
        result.values[i] = param->hasAttribute ("value") ? param->getStringAttribute ("value") : juce::String (parameterRanges[i].defaultValue);
    }
    return result;
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Leaves `blob` itself unchanged and adds the attribute if it was absent. The XML is written out
// anew, so compare the result by content, not byte for byte with the source.
juce::MemoryBlock withPageText (const juce::MemoryBlock& blob, const juce::String& pageText)
{
    auto xml = stateXml (blob);
    expect (xml != nullptr, "not a state blob");
    xml->setAttribute ("ui", pageText);

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}
} // namespace kibbo::host
