#include "editor/KibboBrowser.h"

#include "editor/BridgeProtocol.h"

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

namespace
{
/** A browser that is not deleted after all: its reader waits for a message no thread will run
    (the host is shutting the framework down), and deleting it would hang the host for good.
    Left as it is, with its engine ended, it costs only its memory until the host exits. */
void abandon (std::unique_ptr<KibboBrowser> browser, const WebViewProcesses& processes)
{
    processes.endEngine();
    browser->setVisible (false);
    juce::ignoreUnused (browser.release());
}

/** A browser on its way to the message thread, from a host thread that holds it (a host without
    a run loop of its own deletes editors with the message thread locked). */
class PendingClose
{
public:
    explicit PendingClose (std::unique_ptr<KibboBrowser> b) : browser (std::move (b)) {}
    ~PendingClose();

    std::unique_ptr<KibboBrowser> take() { return std::move (browser); }

private:
    std::unique_ptr<KibboBrowser> browser;
};

void finishClosing (std::unique_ptr<KibboBrowser> browser, bool mayWaitForTheMessageThread);

PendingClose::~PendingClose()
{
    // The message never ran (the framework shut down first): close without waiting.
    if (browser != nullptr)
        finishClosing (std::move (browser), false);
}
} // namespace

void closeBrowser (std::unique_ptr<KibboBrowser> browser)
{
    if (browser == nullptr)
        return;

    if (auto* parent = browser->getParentComponent())
        parent->removeChildComponent (browser.get());

    finishClosing (std::move (browser), true);
}

namespace
{
void finishClosing (std::unique_ptr<KibboBrowser> browser, bool mayWaitForTheMessageThread)
{
    auto& processes = browser->getProcesses();

    if (processes.stopEngineAndDrain())
    {
        const WebViewProcesses::DeletionGuard guard (processes);
        browser.reset();
        return;
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (mayWaitForTheMessageThread && messageManager != nullptr && ! messageManager->isThisTheMessageThread())
    {
        auto pending = std::make_shared<PendingClose> (std::move (browser));
        juce::MessageManager::callAsync ([pending] { finishClosing (pending->take(), false); });
        return;
    }

    abandon (std::move (browser), processes);
}
} // namespace
} // namespace kibbo
