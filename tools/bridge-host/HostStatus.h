#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
class KibboProcessor;

/** A one-line JSON picture of the processor for tests: parameters, meters, page state and the
    voices. Message thread. */
juce::String describeProcessor (KibboProcessor& processor);
} // namespace kibbo
