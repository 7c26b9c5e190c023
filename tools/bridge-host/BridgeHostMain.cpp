// kibbo-bridge-host: runs KibboProcessor with the editor's session (bridge, events, storage)
// and no window, feeding the processor audio on a real-time thread like a host would.
//
//   kibbo-bridge-host [--data-dir DIR] [--library-dir DIR] [--page FILE] [--save-to DIR]
//
// --page serves that document instead of the embedded page, so page work can be tried through
// the real bridge without rebuilding the host. --save-to answers every save dialog at once with
// the suggested name in DIR, so a test can read what the page saved.
//
// Prints "URL <page address>" once the page can be opened, then answers lines on stdin:
//   status            one JSON line describing the processor
//   state             the processor's state blob, Base64
//   restore <base64>  restores a state blob, as a host loading a project does
//   playhead <bpm> <playing 0|1>   the host's transport (bpm 0: no tempo)
//   playhead off      no play head position at all
//   quit              exits (so do end of input, SIGINT and SIGTERM)
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "HostStatus.h"
#include "editor/EditorSession.h"
#include "editor/FileSaver.h"
#include "library/SoundLibrary.h"
#include "processor/KibboProcessor.h"

namespace
{
/** A save dialog whose user always accepts the suggested name in one folder. */
class FolderSaveDialog : public kibbo::SaveDialog
{
public:
    explicit FolderSaveDialog (juce::File f) : folder (std::move (f)) {}

    void launch (const juce::File& suggested, std::function<void (const juce::File&)> onClose) override
    {
        juce::MessageManager::callAsync ([target = folder.getChildFile (suggested.getFileName()), onClose] { onClose (target); });
    }

private:
    juce::File folder;
};

// Set from a signal handler or the input thread; the message thread polls it.
std::atomic<bool> quitRequested { false };

// The processor commands act on, cleared before it is destroyed (message thread).
kibbo::KibboProcessor* liveProcessor = nullptr;

void requestQuit() noexcept { quitRequested = true; }

struct QuitWatcher : juce::Timer
{
    QuitWatcher() { startTimer (20); }
    void timerCallback() override
    {
        if (quitRequested)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }
};

/** The host's transport as the test sets it: read by the audio thread, written by commands. */
struct TestPlayHead : juce::AudioPlayHead
{
    std::atomic<bool> present { true };   // written by the message thread, read by audio
    std::atomic<double> bpm { 0.0 };
    std::atomic<bool> playing { false };

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        PositionInfo info;
        if (bpm.load() > 0.0)
            info.setBpm (bpm.load());
        info.setIsPlaying (playing.load());
        return info;
    }
};

TestPlayHead playHead;

/** Feeds the processor a quiet sine in 512-sample blocks at 48 kHz, paced in real time. */
class AudioFeeder : public juce::Thread
{
public:
    explicit AudioFeeder (kibbo::KibboProcessor& p) : juce::Thread ("Kibbo test audio"), processor (p) {}

    void run() override
    {
        constexpr int block = 512;
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double phase = 0.0;
        auto next = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            for (int i = 0; i < block; ++i)
            {
                const auto v = (float) (0.25 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 220.0 / rate;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);

            next += 1000.0 * block / rate;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                wait_for (wait);
        }
    }

private:
    static void wait_for (double ms) { juce::Thread::sleep ((int) std::ceil (ms)); }
    kibbo::KibboProcessor& processor;
};

void handleCommand (const juce::String& line)
{
    if (liveProcessor == nullptr)
        return;
    auto& processor = *liveProcessor;

    const auto command = line.upToFirstOccurrenceOf (" ", false, false).trim();
    const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();

    if (command == "status")
    {
        std::cout << "STATUS " << kibbo::describeProcessor (processor) << std::endl;
    }
    else if (command == "state")
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        std::cout << "STATE " << juce::Base64::toBase64 (blob.getData(), blob.getSize()) << std::endl;
    }
    else if (command == "restore")
    {
        juce::MemoryOutputStream blob;
        if (juce::Base64::convertFromBase64 (blob, argument))
            processor.setStateInformation (blob.getData(), (int) blob.getDataSize());
        std::cout << "RESTORED" << std::endl;
    }
    else if (command == "playhead")
    {
        if (argument == "off")
        {
            playHead.present = false;
        }
        else
        {
            const auto parts = juce::StringArray::fromTokens (argument, " ", {});
            playHead.bpm = parts[0].getDoubleValue();
            playHead.playing = parts[1].getIntValue() != 0;
            playHead.present = true;
        }
        std::cout << "PLAYHEAD" << std::endl;
    }
    else if (command == "quit")
    {
        requestQuit();
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::String dataDir, libraryDir, pageFile, saveDir;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (juce::String (argv[i]) == "--data-dir")
            dataDir = argv[i + 1];
        if (juce::String (argv[i]) == "--library-dir")
            libraryDir = argv[i + 1];
        if (juce::String (argv[i]) == "--page")
            pageFile = argv[i + 1];
        if (juce::String (argv[i]) == "--save-to")
            saveDir = argv[i + 1];
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::signal (SIGINT, [] (int) { requestQuit(); });
    std::signal (SIGTERM, [] (int) { requestQuit(); });

    {
        kibbo::KibboProcessor processor;
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);

        AudioFeeder feeder (processor);
        feeder.startThread (juce::Thread::Priority::highest);

        kibbo::EditorSession::Options options;
        options.webDataFolder = dataDir;
        options.isPageVisible = [] { return true; };
        if (pageFile.isNotEmpty())
        {
            juce::MemoryBlock html;
            if (! juce::File (pageFile).loadFileAsData (html))
            {
                std::cerr << "cannot read " << pageFile << std::endl;
                return 1;
            }
            options.pageHtml.assign (static_cast<const char*> (html.getData()), html.getSize());
        }
        if (saveDir.isNotEmpty())
            options.makeSaveDialog = [folder = juce::File (saveDir)] { return std::make_unique<FolderSaveDialog> (folder); };
        if (libraryDir.isNotEmpty())
            options.library = std::make_shared<kibbo::SoundLibrary> (juce::File (libraryDir));
        auto session = std::make_unique<kibbo::EditorSession> (processor, std::move (options));
        liveProcessor = &processor;
        std::cout << "URL " << session->getPageUrl() << std::endl;

        std::thread input ([] {
            std::string line;
            while (! quitRequested && std::getline (std::cin, line))
            {
                const auto text = juce::String (line);
                juce::MessageManager::callAsync ([text] { handleCommand (text); });
            }
            requestQuit();
        });
        input.detach();   // blocked in getline until the process ends

        QuitWatcher watcher;
        juce::MessageManager::getInstance()->runDispatchLoop();

        liveProcessor = nullptr;
        session.reset();
        feeder.stopThread (2000);
        processor.releaseResources();
    }

    std::cout << "BYE" << std::endl;
    return 0;
}
