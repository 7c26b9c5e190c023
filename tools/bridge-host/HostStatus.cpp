#include "HostStatus.h"

#include "processor/KibboProcessor.h"

namespace kibbo
{
juce::String describeProcessor (KibboProcessor& processor)
{
    auto* params = new juce::DynamicObject();
    for (auto* id : params::all)
        params->setProperty (id, (double) processor.getParameterTree().getRawParameterValue (id)->load());

    auto* status = new juce::DynamicObject();
    status->setProperty ("params", juce::var (params));
    status->setProperty ("inputPeak", (double) processor.getInputLevels().peak);
    status->setProperty ("outputPeak", (double) processor.getOutputLevels().peak);
    status->setProperty ("uiJson", processor.getUiJson());
    status->setProperty ("latency", processor.getLatencySamples());
    return juce::JSON::toString (juce::var (status), true);
}
} // namespace kibbo
