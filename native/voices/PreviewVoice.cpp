/*
 * Builds audition clips from page payloads or audio files and mixes the current one into the
 * output. A clip is completed before install swaps it into the slot; render then borrows it for
 * one block at a time and skips the block when the slot is busy. Stopping only clears the shared
 * running flag, which renderClip turns into a fade. Position, gain and the active mark live in the
 * clip itself, so each new clip starts afresh. The host rate must be set by prepare before
 * rendering, since the playback speed depends on it.
 */
#include "voices/PreviewVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "voices/PayloadValues.h"
#include "voices/PcmPayload.h"

namespace kibbo
{
namespace
{
constexpr juce::int64 maxFileBytes = 54525952;           // 52 MiB, the collection's own file limit
// For stereo this allows 12582912 frames, about 285 seconds at 44100 Hz.
constexpr juce::int64 maxDecodedBytes = 100663296;       // 96 MiB of 32-bit samples
constexpr int fileReadBlock = 8192;
// A power of two keeps each subtraction exact, so a full gain of 1 reaches exactly 0 at the 128th
// step.
constexpr float stopStep = 1.0f / 128.0f;
constexpr double edgeRampFrames = 64.0;
} // namespace

std::shared_ptr<Preview> PreviewVoice::fromPayload (const juce::var& object)
{
    auto clip = decodePcmPayload (object, previewPcmFormat);

    if (! clip.has_value())
        return {};

    auto preview = std::make_shared<Preview>();
    preview->samples = std::move (clip->samples);
    preview->frames = clip->frames;
    preview->channels = clip->channels;
    preview->sampleRate = clip->sampleRate;
    preview->loop = payload::flag (object, "loop");
    preview->loopClip = payload::text (object, "loopMode") == "clip";
    // A missing tempo reads as 0 and is raised to 20, so the beat length in renderClip never
    // divides by zero.
    preview->bpm = payload::limited (object, "bpm", 20.0, 400.0);
    return preview;
}

std::shared_ptr<Preview> PreviewVoice::fromFile (const juce::File& file, double gain, bool loop)
{
    // The gain must be finite here because jlimit would let NaN through to every sample.
    if (! file.existsAsFile() || file.getSize() > maxFileBytes || ! std::isfinite (gain))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr
        || reader->numChannels < 1 || reader->numChannels > 2
        || reader->sampleRate < 8000.0 || reader->sampleRate > 192000.0
        || reader->lengthInSamples <= 0
        || (juce::int64) reader->numChannels * reader->lengthInSamples * 4 > maxDecodedBytes)
        return {};

    auto preview = std::make_shared<Preview>();
    preview->channels = (int) reader->numChannels;
    preview->frames = (int) reader->lengthInSamples;
    preview->sampleRate = reader->sampleRate;
    // Set even for clips that play once: it also switches off the edge ramps in renderClip, so
    // file clips keep their full level at both ends.
    preview->loopClip = true;
    preview->loop = loop;
    preview->bpm = 120.0;
    preview->samples.resize ((size_t) preview->frames * (size_t) preview->channels);

    const auto level = (float) juce::jlimit (0.0, 1.0, gain);
    juce::AudioBuffer<float> block (preview->channels, fileReadBlock);

    for (int start = 0; start < preview->frames; start += fileReadBlock)
    {
        const int n = std::min (fileReadBlock, preview->frames - start);

        if (! reader->read (&block, 0, n, start, true, preview->channels > 1))
            return {};

        for (int ch = 0; ch < preview->channels; ++ch)
        {
            const float* source = block.getReadPointer (ch);
            // Interleaves the reader's separate channels: the right sample of stereo frame 10
            // lands at index 21. Sanitising before scaling by a level of 0..1 keeps the result
            // within -1..1.
            for (int i = 0; i < n; ++i)
                preview->samples[(size_t) (start + i) * (size_t) preview->channels + (size_t) ch] = sanitiseSample (source[i]) * level;
        }
    }

    return preview;
}

void PreviewVoice::install (std::shared_ptr<Preview> preview)
{
    if (preview == nullptr)
        return;

    // Setting running before the swap would let an old clip that is fading out carry on; setting
    // it afterwards would let a block in between start fading the new one.
    slot.replace (std::move (preview), [this] (Preview*) { running = true; });
}

PreviewVoice::Status PreviewVoice::getStatus() const
{
    return slot.inspect ([this] (const Preview* preview) {
        Status status;
        status.running = running.load();

        if (preview != nullptr)
        {
            status.installed = true;
            // Stays true while a stopped clip fades, so active and running can differ for a while.
            status.active = preview->active;
            status.position = preview->position;
            status.gain = preview->gain;
        }

        return status;
    });
}

//==============================================================================
void PreviewVoice::render (juce::AudioBuffer<float>& buffer, double hostBpm) noexcept
{
    // A skipped block leaves the clip's position untouched, so playback later resumes where it
    // was.
    slot.tryUse ([&] (Preview* preview) {
        if (preview != nullptr && preview->active)
            renderClip (*preview, buffer, hostBpm);
    });
}

void PreviewVoice::silenceNow() noexcept
{
    // Cleared before the try: if the slot is busy, the clip still fades out in later render calls.
    running = false;
    slot.tryUse ([] (Preview* preview) {
        if (preview != nullptr)
            preview->active = false;
    });
}

void PreviewVoice::renderClip (Preview& p, juce::AudioBuffer<float>& buffer, double hostBpm) const noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // Source frames per host sample: a 44100 Hz clip on a 48000 Hz host advances 0.91875 each
    // time.
    const double ratio = p.sampleRate / hostRate;
    const double tempo = hostBpm > 0.0 ? hostBpm : p.bpm;
    const double beatLength = hostRate * 60.0 / tempo;
    const bool fadingOut = ! running.load();
    const int frames = p.frames;
    const int channels = p.channels;
    const float* samples = p.samples.data();
    float* const* out = buffer.getArrayOfWritePointers();

    // The play state lives in locals for the block (float writes to the output could otherwise
    // alias it) and goes back into the clip on the way out.
    double position = p.position, beatPosition = p.beatPosition;
    float gain = p.gain;
    bool active = true;

    for (int i = 0; i < numSamples; ++i)
    {
        if (fadingOut)
            gain = std::max (0.0f, gain - stopStep);

        if (gain <= 0.0f)
        {
            active = false;
            break;
        }

        const int i0 = (int) position;

        // A beat loop can run past the end of a short clip; it then stays silent until the next
        // beat.
        if (i0 < frames)
        {
            const float frac = (float) (position - i0);
            // The last frame is interpolated with itself, which keeps the read inside the clip.
            const int i1 = std::min (frames - 1, i0 + 1);
            // Clips without whole-clip looping rise from 1/64 at the first frame to full level at
            // the 64th, and fall back to 1/64 at the last, which softens clicks.
            const double envelope = p.loopClip ? 1.0
                                               : std::min ({ (frames - i0) / edgeRampFrames, (i0 + 1) / edgeRampFrames, 1.0 });
            const float level = (float) envelope * gain;
            const float* frame0 = samples + (size_t) i0 * (size_t) channels;
            const float* frame1 = samples + (size_t) i1 * (size_t) channels;

            for (int c = 0; c < numChannels; ++c)
            {
                // A mono clip feeds every output channel; outputs beyond a clip's second channel
                // repeat that channel.
                const int s = std::min (channels - 1, c);
                const float a = frame0[s], b = frame1[s];
                out[c][i] += (a + (b - a) * frac) * level;
            }
        }

        position += ratio;
        beatPosition += 1.0;

        if (p.loop)
        {
            if (p.loopClip)
            {
                if (position >= frames)
                    position = std::fmod (position, (double) frames);
            }
            else if (beatPosition >= beatLength)
            {
                // Keeping the remainder stops beats from drifting. At 140 BPM and 48000 Hz a beat
                // is about 20571.43 samples, so the wrap at 20572 restarts about 0.57 samples in.
                beatPosition = std::fmod (beatPosition, beatLength);
                position = beatPosition * ratio;
            }
        }
        else if (position >= frames)
        {
            active = false;
            break;
        }
    }

    p.position = position;
    p.beatPosition = beatPosition;
    p.gain = gain;
    // A finished clip is only marked inactive and stays in the slot, so nothing is freed here.
    p.active = active;
}
} // namespace kibbo
