#pragma once

// One processor per fuzz process, put back into the same known state before every input so a
// finding replays from its input alone.

#include "FuzzSupport.h"

#include "processor/KibboProcessor.h"
#include "processor/Parameters.h"

namespace kibbo::fuzz
{
class ProcessorFixture
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    static ProcessorFixture& get()
    {
        static ProcessorFixture fixture;
        return fixture;
    }

    KibboProcessor& processor() { return *proc; }

    /** Default parameters, the baseline page text, a freshly prepared effect. */
    void reset()
    {
        proc->setStateInformation (defaultState.getData(), (int) defaultState.getSize());
        require (proc->setUiJson (baselineUiJson), "baseline page text accepted");
        proc->prepareToPlay (sampleRate, blockSize);
    }

    /** Every parameter's raw value is finite and inside its own range. */
    bool parametersInRange()
    {
        for (const auto* id : params::all)
        {
            const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (proc->getParameterTree().getParameter (id));
            const auto raw = proc->getParameterTree().getRawParameterValue (id)->load();
            const auto& range = parameter->getNormalisableRange();

            if (! std::isfinite (raw) || raw < range.start || raw > range.end)
                return false;
        }
        return true;
    }

    /** The nine raw values and the page text, as a host and the page would see them. */
    std::pair<std::vector<float>, juce::String> snapshot()
    {
        std::vector<float> values;
        for (const auto* id : params::all)
            values.push_back (proc->getParameterTree().getRawParameterValue (id)->load());
        return { values, proc->getUiJson() };
    }

    /** One block of steady noise through processBlock; true when the output stays finite. */
    bool processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);

        juce::MidiBuffer midi;
        proc->processBlock (buffer, midi);
        return allSamplesWithin (buffer, 1.0e6f);
    }

    const juce::String baselineUiJson { "{\"notes\":[]}" };

private:
    ProcessorFixture()
    {
        ensureMessageManager();
        proc = std::make_unique<KibboProcessor>();
        proc->prepareToPlay (sampleRate, blockSize);
        proc->getStateInformation (defaultState);
    }

    std::unique_ptr<KibboProcessor> proc;
    juce::MemoryBlock defaultState;
};
} // namespace kibbo::fuzz
