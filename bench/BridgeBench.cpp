// The native half of a large page event: reading the WebSocket text of a 30 s stereo 48 kHz
// previewSample into the event and its payload, as the bridge thread does before the message
// thread decodes the clip.
#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include "editor/BridgeProtocol.h"

namespace
{
juce::String previewMessage()
{
    const int frames = 48000 * 30;
    juce::HeapBlock<float> samples ((size_t) frames * 2);
    for (int i = 0; i < frames * 2; ++i)
        samples[i] = 0.3f * std::sin ((float) i * 0.01f);

    juce::String text;
    text << "{\"event\":\"previewSample\",\"payload\":{\"data\":\""
         << juce::Base64::toBase64 (samples.get(), (size_t) frames * 2 * sizeof (float))
         << "\",\"frames\":" << frames << ",\"channels\":2,\"sampleRate\":48000,\"loop\":true,\"bpm\":120}}";
    return text;
}

void parseThirtySecondPreview (benchmark::State& state)
{
    const auto text = previewMessage();
    const auto bytes = std::string (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (auto _ : state)
    {
        // The bridge receives bytes: the copy into a String is part of the cost.
        const auto received = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        auto message = kibbo::bridge::parsePageMessage (received);
        benchmark::DoNotOptimize (message.payload.getProperty ("data", {}).toString().length());
    }
    state.counters["message_chars"] = (double) bytes.size();
}
} // namespace

BENCHMARK (parseThirtySecondPreview)->Unit (benchmark::kMillisecond)->Iterations (5);
