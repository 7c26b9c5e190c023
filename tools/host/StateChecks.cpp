/*
 * Checks how the hosted plug-in saves and restores its state, in three independent checks started
 * by runStateChecks(). The first saves a played instance, restores the blob into a new one, and
 * compares state, blob and audio with the original's settings. The second sends the fuzzer's seeds
 * and then random blobs through a single prepared instance, comparing each outcome with the kind
 * predicted by expectedKind() and returning to a baseline after each accepted blob. The third
 * restores hand-written bare page JSON and looks for default parameters or no change.
 */
#include "StateChecks.h"

#include "HostedPlugin.h"
#include "HostedState.h"
#include "PluginLoader.h"
#include "StateBlobs.h"
#include "ValidationSupport.h"

namespace kibbo::host
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int roundTrips = 12;
constexpr int fuzzedBlobs = 10000;
// The test signal never exceeds 1.0, so this leaves room for a gain of about 18 dB before a peak
// counts as a failure.
constexpr float saneBound = 8.0f;

// Draws one value per parameter in list order, so changing the number of parameters shifts every
// later draw of the same generator.
void setRandomParameters (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    for (auto* parameter : colourParameters (plugin))
        setNormalised (*parameter, random.nextFloat());
}

/** Renders `seconds` of the programme `seed` from a freshly prepared instance. */
std::vector<float> renderFresh (juce::AudioPluginInstance& plugin, juce::int64 seed, double seconds, int block)
{
    plugin.prepareToPlay (rate, block);
    TestSignal signal (rate, seed);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;

    // Whole blocks only, so the length is rounded up: 0.2 s is 9600 frames, and blocks of 1000
    // give 10,000.
    for (int done = 0; done < (int) (rate * seconds); done += block)
    {
        signal.fill (buffer, 2);
        plugin.processBlock (buffer, midi);
        // The result holds one block of the left channel, then the same block of the right, and so
        // on. Two results can be compared value by value only if they were rendered with the same
        // block size.
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
    }

    plugin.releaseResources();
    return out;
}

juce::String preview (const juce::MemoryBlock& blob)
{
    // At most 48 bytes are shown, since a blob may be megabytes long.
    const auto size = std::min<size_t> (blob.getSize(), 48);
    juce::String text;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<const juce::uint8*> (blob.getData())[i];
        // Bytes outside printable ASCII appear as two hex digits, so a line feed reads \x0a and
        // the message stays on one line.
        text << (c >= 32 && c < 127 ? juce::String::charToString ((juce::juce_wchar) c) : "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2));
    }
    return juce::String ((juce::int64) blob.getSize()) + " bytes \"" + text + (blob.getSize() > size ? "…\"" : "\"");
}

//==============================================================================
void checkRoundTrips (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    auto random = settings.randomFor ("state round trip");
    juce::int64 compared = 0;

    for (int round = 0; round < roundTrips; ++round)
    {
        const int block = 1 + random.nextInt (1024);

        // The user's instance: settings chosen, a page text stored, some audio played.
        auto source = loader.createInstance (rate, block);
        setRandomParameters (*source, random);
        // The first round may ask for up to 200,009 characters, the later ones for at most 4,009,
        // so a large text is tried without slowing down every round.
        const auto pageText = randomPageText (random, 10 + random.nextInt (round == 0 ? 200000 : 4000));
        restoreProcessorState (*source, withPageText (processorState (*source), pageText));
        // The audio is thrown away; it is played so that the state is saved from an instance that
        // has been running.
        renderFresh (*source, random.nextInt64(), 0.2, block);

        const auto saved = processorState (*source);
        // Taken from the source itself after playing, so the comparison is with what the plug-in
        // really held rather than with the values requested.
        const auto expected = snapshot (*source);
        expect (expected.pageText == pageText, "round " + juce::String (round) + ": the page text did not go in through the state");

        // The project reopened: a new instance restores the blob ...
        auto restored = loader.createInstance (rate, block);
        restoreProcessorState (*restored, saved);
        const auto got = snapshot (*restored);
        expect (got.sameInPlugin (expected), "round " + juce::String (round) + ": restored " + got.differencesFrom (expected));
        // Stricter than the snapshot: the two blobs must match byte for byte, so saving has to be
        // repeatable as well as complete.
        expect (processorState (*restored) == saved, "round " + juce::String (round) + ": saving the restored instance gives a different blob");

        // ... and sounds exactly like a new instance set by hand to what the user had.
        auto byHand = loader.createInstance (rate, block);
        // The two lists are paired by index, which relies on both instances listing their
        // parameters in the same order.
        const auto sourceParameters = colourParameters (*source);
        const auto byHandParameters = colourParameters (*byHand);
        for (size_t i = 0; i < sourceParameters.size(); ++i)
            setNormalised (*byHandParameters[i], sourceParameters[i]->getValue());

        const auto programme = random.nextInt64();
        // Both instances get the same programme and block size, so any difference comes from the
        // state. `byHand` never receives the page text, so a match also shows that the text does
        // not affect the sound.
        const auto a = renderFresh (*restored, programme, 0.4, block);
        const auto b = renderFresh (*byHand, programme, 0.4, block);

        // Exact equality is intended, with no tolerance. A NaN fails as well, since it is not
        // equal even to itself.
        for (size_t i = 0; i < a.size(); ++i)
            expect (a[i] == b[i], "round " + juce::String (round) + ": the restored instance differs at value " + juce::String ((juce::int64) i)
                                      + " (block " + juce::String (block) + ")");
        // `a` holds both channels, so half its size is the number of frames.
        compared += (juce::int64) a.size() / 2;
    }

    runner.addDetail (juce::String (roundTrips) + " round trips, " + juce::String (compared) + " frames compared");
}

//==============================================================================
struct FuzzTally
{
    // Counted by the predicted kind, not by what the plug-in did with the blob.
    std::map<BlobKind, int> kinds;
    int unchangedAccepted = 0;
    juce::int64 bytes = 0;
    float peak = 0.0f;
    juce::StringArray failures;
    int failureCount = 0;
};

/** A real-unit value as the plug-in saved it: a number inside the parameter's range. */
bool isLegalValue (const juce::String& text, const ParameterRange& range)
{
    // The character test comes before the conversion, which would read "12dB" as 12. It also rules
    // out "nan" and "inf". Both ends of the range are legal.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return false;

    const double value = trimmed.getDoubleValue();
    return std::isfinite (value) && value >= range.minimum && value <= range.maximum;
}

/** Hands one blob to the plug-in and checks the outcome against the blob's kind; returns what
    went wrong, if anything. */
juce::StringArray tryBlob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob, const juce::MemoryBlock& baselineBlob,
                           const PluginSnapshot& baseline, FuzzTally& tally)
{
    // Predicted before the plug-in sees the blob, so its reaction cannot influence what is
    // expected of it.
    const auto kind = expectedKind (blob);
    ++tally.kinds[kind];
    tally.bytes += (juce::int64) blob.getSize();

    restoreProcessorState (plugin, blob);
    const auto after = snapshot (plugin);
    juce::StringArray problems;

    if (kind == BlobKind::refused)
    {
        // A refused blob must leave the whole snapshot equal to the baseline. Nothing then needs
        // resetting, so this path returns before the audio and the restore below.
        if (after != baseline)
            problems.add ("refused by design but changed " + after.differencesFrom (baseline));
        return problems;
    }

    // `values`, `hostValues` and `parameterRanges` are read with the same index and must keep the
    // same order.
    for (size_t i = 0; i < after.values.size(); ++i)
    {
        if (! isLegalValue (after.values[i], parameterRanges[i]))
            problems.add (juce::String (parameterRanges[i].id) + " became \"" + after.values[i] + "\"");
        // Written as a negated range test so that a NaN, for which both comparisons are false, is
        // reported too.
        if (! (after.hostValues[i] >= 0.0f && after.hostValues[i] <= 1.0f))
            problems.add (juce::String (parameterRanges[i].id) + " shows the host " + juce::String (after.hostValues[i]));
    }

    if (kind == BlobKind::legacyPage)
    {
        for (size_t i = 0; i < after.values.size(); ++i)
            if (std::abs (after.values[i].getFloatValue() - parameterRanges[i].defaultValue) > 1.0e-6f)
                problems.add ("bare page JSON left " + juce::String (parameterRanges[i].id) + " at " + after.values[i]);

        // The blob itself is the expected text: the JSON must be kept as it came, not parsed and
        // written out again.
        if (after.pageText != juce::String::fromUTF8 (static_cast<const char*> (blob.getData()), (int) blob.getSize()))
            problems.add ("bare page JSON was not kept as the page text");
    }
    else
    {
        // Relies on the colour state verdict, which means that the blob contained readable XML. A
        // `ui` text that is missing, empty or not acceptable must leave the previous page text in
        // place while the parameters are still taken over; with ui="[]" the baseline's text is
        // expected.
        const auto ui = stateXml (blob)->getStringAttribute ("ui");
        const auto expectedText = ui.isNotEmpty() && isAcceptablePageText (ui) ? ui : baseline.pageText;
        if (after.pageText != expectedText)
            problems.add ("the page text became " + juce::String (after.pageText.length()) + " characters, expected "
                          + juce::String (expectedText.length()));
    }

    // Counted because such a blob cannot show whether it was applied or ignored.
    if (after == baseline)
        ++tally.unchangedAccepted;

    // Whatever the blob set, the audio stays finite and bounded.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    OutputWatch watch;
    // The running byte total serves as the signal's seed. Blobs of 100 and then 50 bytes play
    // programmes 100 and 150, so the signal varies between blobs but repeats from run to run.
    TestSignal signal (rate, tally.bytes);
    for (int b = 0; b < 2; ++b)
    {
        signal.fill (buffer, 2);
        plugin.processBlock (buffer, midi);
        watch.add (buffer, 2);
    }
    tally.peak = std::max (tally.peak, watch.peak);
    if (watch.nonFinite > 0 || watch.peak > saneBound)
        problems.add ("then played " + (watch.nonFinite > 0 ? juce::String (watch.nonFinite) + " non-finite samples" : "a peak of " + juce::String (watch.peak)));

    // Puts the instance back for the next blob, whose verdict is measured against the same
    // baseline. It also shows that the plug-in can still recover after what it has just accepted.
    restoreProcessorState (plugin, baselineBlob);
    const auto restored = snapshot (plugin);
    if (restored != baseline)
        problems.add ("the baseline state no longer restores afterwards: " + restored.differencesFrom (baseline));

    return problems;
}

void checkBlobFuzzing (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    // The page text, the parameters and the fuzzer's seed are drawn from this generator in that
    // order; another draw in between would change every blob that follows.
    auto random = settings.randomFor ("state fuzzing");
    const auto pageText = randomPageText (random, 300);
    juce::MemoryBlock baselineBlob;
    {
        // Made on another instance and restored, so the instance under test holds every value
        // the way a restore leaves it (a host may set a switch to 0.64; a restore sets it to 1).
        auto maker = loader.createInstance (rate, blockSize);
        setRandomParameters (*maker, random);
        baselineBlob = withPageText (processorState (*maker), pageText);
    }
    auto plugin = loader.createInstance (rate, blockSize);
    restoreProcessorState (*plugin, baselineBlob);
    const auto baseline = snapshot (*plugin);
    expect (baseline.pageText == pageText, "the baseline page text did not go in");

    // Prepared once for the whole run, because tryBlob() calls processBlock() without preparing
    // the instance itself.
    plugin->prepareToPlay (rate, blockSize);

    BlobFuzzer fuzzer (baselineBlob, pageText, random.nextInt64());
    FuzzTally tally;
    int index = 0;

    // `index` goes up only after the blob has been handled, so a failure message carries the
    // number of its own blob, counted across seeds and random blobs alike.
    auto tryOne = [&] (const juce::MemoryBlock& blob) {
        const auto problems = tryBlob (*plugin, blob, baselineBlob, baseline, tally);
        if (! problems.isEmpty() && tally.failureCount < 4) juce::File ("/tmp/blob-" + juce::String (index)).replaceWithData (blob.getData(), blob.getSize());
        // Every failing blob is counted, but only the first four are described, which keeps the
        // final message readable.
        if (! problems.isEmpty() && tally.failureCount++ < 4)
            tally.failures.add ("blob " + juce::String (index) + " (" + preview (blob) + ", " + describe (expectedKind (blob)) + "): "
                                + problems.joinIntoString (", "));
        ++index;
    };

    for (const auto& seed : fuzzer.getSeeds())
        tryOne (seed);

    // The seeds have already advanced `index`, so they are part of the 10,000 and not extra.
    while (index < fuzzedBlobs)
        tryOne (fuzzer.next());

    plugin->releaseResources();

    // Judged after the last blob, so that the message gives the total rather than stopping at the
    // first failure.
    expect (tally.failureCount == 0, juce::String (tally.failureCount) + " blobs misbehaved; " + tally.failures.joinIntoString ("; "));
    // Guards the fuzzer itself: without it, a run that produced hardly any refused blobs or none
    // of an accepted kind could still pass. More than 2,500 must be refused.
    expect (tally.kinds[BlobKind::refused] > fuzzedBlobs / 4 && tally.kinds[BlobKind::colourState] > 0 && tally.kinds[BlobKind::legacyPage] > 0,
            "the blobs did not cover every kind");

    runner.addDetail (juce::String (index) + " blobs, " + juce::String (tally.bytes / 1024) + " KiB");
    runner.addDetail (juce::String (tally.kinds[BlobKind::refused]) + " refused (state unchanged), "
                      + juce::String (tally.kinds[BlobKind::colourState]) + " COLOR states and "
                      + juce::String (tally.kinds[BlobKind::legacyPage]) + " bare page JSON accepted by design ("
                      + juce::String (tally.unchangedAccepted) + " of them equal to the state they replaced)");
    runner.addDetail ("peak after accepted blobs " + juce::String (tally.peak, 3));
}

//==============================================================================
void checkLegacyJson (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    auto random = settings.randomFor ("legacy JSON");
    // One instance serves all the cases, so a page text accepted by one case is what a later
    // refused case must leave untouched. It is never prepared, as no audio is played here.
    auto plugin = loader.createInstance (rate, blockSize);

    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };

    const auto page = randomPageText (random, 500);
    const juce::String head = "{\"notes\":[\"", tail = "\"]}";
    // 1,048,576 less 11 characters of head and 3 of tail leaves 1,048,562. Everything is ASCII, so
    // characters and bytes agree.
    const int fill = 1024 * 1024 - head.length() - tail.length();

    const Case cases[] = {
        { "a page profile with notes", page, true },
        { "notes empty, nothing else", "{\"notes\":[]}", true },
        { "exactly 1 MiB", head + juce::String::repeatedString ("n", fill) + tail, true },
        { "1 MiB and one byte", head + juce::String::repeatedString ("n", fill + 1) + tail, false },
        { "no notes", "{\"worklog\":[]}", false },
        { "notes not an array", "{\"notes\":\"a\"}", false },
        { "an array", "[{\"notes\":[]}]", false },
        { "broken JSON", page.dropLastCharacters (1), false },
        { "nested too deeply", "{\"notes\":[" + juce::String::repeatedString ("[", 5000) + juce::String::repeatedString ("]", 5000) + "]}", false },
    };

    for (const auto& c : cases)
    {
        // Start from a project state with every parameter away from its default.
        setRandomParameters (*plugin, random);
        // Taken anew for every case, after the random settings, because an accepted case resets
        // the parameters and replaces the page text.
        const auto before = snapshot (*plugin);

        // The bytes go in without the XML wrapper, which is what makes them bare page JSON.
        restoreProcessorState (*plugin, utf8Bytes (c.text));
        const auto after = snapshot (*plugin);

        if (! c.accepted)
        {
            expect (after.sameInPlugin (before), juce::String (c.name) + ": changed " + after.differencesFrom (before));
            continue;
        }

        expect (after.pageText == c.text, juce::String (c.name) + ": the page text was not kept");
        for (size_t i = 0; i < after.values.size(); ++i)
            expect (std::abs (after.values[i].getFloatValue() - parameterRanges[i].defaultValue) < 1.0e-6f,
                    juce::String (c.name) + ": " + parameterRanges[i].id + " not back at its default");
    }

    runner.addDetail (juce::String ((int) std::size (cases)) + " cases");
}
} // namespace

void runStateChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    // The checks share neither generator nor instance: each asks the settings for its own topic
    // and creates its own plug-ins, so they do not depend on their order.
    runner.run ("state round trip restores parameters and page text; the next blocks match sample for sample",
                [&] { checkRoundTrips (runner, loader, settings); });
    runner.run ("state fuzzing: " + juce::String (fuzzedBlobs) + " random, truncated and bit-flipped blobs; refused ones change nothing",
                [&] { checkBlobFuzzing (runner, loader, settings); });
    runner.run ("older projects: bare page JSON restores the page text and default parameters",
                [&] { checkLegacyJson (runner, loader, settings); });
}
} // namespace kibbo::host
