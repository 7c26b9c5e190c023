/*
 * Drives the plugin processor directly, with no editor and no real host, to pin down its parameter
 * list, bus layouts, tail, saved state, page text and page-driven parameter changes. State tests
 * build a binary blob, feed it to setStateInformation and compare parameter values and page text
 * with what was there before. Parameters and page text arrive in one blob but are judged
 * separately, so bad text does not stop good parameters from loading. Tests construct their own
 * processors, and the table-driven ones that change a processor build a new one for each case, so
 * no case sees the leftovers of another.
 */
#include <gtest/gtest.h>

#include "processor/KibboProcessor.h"

using kibbo::KibboProcessor;
namespace params = kibbo::params;

namespace
{
// Returns the value in real units, such as 20000 for the cutoff, not the 0 to 1 form a host sees.
// The id must exist, because the lookup gives a null pointer for an unknown one and it is
// dereferenced here.
float raw (KibboProcessor& p, const char* id) { return p.getParameterTree().getRawParameterValue (id)->load(); }

// Takes a value in real units and sends it the way a host-visible change travels, so the
// conversion to 0 to 1 comes first: 9 on a 0 to 18 range is sent as 0.5.
void setRaw (KibboProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MemoryBlock saveState (KibboProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (KibboProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Produces the same binary wrapper a saved project carries, which lets a test alter the XML first
// and still load it through the normal path.
juce::MemoryBlock wrapXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// The byte count leaves out the terminating zero, so the processor has to rely on the size it is
// given and not on finding an end marker.
juce::MemoryBlock textBlob (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Values follow the order of params::all, so the vectors of two processors, or of one processor
// before and after a load, can be compared element by element.
std::vector<float> allRaw (KibboProcessor& p)
{
    std::vector<float> values;
    for (auto* id : params::all)
        values.push_back (raw (p, id));
    return values;
}

// Both texts have a notes array and so are acceptable, but they differ, which lets a test tell
// replaced text from kept text.
const juce::String profileA = R"({"schemaVersion":3,"notes":[{"id":"a","text":"副歌"}]})";
const juce::String profileB = R"({"notes":[],"bpm":90})";

/** Records what the processor tells a host about parameters. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Entries stay in arrival order, so comparing the whole list checks the sequence as well as
    // the absence of extra calls.
    juce::StringArray events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // The host sees normalised values, and four decimals make them comparable as text: a drive
        // of 3 out of 18 is recorded as "change 1 0.1667".
        events.add ("change " + juce::String (index) + " " + juce::String (value, 4));
    }
    // The listener interface demands this override; it stays empty so that only parameter traffic
    // reaches the list.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
};
} // namespace

// Fixes what a host and its saved automation depend on: parameter order, ids, names, ranges and
// defaults. A change to the table below is a change that existing projects will notice.
TEST (ProcessorIdentity, NameParametersAndDefaults)
{
    KibboProcessor p;
    EXPECT_EQ (p.getName(), "Kibbo Games");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Kibbo Games");
    // Renaming is accepted as a call but has no effect, so the single program keeps its name.
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getProgramName (0), "Kibbo Games");
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    const auto& parameters = p.getParameters();
    // This must stop the test on failure, since the loop below indexes nine entries without
    // checking.
    ASSERT_EQ (parameters.size(), 9);

    struct Expected { const char* id; const char* name; float min, max, def; };
    // Row order is the parameter index. Drive sits at index 1, the number the gesture test further
    // down expects in its events.
    const Expected expected[] = {
        { "colorEnabled", "Color Enabled", 0, 1, 0 },       { "colorDrive", "Color Drive", 0, 18, 0 },
        { "colorTone", "Color Tone", -6, 6, 0 },            { "colorCutoff", "Color High Cut", 1000, 20000, 20000 },
        { "colorMix", "Color Mix", 0, 1, 1 },               { "colorOutput", "Color Output", -18, 6, 0 },
        { "colorStyle", "Color Style", 0, 3, 0 },           { "colorQuality", "Color 2x Quality", 0, 1, 1 },
        { "colorMatch", "Color RMS Match", 0, 1, 0 },
    };

    for (int i = 0; i < 9; ++i)
    {
        // The id and the range are not part of the basic parameter class, hence the cast; a
        // parameter of another kind ends the test here.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        EXPECT_EQ (parameter->getName (64), expected[i].name);
        EXPECT_EQ (parameter->getNormalisableRange().start, expected[i].min) << expected[i].id;
        EXPECT_EQ (parameter->getNormalisableRange().end, expected[i].max) << expected[i].id;
        EXPECT_EQ (raw (p, expected[i].id), expected[i].def) << expected[i].id;
        EXPECT_TRUE (parameter->isAutomatable());
    }
}

// Input and output must be the same set, and that set must be mono or stereo. Equal sets alone are
// not enough, as the 5.1 row shows, nor is a disabled input beside a stereo output.
TEST (ProcessorBuses, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    KibboProcessor p;
    for (const auto& c : cases)
    {
        // The layout is only asked about and never applied, so one processor can serve all the
        // rows. It holds one bus each way because a layout with a different bus count is refused
        // before the channel sets are looked at.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// The effect is off by default, so a new processor reports no tail; switching it on must change
// the answer without prepareToPlay having been called.
TEST (ProcessorTail, QuarterSecondOnlyWhileTheEffectIsOn)
{
    KibboProcessor p;
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    setRaw (p, params::colorEnabled, 1.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.25);
}

// Saves a processor with five changed parameters and page text, checks the layout of the blob,
// then loads it into a second processor and checks values, text and the change notice.
TEST (ProcessorState, RoundTripRestoresParametersAndPageText)
{
    KibboProcessor source;
    setRaw (source, params::colorEnabled, 1.0f);
    setRaw (source, params::colorDrive, 7.25f);
    setRaw (source, params::colorCutoff, 8000.0f);
    setRaw (source, params::colorStyle, 2.0f);
    setRaw (source, params::colorMatch, 1.0f);
    ASSERT_TRUE (source.setUiJson (profileA));

    const auto blob = saveState (source);

    // The wrapper: magic, XML size, XML on one line, terminating zero.
    ASSERT_GT (blob.getSize(), 9u);
    // Four bytes of magic, four of size and one terminating zero make nine, which is why the blob
    // has to be longer than that to hold any XML.
    EXPECT_EQ (juce::String ((const char*) blob.getData(), 4), "VC2!");
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("COLOR"));
    // The page text travels as one attribute of the root, so its quotes and non-ASCII characters
    // must survive XML escaping unchanged.
    EXPECT_EQ (xml->getStringAttribute ("ui"), profileA);
    // One child for each parameter, including those still at their defaults.
    EXPECT_EQ (xml->getNumChildElements(), 9);

    KibboProcessor restored;
    int changes = 0;
    struct Counter : juce::ChangeListener
    {
        // A reference to the local count, which must therefore outlive the listener.
        int& n;
        explicit Counter (int& c) : n (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
    } counter (changes);
    restored.addChangeListener (&counter);

    loadState (restored, blob);
    // Parameters and text are compared before any message is dispatched, so both must be in place
    // as soon as the load returns.
    EXPECT_EQ (allRaw (restored), allRaw (source));
    EXPECT_EQ (restored.getUiJson(), profileA);

    // Change messages are normally delivered later by the message loop, which does not run here.
    // This call delivers the pending one at once, and a load must announce itself exactly once.
    restored.dispatchPendingMessages();
    EXPECT_EQ (changes, 1);
    // The broadcaster keeps a plain pointer, and the counter is destroyed before the processor, so
    // it has to be detached first.
    restored.removeChangeListener (&counter);
}

TEST (ProcessorState, MissingOrEmptyUiRestoresParametersAndKeepsThePageText)
{
    for (const bool present : { false, true })
    {
        KibboProcessor source;
        setRaw (source, params::colorDrive, 3.0f);
        // Starts from the parameter tree's own XML instead of saveState, which leaves the test to
        // decide whether a ui attribute is added.
        auto xml = source.getParameterTree().copyState().createXml();
        if (present)
            xml->setAttribute ("ui", "");

        KibboProcessor target;
        // The target needs text of its own beforehand; otherwise keeping it and clearing it would
        // look the same.
        ASSERT_TRUE (target.setUiJson (profileB));
        loadState (target, wrapXml (*xml));

        EXPECT_EQ (raw (target, params::colorDrive), 3.0f);
        EXPECT_EQ (target.getUiJson(), profileB);
    }
}

// The wrapper is sound but its page text has a string where the notes array belongs. Only the text
// is refused: the tone still moves to -2.5 and the target keeps its earlier text.
TEST (ProcessorState, InvalidUiInAWrapperStillRestoresParameters)
{
    KibboProcessor source;
    setRaw (source, params::colorTone, -2.5f);
    auto xml = source.getParameterTree().copyState().createXml();
    xml->setAttribute ("ui", R"({"notes":"not a list"})");

    KibboProcessor target;
    ASSERT_TRUE (target.setUiJson (profileB));
    loadState (target, wrapXml (*xml));
    EXPECT_EQ (raw (target, params::colorTone), -2.5f);
    EXPECT_EQ (target.getUiJson(), profileB);
}

// State can also be bare JSON with no wrapper, which carries no parameter values. Loading it must
// therefore put the parameters back to their defaults, or the previous project's sound would stay
// on.
TEST (ProcessorState, LegacyBareJsonWithNotesRestoresTextAndResetsParameters)
{
    KibboProcessor p;
    setRaw (p, params::colorDrive, 12.0f);
    setRaw (p, params::colorEnabled, 1.0f);

    loadState (p, textBlob (profileA));

    EXPECT_EQ (p.getUiJson(), profileA);
    EXPECT_EQ (raw (p, params::colorDrive), 0.0f);
    EXPECT_EQ (raw (p, params::colorEnabled), 0.0f);
    // The default here is 1, so this tells a reset to defaults apart from a reset to zero.
    EXPECT_EQ (raw (p, params::colorQuality), 1.0f);
}

// A refused blob must have no partial effect: no parameter moves, none is reset and the page text
// stays. This is where it differs from bare JSON with a notes array, which resets the parameters.
TEST (ProcessorState, RejectedBlobsChangeNothing)
{
    // The page text inside is acceptable, so the root's tag name is the only reason left to refuse
    // this one.
    auto otherRoot = std::make_unique<juce::XmlElement> ("PLUGINSTATE");
    otherRoot->setAttribute ("ui", profileA);

    // One byte more than 8 MiB, which is 8388609 bytes.
    juce::MemoryBlock oversized (8 * 1024 * 1024 + 1, true);
    juce::MemoryBlock truncated;
    {
        KibboProcessor source;
        truncated = saveState (source);
        // Shrinking keeps the leading half, so the magic and the stated size survive while the XML
        // breaks off midway.
        truncated.setSize (truncated.getSize() / 2);
    }

    // The last row has 200000 open brackets: a parser that recursed once for each level could run
    // out of stack, so nesting has to be bounded.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "bare JSON without notes", textBlob (R"({"bpm":120})") },
        { "bare JSON with notes not a list", textBlob (R"({"notes":{}})") },
        { "bare JSON array", textBlob (R"([{"notes":[]}])") },
        { "not JSON", textBlob ("hello") },
        { "wrong root", wrapXml (*otherRoot) },
        { "oversized", oversized },
        { "truncated wrapper", truncated },
        { "deeply nested", textBlob (juce::String::repeatedString ("[", 200000)) },
    };

    for (const auto& [name, blob] : cases)
    {
        KibboProcessor p;
        // Drive is moved off its default of 0, so an unwanted reset shows up just as a wrongly
        // applied value would.
        setRaw (p, params::colorDrive, 5.0f);
        ASSERT_TRUE (p.setUiJson (profileB));
        const auto before = allRaw (p);

        loadState (p, blob);

        EXPECT_EQ (allRaw (p), before) << name;
        EXPECT_EQ (p.getUiJson(), profileB) << name;
    }

    KibboProcessor p;
    p.setStateInformation (nullptr, 0);
    // The pointer is valid in this call and the next, so the size alone must stop the load. A
    // negative size must not be turned into a huge unsigned one.
    p.setStateInformation ("x", 0);
    p.setStateInformation ("x", -4);
    EXPECT_EQ (p.getUiJson(), "");
}

// Puts one bad value into otherwise good state, then follows it through the raw value, the
// normalised value, the next save and eight blocks of audio.
TEST (ProcessorState, ProjectValuesNoParameterCanHoldAreMadeLegal)
{
    // A damaged or hand-edited project may hold "nan" (which the framework reads as NaN) or
    // numbers far outside a range. NaN must never reach a parameter: it would show up at the
    // host, and one block of it leaves the colour stage's smoothed controls NaN for good.
    struct Case
    {
        const char* id;
        // Written into the XML exactly as it stands, so the processor's own reading of the text is
        // what gets tested.
        const char* stored;
        float expected;
    };

    // Wrapped exponents are treacherous because they can land on legal values. 4294967299 is 2^32
    // + 3, so "2e4294967299" would become 2e3 = 2000, inside the cutoff's range, instead of the
    // upper end. "5e-4294967297" would become 5e-1 = 0.5 instead of 0.
    const Case cases[] = {
        { params::colorDrive, "nan", 0.0f },          // unreadable: the default
        { params::colorCutoff, "NaN", 20000.0f },
        { params::colorMix, "-nan", 1.0f },
        { params::colorEnabled, "nan", 0.0f },
        { params::colorStyle, "nan", 0.0f },
        { params::colorQuality, "nan", 1.0f },
        { params::colorDrive, "inf", 18.0f },         // beyond the range: its end
        { params::colorOutput, "-inf", -18.0f },
        { params::colorEnabled, "inf", 1.0f },
        { params::colorStyle, "77", 3.0f },
        { params::colorMatch, "0.3", 0.0f },          // between a switch's states: rounded
        { params::colorTone, "1e40", 6.0f },
        { params::colorCutoff, "2e4294967299", 20000.0f }, // an exponent the framework would wrap to 3
        { params::colorMix, "5e-4294967297", 0.0f },
        { params::colorTone, "abc", 0.0f },           // not a number: read as 0, and saved as 0
        { params::colorMix, " ", 0.0f },
        { params::colorDrive, "7.5", 7.5f },          // a good value stays as it is
    };

    // Outlives the processors made in the loop, so there is an instance alive the whole time and
    // anything the instances share need not be built again for each case.
    KibboProcessor keepsTheSharedSoundsDecoded;

    for (const auto& c : cases)
    {
        KibboProcessor p;
        // Seven parameters are moved off their defaults so that a fallback to the default is
        // visible: a mix left at 0.5 would mean the bad value was merely skipped. Tone and match
        // stay where they start.
        setRaw (p, params::colorDrive, 9.0f);
        setRaw (p, params::colorCutoff, 5000.0f);
        setRaw (p, params::colorMix, 0.5f);
        setRaw (p, params::colorEnabled, 1.0f);
        setRaw (p, params::colorStyle, 2.0f);
        setRaw (p, params::colorQuality, 0.0f);
        setRaw (p, params::colorOutput, 3.0f);

        auto xml = p.getParameterTree().copyState().createXml();
        // Only this one attribute changes; the other entries keep the values set above.
        xml->getChildByAttribute ("id", c.id)->setAttribute ("value", c.stored);
        loadState (p, wrapXml (*xml));

        const auto name = juce::String (c.id) + " = " + c.stored;
        EXPECT_EQ (raw (p, c.id), c.expected) << name;
        // The raw value and the parameter's own normalised value are stored separately, so both
        // are checked: one could be corrected while the other still held NaN.
        EXPECT_EQ (p.getParameterTree().getParameter (c.id)->getValue(),
                   p.getParameterTree().getParameter (c.id)->convertTo0to1 (c.expected)) << name;

        // What the next save writes is what the parameter holds, so the project heals.
        auto saved = juce::AudioProcessor::getXmlFromBinary (saveState (p).getData(), (int) saveState (p).getSize());
        const auto* entry = saved->getChildByAttribute ("id", c.id);
        // An entry with no value attribute passes, because the fallback is the expected number;
        // only text that was really stored is judged.
        const auto savedText = entry->getStringAttribute ("value", juce::String (c.expected));
        // The allowed set has no letters except e, so "nan", "inf" and "abc" fail while "-18.0"
        // and "1e-5" pass.
        EXPECT_TRUE (savedText.containsOnly ("0123456789-.e")) << name << ": saved as \"" << savedText << "\"";
        EXPECT_EQ (savedText.getFloatValue(), c.expected) << name;

        // And the sound stays finite.
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Eight blocks of 256 samples are about 43 ms, which gives a bad value time to be carried
        // from one block to the next.
        for (int b = 0; b < 8; ++b)
        {
            // Processing happens in place, so the input is written anew for each block. Using b *
            // 256 + i keeps the sine continuous across block borders.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (0.01 * (b * 256 + i)));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << name;
        }
    }
}

// Text is stored only if it parses as an object with a notes array and fits the limit. Accepted
// text comes back exactly as given, and refused text leaves nothing behind.
TEST (PageText, AcceptsOnlyObjectsWithANotesArrayWithinTheLimit)
{
    const juce::String prefix = R"({"notes":[],"pad":")";
    const juce::String suffix = R"("})";
    // The frame around the padding takes 19 + 2 characters, which leaves 1048576 - 21 = 1048555
    // for the padding.
    const int room = 1048576 - prefix.length() - suffix.length();

    // Multi-byte characters: the limit counts code points, not bytes.
    const auto exactly = prefix + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), room) + suffix;
    // Still valid JSON with a notes array, so length is the only ground for refusing it. The
    // character takes three bytes, so a limit counted in bytes would already refuse the text that
    // just fits.
    const auto oneMore = prefix + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), room + 1) + suffix;
    ASSERT_EQ (exactly.length(), 1048576);

    struct Case { const char* name; juce::String text; bool accepted; };
    // The accepted [1,2] shows that the entries of the array need not be objects.
    const Case cases[] = {
        { "1,048,576 code points", exactly, true },
        { "one code point more", oneMore, false },
        { "object with notes array", R"({"notes":[1,2]})", true },
        { "notes is an object", R"({"notes":{}})", false },
        { "notes missing", R"({"bpm":120})", false },
        { "top-level array", R"([])", false },
        { "invalid JSON", R"({"notes":[)", false },
        { "empty text", "", false },
        { "nested far too deep", "{\"notes\":[]," + juce::String::repeatedString ("[", 5000), false },
    };

    for (const auto& c : cases)
    {
        KibboProcessor p;
        EXPECT_EQ (p.setUiJson (c.text), c.accepted) << c.name;
        EXPECT_EQ (p.getUiJson(), c.accepted ? c.text : juce::String()) << c.name;
    }
}

// Checks how one message from the page becomes a parameter change and which gesture calls the host
// sees around it. "set" is a complete gesture by itself, while "begin" and "end" only open and
// close one and ignore the value sent along.
TEST (ColorParam, GesturesAndValues)
{
    struct Case
    {
        const char* name;
        juce::var value;
        juce::String gesture;
        juce::String id;
        // In real units, whereas the expected events hold the normalised value.
        float expectedDrive;
        juce::StringArray expectedEvents;
    };

    const auto driveIndex = juce::String (1);
    // Non-finite values are dropped here without any event. Loading state differs: there, infinity
    // is taken to the end of the range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Events carry value / 18: 9 gives 0.5000, 4.5 gives 0.2500, and 3.004 first snaps to 3 and
    // then gives 0.1667. An out-of-range 100 is clamped to 18 before the host hears of it.
    const Case cases[] = {
        { "begin applies nothing", 9.0, "begin", "colorDrive", 0.0f, { "begin " + driveIndex } },
        { "end applies nothing", 9.0, "end", "colorDrive", 0.0f, { "end " + driveIndex } },
        { "set wraps the change", 9.0, "set", "colorDrive", 9.0f, { "begin " + driveIndex, "change " + driveIndex + " 0.5000", "end " + driveIndex } },
        { "update applies without gestures", 9.0, "update", "colorDrive", 9.0f, { "change " + driveIndex + " 0.5000" } },
        { "no gesture applies", 4.5, "", "colorDrive", 4.5f, { "change " + driveIndex + " 0.2500" } },
        { "out of range clamps", 100.0, "set", "colorDrive", 18.0f, { "begin " + driveIndex, "change " + driveIndex + " 1.0000", "end " + driveIndex } },
        { "snaps to the interval", 3.004, "update", "colorDrive", 3.0f, { "change " + driveIndex + " 0.1667" } },
        { "NaN ignored", nan, "set", "colorDrive", 0.0f, {} },
        { "infinity ignored", inf, "update", "colorDrive", 0.0f, {} },
        { "unknown id ignored", 9.0, "set", "colorDrives", 0.0f, {} },
        { "missing id ignored", 9.0, "set", "", 0.0f, {} },
    };

    for (const auto& c : cases)
    {
        KibboProcessor p;
        HostRecorder host;
        p.addListener (&host);

        // The object is reference counted and the var made below takes hold of it, so there is no
        // delete.
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("id", c.id);
        payload->setProperty ("value", c.value);
        payload->setProperty ("gesture", c.gesture);
        p.colorParam (juce::var (payload));

        // The recorder is destroyed before the processor, so it must not stay registered.
        p.removeListener (&host);
        EXPECT_FLOAT_EQ (raw (p, params::colorDrive), c.expectedDrive) << c.name;
        EXPECT_EQ (host.events, c.expectedEvents) << c.name;
    }
}

TEST (ColorParam, SwitchesAndStyleAreRoundedByTheirRanges)
{
    struct Case { const char* id; double value; float expected; };
    const Case cases[] = {
        { "colorStyle", 2.6, 3.0f }, { "colorStyle", -1.0, 0.0f }, { "colorStyle", 7.0, 3.0f },
        { "colorEnabled", 0.7, 1.0f }, { "colorQuality", 0.2, 0.0f }, { "colorMatch", 5.0, 1.0f },
        { "colorCutoff", 10.0, 1000.0f }, { "colorMix", 0.5004, 0.5f }, { "colorOutput", -40.0, -18.0f },
    };

    for (const auto& c : cases)
    {
        KibboProcessor p;
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("id", c.id);
        payload->setProperty ("value", c.value);
        payload->setProperty ("gesture", "set");
        p.colorParam (juce::var (payload));
        EXPECT_FLOAT_EQ (raw (p, c.id), c.expected) << c.id << " " << c.value;
    }
}
