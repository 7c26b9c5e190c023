/*
 * Gathers what a render needs before any audio is processed: a reader that has passed the checks,
 * and an encoder whose format follows the output's extension. openSource tests the paths before it
 * parses the input, stops at the first failure and returns either a reader or an error.
 * createWriter is called later with that reader, and depends on openSource having refused an
 * output name with an unknown extension.
 */
#include "cli/AudioFiles.h"

#include <sys/stat.h>

namespace kibbo::render
{
namespace
{
// Below this the colour stage's filters are not designed to run (ColorEffect limits its rate).
constexpr double lowestSampleRate = 8000.0;

// The smallest header a WAV file can have: RIFF, a 16-byte fmt chunk and the data chunk's
// header. A file shorter than this plus the audio its header announces was cut off.
constexpr juce::int64 smallestWavHeader = 12 + 8 + 16 + 8;

// The manager owns the two formats and goes away on return, while the reader keeps the input
// stream. The result is null when neither format recognises the content.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& input)
{
    // Found by content, not by name: a FLAC file saved as .wav is still read.
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (input.createInputStream()));
}

juce::String whyUnreadable (const juce::File& input)
{
    // Tested first because existsAsFile is also false for a folder, which would then be reported
    // as missing.
    if (input.isDirectory())
        return "cannot read " + quoted (input) + ": it is a folder";

    if (! input.existsAsFile())
        return "cannot read " + quoted (input) + ": no such file";

    // Opened here just to get the system's own reason, such as a denied permission; a null reader
    // could not tell that apart from a damaged file.
    juce::FileInputStream in (input);

    if (in.failedToOpen())
        return "cannot read " + quoted (input) + ": " + in.getStatus().getErrorMessage().toLowerCase();

    return {};
}

// Looks at the name and the folders without opening the output, so a full disk or a denied write
// shows up later, during rendering. An output that does not exist yet passes.
juce::String whyUnwritable (const juce::File& output)
{
    if (formatForOutput (output) == nullptr)
        return unsupportedOutput (output.getFullPathName());

    if (output.isDirectory())
        return "cannot write " + quoted (output) + ": it is a folder";

    if (! output.getParentDirectory().isDirectory())
        return "cannot write " + quoted (output) + ": no folder " + quoted (output.getParentDirectory());

    return {};
}

bool endsEarly (const juce::File& input, const juce::AudioFormatReader& reader)
{
    // FLAC is compressed, so its file size says nothing about how many frames it should hold.
    if (reader.getFormatName() != juce::WavAudioFormat().getFormatName())
        return false;

    // For 48000 frames of 16-bit stereo this is 4 bytes per frame, so the file must have at least
    // 44 + 192000 = 192044 bytes. Extra chunks make a whole file longer, so they do not get it
    // refused.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return input.getSize() < smallestWavHeader + reader.lengthInSamples * bytesPerFrame;
}

int compressionOption (juce::AudioFormat& format)
{
    // FLAC's options run from fastest to smallest; the encoder's own default is the usual choice.
    const auto options = format.getQualityOptions();

    for (int i = 0; i < options.size(); ++i)
        if (options[i].containsIgnoreCase ("default"))
            return i;

    // Also the answer for a format that offers no options, such as WAV.
    return 0;
}
} // namespace

juce::AudioFormat* formatForOutput (const juce::File& output)
{
    // The returned pointer refers to one of these shared objects, so callers must not delete it.
    static juce::WavAudioFormat wav;
    static juce::FlacAudioFormat flac;
    const auto extension = output.getFileExtension();

    if (extension.equalsIgnoreCase (".wav"))
        return &wav;

    if (extension.equalsIgnoreCase (".flac"))
        return &flac;

    return nullptr;
}

juce::String unsupportedOutput (const juce::String& name)
{
    return "output must end in .wav or .flac: \"" + name + "\"";
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    // stat follows symbolic links, and hard links share an inode, so both kinds of alias are
    // caught. An output that does not exist yet makes stat fail, which counts as a different file.
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int outputBitDepth (const juce::Array<int>& possible, int sourceBits)
{
    // Sorted in a copy so that the first depth that is large enough is also the smallest such
    // depth. With 16 and 24 possible, a source of 20 bits gets 24, and one of 32 bits falls
    // through to the last, 24.
    auto depths = possible;
    depths.sort();

    for (auto depth : depths)
        if (depth >= sourceBits)
            return depth;

    return depths.getLast();
}

Source openSource (const juce::File& input, const juce::File& output)
{
    Source source;

    if (source.error = whyUnreadable (input); source.error.isNotEmpty())
        return source;

    // Comes after the input is known to exist and before any writing, because finishing a render
    // replaces the output and would destroy the source.
    if (isSameFile (input, output))
    {
        source.error = quoted (output) + " is the input file; choose another output";
        return source;
    }

    if (source.error = whyUnwritable (output); source.error.isNotEmpty())
        return source;

    auto reader = readerFor (input);

    // The null test must stay first, since the later branches dereference the reader.
    if (reader == nullptr)
        source.error = quoted (input) + " is not a WAV or FLAC file this tool can read, or it is damaged";
    else if (endsEarly (input, *reader))
        source.error = quoted (input) + " is damaged: the file ends before its audio does";
    else if (reader->numChannels < 1 || reader->numChannels > 2)
        source.error = quoted (input) + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo files can be coloured";
    else if (reader->sampleRate < lowestSampleRate)
        source.error = quoted (input) + " has a sample rate of " + juce::String (reader->sampleRate, 0) + " Hz; the colour effect needs at least "
                     + juce::String (lowestSampleRate, 0) + " Hz";

    // The reader is handed over just when no check failed, so a caller may test either field. A
    // refused reader is closed on return.
    if (source.error.isEmpty())
        source.reader = std::move (reader);

    return source;
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& output, std::unique_ptr<juce::OutputStream>& stream,
                                                       const juce::AudioFormatReader& source, juce::String& error)
{
    auto& format = *formatForOutput (output);   // openSource refused any other name
    const int bits = outputBitDepth (format.getPossibleBitDepths(), (int) source.bitsPerSample);
    // The encoder gets the raw stream pointer while `stream` still owns it. If creation fails,
    // `stream` remains responsible for deleting it; on success the release below prevents a second
    // delete. The empty braces mean that no metadata is passed on from the source.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), source.sampleRate, source.numChannels, bits, {},
                                                                             compressionOption (format)));

    if (writer == nullptr)
        error = "cannot write a " + juce::String (bits) + "-bit " + format.getFormatName() + " at " + juce::String (source.sampleRate, 0) + " Hz";
    else
        stream.release();   // the writer owns it now

    return writer;
}
} // namespace kibbo::render
