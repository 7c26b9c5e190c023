#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace kibbo
{
/** The editor's web view. It may show its own page and "about:blank" (shown while the editor
    is hidden) and nothing else: links elsewhere and new windows open nothing. */
class KibboBrowser : public juce::WebBrowserComponent
{
public:
    KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String pageRoot);

    bool pageAboutToLoad (const juce::String& newURL) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;

private:
    const juce::String pageRoot;
};
} // namespace kibbo
