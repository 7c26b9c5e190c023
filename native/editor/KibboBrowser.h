#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace kibbo
{
/** The editor's web view. It may show its own page and "about:blank" (shown while the editor
    is hidden) and nothing else: links elsewhere and new windows open nothing.

    It also notes when the web engine last spoke to it, which tells retireBrowser() when it is
    safe to delete. Message thread only. */
class KibboBrowser : public juce::WebBrowserComponent
{
public:
    KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String pageRoot);

    bool pageAboutToLoad (const juce::String& newURL) override;
    void pageFinishedLoading (const juce::String& url) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;
    void windowCloseRequest() override;

    /** Whether a navigation was allowed and has neither finished nor failed yet. */
    bool isLoading() const noexcept { return loading; }

    /** juce::Time::getMillisecondCounter() when the web engine last sent anything. */
    juce::uint32 getLastHeardFrom() const noexcept { return lastHeardFrom; }

private:
    void heardFromEngine() noexcept { lastHeardFrom = juce::Time::getMillisecondCounter(); }

    const juce::String pageRoot;
    bool loading = false;
    juce::uint32 lastHeardFrom = juce::Time::getMillisecondCounter();
};

/** Takes a closing editor's browser and deletes it once its web engine has been quiet for a
    while (or after a few seconds at most), from the message loop.

    JUCE 7's Linux web view hands each message from its web engine to the message thread and
    waits for it to be handled; deleting the view joins that waiting thread. A view deleted while
    a message is on its way (a page still loading, the "about:blank" a hidden editor loads, a
    click that navigates) therefore hangs the host. Waiting for quiet outside the editor's
    destructor lets every message that was sent be handled first. */
void retireBrowser (std::unique_ptr<KibboBrowser> browser);
} // namespace kibbo
