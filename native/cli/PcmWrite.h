#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace kibbo::render
{
/** Hands blocks of float samples to an audio file writer. A float file gets them unchanged. For
    an integer file each sample is rounded to the nearest step of the file's depth and clipped to
    full scale here: the framework's own float path scales by 2^31 - 1 and its integer writers
    drop the low bits, which truncates every sample toward minus infinity and turns a loud
    16-bit sample read in back into its neighbour, so a dry pass would not give the file back. */
class PcmWriter
{
public:
    PcmWriter (juce::AudioFormatWriter& writer, int maxFrames);

    /** Writes `numFrames` frames of the writer's channels from `channels`, starting at `offset`. */
    bool write (const juce::AudioBuffer<float>& channels, int offset, int numFrames);

    /** Samples that lay beyond full scale and were clipped (integer files only). */
    juce::int64 getClippedSamples() const noexcept { return clipped; }

private:
    juce::AudioFormatWriter& writer;
    std::vector<std::vector<int>> scratch;
    juce::int64 clipped = 0;
};
} // namespace kibbo::render
