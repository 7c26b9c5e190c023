#include "voices/CourtSfxBank.h"

namespace kibbo
{
namespace
{
constexpr double keepAliveSeconds = 0.8;
constexpr double attackSeconds = 0.0015;
constexpr double tailSeconds = 0.006;

int soundIndex (const juce::String& id) noexcept
{
    for (size_t i = 0; i < courtSfxSounds.size(); ++i)
        if (id == courtSfxSounds[i].id)
            return (int) i;

    return -1;
}
} // namespace

CourtSfxBank::CourtSfxBank (std::shared_ptr<const CourtSfxAssets> decoded)
    : assets (std::move (decoded))
{
    prepare (44100.0);
}

void CourtSfxBank::update (float newVolume) noexcept
{
    volume = newVolume;

    if (! enabled.exchange (true))
        ++generation;

    ++updates;
}

void CourtSfxBank::disable() noexcept
{
    enabled = false;
    ++generation;
}

bool CourtSfxBank::request (const juce::String& id) noexcept
{
    const int sound = soundIndex (id);

    if (sound < 0 || assets == nullptr || ! enabled.load())
        return false;

    const auto slot = queue.write (1);

    if (slot.blockSize1 + slot.blockSize2 != 1)
        return false;

    const juce::int64 currentGeneration = generation.load();
    slot.forEach ([&] (int index) { requests[(size_t) index] = { sound, currentGeneration }; });
    return true;   // published when `slot` goes out of scope
}

void CourtSfxBank::prepare (double hostSampleRate) noexcept
{
    rate = std::max (hostSampleRate, 8000.0);
    masterCoefficient = 1.0 - std::exp (-1.0 / (rate * 0.01));
    releaseStep = 1.0 / (rate * 0.02);
}

void CourtSfxBank::reset() noexcept
{
    enabled = false;
    ++generation;
    keepAlive = 0;
    master = 0.0;

    for (auto& voice : voices)
        voice.active = false;

    publish (0);
}

std::array<int, CourtSfxBank::numVoices> CourtSfxBank::getVoiceSounds() const noexcept
{
    std::array<int, numVoices> sounds {};

    for (size_t i = 0; i < voices.size(); ++i)
        sounds[i] = voices[i].active ? voices[i].sound : -1;

    return sounds;
}

void CourtSfxBank::publish (int activeVoices) noexcept
{
    publishedVoices.store (activeVoices, std::memory_order_relaxed);
    publishedMaster.store ((float) master, std::memory_order_relaxed);
}

//==============================================================================
void CourtSfxBank::drainRequests (juce::int64 currentGeneration) noexcept
{
    const auto waiting = queue.read (queue.getNumReady());

    waiting.forEach ([&] (int index) {
        const auto& r = requests[(size_t) index];

        if (keepAlive > 0 && r.generation == currentGeneration)
            startVoice (r.sound, currentGeneration);
    });
}

void CourtSfxBank::startVoice (int sound, juce::int64 currentGeneration) noexcept
{
    Voice* chosen = nullptr;

    for (auto& voice : voices)
    {
        if (! voice.active)
        {
            chosen = &voice;
            break;
        }
    }

    if (chosen == nullptr)
    {
        // Every voice sounds: the oldest one is taken over.
        chosen = &voices[0];

        for (auto& voice : voices)
            if (voice.startOrder < chosen->startOrder)
                chosen = &voice;
    }

    *chosen = { sound, 0.0, 1.0, currentGeneration, ++startCounter, true };
}

void CourtSfxBank::addVoice (Voice& voice, const ClipReader& clip, juce::int64 currentGeneration, int n,
                             double* left, double* right) noexcept
{
    // Locals, so the writes into left/right cannot force the voice's state back to memory each sample.
    const bool stale = voice.generation != currentGeneration;
    const double lastFrame = clip.frames - 1;
    double position = voice.position;
    double gain = voice.gain;
    bool active = true;

    // Most of a sound lies past its attack and well before its tail, sounding at a steady gain:
    // there the envelope is exactly 1 for the whole chunk, and only the interpolation is left.
    // (One frame of margin covers the rounding of the repeated position steps.)
    const double lastRead = position + (n - 1) * clip.step;

    if (! stale && keepAlive - (n - 1) > 0
        && position * clip.attackScale >= 1.0 && (lastFrame - lastRead - 1.0) * clip.tailScale >= 1.0)
    {
        const double weight = clip.gain * gain;

        for (int i = 0; i < n; ++i)
        {
            const int frame = (int) position;
            const double frac = position - frame;
            const int16_t* frame0 = clip.samples + (size_t) frame * (size_t) clip.channels;
            const int16_t* frame1 = frame0 + clip.channels;
            const double l0 = frame0[0], l1 = frame1[0];
            const double r0 = frame0[clip.rightChannel], r1 = frame1[clip.rightChannel];

            left[i] += (l0 + (l1 - l0) * frac) * weight;
            right[i] += (r0 + (r1 - r0) * frac) * weight;
            position += clip.step;
        }

        voice.position = position;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        if (position >= lastFrame)
        {
            active = false;
            break;
        }

        // keepAlive still holds its value at the chunk's first sample; it falls by one per sample.
        if (stale || keepAlive - i <= 0)
            gain = std::max (gain - releaseStep, 0.0);

        const double envelope = std::min (std::min (position * clip.attackScale, (lastFrame - position) * clip.tailScale), 1.0);
        const double weight = clip.gain * gain * envelope;

        const int frame = (int) position;
        const double frac = position - frame;
        const int16_t* frame0 = clip.samples + (size_t) frame * (size_t) clip.channels;
        const int16_t* frame1 = frame0 + clip.channels;   // position < frames - 1, so the next frame exists
        const double l0 = frame0[0], l1 = frame1[0];
        const double r0 = frame0[clip.rightChannel], r1 = frame1[clip.rightChannel];

        left[i] += (l0 + (l1 - l0) * frac) * weight;
        right[i] += (r0 + (r1 - r0) * frac) * weight;

        position += clip.step;

        if (gain <= 0.0)
        {
            active = false;
            break;
        }
    }

    voice.position = position;
    voice.gain = gain;
    voice.active = active;
}

void CourtSfxBank::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();

    if (enabled.load())
    {
        const auto seen = updates.load();

        if (seen != lastSeenUpdate)
        {
            lastSeenUpdate = seen;
            keepAlive = (int) (rate * keepAliveSeconds);
        }
    }
    else
    {
        keepAlive = 0;
    }

    const auto currentGeneration = generation.load();
    drainRequests (currentGeneration);

    const double level = volume.load();
    const bool anyActive = std::any_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; });

    if (! anyActive)
    {
        master = keepAlive > 0 ? level : 0.0;
        keepAlive = std::max (keepAlive - numSamples, 0);
        publish (0);
        return;
    }

    // What each clip needs per sample, worked out once per block instead of per voice and sample.
    std::array<ClipReader, courtSfxSounds.size()> readers {};

    for (size_t k = 0; k < readers.size(); ++k)
    {
        const auto& clip = *assets->clips[k];
        readers[k] = { clip.samples.data(), clip.channels, std::min (clip.channels - 1, 1), clip.frames,
                       clip.sampleRate / rate, 1.0 / (clip.sampleRate * attackSeconds),
                       1.0 / (clip.sampleRate * tailSeconds), (double) courtSfxSounds[k].gain / 32768.0 };
    }

    const int numChannels = buffer.getNumChannels();
    float* const* out = buffer.getArrayOfWritePointers();

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);

        // Voice by voice over a short chunk: the sums are the same, in the same voice order, as
        // sample by sample, without testing every voice on every sample.
        std::array<double, chunkLength> left {}, right {};

        for (auto& voice : voices)
            if (voice.active)
                addVoice (voice, readers[(size_t) voice.sound], currentGeneration, n, left.data(), right.data());

        for (int i = 0; i < n; ++i)
        {
            master += masterCoefficient * ((keepAlive > 0 ? level : 0.0) - master);

            // The output is float, so the limiter's curve is taken in float too.
            const float limitedLeft = std::tanh ((float) (2.0 * master * left[(size_t) i])) * 0.5f;
            const float limitedRight = std::tanh ((float) (2.0 * master * right[(size_t) i])) * 0.5f;

            if (numChannels == 1)
            {
                out[0][start + i] += (limitedLeft + limitedRight) * 0.5f;
            }
            else if (numChannels > 1)
            {
                out[0][start + i] += limitedLeft;
                out[1][start + i] += limitedRight;
            }

            if (keepAlive > 0)
                --keepAlive;
        }
    }

    publish ((int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; }));
}
} // namespace kibbo
