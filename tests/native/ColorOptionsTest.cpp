// The command line of kibbo-color, read into settings or refused with one exact line, and the
// small file rules it shares with the console host (bit depths, rounding to an integer file).
#include <gtest/gtest.h>

#include "cli/AudioFiles.h"
#include "cli/ColorOptions.h"
#include "cli/PcmWrite.h"
#include "processor/Parameters.h"

using kibbo::cli::parseCommandLine;

namespace
{
// Splits at spaces, with the single quote as the only quote character, so double quotes remain
// ordinary text. An empty line gives an empty list, as the missing-files case needs.
juce::StringArray words (const char* line)
{
    return juce::StringArray::fromTokens (line, " ", "'");
}

struct Settings
{
    // Position in the order warm, tape, air, grit, counted from 0.
    int style;
    // `mix` is a fraction from 0 to 1 although the command line takes percent: `--mix 12.5` is
    // expected as 0.125.
    float drive, tone, cutoff, mix, output;
    bool match, quality;
};

struct GoodLine
{
    const char* line;
    Settings expected;
};
} // namespace

TEST (ColorOptions, GoodLinesGiveTheSettingsAndThePluginsDefaultsForTheRest)
{
    // Between them the lines put options before, between and after the files, join values with `=`
    // or a space, vary the case of style names and extensions, and use limits such as 18 and -18,
    // which are allowed. In `--tone -6` the dash belongs to the value. Quality is on by default,
    // so only `--no-hq` changes it. A bare `--` ends the options.
    const GoodLine cases[] = {
        { "in.wav out.wav", { 0, 0.0f, 0.0f, 20000.0f, 1.0f, 0.0f, false, true } },
        { "in.wav out.wav --style tape --drive 6 --mix 80 --match --hq", { 1, 6.0f, 0.0f, 20000.0f, 0.8f, 0.0f, true, true } },
        { "--style=GRIT --no-hq in.flac out.FLAC", { 3, 0.0f, 0.0f, 20000.0f, 1.0f, 0.0f, false, false } },
        { "in.wav --tone -6 out.wav --cutoff 1000 --output=-18 --style Air", { 2, 0.0f, -6.0f, 1000.0f, 1.0f, -18.0f, false, true } },
        { "in.wav out.wav --drive 18 --tone 6 --cutoff 20000 --mix 0 --output 6", { 0, 18.0f, 6.0f, 20000.0f, 0.0f, 6.0f, false, true } },
        { "in.wav out.wav --drive 2.5e0 --mix 12.5", { 0, 2.5f, 0.0f, 20000.0f, 0.125f, 0.0f, false, true } },
        { "-- -in.wav -out.wav", { 0, 0.0f, 0.0f, 20000.0f, 1.0f, 0.0f, false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto parsed = parseCommandLine (words (c.line));
        // Stops the test here on a refusal, because the next line dereferences the optional.
        ASSERT_TRUE (parsed.options.has_value()) << parsed.error;
        const auto& o = *parsed.options;
        EXPECT_EQ (o.style, c.expected.style);
        EXPECT_EQ (o.driveDb, c.expected.drive);
        EXPECT_EQ (o.toneDb, c.expected.tone);
        EXPECT_EQ (o.cutoffHz, c.expected.cutoff);
        // Percent divided by 100 may round differently from the literal, so a few units in the
        // last place are allowed. The other numbers must match exactly.
        EXPECT_FLOAT_EQ (o.mix, c.expected.mix);
        EXPECT_EQ (o.outputDb, c.expected.output);
        EXPECT_EQ (o.match, c.expected.match);
        EXPECT_EQ (o.quality, c.expected.quality);
    }

    // The table compares settings only, so the file names are checked here: after `--` a word with
    // a leading dash is a file.
    const auto files = parseCommandLine (words ("-- -in.wav -out.wav"));
    EXPECT_EQ (files.options->input, "-in.wav");
    EXPECT_EQ (files.options->output, "-out.wav");
}

TEST (ColorOptions, BadLinesAreRefusedWithOneExactLine)
{
    // A number must use up its whole text, so `6dB` and `0.8x` fail, and nan and inf do not count
    // as numbers. Limits are inclusive: 18 passes above, 18.01 is refused here. `--drive` at the
    // end has no value, while `--drive=` has an empty one, with a different message. `--hq` and
    // `--no-hq` are one setting, so giving both is a repeat, reported under the later word.
    const std::pair<const char*, const char*> cases[] = {
        { "", "missing input and output files" },
        { "in.wav", "missing output file" },
        { "in.wav out.wav extra.wav", "unexpected argument \"extra.wav\": give one input and one output file" },
        { "in.wav out.mp3", "output must end in .wav or .flac: \"out.mp3\"" },
        { "in.wav out", "output must end in .wav or .flac: \"out\"" },
        { "in.wav out.wav --loud", "unknown option \"--loud\"" },
        { "in.wav out.wav -x", "unknown option \"-x\"" },
        { "in.wav out.wav --drive", "--drive needs a value" },
        { "in.wav out.wav --drive loud", "--drive needs a number in dB, not \"loud\"" },
        { "in.wav out.wav --drive 6dB", "--drive needs a number in dB, not \"6dB\"" },
        { "in.wav out.wav --drive nan", "--drive needs a number in dB, not \"nan\"" },
        { "in.wav out.wav --drive inf", "--drive needs a number in dB, not \"inf\"" },
        { "in.wav out.wav --drive=", "--drive needs a number in dB, not \"\"" },
        { "in.wav out.wav --drive 18.01", "--drive must be between 0 and 18 dB, not 18.01" },
        { "in.wav out.wav --drive -1", "--drive must be between 0 and 18 dB, not -1" },
        { "in.wav out.wav --tone 7", "--tone must be between -6 and 6 dB, not 7" },
        { "in.wav out.wav --cutoff 999", "--cutoff must be between 1000 and 20000 Hz, not 999" },
        { "in.wav out.wav --cutoff 22050", "--cutoff must be between 1000 and 20000 Hz, not 22050" },
        { "in.wav out.wav --mix 101", "--mix must be between 0 and 100 %, not 101" },
        { "in.wav out.wav --mix 0.8x", "--mix needs a number in %, not \"0.8x\"" },
        { "in.wav out.wav --output -19", "--output must be between -18 and 6 dB, not -19" },
        { "in.wav out.wav --style loud", "--style must be warm, tape, air or grit, not \"loud\"" },
        { "in.wav out.wav --style", "--style needs a value" },
        { "in.wav out.wav --match=1", "--match takes no value" },
        { "in.wav out.wav --drive 3 --drive 4", "--drive repeats an earlier setting" },
        { "in.wav out.wav --hq --no-hq", "--no-hq repeats an earlier setting" },
        { "in.wav out.wav --match --match", "--match repeats an earlier setting" },
    };

    for (const auto& [line, error] : cases)
    {
        SCOPED_TRACE (line);
        const auto parsed = parseCommandLine (words (line));
        EXPECT_FALSE (parsed.options.has_value());
        // A refusal must not look like a request for help, since the two are separate results.
        EXPECT_FALSE (parsed.help);
        EXPECT_EQ (parsed.error, error);
    }
}

TEST (ColorOptions, HelpWinsAndListsEveryRangeFromTheParameters)
{
    // Help is recognised even when the rest of the line would be refused, such as an .mp3 output
    // or a drive of 99.
    for (const auto* line : { "--help", "in.wav out.mp3 -h", "--drive 99 --help" })
        EXPECT_TRUE (parseCommandLine (words (line)).help) << line;

    // After `--` the word is a file name, not a request for help.
    EXPECT_FALSE (parseCommandLine (words ("-- --help out.wav")).help);

    const auto usage = kibbo::cli::usageText();
    // The number in square brackets is the default, as `[20000]` for the cutoff.
    for (const auto* text : { "--drive DB", "0 to 18 dB [0]", "-6 to 6 dB [0]", "1000 to 20000 Hz [20000]", "0 to 100 % [100]",
                              "-18 to 6 dB [0]", "warm|tape|air|grit", "--match", "--no-hq" })
        EXPECT_TRUE (usage.contains (text)) << text;
}

TEST (ColorFiles, OutputDepthIsTheInputsWhereTheFormatHoldsIt)
{
    const juce::Array<int> wav { 8, 16, 24, 32 }, flac { 16, 24 };
    // A depth the format offers is kept. Otherwise the next higher one is taken, 20 to 24 in WAV
    // and 8 to 16 in FLAC, and if there is none, the highest: 32 becomes 24 in FLAC.
    const std::tuple<const juce::Array<int>*, int, int> cases[] = {
        { &wav, 16, 16 }, { &wav, 24, 24 }, { &wav, 32, 32 }, { &wav, 8, 8 }, { &wav, 20, 24 },
        { &flac, 16, 16 }, { &flac, 24, 24 }, { &flac, 8, 16 }, { &flac, 32, 24 },
    };

    for (const auto& [possible, source, expected] : cases)
        EXPECT_EQ (kibbo::render::outputBitDepth (*possible, source), expected) << source << " bits";
}

TEST (ColorFiles, IntegerFilesGetTheNearestStepAndFullScaleIsClipped)
{
    // Loud samples as a 16-bit file holds them, values between steps, and beyond full scale.
    const float in[] = { 32767.0f / 32768.0f, -1.0f, 16384.0f / 32768.0f, -12345.0f / 32768.0f,
                         100.4f / 32768.0f, 100.6f / 32768.0f, -100.6f / 32768.0f, 1.5f, -1.5f, 0.0f };
    // One step is 1/32768. 100.6 steps become 101 and -100.6 become -101, so rounding is to the
    // nearest step, not towards zero. The range is uneven: -1.0 fits exactly as -32768, while the
    // positive side ends at 32767.
    const int expected[] = { 32767, -32768, 16384, -12345, 100, 101, -101, 32767, -32768, 0 };
    constexpr int n = (int) std::size (in);

    // Declared outside the inner scope because it must outlive the writer. Leaving that scope
    // destroys the writer, which completes the WAV header before the data is read back.
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, n);
        buffer.copyFrom (0, 0, in, n);

        kibbo::render::PcmWriter pcm (*writer, n);
        ASSERT_TRUE (pcm.write (buffer, 0, n));
        // Only 1.5 and -1.5 count as clipped; -1.0 is exactly representable.
        EXPECT_EQ (pcm.getClippedSamples(), 2);
    }

    juce::WavAudioFormat wav;
    // The `false` makes the stream read `bytes` in place without a copy, so `bytes` must stay
    // alive and unchanged as long as the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, n);
    int samples[n] = {};
    int* channels[] = { samples, nullptr };
    ASSERT_TRUE (reader->read (channels, 1, 0, n, false));

    // The reader delivers integers left-aligned in 32 bits, so a 16-bit value arrives multiplied
    // by 65536 and the division restores it exactly, also for negative values.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (samples[i] / 65536, expected[i]) << "sample " << i;
}
