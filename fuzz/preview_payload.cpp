// `previewSample`: the page's audition clip as the bridge delivers it, a JSON object with
// Base64 float PCM, frames, channels and rate (plus the loop keys). Whatever it holds, the voice
// either refuses it or builds a clip that keeps its own promises and plays without touching
// memory outside it.

#include "FuzzSupport.h"

#include "common/BoundedJson.h"
#include "voices/PreviewVoice.h"

using namespace kibbo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var payload;
    if (! fuzz::parseBridgeJson (data, size, payload))
        return 0;

    auto clip = PreviewVoice::fromPayload (payload);
    if (clip == nullptr)
        return 0;

    fuzz::require (clip->channels == 1 || clip->channels == 2, "preview channels");
    fuzz::require (clip->frames > 0 && clip->sampleRate >= 8000.0 && clip->sampleRate <= 192000.0, "preview shape");
    fuzz::require ((double) clip->frames <= clip->sampleRate * 30.0, "preview length");
    fuzz::require (clip->samples.size() == (size_t) clip->frames * (size_t) clip->channels, "preview sample count");
    fuzz::require (clip->bpm >= 20.0 && clip->bpm <= 400.0, "preview tempo");

    for (auto s : clip->samples)
        fuzz::require (std::isfinite (s) && std::abs (s) <= 1.0f, "preview sample sanitised");

    // The first blocks it would play: an odd host rate and both loop kinds run the reads near
    // the clip's ends and the wrap-around.
    PreviewVoice voice;
    voice.prepare (44100.0);
    voice.install (std::move (clip));

    juce::AudioBuffer<float> buffer (2, 300);
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        voice.render (buffer, block == 1 ? 97.0 : 0.0);
        fuzz::require (fuzz::allSamplesWithin (buffer, 1.0f), "preview output within -1..1");
    }
    return 0;
}
