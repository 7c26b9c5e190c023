#pragma once

#include <juce_core/juce_core.h>

namespace kibbo::host
{
/** `kibbo-host process BUNDLE IN OUT [--set id=value ...]`: renders a file through the bundle as
    a host bouncing a track would, with kibbo-color's block size and latency compensation, so the
    two can be compared sample for sample. A value is the parameter's text as a host would type
    it (6, 0.8, Tape, 1). Returns the exit status. Message thread. */
int processFile (const juce::StringArray& args);
} // namespace kibbo::host
