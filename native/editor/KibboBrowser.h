#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "editor/ForeignWindowErrors.h"
#include "editor/WebViewHelper.h"

namespace kibbo
{
/** The editor's web view: the one platform seam the editor sees. Here it is the web view
    helper program (WebKitGTK in a process of its own, started with exec) whose window is
    embedded with XEmbed; another platform replaces this class only.

    It may show its own page and "about:blank" and nothing else: the helper enforces that rule
    itself and opens no new windows. While the view is not showing, the page is swapped for
    "about:blank" (the page saves as it unloads) and it comes back when the view shows again.
    Should the helper be missing or end, the view says so in place of the page.

    Message thread only. Closing never waits for the helper: it is told to quit and collected
    later (see WebViewHelper). */
class KibboBrowser : public juce::Component
{
public:
    explicit KibboBrowser (juce::String pageRoot, const juce::File& helperProgram = WebViewHelper::installedProgram());
    ~KibboBrowser() override;

    /** Opens `url` now (or, while the view is hidden, when it shows). */
    void goToURL (const juce::String& url);

    /** Whether the helper's window is in place. */
    bool isEmbedded() const noexcept { return embedded != nullptr; }

    /** Why no page is shown, or empty. */
    juce::String getProblem() const { return helper->getProblem(); }

    int getHelperProcessId() const noexcept { return helper->getProcessId(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    class EmbeddedWindow;

    void helperLine (const juce::String& line);
    void helperEnded();
    void embed (unsigned long window);
    void letGoOfWindow();
    void followShowing();

    const juce::String pageRoot;
    juce::String currentUrl;
    bool blanked = false;        // "about:blank" stands in for currentUrl while hidden
    bool hasBeenShown = false;
    std::unique_ptr<WebViewHelper> helper;
    std::unique_ptr<ForeignWindowErrors> windowErrors;
    std::unique_ptr<EmbeddedWindow> embedded;

    JUCE_DECLARE_NON_COPYABLE (KibboBrowser)
};
} // namespace kibbo
