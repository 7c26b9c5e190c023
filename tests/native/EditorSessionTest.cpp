/*
 * Drives an editor session the way its page would, by handing it named events with property
 * payloads, then checks what is sent back and what changed in the processor. The fixtures replace
 * the loopback connection with a channel that appends to a list, so a test calls pageEvent and
 * reads that list in sending order. The second fixture adds a sound library and a save dialog that
 * shows nothing and waits for the test to answer it. Work that finishes through the message queue
 * has to be pumped before it is checked, while direct replies can be read at once. One test builds
 * the whole editor instead, for its size limits and page address.
 */
#include <gtest/gtest.h>

#include "editor/EditorSession.h"
#include "editor/KibboEditor.h"
#include "processor/KibboProcessor.h"

using kibbo::EditorSession;
using kibbo::KibboProcessor;

namespace
{
/** Records what the editor sends to its page. */
struct RecordingChannel : kibbo::bridge::PageChannel
{
    // Points at the fixture's list rather than owning one, because the session takes ownership of
    // the channel and the test still has to read the entries. The list must outlive the session.
    std::vector<std::pair<juce::String, juce::var>>* log;
    explicit RecordingChannel (std::vector<std::pair<juce::String, juce::var>>& l) : log (&l) {}
    // Only a string: this channel opens no socket, so nothing needs to listen at the address.
    juce::String getUrl() const override { return "http://127.0.0.1:1/?t=test"; }
    void send (const juce::String& event, const juce::var& payload) override { log->emplace_back (event, payload); }
};

// A session over a real processor, with the page reduced to a list of sent events and a visibility
// flag that a test can flip midway.
struct SessionFixture : ::testing::Test
{
    juce::TemporaryFile folder;
    KibboProcessor processor;
    std::vector<std::pair<juce::String, juce::var>> sent;
    bool visible = true;
    std::unique_ptr<EditorSession> session;

    void SetUp() override
    {
        EditorSession::Options options;
        options.webDataFolder = folder.getFile().getFullPathName();
        // Reads the member at the time of the call, so changing visible takes effect on a session
        // that is already running.
        options.isPageVisible = [this] { return visible; };
        options.openChannel = [this] (kibbo::bridge::PageSink&) { return std::make_unique<RecordingChannel> (sent); };
        session = std::make_unique<EditorSession> (processor, std::move (options));
    }

    // Ends the session while the processor, the list and the flag still exist, since its callbacks
    // and its channel refer to them.
    void TearDown() override { session.reset(); }

    // Delivers one event synchronously, bypassing the router's return value. The payload is an
    // object even when no properties are given, so a bare uiReady arrives with an empty object and
    // not a void value. The var takes over the reference-counted object, so nothing is deleted
    // here.
    void emit (const juce::String& event, std::initializer_list<std::pair<const char*, juce::var>> properties = {})
    {
        auto* payload = new juce::DynamicObject();
        for (const auto& [k, v] : properties)
            payload->setProperty (k, v);
        session->pageEvent (event, juce::var (payload));
    }

    // Keeps order and duplicates, so comparing the whole array also catches an extra, repeated or
    // misplaced event.
    juce::StringArray sentNames() const
    {
        juce::StringArray names;
        for (const auto& [name, payload] : sent)
            names.add (name);
        return names;
    }
};
} // namespace

// With no stored profile there is no restoreState, and the colour values come before the host's.
// The checks below index sent[0] and sent[1], which is why the names are asserted first and end
// the test on a mismatch.
TEST_F (SessionFixture, UiReadyWithoutStoredProfileSendsColourAndHostStateOnly)
{
    emit ("uiReady");
    EXPECT_TRUE (session->isPageReady());
    ASSERT_EQ (sentNames(), juce::StringArray ({ "colorState", "hostState" }));

    const auto& colour = sent[0].second;
    for (auto* id : kibbo::params::all)
        EXPECT_TRUE (colour.hasProperty (id)) << id;
    for (auto* key : { "inputPeak", "outputPeak", "inputRms", "outputRms" })
        EXPECT_TRUE (colour.hasProperty (key)) << key;
    EXPECT_EQ ((int) colour.getProperty ("latency", {}), processor.getLatencySamples());
    EXPECT_EQ ((double) colour.getProperty ("colorCutoff", {}), 20000.0);
    EXPECT_EQ ((double) colour.getProperty ("colorQuality", {}), 1.0);

    // No host is playing here, so the transport reads as zero tempo, stopped and unconnected.
    const auto& host = sent[1].second;
    EXPECT_EQ ((double) host.getProperty ("bpm", {}), 0.0);
    EXPECT_FALSE ((bool) host.getProperty ("playing", {}));
    EXPECT_FALSE ((bool) host.getProperty ("connected", {}));
}

// A second uiReady stands for a page that was reloaded and has lost its state: it must get the
// complete set again, with the profile ahead of the rest.
TEST_F (SessionFixture, UiReadySendsTheStoredProfileFirstAndAgainOnEveryReload)
{
    const juce::String profile = R"({"notes":[{"id":"n","text":"x"}]})";
    ASSERT_TRUE (processor.setUiJson (profile));

    emit ("uiReady");
    emit ("uiReady");
    EXPECT_EQ (sentNames(), juce::StringArray ({ "restoreState", "colorState", "hostState", "restoreState", "colorState", "hostState" }));
    EXPECT_EQ (sent[0].second.getProperty ("json", {}).toString(), profile);
}

TEST_F (SessionFixture, HostRestoreIsForwardedOnlyOnceThePageIsReady)
{
    // The state is made by a separate processor that is gone before the bytes are used, so the
    // restore can depend on nothing but the blob.
    juce::MemoryBlock blob;
    {
        KibboProcessor other;
        ASSERT_TRUE (other.setUiJson (R"({"notes":[]})"));
        other.getStateInformation (blob);
    }

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // Dispatching first gives the restore its chance to be forwarded. Without it the empty list
    // would only show that the notice was still pending.
    processor.dispatchPendingMessages();
    EXPECT_TRUE (sent.empty());

    emit ("uiReady");
    // Drops what uiReady itself sent, which includes the profile restored above, so the next
    // restoreState can only come from the second host restore.
    sent.clear();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    processor.dispatchPendingMessages();
    ASSERT_EQ (sentNames(), juce::StringArray ({ "restoreState" }));
    EXPECT_EQ (sent[0].second.getProperty ("json", {}).toString(), R"({"notes":[]})");
}

// A save that succeeds is silent, and one that fails answers with a message and leaves the last
// good text in place.
TEST_F (SessionFixture, SaveStateIsKeptOrRefusedWithTheMessage)
{
    emit ("saveState", { { "json", R"({"notes":[],"bpm":99})" } });
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (processor.getUiJson(), R"({"notes":[],"bpm":99})");

    // Four ways to be unusable: JSON whose notes is not an array, text that is not JSON, a void
    // value and a number. The list is cleared each round so that one refusal must give exactly one
    // message.
    for (const juce::var& bad : { juce::var ("{\"notes\":5}"), juce::var ("not json"), juce::var(), juce::var (12) })
    {
        sent.clear();
        session->pageEvent ("saveState", [&] {
            auto* p = new juce::DynamicObject();
            p->setProperty ("json", bad);
            return juce::var (p);
        }());
        ASSERT_EQ (sentNames(), juce::StringArray ({ "nativeMessage" })) << bad.toString();
        EXPECT_EQ (sent[0].second.getProperty ("message", {}).toString(), juce::String::fromUTF8 ("便签未保存：数据格式无效或内容过长。"));
        EXPECT_EQ (processor.getUiJson(), R"({"notes":[],"bpm":99})");
    }
}

// The raw value is in the parameter's own units, not normalised to 0..1. So 6.5 is stored as it
// is, while 99 is held at the top of the range, 6.
TEST_F (SessionFixture, ColourParamsReachTheProcessor)
{
    emit ("colorParam", { { "id", "colorDrive" }, { "value", 6.5 }, { "gesture", "set" } });
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("colorDrive")->load(), 6.5f);

    emit ("colorParam", { { "id", "colorOutput" }, { "value", 99.0 }, { "gesture", "update" } });
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("colorOutput")->load(), 6.0f);
}

// The router returns false for a name it has no handler for. Known names with the wrong types go
// through pageEvent instead, and colorDrive still being 0 shows that the malformed colour event
// changed nothing.
TEST_F (SessionFixture, UnknownEventsAndWrongTypesAreIgnored)
{
    EXPECT_FALSE (session->getRouter().route ("timerComplete", juce::var (new juce::DynamicObject())));
    EXPECT_FALSE (session->getRouter().route ("nope", juce::var()));
    emit ("colorParam", { { "id", 12 }, { "value", "loud" } });
    emit ("saveState", { { "unexpected", true } });
    emit ("copyText", { { "text", juce::var (new juce::DynamicObject()) } });
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue ("colorDrive")->load(), 0.0f);
}

// Hiding the page suppresses replies and refusals alike. They are dropped, not queued: once
// visible again, a new uiReady yields its own two events and nothing left over from before.
TEST_F (SessionFixture, NothingIsSentWhileThePageIsHidden)
{
    visible = false;
    emit ("uiReady");
    emit ("saveState", { { "json", "bad" } });
    EXPECT_TRUE (sent.empty());

    visible = true;
    emit ("uiReady");
    EXPECT_EQ (sentNames(), juce::StringArray ({ "colorState", "hostState" }));
}

TEST (KibboEditorWindow, SizeLimitsAndNoWebViewWithoutADisplay)
{
    KibboProcessor processor;
    juce::TemporaryFile folder;
    kibbo::KibboEditor editor (processor, folder.getFile().getFullPathName());

    EXPECT_EQ (editor.getWidth(), 1280);
    EXPECT_EQ (editor.getHeight(), 960);
    EXPECT_TRUE (editor.isResizable());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 650);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1800);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);

    editor.setSize (4000, 100);
    // The constrainer works on this local rectangle, with the editor's bounds as the previous ones
    // and no edge marked as being dragged. A request for 4000 by 100 comes back as 1800 by 650,
    // width cut to the maximum and height raised to the minimum.
    juce::Rectangle<int> bounds (0, 0, 4000, 100);
    constrainer->checkBounds (bounds, editor.getBounds(), {}, false, false, false, false);
    EXPECT_EQ (bounds.getWidth(), 1800);
    EXPECT_EQ (bounds.getHeight(), 650);

    // Applies only where a web view cannot be shown; with a display the browser may exist, so
    // nothing is claimed about it.
    if (! kibbo::KibboEditor::canShowWebView())
        EXPECT_EQ (editor.getBrowser(), nullptr);

    // The session and its loopback address do not depend on a browser being there.
    ASSERT_NE (editor.getSession(), nullptr);
    EXPECT_TRUE (editor.getSession()->getPageUrl().startsWith ("http://127.0.0.1:"));
    EXPECT_TRUE (editor.getProblem().isEmpty());
}

//==============================================================================
// The audio events and the file and collection events, routed as the page sends them.

#include "editor/FileSaver.h"
#include "library/SoundLibrary.h"
#include "support/MessagePump.h"
#include "support/VoiceFixtures.h"

namespace
{
// Replaces the file chooser: launching records the suggestion and stores the callback, and the
// test later plays the user by calling it with a file.
struct CountingDialog : kibbo::SaveDialog
{
    // Held jointly by the fixture and each dialog, so the count, the suggestion and the callback
    // stay readable after a dialog is destroyed.
    struct Shared { int launches = 0; juce::File suggested; std::function<void (const juce::File&)> close; };
    explicit CountingDialog (std::shared_ptr<Shared> s) : shared (std::move (s)) {}
    void launch (const juce::File& suggested, std::function<void (const juce::File&)> onClose) override
    {
        ++shared->launches;
        shared->suggested = suggested;
        shared->close = std::move (onClose);
    }
    std::shared_ptr<Shared> shared;
};

// A session with audio prepared and a collection in a temporary folder. The page is reported
// visible throughout, so no reply is lost to the visibility rule.
struct RoutedSession : ::testing::Test
{
    juce::TemporaryFile webFolder, libraryFolder;
    KibboProcessor processor;
    std::vector<std::pair<juce::String, juce::var>> sent;
    std::shared_ptr<CountingDialog::Shared> dialog = std::make_shared<CountingDialog::Shared>();
    std::shared_ptr<kibbo::SoundLibrary> library;
    std::unique_ptr<EditorSession> session;

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        // The same library object goes to the session and stays with the fixture, so a clip a test
        // prepares directly is known to the session's events.
        library = std::make_shared<kibbo::SoundLibrary> (libraryFolder.getFile());
        EditorSession::Options options;
        options.webDataFolder = webFolder.getFile().getFullPathName();
        options.isPageVisible = [] { return true; };
        options.openChannel = [this] (kibbo::bridge::PageSink&) { return std::make_unique<RecordingChannel> (sent); };
        options.library = library;
        options.makeSaveDialog = [this] { return std::make_unique<CountingDialog> (dialog); };
        session = std::make_unique<EditorSession> (processor, std::move (options));
    }

    void TearDown() override { session.reset(); }

    // Filters out everything but the texts meant for the user, so other traffic to the page does
    // not disturb the comparison.
    juce::StringArray messages() const
    {
        juce::StringArray m;
        for (const auto& [name, payload] : sent)
            if (name == "nativeMessage")
                m.add (payload.getProperty ("message", {}).toString());
        return m;
    }
};

// Rises from 0 to just under 1; four samples give 0, 0.25, 0.5 and 0.75. An n of zero gives an
// empty vector.
std::vector<float> ramp (int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) i / (float) n;
    return v;
}
} // namespace

// Compares the complete list, so adding, removing or moving a registration means changing this
// array too.
TEST_F (RoutedSession, TheCatalogueIsRegisteredInOrder)
{
    const juce::StringArray expected { "uiReady", "saveState", "colorParam", "previewSample", "stopPreview", "compareLoad",
                                       "compareLive", "comparePlay", "compareSelect", "compareVolume", "compareStop", "gameTone",
                                       "courtAudio", "courtSfx", "copyText", "exportNotes", "exportText", "libraryRequest",
                                       "libraryPreview", "libraryDrag", "librarySave", "exportSample" };
    EXPECT_EQ (session->getRouter().getEventNames(), expected);
}

TEST_F (RoutedSession, PreviewEventsReachTheVoiceAndRefusalsComeBackAsMessages)
{
    const auto generation = session->getPreviewGeneration();
    const auto before = generation->load();

    session->pageEvent ("previewSample", kibbo::test::previewPayload (ramp (4800), 1, 48000.0));
    EXPECT_TRUE (processor.getPageVoicesStatus().preview.installed);
    EXPECT_TRUE (processor.getPageVoicesStatus().preview.running);
    EXPECT_TRUE (messages().isEmpty());
    EXPECT_EQ (generation->load(), before + 1);

    auto tooLong = kibbo::test::previewPayload (ramp (48), 1, 8000.0);
    // 240001 frames is one more than thirty seconds at 8000 Hz.
    tooLong.getDynamicObject()->setProperty ("frames", 8000 * 30 + 1);
    session->pageEvent ("previewSample", tooLong);
    EXPECT_EQ (messages(), juce::StringArray (juce::String::fromUTF8 ("无法试听该采样，请尝试更短的音频文件。")));
    EXPECT_TRUE (processor.getPageVoicesStatus().preview.running) << "the playing clip stays";

    session->pageEvent ("stopPreview", juce::var (new juce::DynamicObject()));
    EXPECT_FALSE (processor.getPageVoicesStatus().preview.running);
    // Three events have arrived since the first reading, the refused preview among them, and the
    // counter stands three higher. A refusal therefore advances it even though the earlier clip
    // plays on.
    EXPECT_EQ (generation->load(), before + 3);
}

TEST_F (RoutedSession, CompareEventsAreLimitedAsTheyArrive)
{
    session->pageEvent ("compareLoad", kibbo::test::comparePayload (0.2, {}));
    EXPECT_EQ (messages(), juce::StringArray (juce::String::fromUTF8 ("参考片段试听加载失败：请缩短片段或重新选择文件。")));

    // The mode is held to 0..2: 7 becomes 2, -3 becomes 0, and 1 passes unchanged. A void mode
    // means the property is left out altogether, which counts as 0. Ending on 1 lets the stop
    // below show a real change back to 0.
    struct Case { juce::var mode; int stored; };
    for (const auto& c : { Case { 7, 2 }, Case { -3, 0 }, Case { juce::var(), 0 }, Case { 1, 1 } })
    {
        auto* payload = new juce::DynamicObject();
        if (! c.mode.isVoid())
            payload->setProperty ("mode", c.mode);
        session->pageEvent ("compareLive", juce::var (payload));
        EXPECT_EQ (processor.getPageVoicesStatus().compare.liveMode, c.stored) << c.mode.toString();
    }

    session->pageEvent ("compareStop", juce::var (new juce::DynamicObject()));
    EXPECT_EQ (processor.getPageVoicesStatus().compare.liveMode, 0);
}

// A volume of 3 is held at 1. The second event carries only active, which is enough to switch the
// court off.
TEST_F (RoutedSession, CourtEventsSwitchTheCourtVoices)
{
    session->pageEvent ("courtAudio", kibbo::test::object ({ { "active", true }, { "mode", 2 }, { "volume", 3.0 } }));
    const auto court = processor.getPageVoicesStatus().court;
    EXPECT_TRUE (court.active);
    EXPECT_EQ (court.mode, 2);
    EXPECT_FLOAT_EQ (court.volume, 1.0f);

    session->pageEvent ("courtAudio", kibbo::test::object ({ { "active", false } }));
    EXPECT_FALSE (processor.getPageVoicesStatus().court.active);
}

TEST_F (RoutedSession, TextExportsOpenTheDialogUpToTheLimit)
{
    // 4 × 1024 × 1024 characters, the largest text accepted; one more is refused. Each is a single
    // byte in the file, so the size check at the end can use the same number.
    const auto exactly = juce::String::repeatedString ("a", 4194304);
    session->pageEvent ("exportText", kibbo::test::object ({ { "name", "../log.md" }, { "text", exactly } }));
    EXPECT_EQ (dialog->launches, 1);
    // The slash is removed and the dots stay, so the suggested name cannot step out of the
    // documents folder.
    EXPECT_EQ (dialog->suggested.getFileName(), "..log.md");
    EXPECT_EQ (dialog->suggested.getParentDirectory(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    session->pageEvent ("exportText", kibbo::test::object ({ { "name", "x.txt" }, { "text", exactly + "b" } }));
    EXPECT_EQ (messages(), juce::StringArray (juce::String::fromUTF8 ("导出内容过长，请精简后重试。")));

    juce::TemporaryFile out;
    // Called through a copy, so the running function stays alive even if the shared slot is given
    // another callback meanwhile. The refused export above opened no dialog, so this is still the
    // first one's callback.
    auto close = dialog->close;
    close (out.getFile());
    EXPECT_EQ (out.getFile().getSize(), 4194304);
}

TEST_F (RoutedSession, NotesAndSamplesAreSavedThroughTheDialog)
{
    session->pageEvent ("exportNotes", kibbo::test::object ({ { "text", juce::String::fromUTF8 ("[ ] 副歌") } }));
    EXPECT_EQ (dialog->suggested.getFileName(), juce::String::fromUTF8 ("Kibbo Games - 灵感便签.txt"));
    juce::TemporaryFile notes;
    auto close = dialog->close;
    close (notes.getFile());
    EXPECT_EQ (notes.getFile().loadFileAsString(), juce::String::fromUTF8 ("[ ] 副歌"));
    // Answering the dialog does not by itself mean the saver has let go of it, so messages are
    // pumped until it reports none open and the sample exports can start afresh.
    ASSERT_TRUE (kibbo::test::pumpMessagesUntil ([this] { return ! session->getFileSaver().isDialogOpen(); }));

    sent.clear();
    // The first is not in the Base64 alphabet; the second has five characters, where Base64 comes
    // in groups of four.
    for (const char* bad : { "not base64!", "QUJD=" })
        session->pageEvent ("exportSample", kibbo::test::object ({ { "name", "kick.wav" }, { "data", bad } }));
    // Well-formed Base64, one group of four longer than 30 × 1024 × 1024 characters, so bad
    // encoding is not what gets it refused.
    session->pageEvent ("exportSample", kibbo::test::object ({ { "name", "kick.wav" }, { "data", juce::String::repeatedString ("A", 31457284) } }));
    const auto refused = juce::String::fromUTF8 ("导出失败，请重新导入采样。");
    EXPECT_EQ (messages(), juce::StringArray (refused, refused, refused));

    session->pageEvent ("exportSample", kibbo::test::object ({ { "name", "kick.wav" }, { "data", "UklGRg==" } }));
    juce::TemporaryFile sample;
    close = dialog->close;
    close (sample.getFile());
    // The file holds the decoded bytes, not the text the page sent.
    EXPECT_EQ (sample.getFile().loadFileAsString(), "RIFF");
}

// The reply comes through the message queue, so it has to be pumped for. It repeats the requestId,
// which lets the page match it to its request.
TEST_F (RoutedSession, CollectionRequestsAnswerOnTheMessageThread)
{
    session->pageEvent ("libraryRequest", kibbo::test::object ({ { "action", "list" }, { "requestId", "r-1" } }));
    ASSERT_TRUE (kibbo::test::pumpMessagesUntil ([this] { return ! sent.empty(); }));
    ASSERT_EQ (sent.back().first, "libraryResult");
    EXPECT_EQ (sent.back().second.getProperty ("requestId", {}).toString(), "r-1");
    EXPECT_TRUE (sent.back().second.getProperty ("value", {}).isArray());
}

TEST_F (RoutedSession, ClipEventsWithoutAClipAnswerTheirMessages)
{
    // Has the shape of a token but names no clip, whereas the save below uses text that is no
    // token at all. Both must end in a message.
    const juce::String unknown = "0123abcd-0000-0000-0000-000000000000";
    session->pageEvent ("libraryDrag", kibbo::test::object ({ { "token", unknown } }));
    session->pageEvent ("librarySave", kibbo::test::object ({ { "token", "../../etc" } }));
    session->pageEvent ("libraryPreview", kibbo::test::object ({ { "token", unknown }, { "volume", 1.0 } }));
    // Waits for all three, because not every reply need be there when pageEvent returns; the
    // comparison then also fixes their order.
    ASSERT_TRUE (kibbo::test::pumpMessagesUntil ([this] { return messages().size() == 3; }));
    EXPECT_EQ (messages(), juce::StringArray (juce::String::fromUTF8 ("请等待片段准备完成后再拖动。"),
                                              juce::String::fromUTF8 ("片段尚未准备好，请重试。"),
                                              juce::String::fromUTF8 ("片段试听失败，请重新准备声音。")));
}

TEST_F (RoutedSession, APreparedClipPreviewsUnlessAStopCameFirst)
{
    const auto wav = kibbo::test::wavBytes (ramp (4410), 1, 44100.0);
    const auto data = juce::Base64::toBase64 (wav.getData(), wav.getSize());
    // Asks the library directly, so the token is in hand without pumping messages. The clip is a
    // tenth of a second: 4410 frames at 44100 Hz.
    const auto answer = library->handleRequest (kibbo::test::object ({ { "action", "prepare" }, { "requestId", 1 },
                                                                       { "data", data }, { "name", "take" } }));
    const auto token = answer.getProperty ("value", {}).toString();
    ASSERT_EQ (token.length(), 36) << juce::JSON::toString (answer);

    // A stop right behind the preview: the decode finishes, but nothing starts.
    session->pageEvent ("libraryPreview", kibbo::test::object ({ { "token", token }, { "volume", 0.5 } }));
    session->pageEvent ("stopPreview", juce::var (new juce::DynamicObject()));
    // The condition is never true, so this pumps for the full 400 ms. A late decode gets time to
    // arrive; checking at once would pass even if the stop had been ignored.
    kibbo::test::pumpMessagesUntil ([] { return false; }, 400);
    EXPECT_FALSE (processor.getPageVoicesStatus().preview.installed);
    EXPECT_TRUE (messages().isEmpty());

    // The same token works after the cancelled attempt: the stop applied to that request, not to
    // the clip.
    session->pageEvent ("libraryPreview", kibbo::test::object ({ { "token", token }, { "volume", 0.5 }, { "loop", true } }));
    ASSERT_TRUE (kibbo::test::pumpMessagesUntil ([this] { return processor.getPageVoicesStatus().preview.installed; }));
    EXPECT_TRUE (processor.getPageVoicesStatus().preview.running);

    // Headless there is no web view to drag from.
    session->pageEvent ("libraryDrag", kibbo::test::object ({ { "token", token } }));
    EXPECT_EQ (messages(), juce::StringArray (juce::String::fromUTF8 ("宿主未能接收拖拽，请使用另存 WAV。")));

    session->pageEvent ("librarySave", kibbo::test::object ({ { "token", token } }));
    // The name given when the clip was prepared comes back with the extension added.
    EXPECT_EQ (dialog->suggested.getFileName(), "take.wav");
}
