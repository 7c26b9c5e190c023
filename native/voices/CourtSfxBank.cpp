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

    const int numChannels = buffer.getNumChannels();
    float* const* out = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        master += masterCoefficient * ((keepAlive > 0 ? level : 0.0) - master);

        double left = 0.0, right = 0.0;

        for (auto& voice : voices)
        {
            if (! voice.active)
                continue;

            const auto& clip = *assets->clips[(size_t) voice.sound];
            const double p = voice.position;

            if (p >= clip.frames - 1)
            {
                voice.active = false;
                continue;
            }

            if (voice.generation != currentGeneration || keepAlive <= 0)
                voice.gain = std::max (voice.gain - releaseStep, 0.0);

            const double envelope = std::min ({ p / (clip.sampleRate * attackSeconds),
                                                (clip.frames - 1 - p) / (clip.sampleRate * tailSeconds),
                                                1.0 });
            const double weight = courtSfxSounds[(size_t) voice.sound].gain * voice.gain * envelope;

            const int n = (int) p;
            const int next = std::min (n + 1, clip.frames - 1);
            const double frac = p - n;
            const int rightSource = std::min (clip.channels - 1, 1);
            const double l0 = clip.at (n, 0), l1 = clip.at (next, 0);
            const double r0 = clip.at (n, rightSource), r1 = clip.at (next, rightSource);

            left += (l0 + (l1 - l0) * frac) * weight;
            right += (r0 + (r1 - r0) * frac) * weight;

            voice.position += clip.sampleRate / rate;

            if (voice.gain <= 0.0)
                voice.active = false;
        }

        const auto limitedLeft = (float) (std::tanh (2.0 * master * left) * 0.5);
        const auto limitedRight = (float) (std::tanh (2.0 * master * right) * 0.5);

        if (numChannels == 1)
        {
            out[0][i] += (limitedLeft + limitedRight) * 0.5f;
        }
        else if (numChannels > 1)
        {
            out[0][i] += limitedLeft;
            out[1][i] += limitedRight;
        }

        if (keepAlive > 0)
            --keepAlive;
    }

    publish ((int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; }));
}
} // namespace kibbo
