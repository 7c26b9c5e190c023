#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorSession.h"
#include "editor/KibboBrowser.h"

namespace kibbo
{
class KibboProcessor;

/** The plug-in's window: nothing but the web view showing the page, and the session that
    talks to it. Should the session not start (no loopback connection can be opened), the window
    opens all the same and says why in place of the page: nothing is thrown into the host.
    Message thread only. */
class KibboEditor : public juce::AudioProcessorEditor
{
public:
    KibboEditor (KibboProcessor& processor, const juce::String& webViewDataFolder = {});
    ~KibboEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Null when the session could not start (see getProblem()). */
    EditorSession* getSession() noexcept { return session.get(); }

    /** Null when there is no display to show a web view on (a headless host still asks for the
        editor; it must not die), or when the session could not start. */
    KibboBrowser* getBrowser() noexcept { return browser.get(); }

    /** Why the window shows no page, or empty. */
    const juce::String& getProblem() const noexcept { return problem; }

    static bool canShowWebView();

private:
    KibboProcessor& processor;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<KibboBrowser> browser;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KibboEditor)
};
} // namespace kibbo
