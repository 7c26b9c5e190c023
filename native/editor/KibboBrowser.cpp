#include "editor/KibboBrowser.h"

#include "editor/BridgeProtocol.h"

#include <vector>

namespace kibbo
{
KibboBrowser::KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String root)
    : KibboBrowser (options, std::move (root), WebViewProcesses::look())
{
}

KibboBrowser::KibboBrowser (const juce::WebBrowserComponent::Options& options, juce::String root,
                            const WebViewProcesses::Before& before)
    : juce::WebBrowserComponent (options), pageRoot (std::move (root)), processes (before)
{
}

bool KibboBrowser::pageAboutToLoad (const juce::String& newURL)
{
    return bridge::isAllowedNavigation (newURL, pageRoot);
}

//==============================================================================
namespace
{
/** Long enough for the message loop to run what removing the view set off. */
constexpr juce::uint32 settleMs = 250;

/** Deletes the view; or, when its reader stays blocked on a message no thread will run, leaves
    it undeleted with its engine ended (deleting it would hang the host for good). */
void deleteOrAbandon (std::unique_ptr<KibboBrowser> browser)
{
    auto& processes = browser->getProcesses();

    if (processes.stopEngineAndDrain())
    {
        const WebViewProcesses::DeletionGuard guard (processes);
        browser.reset();
        return;
    }

    processes.endEngine();
    juce::ignoreUnused (browser.release());
}

class RetiredBrowsers : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~RetiredBrowsers() override
    {
        // The framework is shutting down: no message will run after this, so nothing is left
        // to settle.
        stopTimer();
        for (auto& retired : waiting)
            deleteOrAbandon (std::move (retired.browser));
        clearSingletonInstance();
    }

    void add (std::unique_ptr<KibboBrowser> browser)
    {
        browser->getProcesses().stopEngine();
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
            if (now - it->since < settleMs)
            {
                ++it;
                continue;
            }

            auto leaving = std::move (it->browser);
            it = waiting.erase (it);
            deleteOrAbandon (std::move (leaving));
        }

        if (waiting.empty())
            stopTimer();
    }

    std::vector<Retired> waiting;
};

JUCE_IMPLEMENT_SINGLETON (RetiredBrowsers)
} // namespace

void closeBrowser (std::unique_ptr<KibboBrowser> browser)
{
    if (browser == nullptr)
        return;

    if (auto* parent = browser->getParentComponent())
        parent->removeChildComponent (browser.get());

    RetiredBrowsers::getInstance()->add (std::move (browser));
}
} // namespace kibbo
