#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ColorEffect.h"
#include "processor/Levels.h"
#include "processor/Parameters.h"

namespace kibbo
{
/** The plug-in's audio processor: the colour stage on the track, the meters around it, host
    tempo and transport, and the page's profile text kept inside the host project.

    Threads: the host's audio thread runs processBlock / processBlockBypassed; everything the
    editor calls runs on the message thread and reaches the audio thread only through atomics.
*/
class KibboProcessor : public juce::AudioProcessor,
                       public juce::ChangeBroadcaster
{
public:
    KibboProcessor();
    ~KibboProcessor() override;

    //==============================================================================
    // Host-facing
    const juce::String getName() const override { return "Kibbo Games"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The VST3 wrapper calls processBlockBypassed only while it owns the bypass parameter, so
        the processor deliberately offers none of its own. */
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Editor-facing, message thread

    /** Copy of the page's stored profile text. */
    juce::String getUiJson() const;

    /** Keeps the text as the page's profile when it is acceptable; returns whether it was. */
    bool setUiJson (const juce::String& text);

    /** The page moved a colour control: payload `id`, `value` (parameter units), `gesture`. */
    void colorParam (const juce::var& payload);

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    LevelReading getInputLevels() const noexcept { return { inputPeak.load(), inputRms.load() }; }
    LevelReading getOutputLevels() const noexcept { return { outputPeak.load(), outputRms.load() }; }
    double getHostBpm() const noexcept { return hostBpm.load(); }
    bool isHostPlaying() const noexcept { return hostPlaying.load(); }
    bool isPlayHeadAvailable() const noexcept { return playHeadAvailable.load(); }

    /** True when the page talks to a host's play head; never in the Standalone app. */
    bool isConnectedToHost() const noexcept;

    double getCurrentSampleRate() const noexcept { return currentSampleRate.load(); }

private:
    void readPlayHead() noexcept;
    void clearHostInfo() noexcept;

    juce::AudioProcessorValueTreeState parameters;
    const params::ColorParameterRefs colorParams;
    ColorEffect color;   // audio thread (prepare: the thread that calls prepareToPlay)

    // Written by the audio thread, read by the editor's timer.
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f }, inputRms { 0.0f }, outputRms { 0.0f };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> playHeadAvailable { false };

    // Written by prepareToPlay, read by the message thread and the voices.
    std::atomic<double> currentSampleRate { 44100.0 };

    // Message thread and host state calls; never taken by the audio thread.
    juce::CriticalSection stateLock;
    juce::String uiJson;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KibboProcessor)
};
} // namespace kibbo
