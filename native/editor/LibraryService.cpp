/*
 * Serves the page's requests about sound clips in two ways. Collection requests and previews
 * become jobs on one worker, which post their results back to the message thread; drag and save
 * look the clip up by token and act at once. A job holds its own share of the library or of the
 * preview counter, plus a weak reference to the service, so it can outlast the service and its
 * result is then dropped.
 */
#include "editor/LibraryService.h"

#include "editor/FileSaver.h"
#include "library/SoundLibrary.h"
#include "processor/KibboProcessor.h"

namespace kibbo
{
LibraryService::LibraryService (KibboProcessor& p, std::shared_ptr<SoundLibrary> lib,
                                std::shared_ptr<std::atomic<juce::int64>> generation, Send s, Report r,
                                FileSaver& fileSaver, std::function<juce::Component*()> source)
    : processor (p),
      library (lib != nullptr ? std::move (lib) : std::make_shared<SoundLibrary> (SoundLibrary::defaultRootFolder())),
      previewGeneration (std::move (generation)),
      send (std::move (s)),
      report (std::move (r)),
      saver (fileSaver),
      dragSource (std::move (source))
{
}

LibraryService::~LibraryService()
{
    shutDown();
}

void LibraryService::shutDown()
{
    worker.close (CollectionWorker::closeWaitMs);
}

void LibraryService::libraryRequest (const juce::var& payload)
{
    worker.add ([store = library, request = payload, weak = juce::WeakReference<LibraryService> (this)] {
        auto answer = store->handleRequest (request);
        juce::MessageManager::callAsync ([weak, answer] {
            if (auto* self = weak.get())
                self->send ("libraryResult", answer);
        });
    });
}

void LibraryService::libraryPreview (const juce::var& payload)
{
    const auto clip = library->findPreparedClip (payload.getProperty ("token", {}).toString());
    // Each preview takes the next number, and its job counts only while the counter still holds
    // it. With the counter at 4, one click takes 5 and a quick second one 6; the first job then
    // finds 6 instead of 5 and returns without decoding.
    const auto expected = ++*previewGeneration;
    // A missing volume turns into 0 and a missing loop into false, as an empty var converts.
    const double volume = payload.getProperty ("volume", {});
    const bool loop = payload.getProperty ("loop", {});

    worker.add ([clip, expected, volume, loop, generation = previewGeneration, weak = juce::WeakReference<LibraryService> (this)] {
        if (generation->load() != expected)
            return;   // a later audition or stop came first

        auto preview = KibboProcessor::decodePreviewFile (clip, volume, loop);

        juce::MessageManager::callAsync ([weak, generation, expected, preview = std::move (preview)] {
            auto* self = weak.get();
            // Checked again because the counter may have moved on, or the service gone, while the
            // clip was being decoded.
            if (self == nullptr || generation->load() != expected)
                return;

            if (preview != nullptr)
                self->processor.installPreview (preview);
            else
                self->report (juce::String::fromUTF8 ("片段试听失败，请重新准备声音。"));
        });
    });
}

void LibraryService::libraryDrag (const juce::var& payload)
{
    const auto clip = library->findPreparedClip (payload.getProperty ("token", {}).toString());
    if (! clip.existsAsFile())
    {
        report (juce::String::fromUTF8 ("请等待片段准备完成后再拖动。"));
        return;
    }

    auto* source = dragSource != nullptr ? dragSource() : nullptr;
    // The false lets the drop target copy the clip but not move it out of the library. Having no
    // source component counts as a drag that did not start.
    const bool started = source != nullptr
                      && juce::DragAndDropContainer::performExternalDragDropOfFiles ({ clip.getFullPathName() }, false, source, nullptr);
    if (! started)
        report (juce::String::fromUTF8 ("宿主未能接收拖拽，请使用另存 WAV。"));
}

void LibraryService::librarySave (const juce::var& payload)
{
    const auto clip = library->findPreparedClip (payload.getProperty ("token", {}).toString());
    juce::MemoryBlock bytes;
    if (! clip.existsAsFile() || ! clip.loadFileAsData (bytes))
    {
        report (juce::String::fromUTF8 ("片段尚未准备好，请重试。"));
        return;
    }

    // The saver gets a name and bytes already in memory, so the save no longer depends on the
    // clip's file.
    saver.save (clip.getFileName(), std::move (bytes));
}
} // namespace kibbo
