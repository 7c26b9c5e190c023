/*
 * Feeds a file through an audio processor in blocks and writes a result with the source's length
 * and alignment. Positions count the frames fed: a silent preroll, the file, then silence as long
 * as the processor's latency. readBlock fills the input from that timeline, and renderFile drops
 * the preroll and latency from the front of what comes out. Writing happens inside the callback
 * given to replaceFileWith, where returning false reports failure.
 */
#include "cli/FileRenderer.h"

#include "cli/AudioFiles.h"
#include "cli/PcmWrite.h"
#include "common/FileWrite.h"

namespace kibbo::render
{
namespace
{
juce::String prepare (juce::AudioProcessor& processor, const juce::AudioFormatReader& source)
{
    // Two channels are assumed when the source is not mono, so the caller must have refused wider
    // files.
    const auto channels = source.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor.setBusesLayout (layout))
        return "the plug-in does not take " + channels.getDescription().toLowerCase() + " audio";

    // Set before prepareToPlay, so the processor already knows while preparing that it runs
    // offline.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (source.sampleRate, blockSize);
    processor.prepareToPlay (source.sampleRate, blockSize);
    return {};
}

/** Where the frames the processor is fed come from: silence, the file, silence again. */
struct Timeline
{
    // With 1024 preroll frames, 1000 file frames and a latency of 10, 2034 frames are fed and 1034
    // dropped, leaving the file's 1000.
    juce::int64 preroll, fileFrames, latency;

    juce::int64 fed() const noexcept { return preroll + fileFrames + latency; }
    juce::int64 dropped() const noexcept { return preroll + latency; }
};

bool readBlock (juce::AudioFormatReader& source, const Timeline& t, juce::int64 position, juce::AudioBuffer<float>& block, int n)
{
    // The buffer still holds the last block's processed audio, and whatever the file does not
    // cover must be silence.
    block.clear();
    // With a preroll of 1024 and 1000 file frames, a block of 512 at 1536 covers 1536 to 2024: it
    // reads 488 frames from file frame 512, and its last 24 stay silent.
    const auto first = std::max (position, t.preroll);
    const auto last = std::min (position + n, t.preroll + t.fileFrames);

    if (first >= last)
        return true;

    const int offset = (int) (first - position);
    float* channels[2] = {};

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        channels[ch] = block.getWritePointer (ch, offset);

    return source.read (channels, block.getNumChannels(), first - t.preroll, (int) (last - first));
}
} // namespace

RenderOutcome renderFile (juce::AudioProcessor& processor, juce::AudioFormatReader& source, const juce::File& output,
                          const ProgressCallback& progress)
{
    RenderOutcome outcome;
    // Noted before anything is written, because the failure message depends on it.
    const bool outputExisted = output.exists();

    if (outcome.error = prepare (processor, source); outcome.error.isNotEmpty())
        return outcome;

    // Rounded up to whole blocks, so the file's first frame falls on a block boundary.
    const auto prerollBlocks = (juce::int64) std::ceil (prerollSeconds * source.sampleRate / blockSize);
    // The latency is read after prepare, since the layout and rate can affect it.
    const Timeline timeline { prerollBlocks * blockSize, source.lengthInSamples, processor.getLatencySamples() };
    outcome.latency = (int) timeline.latency;

    juce::AudioBuffer<float> block ((int) source.numChannels, blockSize);
    juce::MidiBuffer midi;

    const bool written = replaceFileWith (output, [&] (std::unique_ptr<juce::OutputStream> stream) {
        auto writer = createWriter (output, stream, source, outcome.error);

        if (writer == nullptr)
            return false;

        PcmWriter pcm (*writer, blockSize);

        for (juce::int64 position = 0; position < timeline.fed(); position += blockSize)
        {
            const int n = (int) std::min ((juce::int64) blockSize, timeline.fed() - position);

            if (! readBlock (source, timeline, position, block, n))
            {
                outcome.error = "the input could not be read at " + juce::String ((double) (position - timeline.preroll) / source.sampleRate, 1)
                              + " s (damaged?)";
                return false;
            }

            // Shares the block's memory, so processing happens in place and the last, shorter
            // block has its true length.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
            processor.processBlock (view, midi);

            // With 1034 frames to drop, a block of 512 at position 1024 skips 10 and writes 502;
            // earlier blocks are skipped whole.
            const int skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, timeline.dropped() - position);

            // Leaves the error empty, so the general message about writing is filled in below.
            if (skip < n && ! pcm.write (view, skip, n - skip))
                return false;

            // Stays at 0 during the preroll and at the full length during the closing silence.
            const auto done = juce::jlimit ((juce::int64) 0, timeline.fileFrames, position + n - timeline.preroll);

            if (progress != nullptr && ! progress (done, timeline.fileFrames))
            {
                outcome.error = "interrupted";
                return false;
            }
        }

        outcome.clippedSamples = pcm.getClippedSamples();
        writer.reset();   // writes the header and closes the stream, so the file can be checked
        return true;
    });

    // Runs after success and failure alike, to match the prepareToPlay call in prepare.
    processor.releaseResources();

    // Keeps a more exact reason if the callback already gave one.
    if (! written && outcome.error.isEmpty())
        outcome.error = "could not write " + quoted (output) + " (disk full or not writable)";

    if (! written)
        outcome.error << (outputExisted ? "; " + quoted (output) + " is unchanged" : juce::String ("; no output was written"));

    return outcome;
}
} // namespace kibbo::render
