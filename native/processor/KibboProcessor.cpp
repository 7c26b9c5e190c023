/*
 * Runs the track through the colour stage on the audio thread, metering before and after it, then
 * mixes the page's voices on top unless the host renders offline. Editor calls change the voices
 * or the parameter tree, and later blocks play the result. The page's profile text is kept beside
 * the parameters under its own lock, and both are saved in one XML state. prepareToPlay must set
 * the sample rate everywhere before blocks arrive.
 */
#include "processor/KibboProcessor.h"

#include "editor/KibboEditor.h"

#include "common/Utf8Text.h"
#include "processor/PageState.h"
#include "processor/WrappedXml.h"
#include "voices/EmbeddedSounds.h"

namespace kibbo
{
namespace
{
constexpr int maxStateBytes = 8 * 1024 * 1024;
constexpr int maxLegacyStateBytes = 1024 * 1024;

// Maps a missing tempo, or one outside 20 to 400 BPM, to 0: 120 passes unchanged, 500 gives 0. NaN
// fails both comparisons and gives 0 as well.
double validHostTempo (const juce::Optional<double>& bpm) noexcept
{
    if (! bpm.hasValue())
        return 0.0;

    const double value = *bpm;
    return (value >= 20.0 && value <= 400.0) ? value : 0.0;
}
} // namespace

// colorParams is built from the parameter tree, so parameters must stay declared before it in the
// class: members initialise in declaration order, whatever this list says.
KibboProcessor::KibboProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, params::stateType, params::createLayout()),
      colorParams (parameters),
      soundscape (sharedCourtSoundscape (findEmbeddedSound)),
      courtSfxBank (sharedCourtSfxAssets (findEmbeddedSound))
{
    // The latency depends only on the oversampler's design, so hosts that ask before they
    // activate the plug-in already get the figure prepareToPlay will confirm.
    setLatencySamples (color.getLatencySamples());
}

KibboProcessor::~KibboProcessor() = default;

//==============================================================================
void KibboProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    color.prepare (sampleRate, samplesPerBlock);

    soundscape.prepare (sampleRate);
    // Hosts may prepare again without releasing first, so sounds left from the previous run are
    // ended here too.
    soundscape.reset();
    courtSfxBank.prepare (sampleRate);
    courtSfxBank.reset();
    compare.prepare (sampleRate);
    preview.prepare (sampleRate);
    tone.prepare (sampleRate);
    tone.stop();
    preview.stop();

    setLatencySamples (color.getLatencySamples());
}

void KibboProcessor::releaseResources()
{
    preview.stop();
    tone.clearTrigger();
    compare.unload();
    soundscape.reset();
    courtSfxBank.reset();
    // Otherwise the editor would go on reading the last block's tempo and transport.
    clearHostInfo();
}

bool KibboProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // Input must match output, so mono to stereo is refused, and so is a disabled input, whose
    // empty set equals neither.
    return layouts.getMainInputChannelSet() == out;
}

double KibboProcessor::getTailLengthSeconds() const
{
    return colorParams.effectEnabled() ? 0.25 : 0.0;
}

// These are separate atomics, so a reader on another thread may briefly see old and new values
// mixed.
void KibboProcessor::clearHostInfo() noexcept
{
    playHeadAvailable = false;
    hostBpm = 0.0;
    hostPlaying = false;
}

void KibboProcessor::readPlayHead() noexcept
{
    // JUCE vouches for the play head only during the process callback, so its values are copied
    // out here for the message thread.
    auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    if (! position.hasValue())
    {
        clearHostInfo();
        return;
    }

    playHeadAvailable = true;
    hostBpm = validHostTempo (position->getBpm());
    hostPlaying = position->getIsPlaying();
}

void KibboProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    readPlayHead();

    // Channels without an input can arrive holding leftovers; they are cleared before metering so
    // those reach neither the meters nor the output.
    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // An empty block would measure as zero and make the meters drop, so the last reading stays.
    if (buffer.getNumSamples() > 0)
    {
        const auto in = measureLevels (buffer);
        inputPeak = in.peak;
        inputRms = in.rms;
    }

    color.process (buffer, colorParams.read());

    if (buffer.getNumSamples() > 0)
    {
        // Measured before the voices are mixed in, so the output meter shows the processed track
        // alone.
        const auto out = measureLevels (buffer);
        outputPeak = out.peak;
        outputRms = out.rms;
    }

    // Page sounds are for monitoring only: an offline bounce never contains them.
    if (isNonRealtime())
    {
        silenceVoicesForOfflineRender();
        return;
    }

    mixPageVoices (buffer);
}

void KibboProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Tempo and transport stay current for the editor during bypass; the meter values are not
    // updated on this path.
    readPlayHead();
    silenceVoicesForBypass();
    color.processBypassed (buffer);
}

// The order counts: compare can duck only what is already in the buffer, so preview and tone,
// added after it, keep their level.
void KibboProcessor::mixPageVoices (juce::AudioBuffer<float>& buffer) noexcept
{
    soundscape.render (buffer);
    courtSfxBank.render (buffer);
    compare.render (buffer);          // may also duck the track
    preview.render (buffer, hostBpm.load());
    tone.render (buffer);
}

// Called for each offline block, not just the first, so a blip requested in the middle of a bounce
// is dropped by the next block.
void KibboProcessor::silenceVoicesForOfflineRender() noexcept
{
    soundscape.reset();
    courtSfxBank.reset();
    compare.stop();
    // Cut at once, where stopPreview() fades over 128 samples: mixPageVoices() does not run in a
    // bounce, so no fade could be played.
    preview.silenceNow();

    // A blip cut off by the bounce (or asked for during it) must not sound once it ends.
    tone.stop();
    tone.clearTrigger();
}

void KibboProcessor::silenceVoicesForBypass() noexcept
{
    preview.stop();
    compare.stop();
    soundscape.reset();
    courtSfxBank.reset();
    tone.stop();
    tone.clearTrigger();
}

//==============================================================================
juce::AudioProcessorEditor* KibboProcessor::createEditor()
{
    return new KibboEditor (*this);
}

// Stays false until a block has read a position from the play head, and turns false again after
// releaseResources().
bool KibboProcessor::isConnectedToHost() const noexcept
{
    return wrapperType != wrapperType_Standalone && playHeadAvailable.load();
}

//==============================================================================
void KibboProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    // Added to the copy only, so the live parameter tree does not carry the profile;
    // setStateInformation() takes it out again before restoring.
    state.setProperty ("ui", getUiJson(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// Tries the XML wrapper first, then the bare page JSON. Data that fits neither form leaves both
// the parameters and the profile as they were.
void KibboProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;

    if (auto xml = readWrappedXml (data, sizeInBytes))
    {
        auto tree = juce::ValueTree::fromXml (*xml);

        if (tree.hasType (params::stateType))
        {
            // Has to come before replaceState(), which hands the tree's values to the live
            // parameters.
            params::makeStateLegal (tree, parameters);
            const auto text = tree.getProperty ("ui").toString();
            tree.removeProperty ("ui", nullptr);
            parameters.replaceState (tree);

            // A missing or unacceptable profile leaves the current text in place, while the
            // parameters are restored all the same.
            if (text.isNotEmpty())
                setUiJson (text);

            // Listeners are called later on the message thread, so a host may restore state from
            // another thread.
            sendChangeMessage();
            return;
        }
    }

    // Projects saved before the wrapper existed hold the page's JSON alone.
    if (sizeInBytes > maxLegacyStateBytes)
        return;

    // Checked for the same reason as the wrapper's text: malformed UTF-8 is not page JSON.
    const auto text = textFromUtf8 (data, (size_t) sizeInBytes);

    // The profile is tested before any parameter is touched, so unrecognised data cannot reset the
    // controls.
    if (! text.has_value() || ! setUiJson (*text))
        return;

    // This older form carries no parameter values, so defaults replace whatever was set before the
    // load.
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    sendChangeMessage();
}

juce::String KibboProcessor::getUiJson() const
{
    const juce::ScopedLock lock (stateLock);
    return uiJson;
}

bool KibboProcessor::setUiJson (const juce::String& text)
{
    // Parsing is done before taking the lock, so a long text does not hold up getUiJson() on
    // another thread.
    if (! pagestate::isAcceptable (text))
        return false;

    const juce::ScopedLock lock (stateLock);
    uiJson = text;
    return true;
}

//==============================================================================
void KibboProcessor::colorParam (const juce::var& payload)
{
    auto* parameter = parameters.getParameter (payload.getProperty ("id", {}).toString());

    if (parameter == nullptr)
        return;

    // A payload without a value reads as 0 here; "begin" and "end" return before it is used.
    const double value = payload.getProperty ("value", {});
    const auto gesture = payload.getProperty ("gesture", {}).toString();

    if (gesture == "begin")
    {
        parameter->beginChangeGesture();
        return;
    }

    if (gesture == "end")
    {
        parameter->endChangeGesture();
        return;
    }

    // Limiting would not stop NaN, so it is dropped first. The limit below then keeps the cast to
    // float finite: 1e300 becomes 1e30, well inside float range.
    if (! std::isfinite (value))
        return;

    // The parameter's own range clamps, snaps to its interval and rounds switches and choices.
    const auto normalised = parameter->convertTo0to1 ((float) juce::jlimit (-1.0e30, 1.0e30, value));

    // A single change with no drag around it opens and closes its own gesture, so hosts can record
    // it as one edit. Any other gesture name counts as a step within a drag that "begin" opened.
    if (gesture == "set")
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
    else
    {
        parameter->setValueNotifyingHost (normalised);
    }
}

//==============================================================================
bool KibboProcessor::previewSample (const juce::var& payload)
{
    auto clip = PreviewVoice::fromPayload (payload);

    if (clip == nullptr)
        return false;

    preview.install (std::move (clip));
    return true;
}

void KibboProcessor::stopPreview() noexcept
{
    preview.stop();
}

// Kept apart from installPreview() so a worker can do the slow reading and decoding, then pass the
// finished clip to the message thread.
std::shared_ptr<KibboProcessor::Preview> KibboProcessor::decodePreviewFile (const juce::File& file, double gain, bool loop)
{
    return PreviewVoice::fromFile (file, gain, loop);
}

void KibboProcessor::installPreview (std::shared_ptr<Preview> clip)
{
    preview.install (std::move (clip));
}

bool KibboProcessor::compareLoad (const juce::var& payload) { return compare.load (payload); }
void KibboProcessor::comparePlay (const juce::var& payload) noexcept { compare.play (payload); }
void KibboProcessor::compareSelect (const juce::var& payload) noexcept { compare.select (payload); }
void KibboProcessor::compareVolume (const juce::var& payload) noexcept { compare.setVolume (payload); }
void KibboProcessor::compareLive (const juce::var& payload) noexcept { compare.setLive (payload); }
void KibboProcessor::compareStop() noexcept { compare.stop(); }

void KibboProcessor::gameTone (double frequency) noexcept
{
    tone.trigger (frequency);
}

void KibboProcessor::courtAudio (const juce::var& payload)
{
    const auto settings = readCourtAudio (payload);
    // The soundscape receives the settings even when they are inactive, while the effect bank is
    // told only a volume or to disable.
    soundscape.update (settings);

    if (settings.active)
        courtSfxBank.update (settings.volume);
    else
        courtSfxBank.disable();
}

bool KibboProcessor::courtSfx (const juce::String& id) noexcept
{
    return courtSfxBank.request (id);
}

void KibboProcessor::silencePageVoices() noexcept
{
    preview.stop();
    compare.stop();
    soundscape.switchOff();
    courtSfxBank.disable();
}

// The values are gathered one after another while audio may be running, so they need not all
// describe the same instant.
KibboProcessor::PageVoicesStatus KibboProcessor::getPageVoicesStatus() const
{
    PageVoicesStatus status;
    status.preview = preview.getStatus();
    status.compare = compare.getStatus();
    status.court = soundscape.getSettings();
    status.soundscapeLoaded = soundscape.hasRecording();
    status.soundscapeLevel = soundscape.getLevel();
    status.sfxLoaded = courtSfxBank.hasAssets();
    status.sfxEnabled = courtSfxBank.isEnabled();
    status.sfxVoices = courtSfxBank.getActiveVoiceCount();
    status.sfxMaster = courtSfxBank.getMasterLevel();
    status.toneSounding = tone.isSounding();
    return status;
}
} // namespace kibbo

// JUCE's plug-in wrapper calls this for each new instance and owns the returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kibbo::KibboProcessor();
}
