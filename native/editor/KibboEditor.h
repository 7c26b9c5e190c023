#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorSession.h"
#include "editor/KibboBrowser.h"

namespace kibbo
{
class KibboProcessor;

/** The plug-in's window: nothing but the web view showing the page, and the session that
    talks to it. Message thread only. */
class KibboEditor : public juce::AudioProcessorEditor
{
public:
    KibboEditor (KibboProcessor& processor, const juce::String& webViewDataFolder = {});
    ~KibboEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    EditorSession& getSession() noexcept { return *session; }

    /** Null when there is no display to show a web view on (a headless host still asks for the
        editor; it must not die). */
    KibboBrowser* getBrowser() noexcept { return browser.get(); }

    static bool canShowWebView();

private:
    KibboProcessor& processor;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<KibboBrowser> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KibboEditor)
};
} // namespace kibbo
