#include "processor/KibboProcessor.h"

#include "editor/KibboEditor.h"

#include "processor/PageState.h"

namespace kibbo
{
namespace
{
constexpr int maxStateBytes = 8 * 1024 * 1024;
constexpr int maxLegacyStateBytes = 1024 * 1024;

double validHostTempo (const juce::Optional<double>& bpm) noexcept
{
    if (! bpm.hasValue())
        return 0.0;

    const double value = *bpm;
    return (value >= 20.0 && value <= 400.0) ? value : 0.0;
}
} // namespace

KibboProcessor::KibboProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, params::stateType, params::createLayout()),
      colorParams (parameters)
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
    setLatencySamples (color.getLatencySamples());
}

void KibboProcessor::releaseResources()
{
    clearHostInfo();
}

bool KibboProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

double KibboProcessor::getTailLengthSeconds() const
{
    return colorParams.effectEnabled() ? 0.25 : 0.0;
}

void KibboProcessor::clearHostInfo() noexcept
{
    playHeadAvailable = false;
    hostBpm = 0.0;
    hostPlaying = false;
}

void KibboProcessor::readPlayHead() noexcept
{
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

    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    if (buffer.getNumSamples() > 0)
    {
        const auto in = measureLevels (buffer);
        inputPeak = in.peak;
        inputRms = in.rms;
    }

    color.process (buffer, colorParams.read());

    if (buffer.getNumSamples() > 0)
    {
        const auto out = measureLevels (buffer);
        outputPeak = out.peak;
        outputRms = out.rms;
    }
}

void KibboProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    readPlayHead();
    color.processBypassed (buffer);
}

//==============================================================================
juce::AudioProcessorEditor* KibboProcessor::createEditor()
{
    return new KibboEditor (*this);
}

bool KibboProcessor::isConnectedToHost() const noexcept
{
    return wrapperType != wrapperType_Standalone && playHeadAvailable.load();
}

//==============================================================================
void KibboProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("ui", getUiJson(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KibboProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        auto tree = juce::ValueTree::fromXml (*xml);

        if (tree.hasType (params::stateType))
        {
            const auto text = tree.getProperty ("ui").toString();
            tree.removeProperty ("ui", nullptr);
            parameters.replaceState (tree);

            if (text.isNotEmpty())
                setUiJson (text);

            sendChangeMessage();
            return;
        }
    }

    // Projects saved before the wrapper existed hold the page's JSON alone.
    if (sizeInBytes > maxLegacyStateBytes)
        return;

    if (! setUiJson (juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes)))
        return;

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

    if (! std::isfinite (value))
        return;

    // The parameter's own range clamps, snaps to its interval and rounds switches and choices.
    const auto normalised = parameter->convertTo0to1 ((float) juce::jlimit (-1.0e30, 1.0e30, value));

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
} // namespace kibbo

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kibbo::KibboProcessor();
}
