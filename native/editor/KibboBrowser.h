#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "editor/WebViewProcesses.h"

namespace kibbo
{
/** The editor's web view. It may show its own page and "about:blank" (shown while the editor
    is hidden) and nothing else: links elsewhere and new windows open nothing (the
    framework opens no new window unless told to).

    Message thread only; deleted through closeBrowser(). */
class KibboBrowser : public juce::WebBrowserComponent
{
public:
    KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String pageRoot);

    bool pageAboutToLoad (const juce::String& newURL) override;

    WebViewProcesses& getProcesses() noexcept { return processes; }

private:
    KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String pageRoot,
                  const WebViewProcesses::Before& before);

    const juce::String pageRoot;
    WebViewProcesses processes;
};

/** Deletes a closing editor's browser without the hang JUCE 7's Linux web view can cause
    (see WebViewProcesses): at once when it can, a few milliseconds later than a plain delete;
    from the message thread when the caller is another thread and the view waits on the
    message thread; and never, with its engine ended, when that thread will not run again. */
void closeBrowser (std::unique_ptr<KibboBrowser> browser);
} // namespace kibbo
