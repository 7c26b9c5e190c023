#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kibbo::render
{
/** Frames per processing block. The tool and the console host both render with it, so the
    processor sees the same blocks either way. */
inline constexpr int blockSize = 512;

/** Silence run through the processor before the file, its output dropped: the processor's
    parameter smoothing starts from its defaults, and a plug-in in a session has long settled on
    its settings when a track starts. Half a second leaves less than -200 dB of the defaults. */
inline constexpr double prerollSeconds = 0.5;

/** Told the frames of the file done so far and in all; answering false stops the render. */
using ProgressCallback = std::function<bool (juce::int64 done, juce::int64 total)>;

struct RenderOutcome
{
    juce::String error;              // empty on success
    int latency = 0;                 // what was compensated, in samples
    juce::int64 clippedSamples = 0;  // clipped to fit an integer file
};

/** Runs every frame of `source` through `processor` in blocks of blockSize and writes the result
    to `output`, lined up with the input: the processor's latency worth of silence goes in after
    the file and as many frames are dropped from the start. Only a block's worth of audio is held
    at a time. The output appears only once it is complete; after any failure the file at
    `output` is as it was. The processor is prepared here for the source's rate and channels
    (offline, so the page's voices stay silent) and released at the end. */
RenderOutcome renderFile (juce::AudioProcessor& processor, juce::AudioFormatReader& source, const juce::File& output,
                          const ProgressCallback& progress);
} // namespace kibbo::render
