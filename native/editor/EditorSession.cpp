#include "editor/EditorSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/HostedStorage.h"
#include "editor/PageDocument.h"
#include "processor/KibboProcessor.h"

namespace kibbo
{
namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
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

    buildRoutes();

    if (options.openChannel != nullptr)
        channel = options.openChannel (*this);
    else
        channel = bridge::BridgeServer::acquire()->registerPage (*this,
                                                                [store = storage] (const juce::String& token) {
                                                                    return buildServedDocument (token, store->snapshotJson());
                                                                },
                                                                storage);

    processor.addChangeListener (this);
    startTimerHz (5);
}

EditorSession::~EditorSession()
{
    ++*previewGeneration;
    stopTimer();
    processor.removeChangeListener (this);
    channel.reset();
}

juce::String EditorSession::getPageUrl() const
{
    return channel->getUrl();
}

void EditorSession::sendToPage (const juce::String& event, const juce::var& payload)
{
    if (isPageVisible == nullptr || isPageVisible())
        channel->send (event, payload);
}

void EditorSession::sendNativeMessage (const juce::String& message)
{
    sendToPage ("nativeMessage", object ({ { "message", message } }));
}

void EditorSession::pageEvent (const juce::String& event, const juce::var& payload)
{
    router.route (event, payload);
}

void EditorSession::buildRoutes()
{
    router.add ("uiReady", [this] (const juce::var&) {
        pageReady = true;
        handshake();
    });

    router.add ("saveState", [this] (const juce::var& payload) {
        if (! processor.setUiJson (payload.getProperty ("json", {}).toString()))
            sendNativeMessage (juce::String::fromUTF8 ("便签未保存：数据格式无效或内容过长。"));
    });

    router.add ("colorParam", [this] (const juce::var& payload) { processor.colorParam (payload); });

    router.add ("copyText", [] (const juce::var& payload) {
        juce::SystemClipboard::copyTextToClipboard (payload.getProperty ("text", {}).toString());
    });
}

void EditorSession::handshake()
{
    sendStoredProfile();
    timerCallback();
}

void EditorSession::sendStoredProfile()
{
    const auto text = processor.getUiJson();
    if (text.isNotEmpty())
        sendToPage ("restoreState", object ({ { "json", text } }));
}

void EditorSession::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (pageReady)
        sendStoredProfile();
}

void EditorSession::timerCallback()
{
    if (! pageReady)
        return;

    auto* colour = new juce::DynamicObject();
    auto& tree = processor.getParameterTree();
    for (auto* id : params::all)
        colour->setProperty (id, (double) tree.getRawParameterValue (id)->load());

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
