/*
 * Joins one page to the plug-in's processor in both directions. Page events enter through
 * pageEvent and the router's table, whose handlers pass the work to the processor, the library
 * service, the file saver or the clipboard. Events for the page leave through sendToPage, which
 * needs the channel to exist. State pushes wait until the page has sent uiReady; from then on a
 * timer repeats the levels and host values. Construction therefore builds the table and services
 * before opening the channel, and starts the listener and timer last.
 */
#include "editor/EditorSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/FileSaver.h"
#include "editor/HostedStorage.h"
#include "editor/LibraryService.h"
#include "editor/PageDocument.h"
#include "library/SoundLibrary.h"
#include "processor/KibboProcessor.h"

namespace kibbo
{
namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var returned below takes shared ownership of this object by reference count, so nothing
    // deletes it by hand.
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        o->setProperty (name, value);
    return juce::var (o);
}
} // namespace

juce::File EditorSession::defaultWebDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("KibboGames").getChildFile ("WebView");
}

std::shared_ptr<HostedStorage> EditorSession::storageFor (const juce::File& folder)
{
    // Entries are weak, so the map never keeps a storage alive: it goes with its last holder, and
    // the next request for that path refills the expired slot. The lock covers both lookup and
    // creation; otherwise two callers could each create a storage for one folder.
    static std::mutex mutex;
    static std::map<juce::String, std::weak_ptr<HostedStorage>> open;

    const std::lock_guard<std::mutex> guard (mutex);
    auto& slot = open[folder.getFullPathName()];
    if (auto existing = slot.lock())
        return existing;

    auto created = std::make_shared<HostedStorage> (folder);
    slot = created;
    return created;
}

EditorSession::EditorSession (KibboProcessor& p, Options options)
    : processor (p), isPageVisible (std::move (options.isPageVisible))
{
    const auto folder = options.webDataFolder.isNotEmpty() ? juce::File (options.webDataFolder) : defaultWebDataFolder();
    folder.createDirectory();   // a failure only means storage cannot be kept
    storage = storageFor (folder);

    // The saver comes first because the library service is handed a reference to it. The callbacks
    // of both capture this session, so neither may outlive it.
    saver = std::make_unique<FileSaver> ([this] (const juce::String& m) { sendNativeMessage (m); }, std::move (options.makeSaveDialog));
    libraryService = std::make_unique<LibraryService> (processor, std::move (options.library), previewGeneration,
                                                       [this] (const juce::String& event, const juce::var& payload) { sendToPage (event, payload); },
                                                       [this] (const juce::String& m) { sendNativeMessage (m); },
                                                       *saver, std::move (options.dragSource));
    buildRoutes();

    if (options.openChannel != nullptr)
        channel = options.openChannel (*this);
    else
        channel = bridge::BridgeServer::acquire()->registerPage (*this,
                                                                [store = storage, html = std::move (options.pageHtml)] (const juce::String& token) {
                                                                    // The snapshot is taken when the document is built,
                                                                    // not when the page is registered, so a reload gets
                                                                    // the current items. The lambda holds the storage by
                                                                    // shared pointer and does not capture the session.
                                                                    if (html.empty())
                                                                        return buildServedDocument (token, store->snapshotJson());
                                                                    return buildServedDocument (html.data(), html.size(), embeddedBootstrap(),
                                                                                                token, store->snapshotJson());
                                                                },
                                                                storage);

    processor.addChangeListener (this);
    // Five ticks a second, one push every 200 ms.
    startTimerHz (5);
}

EditorSession::~EditorSession()
{
    // The order matters: stale previews cancelled, no more pushes, the page's voices silenced,
    // the worker drained, an open dialog closed unwritten, then the page's registration gone.
    ++*previewGeneration;
    stopTimer();
    processor.removeChangeListener (this);
    processor.silencePageVoices();
    // The library service goes before the saver it refers to, and both go before the channel,
    // because their callbacks send through it.
    libraryService.reset();
    saver.reset();
    channel.reset();
}

juce::String EditorSession::getPageUrl() const
{
    return channel->getUrl();
}

void EditorSession::sendToPage (const juce::String& event, const juce::var& payload)
{
    // No visibility callback counts as visible. A dropped event is not queued; for levels and host
    // values the next tick sends fresh ones.
    if (isPageVisible == nullptr || isPageVisible())
        channel->send (event, payload);
}

void EditorSession::sendNativeMessage (const juce::String& message)
{
    sendToPage ("nativeMessage", object ({ { "message", message } }));
}

void EditorSession::pageEvent (const juce::String& event, const juce::var& payload)
{
    // Nothing a page sends may throw into the host's message loop: the event is lost, the page
    // hears so, and the session goes on.
    try
    {
        // The result is not used, so an event without a handler is ignored and the page gets no
        // message.
        router.route (event, payload);
    }
    catch (const std::exception&)
    {
        sendNativeMessage (juce::String::fromUTF8 ("插件未能完成这项操作，请重试。"));
    }
}

void EditorSession::saveText (const juce::String& name, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, which must not reach the file: "abc" measures 4
    // bytes and 3 are saved.
    saver->save (name, juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1));
}

// Handlers run synchronously inside pageEvent. A field missing from the payload reads as a void
// var, whose text is empty, so a handler that takes text sees an empty string.
void EditorSession::buildRoutes()
{
    // One listener per page event, in the catalogue's order.
    router.add ("uiReady", [this] (const juce::var&) {
        // Set before the handshake, because timerCallback returns early while it is false. A page
        // that loads again sends uiReady again and gets the whole handshake once more.
        pageReady = true;
        handshake();
    });

    router.add ("saveState", [this] (const juce::var& payload) {
        if (! processor.setUiJson (payload.getProperty ("json", {}).toString()))
            sendNativeMessage (juce::String::fromUTF8 ("便签未保存：数据格式无效或内容过长。"));
    });

    router.add ("colorParam", [this] (const juce::var& payload) { processor.colorParam (payload); });

    router.add ("previewSample", [this] (const juce::var& payload) {
        // Raised before the new sound is requested, so a collection preview still loading finds
        // the number changed (say it began at 4 and now reads 5) and does not start over this one.
        ++*previewGeneration;
        if (! processor.previewSample (payload))
            sendNativeMessage (juce::String::fromUTF8 ("无法试听该采样，请尝试更短的音频文件。"));
    });

    router.add ("stopPreview", [this] (const juce::var&) {
        // Without this, a preview still loading could start sounding after the stop.
        ++*previewGeneration;
        processor.stopPreview();
    });

    router.add ("compareLoad", [this] (const juce::var& payload) {
        if (! processor.compareLoad (payload))
            sendNativeMessage (juce::String::fromUTF8 ("参考片段试听加载失败：请缩短片段或重新选择文件。"));
    });

    router.add ("compareLive", [this] (const juce::var& payload) { processor.compareLive (payload); });
    router.add ("comparePlay", [this] (const juce::var& payload) { processor.comparePlay (payload); });
    router.add ("compareSelect", [this] (const juce::var& payload) { processor.compareSelect (payload); });
    router.add ("compareVolume", [this] (const juce::var& payload) { processor.compareVolume (payload); });
    router.add ("compareStop", [this] (const juce::var&) { processor.compareStop(); });
    router.add ("gameTone", [this] (const juce::var& payload) { processor.gameTone (payload.getProperty ("frequency", {})); });
    router.add ("courtAudio", [this] (const juce::var& payload) { processor.courtAudio (payload); });
    router.add ("courtSfx", [this] (const juce::var& payload) { processor.courtSfx (payload.getProperty ("id", {}).toString()); });

    router.add ("copyText", [] (const juce::var& payload) {
        juce::SystemClipboard::copyTextToClipboard (payload.getProperty ("text", {}).toString());
    });

    router.add ("exportNotes", [this] (const juce::var& payload) {
        saveText (juce::String::fromUTF8 ("Kibbo Games - 灵感便签.txt"), payload.getProperty ("text", {}).toString());
    });

    router.add ("exportText", [this] (const juce::var& payload) {
        const auto text = payload.getProperty ("text", {}).toString();
        // The limit is 4 MiB counted in UTF-8 bytes, not characters. At 3 bytes per Chinese
        // character, 1,398,101 of them make 4,194,303 bytes and pass; one more is refused.
        if (text.getNumBytesAsUTF8() > 4194304)
        {
            sendNativeMessage (juce::String::fromUTF8 ("导出内容过长，请精简后重试。"));
            return;
        }
        // The name comes from the page, so it is cleaned before it is joined to a folder; the
        // notes export above uses a fixed name instead.
        saveText (FileSaver::legalName (payload.getProperty ("name", {}).toString()), text);
    });

    router.add ("libraryRequest", [this] (const juce::var& payload) { libraryService->libraryRequest (payload); });
    router.add ("libraryPreview", [this] (const juce::var& payload) { libraryService->libraryPreview (payload); });
    router.add ("libraryDrag", [this] (const juce::var& payload) { libraryService->libraryDrag (payload); });
    router.add ("librarySave", [this] (const juce::var& payload) { libraryService->librarySave (payload); });

    router.add ("exportSample", [this] (const juce::var& payload) {
        const auto data = payload.getProperty ("data", {}).toString();
        juce::MemoryOutputStream bytes;
        // The length is tested first, so overlong text is never decoded. 31,457,280 Base64
        // characters hold at most 23,592,960 bytes, as 4 characters carry 3 bytes.
        if (data.length() > 31457280 || ! juce::Base64::convertFromBase64 (bytes, data))
        {
            sendNativeMessage (juce::String::fromUTF8 ("导出失败，请重新导入采样。"));
            return;
        }
        saver->save (FileSaver::legalName (payload.getProperty ("name", {}).toString()), bytes.getMemoryBlock());
    });
}

void EditorSession::handshake()
{
    // The profile goes first, then the current levels and host values at once, so the page does
    // not wait up to 200 ms for the next tick.
    sendStoredProfile();
    timerCallback();
}

void EditorSession::sendStoredProfile()
{
    const auto text = processor.getUiJson();
    // With no stored profile nothing is sent, so the page is not told to restore an empty one.
    if (text.isNotEmpty())
        sendToPage ("restoreState", object ({ { "json", text } }));
}

void EditorSession::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A change before uiReady needs no push, since the handshake reads the profile afresh. After
    // it, each change broadcast resends the whole text.
    if (pageReady)
        sendStoredProfile();
}

void EditorSession::timerCallback()
{
    if (! pageReady)
        return;

    auto* colour = new juce::DynamicObject();
    auto& tree = processor.getParameterTree();
    // The tree returns a null pointer for an id it does not know, so each id in params::all must
    // be a parameter of the tree.
    for (auto* id : params::all)
        colour->setProperty (id, (double) tree.getRawParameterValue (id)->load());

    // Each side is read once, so the peak and RMS sent together come from the same call.
    const auto in = processor.getInputLevels();
    const auto out = processor.getOutputLevels();
    colour->setProperty ("inputPeak", (double) in.peak);
    colour->setProperty ("outputPeak", (double) out.peak);
    colour->setProperty ("inputRms", (double) in.rms);
    colour->setProperty ("outputRms", (double) out.rms);
    colour->setProperty ("latency", processor.getLatencySamples());
    sendToPage ("colorState", juce::var (colour));

    sendToPage ("hostState", object ({ { "bpm", processor.getHostBpm() },
                                        { "playing", processor.isHostPlaying() },
                                        { "connected", processor.isConnectedToHost() } }));
}
} // namespace kibbo
