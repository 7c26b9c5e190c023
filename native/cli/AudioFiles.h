#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kibbo::render
{
/** The input file opened for reading, or the one-line reason it cannot be coloured into
    `output`. Checked here, before anything is processed: that the input is a readable WAV or
    FLAC file, mono or stereo, not cut short, at a rate the colour stage runs at, and that the
    output is not the input under another name (a symlink or a hard link included). */
struct Source
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error;
};

Source openSource (const juce::File& input, const juce::File& output);

/** A writer for `output` in the format its extension names, with the source's rate and
    channels, at the source's bit depth or the nearest the format holds. Takes the stream only
    when it returns a writer; sets `error` otherwise. */
std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& output, std::unique_ptr<juce::OutputStream>& stream,
                                                       const juce::AudioFormatReader& source, juce::String& error);

/** The depth a format with `possible` depths should write for a source of `sourceBits`: the
    same, or else the next deeper, or else the deepest it has. */
int outputBitDepth (const juce::Array<int>& possible, int sourceBits);

/** The format an output file's extension names (.wav or .flac, in any case), or nullptr. */
juce::AudioFormat* formatForOutput (const juce::File& output);

/** The message for an output name formatForOutput refuses. */
juce::String unsupportedOutput (const juce::String& name);

/** True when both names lead to one file on disk (same device and inode). */
bool isSameFile (const juce::File& a, const juce::File& b);

/** How files are named in messages. */
juce::String quoted (const juce::File& file);
} // namespace kibbo::render
