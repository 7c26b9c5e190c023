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
    session = std::make_unique<EditorSession> (processor, std::move (options));

    if (canShowWebView())
    {
        browser = std::make_unique<KibboBrowser> (juce::WebBrowserComponent::Options {}, session->getPageUrl());
        addAndMakeVisible (*browser);
    }

    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (900, 650, 1800, 1200);
    setSize (1280, 960);

    if (browser != nullptr)
        browser->goToURL (session->getPageUrl());
}

KibboEditor::~KibboEditor()
{
    session.reset();
    closeBrowser (std::move (browser));
}

void KibboEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (238, 238, 230));
}

void KibboEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
}
} // namespace kibbo
