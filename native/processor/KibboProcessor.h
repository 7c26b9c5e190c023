#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ColorEffect.h"
#include "processor/Levels.h"
#include "processor/Parameters.h"
#include "voices/ComparePlayer.h"
#include "voices/CourtSfxBank.h"
#include "voices/CourtSoundscapeVoice.h"
#include "voices/GameTone.h"
#include "voices/PreviewVoice.h"

namespace kibbo
{
/** The plug-in's audio processor: the colour stage on the track, the meters around it, host
    tempo and transport, the page's profile text kept inside the host project, and the voices
    that play what the page asks to be heard (mixed after the meters, never in an offline render).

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
    /** The one program carries the plug-in's name: hosts list it as a factory preset, and a
        preset without a name fails the VST3 SDK's validator. Its name never changes. */
    const juce::String getProgramName (int) override { return JucePlugin_Name; }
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

    //==============================================================================
    // Page voices, message thread: one operation per bridge event, each taking the event's
    // payload unchanged. Loading operations report success; nothing here waits on the audio thread.

    using Preview = kibbo::Preview;
    using CompareClips = kibbo::CompareClips;

    /** `previewSample`: installs the clip and plays it from its start; false leaves the current one. */
    bool previewSample (const juce::var& payload);

    /** `stopPreview`: the current clip fades out over 128 samples. */
    void stopPreview() noexcept;

    /** A sound collection clip for installPreview, or nothing. Any thread; reads no processor state. */
    static std::shared_ptr<Preview> decodePreviewFile (const juce::File& file, double gain, bool loop);

    /** Plays a clip from decodePreviewFile; an empty pointer is ignored. */
    void installPreview (std::shared_ptr<Preview> preview);

    /** `compareLoad`: installs a new A/B pair, silent until comparePlay; false keeps the old pair. */
    bool compareLoad (const juce::var& payload);
    void comparePlay (const juce::var& payload) noexcept;
    void compareSelect (const juce::var& payload) noexcept;
    void compareVolume (const juce::var& payload) noexcept;
    void compareLive (const juce::var& payload) noexcept;
    void compareStop() noexcept;

    /** `gameTone`: a 70 ms blip at `frequency` (limited to 80..1800 Hz). */
    void gameTone (double frequency) noexcept;

    /** `courtAudio`: drives the court soundscape and switches the court effect sounds. */
    void courtAudio (const juce::var& payload);

    /** `courtSfx`: true when the effect sound was queued. */
    bool courtSfx (const juce::String& id) noexcept;

    /** The editor is closing: the preview fades, the compare player stops in listening mode 0,
        the soundscape goes off and the effect sounds are disabled (queued requests dropped).
        The game tone ends by itself. */
    void silencePageVoices() noexcept;

    /** What the page's voices are doing, for tests and hosts. Enters the preview and compare
        locks briefly (as an install does); everything else is read from published atomics. */
    struct PageVoicesStatus
    {
        PreviewVoice::Status preview;
        ComparePlayer::Status compare;
        CourtAudioSettings court;          // last stored courtAudio values
        bool soundscapeLoaded = false;     // the shared recording decoded
        float soundscapeLevel = 0.0f;
        bool sfxLoaded = false;            // all five effect sounds decoded
        bool sfxEnabled = false;
        int sfxVoices = 0;
        float sfxMaster = 0.0f;
        bool toneSounding = false;
    };

    PageVoicesStatus getPageVoicesStatus() const;

private:
    void readPlayHead() noexcept;
    void clearHostInfo() noexcept;
    void mixPageVoices (juce::AudioBuffer<float>& buffer) noexcept;
    void silenceVoicesForOfflineRender() noexcept;
    void silenceVoicesForBypass() noexcept;

    juce::AudioProcessorValueTreeState parameters;
    const params::ColorParameterRefs colorParams;
    ColorEffect color;   // audio thread (prepare: the thread that calls prepareToPlay)

    // The page's voices, in the order they are mixed. Each documents its own thread rules.
    CourtSoundscapeVoice soundscape;
    CourtSfxBank courtSfxBank;
    ComparePlayer compare;
    PreviewVoice preview;
    GameTone tone;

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
