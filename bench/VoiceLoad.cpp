/*
 * Builds synthetic page payloads and drives a KibboProcessor with them so that a chosen set of
 * voices sounds during a benchmark. startVoices sends the preview and compare voices once, while
 * KeepBusy renews the soundscape, effects and tone from beforeBlock, which has to run ahead of
 * each processBlock. soundingAsAsked then reads the processor's status, so it means something only
 * after some blocks have been processed.
 */
#include "VoiceLoad.h"

#include <cmath>

namespace kibbo::benchload
{
namespace
{
// The returned var holds a reference to the new DynamicObject, which is freed with the last var
// that refers to it.
juce::var payloadObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}

juce::String base64Of (const juce::MemoryOutputStream& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize());
}

juce::var comparePair()
{
    juce::MemoryOutputStream a, b;
    for (int i = 0; i < 44100 * 8; ++i)
        a.writeShort ((short) (8000.0 * std::sin (i * 0.01)));
    // Stereo samples are interleaved, so 48000 * 8 * 2 shorts make 384000 frames, the count slotB
    // declares.
    for (int i = 0; i < 48000 * 8 * 2; ++i)
        b.writeShort ((short) (6000.0 * std::sin (i * 0.013)));

    auto slotA = payloadObject ({ { "data", base64Of (a) }, { "frames", 44100 * 8 }, { "channels", 1 }, { "sampleRate", 44100.0 } });
    auto slotB = payloadObject ({ { "data", base64Of (b) }, { "frames", 48000 * 8 }, { "channels", 2 }, { "sampleRate", 48000.0 } });
    return payloadObject ({ { "duration", 8.0 }, { "slots", juce::Array<juce::var> { slotA, slotB } } });
}
} // namespace

void setParameter (KibboProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    // The value comes in the parameter's own units, such as 12000 for a cutoff, but the host call
    // takes 0 to 1.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::var previewClip (double seconds, double clipRate, bool loop)
{
    const int frames = (int) (seconds * clipRate);
    // Eight bytes a frame: two interleaved channels of four-byte floats, so one second at 44.1 kHz
    // takes 352800 bytes.
    juce::MemoryOutputStream bytes ((size_t) frames * 8);
    juce::Random random (3);
    for (int i = 0; i < frames * 2; ++i)
        bytes.writeFloat (random.nextFloat() * 0.6f - 0.3f);

    return payloadObject ({ { "data", base64Of (bytes) }, { "frames", frames }, { "channels", 2 },
                            { "sampleRate", clipRate }, { "loop", loop }, { "bpm", 128.0 } });
}

void startVoices (KibboProcessor& p, int voices)
{
    if ((voices & preview) != 0)
        p.previewSample (previewClip (1.0, 44100.0, true));

    if ((voices & compare) != 0)
    {
        p.compareLoad (comparePair());
        p.comparePlay (payloadObject ({ { "slot", 1 }, { "position", 0.5 }, { "volume", 0.8 } }));
        p.compareLive (payloadObject ({ { "mode", 2 } }));
    }
}

KeepBusy::KeepBusy (int voicesToKeep)
    : voices (voicesToKeep),
      court (payloadObject ({ { "active", true }, { "mode", (voicesToKeep & soundscape) != 0 ? 2 : 1 },
                              { "volume", 0.8 }, { "view", 0.4 } }))
{
}

void KeepBusy::beforeBlock (KibboProcessor& p)
{
    // Six blocks of 512 frames at 48 kHz last 64 ms, and the first call sends at once because the
    // count starts at 0.
    if (blocks % 6 == 0)
    {
        if ((voices & (soundscape | effects)) != 0)
            p.courtAudio (court);
        // Tops the bank up from the voices still sounding, so nothing is requested while it is
        // full.
        if ((voices & effects) != 0)
            for (int v = p.getPageVoicesStatus().sfxVoices; v < CourtSfxBank::numVoices; ++v)
                p.courtSfx (v % 2 == 0 ? "bell-one" : "bell-two");
        if ((voices & tone) != 0)
            p.gameTone (440.0 + blocks % 300);
    }
    ++blocks;
}

bool soundingAsAsked (KibboProcessor& p, int voices)
{
    const auto status = p.getPageVoicesStatus();
    // Comparing each state with its bit rejects a missing preview as well as one nobody asked for.
    return status.preview.active == ((voices & preview) != 0) && status.compare.playing == ((voices & compare) != 0)
        && (status.soundscapeLevel > 0.1f) == ((voices & soundscape) != 0)
        && (status.sfxVoices == CourtSfxBank::numVoices) == ((voices & effects) != 0)
        && status.toneSounding == ((voices & tone) != 0);
}
} // namespace kibbo::benchload
