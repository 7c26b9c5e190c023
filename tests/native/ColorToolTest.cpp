// kibbo-color as a user runs it: a separate process on real files. Its output is compared with
// the built VST3 bundle rendering the same file through kibbo-host, a dry pass must give the
// input back sample for sample, every refusal is one exact line that leaves files as they were,
// and a long file is rendered in blocks rather than loaded whole.
#include <gtest/gtest.h>

#include "support/ChildRun.h"
#include "support/DiskFull.h"
#include "support/LibraryFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

using namespace kibbo::test;

namespace
{
const juce::File colorTool { KIBBO_COLOR_TOOL }, consoleHost { KIBBO_HOST }, bundle { KIBBO_VST3_BUNDLE };

struct SignalFormat
{
    int channels;
    double rate;
    int bits;   // 32 in a WAV file is float
};

/** Loud noise over a sine, written a block at a time so long files never sit in memory.
    Peaks reach 0.97, so the loudest steps of an integer file are in it. */
void writeSignal (const juce::File& file, const SignalFormat& signal, double seconds)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    auto& format = file.hasFileExtension ("flac") ? static_cast<juce::AudioFormat&> (flac) : wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), signal.rate,
                                                                             (unsigned int) signal.channels, signal.bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();

    juce::Random random (7);
    juce::AudioBuffer<float> block (signal.channels, 4096);
    const auto total = (juce::int64) (seconds * signal.rate);

    for (juce::int64 done = 0; done < total; done += block.getNumSamples())
    {
        const int n = (int) std::min ((juce::int64) block.getNumSamples(), total - done);
        for (int ch = 0; ch < signal.channels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, 0.6f * (float) std::sin (0.05 * (double) (done + i) * (ch + 1)) + 0.37f * (random.nextFloat() * 2.0f - 1.0f));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, n));
    }
}

struct Decoded
{
    int channels = 0, bits = 0;
    double rate = 0.0;
    bool isFloat = false;
    juce::String format;
    std::vector<std::vector<float>> samples;
};

Decoded decode (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Decoded d;
    if (reader == nullptr)
        return d;

    d.channels = (int) reader->numChannels;
    d.bits = (int) reader->bitsPerSample;
    d.rate = reader->sampleRate;
    d.isFloat = reader->usesFloatingPointData;
    d.format = reader->getFormatName();
    juce::AudioBuffer<float> buffer (d.channels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    for (int ch = 0; ch < d.channels; ++ch)
        d.samples.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
    return d;
}

/** Where two decoded files first differ, or empty when they hold the same audio in the same form. */
std::string firstDifference (const Decoded& a, const Decoded& b)
{
    if (a.channels != b.channels || a.rate != b.rate || a.bits != b.bits || a.isFloat != b.isFloat || a.format != b.format)
        return "different form: " + std::to_string (a.channels) + "/" + std::to_string (b.channels) + " channels, "
             + std::to_string (a.bits) + "/" + std::to_string (b.bits) + " bits, " + a.format.toStdString() + "/" + b.format.toStdString();

    for (size_t ch = 0; ch < a.samples.size(); ++ch)
    {
        if (a.samples[ch].size() != b.samples[ch].size())
            return "lengths " + std::to_string (a.samples[ch].size()) + " and " + std::to_string (b.samples[ch].size());

        for (size_t i = 0; i < a.samples[ch].size(); ++i)
            if (a.samples[ch][i] != b.samples[ch][i])
                return "channel " + std::to_string (ch) + " sample " + std::to_string (i) + ": " + std::to_string (a.samples[ch][i])
                     + " and " + std::to_string (b.samples[ch][i]);
    }

    return {};
}

struct Sandbox : TempRoot
{
    juce::File file (const char* name) const { return sandbox.getChildFile (name); }
    juce::String path (const char* name) const { return file (name).getFullPathName(); }

    ChildRun color (juce::StringArray args) const
    {
        args.insert (0, colorTool.getFullPathName());
        return runChild (args, file ("stderr.txt"));
    }

    ChildRun host (juce::StringArray args) const
    {
        args.insert (0, bundle.getFullPathName());
        args.insert (0, "process");
        args.insert (0, consoleHost.getFullPathName());
        return runChild (args, file ("stderr.txt"));
    }
};

juce::StringArray words (const char* line) { return juce::StringArray::fromTokens (line, " ", ""); }

juce::StringArray concat (juce::StringArray a, const juce::StringArray& b)
{
    a.addArray (b);
    return a;
}
} // namespace

TEST (ColorTool, RendersWhatThePluginRendersInAHost)
{
    // The tool and the host feed the same blocks to the same code, so the files must agree bit
    // for bit; hosted, the settings travel as the parameter text a host would send.
    struct Row
    {
        const char* input;
        SignalFormat signal;
        const char* output;
        const char* toolArgs;
        const char* hostSets;
    };
    const Row rows[] = {
        { "a.wav", { 2, 48000.0, 24 }, "a-out.wav", "--style tape --drive 6 --mix 80 --match --hq",
          "colorEnabled=1 colorStyle=Tape colorDrive=6 colorMix=0.8 colorMatch=1" },
        { "a.wav", { 2, 48000.0, 24 }, "b-out.wav", "--style grit --drive 12 --no-hq --tone -3 --cutoff 5000 --output -4",
          "colorEnabled=1 colorStyle=Grit colorDrive=12 colorQuality=0 colorTone=-3 colorCutoff=5000 colorOutput=-4" },
        { "f.wav", { 2, 44100.0, 32 }, "f-out.wav", "--style air --drive 9 --mix 50 --match --output 3",
          "colorEnabled=1 colorStyle=Air colorDrive=9 colorMix=0.5 colorMatch=1 colorOutput=3" },
        { "m.wav", { 1, 96000.0, 16 }, "m-out.flac", "--drive 4 --no-hq --match",
          "colorEnabled=1 colorDrive=4 colorQuality=0 colorMatch=1" },
    };

    Sandbox box;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.output) + " " + row.toolArgs);
        if (! box.file (row.input).exists())
            writeSignal (box.file (row.input), row.signal, 1.5);

        const auto byTool = box.color (concat ({ box.path (row.input), box.path (row.output) }, words (row.toolArgs)));
        ASSERT_EQ (byTool.status, 0) << byTool.stderrText;

        juce::StringArray sets;
        for (const auto& set : words (row.hostSets))
            sets.addArray ({ "--set", set });
        const auto hostedName = juce::String ("hosted-") + row.output;
        const auto byHost = box.host (concat ({ box.path (row.input), box.file (hostedName.toRawUTF8()).getFullPathName() }, sets));
        ASSERT_EQ (byHost.status, 0) << byHost.stderrText;

        const auto tool = decode (box.file (row.output)), hosted = decode (box.file (hostedName.toRawUTF8())), input = decode (box.file (row.input));
        EXPECT_EQ (firstDifference (tool, hosted), "");
        ASSERT_EQ (tool.channels, row.signal.channels);
        EXPECT_EQ (tool.rate, row.signal.rate);
        EXPECT_EQ (tool.samples[0].size(), input.samples[0].size());
        EXPECT_NE (tool.samples[0], input.samples[0]) << "the effect must have coloured the file";
    }
}

TEST (ColorTool, ADryPassGivesTheInputBackSampleForSample)
{
    // Drive 0 and mix 0 leave only the dry path, which the tool's latency compensation must line
    // up exactly; integer files must also come back without a step lost to rounding. (A float
    // file keeps a residue of the smoothed mix far below one step of 24 bits, so it is not here.)
    struct Row
    {
        const char* input;
        SignalFormat signal;
        const char* output;
    };
    const Row rows[] = {
        { "s16.wav", { 2, 44100.0, 16 }, "s16-out.wav" },
        { "m24.wav", { 1, 48000.0, 24 }, "m24-out.wav" },
        { "s24.flac", { 2, 48000.0, 24 }, "s24-out.flac" },
        { "s16.flac", { 2, 22050.0, 16 }, "s16-out.wav" },
        { "s8.wav", { 2, 8000.0, 8 }, "s8-out.wav" },
    };

    Sandbox box;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.input);
        writeSignal (box.file (row.input), row.signal, 1.2);
        const auto run = box.color ({ box.path (row.input), box.path (row.output), "--drive", "0", "--mix", "0", "--style", "grit" });
        ASSERT_EQ (run.status, 0) << run.stderrText;

        auto input = decode (box.file (row.input));
        const auto output = decode (box.file (row.output));

        if (input.format != output.format)
            input.format = output.format;   // FLAC in, WAV out: the audio must still be the same

        EXPECT_EQ (firstDifference (input, output), "");
    }
}

TEST (ColorTool, RefusalsAreOneLineAndLeaveEveryFileAsItWas)
{
    Sandbox box;
    writeSignal (box.file ("good.wav"), { 2, 48000.0, 16 }, 1.0);
    const auto goodBytes = fileBytes (box.file ("good.wav"));
    ASSERT_TRUE (box.file ("out.wav").replaceWithText ("before"));
    ASSERT_TRUE (box.file ("notes.txt").replaceWithText ("not audio at all, just words"));
    ASSERT_TRUE (box.file ("folder.wav").createDirectory());
    const auto cut = wavBytes (2, 48000, 16, 96000, 4000);   // announces 0.5 s, holds a tenth of it
    ASSERT_TRUE (box.file ("cut.wav").replaceWithData (cut.getData(), cut.getSize()));
    const auto three = wavBytes (3, 48000, 16, 600, 600);
    ASSERT_TRUE (box.file ("three.wav").replaceWithData (three.getData(), three.getSize()));
    ASSERT_TRUE (box.file ("good.wav").createSymbolicLink (box.file ("link.wav"), true));
    ASSERT_EQ (::link (box.path ("good.wav").toRawUTF8(), box.path ("hard.wav").toRawUTF8()), 0);

    const auto q = [&] (const char* name) { return "\"" + box.path (name) + "\""; };

    struct Row
    {
        juce::String input, output, message;
        int status;
    };
    std::vector<Row> rows {
        { box.path ("missing.wav"), box.path ("out.wav"), "cannot read " + q ("missing.wav") + ": no such file", 1 },
        { box.path ("folder.wav"), box.path ("out.wav"), "cannot read " + q ("folder.wav") + ": it is a folder", 1 },
        { box.path ("notes.txt"), box.path ("out.wav"), q ("notes.txt") + " is not a WAV or FLAC file this tool can read, or it is damaged", 1 },
        { box.path ("cut.wav"), box.path ("out.wav"), q ("cut.wav") + " is damaged: the file ends before its audio does", 1 },
        { box.path ("three.wav"), box.path ("out.wav"), q ("three.wav") + " has 3 channels; only mono and stereo files can be coloured", 1 },
        { box.path ("good.wav"), box.path ("good.wav"), q ("good.wav") + " is the input file; choose another output", 1 },
        { box.path ("good.wav"), box.path ("link.wav"), q ("link.wav") + " is the input file; choose another output", 1 },
        { box.path ("good.wav"), box.path ("hard.wav"), q ("hard.wav") + " is the input file; choose another output", 1 },
        { box.path ("link.wav"), box.path ("good.wav"), q ("good.wav") + " is the input file; choose another output", 1 },
        { box.path ("good.wav"), box.path ("out.mp3"), "output must end in .wav or .flac: " + q ("out.mp3"), 2 },
        { box.path ("good.wav"), box.path ("none/out.wav"), "cannot write " + q ("none/out.wav") + ": no folder " + q ("none"), 1 },
        { box.path ("good.wav"), box.path ("folder.wav"), "cannot write " + q ("folder.wav") + ": it is a folder", 1 },
    };

    // Root reads every file whatever its mode, so only another user can see this refusal.
    if (::geteuid() != 0)
    {
        ASSERT_TRUE (box.file ("locked.wav").replaceWithText ("x"));
        ASSERT_TRUE (box.file ("locked.wav").setReadOnly (true));
        ::chmod (box.path ("locked.wav").toRawUTF8(), 0);
        rows.push_back ({ box.path ("locked.wav"), box.path ("out.wav"), "cannot read " + q ("locked.wav") + ": permission denied", 1 });
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.input + " -> " + row.output);
        const auto run = box.color ({ row.input, row.output, "--drive", "6" });
        EXPECT_EQ (run.status, row.status);
        EXPECT_EQ (run.stderrText, "kibbo-color: " + row.message + "\n");
    }

    // A disk that fills half-way: the old output stays and no temporary file is left.
    {
        ScopedWriteLimit full (16384);
        const auto run = box.color ({ box.path ("good.wav"), box.path ("out.wav") });
        EXPECT_EQ (run.status, 1);
        EXPECT_EQ (run.stderrText, "kibbo-color: could not write " + q ("out.wav") + " (disk full or not writable); " + q ("out.wav") + " is unchanged\n");
    }

    EXPECT_EQ (box.file ("out.wav").loadFileAsString(), "before");
    EXPECT_EQ (fileBytes (box.file ("good.wav")), goodBytes);
    EXPECT_TRUE (box.file ("link.wav").isSymbolicLink());

    juce::StringArray names;
    for (const auto& f : box.sandbox.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        names.add (f.getFileName());
    for (const auto& f : box.sandbox.findChildFiles (juce::File::findFiles, false, ".*"))
        names.add (f.getFileName());
    names.sort (false);
    juce::StringArray expected { "cut.wav", "folder.wav", "good.wav", "hard.wav", "link.wav", "notes.txt", "out.wav", "three.wav" };
    if (::geteuid() != 0)
        expected.add ("locked.wav");
    expected.sort (false);
    EXPECT_EQ (names, expected) << "nothing written, no temporary file left";
}

TEST (ColorTool, ALongFileIsRenderedInBlocksNotLoadedWhole)
{
    // Ten minutes and twenty seconds of 16-bit mono: if the tool held the file, or its output,
    // its peak memory would grow by about the difference in size; it may grow by far less.
    Sandbox box;
    const SignalFormat signal { 1, 22050.0, 16 };
    writeSignal (box.file ("short.wav"), signal, 20.0);
    writeSignal (box.file ("long.wav"), signal, 600.0);
    const auto sizeDifference = box.file ("long.wav").getSize() - box.file ("short.wav").getSize();

    const auto shortRun = box.color ({ box.path ("short.wav"), box.path ("short-out.wav"), "--style", "tape", "--drive", "6" });
    ASSERT_EQ (shortRun.status, 0) << shortRun.stderrText;
    const auto longRun = box.color ({ box.path ("long.wav"), box.path ("long-out.wav"), "--style", "tape", "--drive", "6" });
    ASSERT_EQ (longRun.status, 0) << longRun.stderrText;

    const auto growth = (juce::int64) (longRun.peakKilobytes - shortRun.peakKilobytes) * 1024;
    std::cout << "peak memory: " << shortRun.peakKilobytes << " kB for 20 s, " << longRun.peakKilobytes << " kB for 600 s ("
              << sizeDifference / 1024 << " kB more input)" << std::endl;
    EXPECT_LT (growth, sizeDifference / 20);

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (box.file ("long-out.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) (600.0 * signal.rate));
}
