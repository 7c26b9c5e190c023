/*
 * Builds the plug-in window in a fixed order: the session first, then the web view for the page
 * address the session gives, then the size, then the page load. If the session throws or no
 * display is found, browser stays null, and layout and page loading are skipped. Only a session
 * failure leaves a text for paint() to draw.
 */
#include "editor/KibboEditor.h"

#include "processor/KibboProcessor.h"

namespace kibbo
{
bool KibboEditor::canShowWebView()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
   #endif
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

KibboEditor::KibboEditor (KibboProcessor& p, const juce::String& webViewDataFolder)
    : juce::AudioProcessorEditor (p), processor (p)
{
    EditorSession::Options options;
    options.webDataFolder = webViewDataFolder;
    options.isPageVisible = [this] { return browser != nullptr && browser->isShowing(); };
    options.dragSource = [this]() -> juce::Component* { return browser.get(); };

    try
    {
        session = std::make_unique<EditorSession> (processor, std::move (options));
    }
    catch (const std::exception& e)
    {
        problem = juce::String::fromUTF8 ("界面无法启动：无法打开本机连接（") + juce::String (e.what())
                + juce::String::fromUTF8 ("）。插件的声音处理不受影响；请关闭窗口，稍后再打开。");
    }

    if (session != nullptr && canShowWebView())
    {
        browser = std::make_unique<KibboBrowser> (session->getPageUrl());
        addAndMakeVisible (*browser);
    }

    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (900, 650, 1800, 1200);
    // Calls resized() at once, so the browser has to exist by now to get its bounds before the
    // page loads.
    setSize (1280, 960);

    if (browser != nullptr)
        browser->goToURL (session->getPageUrl());
}

KibboEditor::~KibboEditor()
{
    // The session's callbacks read browser, so the session goes first; the members' own reverse
    // order would destroy the browser before it.
    session.reset();
    browser.reset();
}

void KibboEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (238, 238, 230));

    if (problem.isNotEmpty())
    {
        g.setColour (juce::Colour (41, 51, 43));
        g.setFont (16.0f);
        g.drawFittedText (problem, getLocalBounds().reduced (40), juce::Justification::centred, 4);
    }
}

void KibboEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
}
} // namespace kibbo
