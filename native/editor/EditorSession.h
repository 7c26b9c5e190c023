#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/BridgeServer.h"
#include "editor/EventRouter.h"

namespace kibbo
{
class KibboProcessor;
class HostedStorage;
class SoundLibrary;
class FileSaver;
class SaveDialog;
class LibraryService;

/** Everything the editor does besides showing the web view: the page's registration on the
    bridge, the table of page events, the handshake, the 5 Hz push of meters and host values,
    and the refusals sent back as native messages.

    It has no window, so the headless bridge test host runs exactly the code the plug-in runs.
    Message thread only.
*/
class EditorSession : private juce::Timer,
                      private juce::ChangeListener,
                      private bridge::PageSink
{
public:
    struct Options
    {
        /** Holds the page's hosted storage; empty means the default "KibboGames"/"WebView". */
        juce::String webDataFolder;

        /** Whether native-to-page events may be delivered now (a hidden view drops them). */
        std::function<bool()> isPageVisible;

        /** Where native-to-page events go; none means a page registered on the bridge. */
        std::function<std::unique_ptr<bridge::PageChannel> (bridge::PageSink&)> openChannel;

        /** The sound collection; none means the default "KibboGames"/"Library" folder. */
        std::shared_ptr<SoundLibrary> library;

        /** The save dialog; none means the system's own. */
        std::function<std::unique_ptr<SaveDialog>()> makeSaveDialog;

        /** The component an external file drag starts from (the web view); null refuses drags. */
        std::function<juce::Component*()> dragSource;

        /** The page to serve instead of the embedded one (a test host serving a page being
            worked on); empty means the embedded page. */
        std::string pageHtml;
    };

    EditorSession (KibboProcessor& processor, Options options);
    ~EditorSession() override;

    /** The page's address: the editor's resource-provider root. */
    juce::String getPageUrl() const;

    bool isPageReady() const noexcept { return pageReady; }

    /** Sends a native-to-page event, dropped while the page is not visible. */
    void sendToPage (const juce::String& event, const juce::var& payload);

    /** Routes one page event (what the bridge delivers; tests call it directly). */
    void pageEvent (const juce::String& event, const juce::var& payload) override;

    const EventRouter& getRouter() const noexcept { return router; }

    FileSaver& getFileSaver() noexcept { return *saver; }
    std::shared_ptr<std::atomic<juce::int64>> getPreviewGeneration() const { return previewGeneration; }

    /** The folder used when none is given: "KibboGames"/"WebView" in the user's app data. */
    static juce::File defaultWebDataFolder();

    /** Process-wide storage for a folder: every editor on the same folder shares one. */
    static std::shared_ptr<HostedStorage> storageFor (const juce::File& folder);

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buildRoutes();
    void handshake();
    void sendStoredProfile();
    void sendNativeMessage (const juce::String& message);
    void saveText (const juce::String& name, const juce::String& text);

    KibboProcessor& processor;
    std::function<bool()> isPageVisible;
    std::shared_ptr<HostedStorage> storage;
    std::unique_ptr<bridge::PageChannel> channel;
    EventRouter router;
    std::unique_ptr<FileSaver> saver;
    std::unique_ptr<LibraryService> libraryService;

    // Raised by every audition start or stop; a collection preview still loading compares it
    // before it starts. Shared with worker jobs, hence atomic and held by shared pointer.
    std::shared_ptr<std::atomic<juce::int64>> previewGeneration = std::make_shared<std::atomic<juce::int64>> (0);

    bool pageReady = false;   // set by the first uiReady, never cleared

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSession)
};
} // namespace kibbo
