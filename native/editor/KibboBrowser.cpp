#include "editor/KibboBrowser.h"

namespace kibbo
{
/** The helper's window inside ours. Keyboard focus given to it moves on to the page. */
class KibboBrowser::EmbeddedWindow : public juce::XEmbedComponent
{
public:
    explicit EmbeddedWindow (unsigned long window) : juce::XEmbedComponent (window, true, false) {}

    void focusGained (FocusChangeType type) override
    {
        juce::XEmbedComponent::focusGained (type);
        if (onFocus != nullptr)
            onFocus();
    }

    std::function<void()> onFocus;   // cleared when the window is let go of
};

namespace
{
/** Embedding windows let go of their client, kept until the message loop has run what they
    posted to themselves before (the framework's embedding answers a resize of the client with
    a call to itself by plain pointer), then deleted. At the framework's shutdown the rest go at
    once, while the X connection is still there. */
class RetiredWindows : public juce::DeletedAtShutdown
{
public:
    ~RetiredWindows() override
    {
        windows.clear();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<juce::Component> window)
    {
        windows.push_back (std::move (window));
        auto* added = windows.back().get();

        // Posted after whatever the window posted itself, so it runs after those.
        juce::MessageManager::callAsync ([added] {
            if (auto* self = getInstanceWithoutCreating())
                self->remove (added);
        });
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredWindows)

private:
    void remove (juce::Component* window)
    {
        for (auto it = windows.begin(); it != windows.end(); ++it)
        {
            if (it->get() == window)
            {
                windows.erase (it);
                return;
            }
        }
    }

    std::vector<std::unique_ptr<juce::Component>> windows;
};

JUCE_IMPLEMENT_SINGLETON (RetiredWindows)
} // namespace

KibboBrowser::KibboBrowser (juce::String root, const juce::File& helperProgram)
    : pageRoot (std::move (root))
{
    setOpaque (true);
    setWantsKeyboardFocus (false);

    WebViewHelper::Callbacks callbacks;
    callbacks.line = [this] (const juce::String& line) { helperLine (line); };
    callbacks.ended = [this] { helperEnded(); };
    helper = std::make_unique<WebViewHelper> (helperProgram, pageRoot, std::move (callbacks));
}

KibboBrowser::~KibboBrowser()
{
    // The window goes back to the helper's side before the helper is told to quit, so no
    // request of ours meets a window that has just been destroyed.
    letGoOfWindow();
    helper.reset();
}

void KibboBrowser::letGoOfWindow()
{
    if (embedded == nullptr)
        return;

    embedded->onFocus = nullptr;
    embedded->removeClient();   // synchronous; errors about the window are dropped meanwhile
    windowErrors.reset();
    removeChildComponent (embedded.get());
    RetiredWindows::getInstance()->add (std::move (embedded));
}

void KibboBrowser::goToURL (const juce::String& url)
{
    currentUrl = url;
    blanked = hasBeenShown && ! isShowing();
    if (! blanked)
        helper->send ("load " + url);
}

void KibboBrowser::helperLine (const juce::String& line)
{
    if (line.startsWith ("window "))
        embed ((unsigned long) line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue());
}

void KibboBrowser::embed (unsigned long window)
{
    if (embedded != nullptr || window == 0)
        return;

    windowErrors = std::make_unique<ForeignWindowErrors> (window);
    embedded = std::make_unique<EmbeddedWindow> (window);
    embedded->onFocus = [this] { helper->send ("focus"); };
    addAndMakeVisible (*embedded);
    resized();
}

void KibboBrowser::helperEnded()
{
    letGoOfWindow();
    repaint();
}

void KibboBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (238, 238, 230));

    if (const auto problem = helper->getProblem(); problem.isNotEmpty())
    {
        g.setColour (juce::Colour (41, 51, 43));
        g.setFont (16.0f);
        g.drawFittedText (problem, getLocalBounds().reduced (40), juce::Justification::centred, 4);
    }
}

void KibboBrowser::resized()
{
    if (embedded != nullptr)
        embedded->setBounds (getLocalBounds());
}

void KibboBrowser::visibilityChanged()
{
    followShowing();
}

void KibboBrowser::parentHierarchyChanged()
{
    followShowing();
}

void KibboBrowser::followShowing()
{
    const auto showing = isShowing();
    hasBeenShown = hasBeenShown || showing;

    if (currentUrl.isEmpty() || ! hasBeenShown)
        return;

    if (! showing && ! blanked)
    {
        blanked = true;
        helper->send ("load about:blank");
    }
    else if (showing && blanked)
    {
        blanked = false;
        helper->send ("load " + currentUrl);
    }
}
} // namespace kibbo
