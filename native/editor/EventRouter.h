#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace kibbo
{
/** The table from page event name to handler. The bridge carries names and payloads; this
    table alone decides what each one does, so a test can drive it without a socket. */
class EventRouter
{
public:
    using Handler = std::function<void (const juce::var& payload)>;

    void add (const juce::String& event, Handler handler);

    /** Runs the event's handler; unknown events are ignored and answer false. */
    bool route (const juce::String& event, const juce::var& payload) const;

    juce::StringArray getEventNames() const;

private:
    std::vector<std::pair<juce::String, Handler>> handlers;   // in registration order
};
} // namespace kibbo
