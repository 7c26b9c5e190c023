/*
 * Collects readings through the processor's getters into a tree of JUCE dynamic objects and
 * serialises it as JSON. Each nested object is filled, then attached to the status object, which
 * becomes text in the last step. Nothing is kept between calls.
 */
#include "HostStatus.h"

#include "processor/KibboProcessor.h"

namespace kibbo
{
juce::String describeProcessor (KibboProcessor& processor)
{
    auto* params = new juce::DynamicObject();
    // Each listed id must exist in the parameter tree, because the returned pointer is
    // dereferenced unchecked. Values are in the parameter's own units, not normalised.
    for (auto* id : params::all)
        params->setProperty (id, (double) processor.getParameterTree().getRawParameterValue (id)->load());

    auto* status = new juce::DynamicObject();
    // Wrapping the raw pointer in a var gives it reference-counted ownership, so it needs no
    // delete.
    status->setProperty ("params", juce::var (params));
    status->setProperty ("inputPeak", (double) processor.getInputLevels().peak);
    status->setProperty ("outputPeak", (double) processor.getOutputLevels().peak);
    status->setProperty ("uiJson", processor.getUiJson());
    status->setProperty ("latency", processor.getLatencySamples());

    const auto voices = processor.getPageVoicesStatus();
    auto* preview = new juce::DynamicObject();
    preview->setProperty ("installed", voices.preview.installed);
    preview->setProperty ("active", voices.preview.active);
    preview->setProperty ("running", voices.preview.running);
    preview->setProperty ("position", voices.preview.position);
    status->setProperty ("preview", juce::var (preview));

    auto* compare = new juce::DynamicObject();
    compare->setProperty ("loaded", voices.compare.loaded);
    compare->setProperty ("playing", voices.compare.playing);
    compare->setProperty ("currentSlot", voices.compare.currentSlot);
    compare->setProperty ("duration", voices.compare.duration);
    compare->setProperty ("liveMode", voices.compare.liveMode);
    status->setProperty ("compare", juce::var (compare));

    auto* court = new juce::DynamicObject();
    court->setProperty ("active", voices.court.active);
    court->setProperty ("mode", voices.court.mode);
    court->setProperty ("volume", (double) voices.court.volume);
    // This level and the two sfx values come from outside voices.court but are reported under it.
    court->setProperty ("soundscapeLevel", (double) voices.soundscapeLevel);
    court->setProperty ("sfxEnabled", voices.sfxEnabled);
    court->setProperty ("sfxVoices", voices.sfxVoices);
    status->setProperty ("court", juce::var (court));
    status->setProperty ("toneSounding", voices.toneSounding);
    // Passing true keeps the text on one line, as the line-based STATUS reply requires.
    return juce::JSON::toString (juce::var (status), true);
}
} // namespace kibbo
