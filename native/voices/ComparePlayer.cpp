/*
 * Loops a pair of clips in step with each other and mixes one of them over the host's audio. A
 * payload is checked and decoded into a complete pair, which the slot then hands to the audio
 * side. Play, select, stop and volume calls touch no clip data: they leave values in atomics,
 * which renderPair collects at the start of a block and turns into play state kept in the pair.
 * Loading comes first, because a load clears requests posted before it. Status is read back from
 * the same pair through the slot.
 */
#include "voices/ComparePlayer.h"

#include "voices/PayloadValues.h"
#include "voices/PcmPayload.h"

namespace kibbo
{
std::unique_ptr<CompareClips> ComparePlayer::fromPayload (const juce::var& object)
{
    const auto* slots = object["slots"].getArray();
    const double duration = payload::number (object, "duration");

    if (slots == nullptr || slots->size() != 2 || duration < 0.25 || duration > 30.0)
        return {};

    auto pair = std::make_unique<CompareClips>();
    pair->duration = duration;

    for (int s = 0; s < 2; ++s)
    {
        auto clip = decodePcmPayload (slots->getReference (s), comparePcmFormat);

        if (! clip.has_value())
            return {};

        pair->samples[(size_t) s] = std::move (clip->samples);
        pair->frames[(size_t) s] = clip->frames;
        pair->channels[(size_t) s] = clip->channels;
        pair->sampleRate[(size_t) s] = clip->sampleRate;
    }

    return pair;
}

bool ComparePlayer::load (const juce::var& object)
{
    // Decoding finishes before the slot is touched, so a bad payload costs the current pair
    // nothing, not even its pending requests.
    auto pair = fromPayload (object);

    if (pair == nullptr)
        return false;

    // Start, stop and switch requests were meant for the old clips and must not act on the new
    // ones. Volume and live mode are settings rather than requests, so they carry over.
    slot.replace (std::move (pair), [this] (CompareClips*) {
        startRequest = false;
        stopRequest = false;
        pendingSelection = -1;
        requestedPosition = 0.0;
    });
    return true;
}

void ComparePlayer::play (const juce::var& object) noexcept
{
    requestedSlot = juce::jlimit (0, 1, payload::integer (object, "slot"));
    requestedPosition = payload::limited (object, "position", 0.0, 30.0);
    volume = payload::limited (object, "volume", 0.0, 1.0);
    stopRequest = false;
    // Raised last: renderPair reads the slot and position after taking this flag, so it finds the
    // values stored above.
    startRequest = true;
}

void ComparePlayer::select (const juce::var& object) noexcept
{
    // Deliberately unlimited: the audio thread ignores anything but 0 and 1.
    pendingSelection = payload::integer (object, "slot");
}

void ComparePlayer::setVolume (const juce::var& object) noexcept
{
    volume = payload::limited (object, "volume", 0.0, 1.0);
}

void ComparePlayer::setLive (const juce::var& object) noexcept
{
    setLiveMode (payload::integer (object, "mode"));
}

void ComparePlayer::setLiveMode (int mode) noexcept
{
    liveMode = juce::jlimit (0, 2, mode);
}

void ComparePlayer::stop() noexcept
{
    stopRequest = true;
    liveMode = 0;
}

void ComparePlayer::unload()
{
    // A pending selection may stay behind, since the next load clears it before a new pair can
    // play.
    startRequest = false;
    stopRequest = false;
    slot.replace (nullptr);
}

ComparePlayer::Status ComparePlayer::getStatus() const
{
    return slot.inspect ([this] (const CompareClips* pair) {
        Status status;
        status.liveMode = liveMode.load();

        if (pair != nullptr)
        {
            status.loaded = true;
            status.playing = pair->playing;
            status.stopping = pair->stopping;
            status.currentSlot = pair->currentSlot;
            status.pendingSlot = pair->pendingSlot;
            status.position = pair->position;
            status.duration = pair->duration;
            status.fade = pair->fade;
        }

        return status;
    });
}

void ComparePlayer::prepare (double hostSampleRate) noexcept
{
    // renderPair divides by this rate, so it must be above zero before the first block.
    hostRate = hostSampleRate;
}

//==============================================================================
void ComparePlayer::render (juce::AudioBuffer<float>& buffer) noexcept
{
    // Requests are consumed inside renderPair, so with no pair loaded they simply stay posted.
    slot.tryUse ([&] (CompareClips* pair) {
        if (pair != nullptr)
            renderPair (*pair, buffer);
    });
}

void ComparePlayer::renderPair (CompareClips& pair, juce::AudioBuffer<float>& buffer) noexcept
{
    if (stopRequest.exchange (false))
        pair.stopping = true;

    if (startRequest.exchange (false))
    {
        pair.playing = true;
        pair.stopping = false;
        pair.pendingSlot = -1;
        pair.fade = 0.0f;
        duck = 0.0f;
        latchedMode = liveMode.load();
        pair.currentSlot = juce::jlimit (0, 1, requestedSlot.load());
        const double position = requestedPosition.load();
        pair.position = position < 0.0 ? 0.0 : std::min (position, pair.duration);
    }

    // Taken even when it cannot be used, so a switch sent while nothing plays is dropped instead
    // of surprising a later start. Arriving in the same block as a start, it takes effect on the
    // first sample, because the fade is still 0.
    const int selection = pendingSelection.exchange (-1);

    if ((selection == 0 || selection == 1) && pair.playing && selection != pair.currentSlot)
        pair.pendingSlot = selection;

    pair.volume = (float) volume.load();

    // Linear step for an 8 ms fade: at 48000 Hz that is 384 samples, so 1/384 per sample. The
    // lower limit of one sample keeps the step from exceeding 1.
    const float step = (float) (1.0 / std::max (hostRate * 0.008, 1.0));
    // The duck instead closes a fixed share of its remaining gap per sample, 1/960 at 48000 Hz,
    // which covers about 63% of the way in 20 ms.
    const float duckCoefficient = (float) (1.0 / (hostRate * 0.02));
    const int requestedMode = liveMode.load();
    const double secondsPerSample = 1.0 / hostRate;
    const int numChannels = buffer.getNumChannels();
    float* const* out = buffer.getArrayOfWritePointers();

    // The play state lives in locals for the block (float writes to the output could otherwise
    // alias it) and goes back into the pair on the way out.
    double position = pair.position;
    float fade = pair.fade;
    int currentSlot = pair.currentSlot, pendingSlot = pair.pendingSlot;
    bool playing = pair.playing, stopping = pair.stopping;

    for (int i = 0; i < buffer.getNumSamples() && playing; ++i)
    {
        // stop() also sets the live mode to 0. Holding the last mode while stopping lets the track
        // come back along the duck's ramp; following the request would jump it to full level at
        // once.
        int mode = latchedMode;

        if (! stopping)
            latchedMode = mode = requestedMode;

        if (stopping)
            duck = std::max (duck - step, 0.0f);
        else
            duck += duckCoefficient * ((mode == 2 ? 1.0f : 0.0f) - duck);

        // Track and reference share the duck as a crossfade: at 0.25 the track keeps 0.75 of its
        // level and the reference gets 0.25. Mode 0 leaves the track alone and adds the reference
        // on top.
        if (mode > 0)
            for (int c = 0; c < numChannels; ++c)
                out[c][i] *= 1.0f - duck;

        if (stopping)
        {
            fade = std::max (fade - step, 0.0f);

            if (fade <= 0.0f)
            {
                playing = stopping = false;
                break;
            }
        }
        else if (pendingSlot >= 0)
        {
            // A switch fades out fully before the slot changes, then the branch below fades the
            // new slot in, so the two clips are not heard together. The position keeps running
            // throughout.
            fade = std::max (fade - step, 0.0f);

            if (fade <= 0.0f)
            {
                currentSlot = pendingSlot;
                pendingSlot = -1;
            }
        }
        else
        {
            fade = std::min (fade + step, 1.0f);
        }

        const auto s = (size_t) currentSlot;
        const int frames = pair.frames[s];

        if (frames > 0)
        {
            double t = pair.sampleRate[s] * position;

            // A clip shorter than the common duration repeats within it: with 22050 frames at
            // 44100 Hz, position 0.75 s gives frame 33075, which wraps to 11025.
            if (t >= frames)
                t = std::fmod (t, (double) frames);

            const int i0 = (int) t;
            // The last frame blends into the first, so interpolation stays in bounds at the clip's
            // end.
            const int i1 = (i0 + 1) % frames;
            const float frac = (float) (t - i0);
            const int channels = pair.channels[s];
            const float* frame0 = pair.samples[s].data() + (size_t) i0 * (size_t) channels;
            const float* frame1 = pair.samples[s].data() + (size_t) i1 * (size_t) channels;
            const float level = fade * pair.volume * (mode > 0 ? duck : 1.0f);

            for (int c = 0; c < numChannels; ++c)
            {
                // Outputs beyond the clip's channels repeat its last one, so a mono clip feeds
                // both sides of a stereo buffer.
                const int source = std::min (channels - 1, c);
                const float a = frame0[source], b = frame1[source];
                out[c][i] += (a + (b - a) * frac) * level;
            }
        }

        position += secondsPerSample;

        if (position >= pair.duration)
            position -= pair.duration;
    }

    pair.position = position;
    pair.fade = fade;
    pair.currentSlot = currentSlot;
    pair.pendingSlot = pendingSlot;
    pair.playing = playing;
    pair.stopping = stopping;
}
} // namespace kibbo
