#include <gtest/gtest.h>

#include <thread>

#include "processor/KibboProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

using kibbo::KibboProcessor;
namespace params = kibbo::params;

namespace
{
struct SteadyPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setIsPlaying (true);
        return info;
    }
};

void set (KibboProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs `blocks` callbacks on a thread of their own, as a host's audio thread would, and
    returns the heap operations counted on that thread. */
std::pair<size_t, size_t> countOnAudioThread (KibboProcessor& p, int blockSize, int blocks, bool bypassed = false)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t allocations = 0, frees = 0;

    std::thread audio ([&] {
        kibbo::test::AllocationScope scope;
        for (int b = 0; b < blocks; ++b)
        {
            kibbo::test::fillNoise (buffer, 0.5f, b);
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
        }
        allocations = scope.allocations();
        frees = scope.frees();
    });
    audio.join();
    return { allocations, frees };
}
} // namespace

TEST (AudioThread, TheCounterSeesAllocations)
{
    // Guards the guard: an allocation on an armed thread must be counted.
    size_t allocations = 0, frees = 0;
    {
        kibbo::test::AllocationScope scope;
        char* volatile block = static_cast<char*> (std::malloc (64));
        std::free (block);
        auto vector = std::make_unique<std::vector<int>> (10);
        vector.reset();
        allocations = scope.allocations();
        frees = scope.frees();
    }
    EXPECT_EQ (allocations, 3u);
    EXPECT_EQ (frees, 3u);
}

TEST (AudioThread, ColourStageNeverAllocatesOrFrees)
{
    KibboProcessor p;
    SteadyPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);

    struct Case { const char* name; float enabled, quality, match, style; int blockSize; };
    const Case cases[] = {
        { "off", 0, 1, 0, 0, 512 },
        { "on 1x", 1, 0, 0, 0, 512 },
        { "on 2x match warm", 1, 1, 1, 0, 512 },
        { "on 2x match tape", 1, 1, 1, 1, 512 },
        { "on 2x match air", 1, 1, 1, 2, 512 },
        { "on 2x match grit", 1, 1, 1, 3, 512 },
        { "block longer than prepared", 1, 1, 1, 3, 3000 },
        { "odd block", 1, 1, 1, 3, 17 },
    };

    for (const auto& c : cases)
    {
        set (p, params::colorEnabled, c.enabled);
        set (p, params::colorQuality, c.quality);
        set (p, params::colorMatch, c.match);
        set (p, params::colorStyle, c.style);
        set (p, params::colorDrive, 12.0f);

        const auto [allocations, frees] = countOnAudioThread (p, c.blockSize, 50);
        EXPECT_EQ (allocations, 0u) << c.name;
        EXPECT_EQ (frees, 0u) << c.name;
    }

    const auto [allocations, frees] = countOnAudioThread (p, 512, 20, true);
    EXPECT_EQ (allocations, 0u) << "bypassed";
    EXPECT_EQ (frees, 0u) << "bypassed";
    p.setPlayHead (nullptr);
}
