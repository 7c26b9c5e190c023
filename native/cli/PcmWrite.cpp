/*
 * Turns blocks of float samples into what an audio file writer takes and passes them on. The
 * constructor sizes one scratch row per channel for the largest block, and each write refills
 * those rows, so a block may not exceed maxFrames. Float writers bypass the rows and the clip
 * count.
 */
#include "cli/PcmWrite.h"

namespace kibbo::render
{
PcmWriter::PcmWriter (juce::AudioFormatWriter& w, int maxFrames)
    : writer (w),
      scratch (w.isFloatingPoint() ? 0 : (size_t) w.getNumChannels(), std::vector<int> ((size_t) maxFrames))
{
}

bool PcmWriter::write (const juce::AudioBuffer<float>& channels, int offset, int numFrames)
{
    const int numChannels = writer.getNumChannels();

    if (writer.isFloatingPoint())
        return writer.writeFromAudioSampleBuffer (channels, offset, numFrames);

    jassert (numFrames <= (int) scratch.front().size());

    // The integer writers take samples left-aligned in 32 bits and keep the top `bits` of them.
    const int bits = writer.getBitsPerSample();
    // At 16 bits steps is 32768 and the range -32768 to 32767, so -1.0 fits exactly while 1.0 is
    // clipped by one step and counted.
    const double steps = std::ldexp (1.0, bits - 1);
    const double lowest = -steps, highest = steps - 1.0;
    const int shift = 32 - bits;
    jassert (numChannels <= 2);
    // The writer expects a channel list ended by a null pointer, hence one slot more than the two
    // channels allowed.
    const int* pointers[3] = {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = channels.getReadPointer (ch, offset);
        int* out = scratch[(size_t) ch].data();

        for (int i = 0; i < numFrames; ++i)
        {
            double step = std::nearbyint ((double) in[i] * steps);

            if (step < lowest || step > highest)
            {
                ++clipped;
                step = std::clamp (step, lowest, highest);
            }

            // Shifted as unsigned: a negative value shifted left is undefined before C++20.
            out[i] = (int) (uint32_t) ((uint32_t) (int) step << shift);
        }

        pointers[ch] = out;
    }

    return writer.write (pointers, numFrames);
}
} // namespace kibbo::render
