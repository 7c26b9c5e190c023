#include "editor/KibboBrowser.h"

#include "editor/BridgeProtocol.h"

namespace kibbo
{
KibboBrowser::KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String root)
    : juce::WebBrowserComponent (options), pageRoot (std::move (root))
{
}

bool KibboBrowser::pageAboutToLoad (const juce::String& newURL)
{
    return bridge::isAllowedNavigation (newURL, pageRoot);
}

void KibboBrowser::newWindowAttemptingToLoad (const juce::String&)
{
}
} // namespace kibbo
