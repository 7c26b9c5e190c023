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
    std::vector<std::pair<juce::String, juce::var>>* log;
    explicit RecordingChannel (std::vector<std::pair<juce::String, juce::var>>& l) : log (&l) {}
    juce::String getUrl() const override { return "http://127.0.0.1:1/?t=test"; }
    void send (const juce::String& event, const juce::var& payload) override { log->emplace_back (event, payload); }
};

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
        options.isPageVisible = [this] { return visible; };
        options.openChannel = [this] (kibbo::bridge::PageSink&) { return std::make_unique<RecordingChannel> (sent); };
        session = std::make_unique<EditorSession> (processor, std::move (options));
    }

    void TearDown() override { session.reset(); }

    void emit (const juce::String& event, std::initializer_list<std::pair<const char*, juce::var>> properties = {})
    {
        auto* payload = new juce::DynamicObject();
        for (const auto& [k, v] : properties)
            payload->setProperty (k, v);
        session->pageEvent (event, juce::var (payload));
    }

    juce::StringArray sentNames() const
    {
        juce::StringArray names;
        for (const auto& [name, payload] : sent)
            names.add (name);
        return names;
    }
};
} // namespace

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

    const auto& host = sent[1].second;
    EXPECT_EQ ((double) host.getProperty ("bpm", {}), 0.0);
    EXPECT_FALSE ((bool) host.getProperty ("playing", {}));
    EXPECT_FALSE ((bool) host.getProperty ("connected", {}));
}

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
    juce::MemoryBlock blob;
    {
        KibboProcessor other;
        ASSERT_TRUE (other.setUiJson (R"({"notes":[]})"));
        other.getStateInformation (blob);
    }

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    processor.dispatchPendingMessages();
    EXPECT_TRUE (sent.empty());

    emit ("uiReady");
    sent.clear();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    processor.dispatchPendingMessages();
    ASSERT_EQ (sentNames(), juce::StringArray ({ "restoreState" }));
    EXPECT_EQ (sent[0].second.getProperty ("json", {}).toString(), R"({"notes":[]})");
}

TEST_F (SessionFixture, SaveStateIsKeptOrRefusedWithTheMessage)
{
    emit ("saveState", { { "json", R"({"notes":[],"bpm":99})" } });
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (processor.getUiJson(), R"({"notes":[],"bpm":99})");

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

TEST_F (SessionFixture, ColourParamsReachTheProcessor)
{
    emit ("colorParam", { { "id", "colorDrive" }, { "value", 6.5 }, { "gesture", "set" } });
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("colorDrive")->load(), 6.5f);

    emit ("colorParam", { { "id", "colorOutput" }, { "value", 99.0 }, { "gesture", "update" } });
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("colorOutput")->load(), 6.0f);
}

TEST_F (SessionFixture, UnknownEventsAndWrongTypesAreIgnored)
{
    EXPECT_FALSE (session->getRouter().route ("timerComplete", juce::var (new juce::DynamicObject())));
    EXPECT_FALSE (session->getRouter().route ("nope", juce::var()));
    emit ("colorParam", { { "id", 12 }, { "value", "loud" } });
    emit ("saveState", { { "unexpected", true } });
    emit ("copyText", { { "text", juce::var (new juce::DynamicObject()) } });
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue ("colorDrive")->load(), 0.0f);
}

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
    juce::Rectangle<int> bounds (0, 0, 4000, 100);
    constrainer->checkBounds (bounds, editor.getBounds(), {}, false, false, false, false);
    EXPECT_EQ (bounds.getWidth(), 1800);
    EXPECT_EQ (bounds.getHeight(), 650);

    if (! kibbo::KibboEditor::canShowWebView())
        EXPECT_EQ (editor.getBrowser(), nullptr);

    EXPECT_TRUE (editor.getSession().getPageUrl().startsWith ("http://127.0.0.1:"));
}
