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

/** Takes a closing editor's browser: stops its web engine at once (see WebViewProcesses) and
    deletes it from the message loop a moment later, once its reader has handed on everything
    the engine sent. The framework's window embedding posts calls to itself by plain pointer
    when the view's window moves, as removing it does; deleted at once, those would run on a
    freed object. Should the reader stay blocked regardless, the view is left undeleted with its
    engine ended rather than the host hung. */
void closeBrowser (std::unique_ptr<KibboBrowser> browser);
} // namespace kibbo
