#include "editor/KibboBrowser.h"

#include "editor/BridgeProtocol.h"

#include <vector>

namespace kibbo
{
KibboBrowser::KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String root)
    : juce::WebBrowserComponent (options), pageRoot (std::move (root))
{
}

bool KibboBrowser::pageAboutToLoad (const juce::String& newURL)
{
    heardFromEngine();
    const bool allowed = bridge::isAllowedNavigation (newURL, pageRoot);
    loading = loading || allowed;
    return allowed;
}

void KibboBrowser::pageFinishedLoading (const juce::String&)
{
    heardFromEngine();
    loading = false;
}

bool KibboBrowser::pageLoadHadNetworkError (const juce::String& errorInfo)
{
    heardFromEngine();
    loading = false;
    return juce::WebBrowserComponent::pageLoadHadNetworkError (errorInfo);
}

void KibboBrowser::newWindowAttemptingToLoad (const juce::String&)
{
    heardFromEngine();
}

void KibboBrowser::windowCloseRequest()
{
    heardFromEngine();
}

//==============================================================================
namespace
{
constexpr juce::uint32 quietMs = 250;      // no message from the engine for this long
constexpr juce::uint32 longestWaitMs = 3000;

class RetiredBrowsers : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~RetiredBrowsers() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<KibboBrowser> browser)
    {
        waiting.push_back ({ std::move (browser), juce::Time::getMillisecondCounter() });
        startTimer (50);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredBrowsers)

private:
    struct Retired
    {
        std::unique_ptr<KibboBrowser> browser;
        juce::uint32 since;
    };

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();

        for (auto it = waiting.begin(); it != waiting.end();)
        {
            const bool quiet = ! it->browser->isLoading() && now - it->browser->getLastHeardFrom() >= quietMs;

            if (quiet || now - it->since >= longestWaitMs)
            {
                auto leaving = std::move (it->browser);
                it = waiting.erase (it);
                leaving.reset();   // joins the view's thread and ends its web engine
            }
            else
            {
                ++it;
            }
        }

        if (waiting.empty())
            stopTimer();
    }

    std::vector<Retired> waiting;
};

JUCE_IMPLEMENT_SINGLETON (RetiredBrowsers)
} // namespace

void retireBrowser (std::unique_ptr<KibboBrowser> browser)
{
    if (browser == nullptr)
        return;

    if (auto* parent = browser->getParentComponent())
        parent->removeChildComponent (browser.get());

    RetiredBrowsers::getInstance()->add (std::move (browser));
}
} // namespace kibbo
