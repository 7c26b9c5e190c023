#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kibbo
{
/** The web view helper program (kibbo-webview) as the editor sees it: a child process started
    with exec, and one socket to it carrying one message per line (see the program's own header
    for the messages).

    Lines from the helper arrive on the message thread through the framework's descriptor
    callbacks, with no thread of ours; the helper sleeps in its own event loop, so an idle page
    costs neither process anything. Deleting this object tells the helper to quit and closes the
    socket without waiting: a process-wide reaper collects the helper from a timer and ends it
    by force should it still run a second later.

    Message thread only. */
class WebViewHelper
{
public:
    struct Callbacks
    {
        std::function<void (const juce::String& line)> line;
        std::function<void()> ended;   // the helper closed its end (it quit or died)
    };

    /** Starts `program` for a page whose address starts with `pageRoot`. Check isRunning(). */
    WebViewHelper (const juce::File& program, const juce::String& pageRoot, Callbacks callbacks);
    ~WebViewHelper();

    bool isRunning() const noexcept { return control >= 0; }

    /** Why the helper could not be started, or why it ended; empty while it runs. */
    const juce::String& getProblem() const noexcept { return problem; }

    int getProcessId() const noexcept { return pid; }

    /** Sends one message (a line without its line end). */
    void send (const juce::String& line);

    /** The helper installed beside this plug-in's binary (inside the VST3 bundle, or beside
        the Standalone app). */
    static juce::File installedProgram();

private:
    void readable();
    void close();

    Callbacks callbacks;
    int pid = -1;
    int control = -1;          // our end of the socket; -1 once closed
    juce::MemoryBlock received;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (WebViewHelper)
};
} // namespace kibbo
