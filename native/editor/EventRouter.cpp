/*
 * Keeps handlers in a list and runs the first whose name matches the event.
 */
#include "editor/EventRouter.h"

namespace kibbo
{
void EventRouter::add (const juce::String& event, Handler handler)
{
    // Checked only in debug builds; elsewhere a second handler for a name is stored but never
    // reached.
    jassert (! getEventNames().contains (event));
    handlers.emplace_back (event, std::move (handler));
}

bool EventRouter::route (const juce::String& event, const juce::var& payload) const
{
    for (const auto& [name, handler] : handlers)
        if (name == event)
        {
            handler (payload);
            return true;
        }
    return false;
}

juce::StringArray EventRouter::getEventNames() const
{
    juce::StringArray names;
    for (const auto& entry : handlers)
        names.add (entry.first);
    return names;
}
} // namespace kibbo
