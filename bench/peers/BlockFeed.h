#pragma once

// The one way every in-process row of the peer bench is timed, so our plug-in and the peers pay
// for exactly the same loop: the same noise, copied into one block at a time, 512 frames a block.
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace kibbo::peers
{
inline constexpr double benchRate = 48000.0;
inline constexpr int benchBlockSize = 512;
inline constexpr int benchSeconds = 60;

inline double cpuSeconds (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** CPU seconds of the calling thread and of the whole process spent in one pass. */
struct PassCost
{
    double thread = 0.0;
    double process = 0.0;
};

/** Feeds `noise` through `process (block)` one block at a time. `block` must have at least as
    many channels as `noise`; extra channels get silence, as a host gives an unused input. */
template <typename Process>
PassCost timePass (const juce::AudioBuffer<float>& noise, juce::AudioBuffer<float>& block, Process&& process)
{
    const int total = noise.getNumSamples();
    const int channels = std::min (noise.getNumChannels(), block.getNumChannels());
    const double threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (int offset = 0; offset < total; offset += benchBlockSize)
    {
        const int frames = std::min (benchBlockSize, total - offset);
        block.setSize (block.getNumChannels(), frames, false, false, true);
        block.clear();
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, noise, ch, offset, frames);
        process (block);
    }

    block.setSize (block.getNumChannels(), benchBlockSize, false, false, true);
    return { cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart, cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart };
}

/** The median of each clock over the passes (the upper middle for an even count). */
inline PassCost medianOf (std::vector<PassCost> passes)
{
    if (passes.empty())
        return {};
    const auto middle = passes.size() / 2;
    std::vector<double> thread, process;
    for (const auto& p : passes)
    {
        thread.push_back (p.thread);
        process.push_back (p.process);
    }
    std::nth_element (thread.begin(), thread.begin() + (long) middle, thread.end());
    std::nth_element (process.begin(), process.begin() + (long) middle, process.end());
    return { thread[middle], process[middle] };
}
} // namespace kibbo::peers
