#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CollectionWorker.h"
#include "editor/EventRouter.h"

namespace kibbo
{
class KibboProcessor;
class SoundLibrary;
class FileSaver;

/** The editor's side of the sound collection: collection requests and clip-preview loads on
    one worker thread (in the order the page sent them), and the clip drag and save on the
    message thread. The store itself never sees the editor; answers come back through
    `send`, and only while this service exists. Message thread, except the queued jobs. */
class LibraryService
{
public:
    using Send = std::function<void (const juce::String& event, const juce::var& payload)>;
    using Report = std::function<void (const juce::String& message)>;

    LibraryService (KibboProcessor& processor, std::shared_ptr<SoundLibrary> library,
                    std::shared_ptr<std::atomic<juce::int64>> previewGeneration, Send send, Report report,
                    FileSaver& saver, std::function<juce::Component*()> dragSource);
    ~LibraryService();

    void libraryRequest (const juce::var& payload);
    void libraryPreview (const juce::var& payload);
    void libraryDrag (const juce::var& payload);
    void librarySave (const juce::var& payload);

    /** Removes queued jobs (they never run and get no answer) and waits up to 5 s for the
        running one, which is left to finish on its own after that; its answer is dropped. */
    void shutDown();

    SoundLibrary& getLibrary() noexcept { return *library; }

private:
    KibboProcessor& processor;
    std::shared_ptr<SoundLibrary> library;                       // shared with queued jobs
    std::shared_ptr<std::atomic<juce::int64>> previewGeneration; // shared with queued jobs
    Send send;
    Report report;
    FileSaver& saver;
    std::function<juce::Component*()> dragSource;
    CollectionWorker worker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryService)
};
} // namespace kibbo
