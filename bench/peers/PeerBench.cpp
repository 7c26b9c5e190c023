// kibbo-peer-bench: what our plug-in costs next to saturation plug-ins a user might otherwise
// reach for, all in one host, on the same 60 s of 48 kHz stereo noise. Figures, not pass/fail.
//
//   kibbo-peer-bench <Kibbo Games.vst3> <pass-through.vst3> <kibbo-peer-voices> [passes]
//
// Our bundle, the trivial pass-through and the peers from Debian (ZamTube and ZamAutoSat VST3,
// Calf Saturator LV2) are loaded from disk through JUCE's hosting; the page-voice rows come from
// kibbo-peer-voices, which drives our processor in-process; sox's overdrive is timed as a child
// process. A peer that is not installed is listed as such and left out of the ratios.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iomanip>
#include <iostream>
#include <sstream>

#include "BlockFeed.h"
#include "CommandRun.h"
#include "HostedRun.h"

namespace
{
using namespace kibbo::peers;

// Only rows of kind ours get ratios. Whether a row serves as a divisor depends on its tag and not
// on its kind, which is how a sox reference gets a column too.
enum class Kind { ours, peer, reference };

// One line of the table. It holds plain values and no plug-in state, so it outlives the host that
// produced it.
struct Row
{
    Kind kind;
    juce::String label;
    juce::String tag;  // column heading when the row is a peer to divide by
    // Empty when the row could not be measured; such a row is printed with its note and takes no
    // part in ratios.
    std::optional<double> seconds;
    juce::String note; // what was in force, or why the row is empty
    // True when the process used clearly more CPU than the timed thread; printed as a star.
    bool otherThreads = false;
};

/** Uniform noise at about -10 dBFS RMS, the same every run. */
juce::AudioBuffer<float> makeNoise()
{
    // The cast applies to the rate alone, giving 48000 * 60 = 2880000 frames per channel.
    juce::AudioBuffer<float> noise (2, (int) benchRate * benchSeconds);
    // The fixed seed keeps runs comparable. Values spread evenly over -0.55 to 0.55 have an RMS of
    // 0.55 / sqrt(3), about 0.318 or -10 dBFS.
    juce::Random random (0x6b6962);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 1.1f - 0.55f);
    return noise;
}

bool writeWav (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), benchRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only once the writer exists; on the failure path above, the unique_ptr still
    // deletes the stream.
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The colour settings every row of ours uses; only the switches differ. */
std::vector<ParameterText> ourSettings (bool enabled, bool doubleRate, bool match)
{
    // The names must match what the plug-in shows a host, apart from case, because measure gives
    // up on the row at the first name it cannot find.
    return { { "Color Enabled", enabled ? "On" : "Off" },
             { "Color Drive", "9" },
             { "Color Tone", "1.5" },
             { "Color High Cut", "12000" },
             { "Color Mix", "1" },
             { "Color Output", "0" },
             { "Color Style", "Warm" },
             { "Color 2x Quality", doubleRate ? "On" : "Off" },
             { "Color RMS Match", match ? "On" : "Off" } };
}

Row hostedRow (PeerHost& host, Kind kind, const juce::String& label, const juce::String& tag, const PluginFile& plugin,
               const std::vector<ParameterText>& settings, const juce::AudioBuffer<float>& noise, int passes)
{
    // Progress goes to standard error, so standard output carries just the table and can be
    // redirected.
    std::cerr << "  timing " << label << std::endl;
    const auto result = host.measure (plugin, settings, noise, passes);
    // The note describes the set-up when there is a cost, and otherwise gives the reason there is
    // none.
    Row row { kind, label, tag, std::nullopt, result.cost ? result.description : result.problem };
    if (result.cost)
    {
        row.seconds = result.cost->thread;
        // The margin of 5 % plus 2 ms absorbs clock noise: for 1 s on the thread, the process must
        // exceed 1.052 s to be marked.
        row.otherThreads = result.cost->process > result.cost->thread * 1.05 + 0.002;
    }
    return row;
}

/** The sox rows: the median of `passes` whole runs, reading and writing the noise as WAV files. */
Row soxRow (const juce::String& label, const juce::String& tag, const juce::File& in, const juce::File& out,
            const juce::StringArray& effect, int passes)
{
    std::cerr << "  timing " << label << std::endl;
    const auto sox = findOnPath ("sox");
    Row row { Kind::reference, label, tag, std::nullopt, {} };
    if (sox.isEmpty())
    {
        row.note = "not installed";
        return row;
    }

    // -V1: failures only; sox warns about the WAV header JUCE writes for floats, which it reads fine.
    juce::StringArray arguments { sox, "-q", "-V1", in.getFullPathName(), out.getFullPathName() };
    // sox expects effects after the output file name; an empty list leaves a plain copy.
    arguments.addArray (effect);
    std::vector<double> seconds;
    for (int i = 0; i < passes; ++i)
    {
        const auto result = runTimed (arguments);
        // One failed run empties the whole row instead of taking a median over fewer passes.
        if (! result.cpuSeconds)
        {
            row.note = result.problem;
            return row;
        }
        seconds.push_back (*result.cpuSeconds);
    }
    std::sort (seconds.begin(), seconds.end());
    // The upper middle for an even count, as in medianOf: index 2 of both four and five runs.
    row.seconds = seconds[seconds.size() / 2];
    row.note = "sox -q -V1 in.wav out.wav" + (effect.isEmpty() ? juce::String() : " " + effect.joinIntoString (" "))
               + "; whole process (start-up, WAV reading and writing included)";
    return row;
}

/** The in-process rows, one per line of kibbo-peer-voices' output. */
std::vector<Row> inProcessRows (const juce::File& voicesExe, const juce::File& noiseFile, int passes)
{
    std::cerr << "  timing ours in-process (page voices)" << std::endl;
    // The child's own CPU time serves only as the success flag here; the figures come from the
    // lines it prints.
    const auto result = runTimed ({ voicesExe.getFullPathName(), noiseFile.getFullPathName(), juce::String (passes) });
    std::vector<Row> rows;
    if (! result.cpuSeconds)
    {
        // A failed run still leaves one row, so the table shows the reason.
        rows.push_back ({ Kind::ours, "ours in-process: page voices", {}, std::nullopt, result.problem });
        return rows;
    }

    for (const auto& line : juce::StringArray::fromLines (result.output.trim()))
    {
        // A result line has three tab-separated fields: a label, the seconds to report, and a
        // second time checked against them with hostedRow's margin. Lines of another shape are
        // skipped.
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() != 3)
            continue;
        Row row { Kind::ours, "ours in-process: " + fields[0], {}, fields[1].getDoubleValue(),
                  "KibboProcessor driven directly (no VST3 wrapper): page voices only sound on page requests" };
        row.otherThreads = fields[2].getDoubleValue() > fields[1].getDoubleValue() * 1.05 + 0.002;
        rows.push_back (row);
    }
    return rows;
}

juce::String fixed (double value, int decimals, int width)
{
    std::ostringstream s;
    // The width is a minimum: 0.5 with 2 decimals and width 10 gives six spaces and 0.50, while
    // width 0 adds no padding and longer numbers are not cut.
    s << std::fixed << std::setprecision (decimals) << std::setw (width) << value;
    return s.str();
}

/** `text` right-aligned in `width` characters. */
juce::String fixedText (const juce::String& text, int width)
{
    return juce::String::repeatedString (" ", std::max (0, width - text.length())) + text;
}

// Left-aligned counterpart of fixedText; text already wider than the column is kept whole and
// pushes the rest of its line to the right.
juce::String padded (juce::String text, int width)
{
    while (text.length() < width)
        text << " ";
    return text;
}

void printTable (const std::vector<Row>& rows, int passes)
{
    // These pointers refer into rows, which stays unchanged for the whole call. Unmeasured and
    // zero-cost rows are left out, so no ratio divides by nothing.
    std::vector<const Row*> divisors;
    for (const auto& row : rows)
        if (row.tag.isNotEmpty() && row.seconds && *row.seconds > 0.0)
            divisors.push_back (&row);

    constexpr int labelWidth = 56;
    constexpr int ratioWidth = 10;
    std::cout << "\nPeer CPU bench: " << benchSeconds << " s of 48 kHz stereo noise in " << benchBlockSize
              << "-frame blocks, median of " << passes << " passes.\n"
              << "CPU s = CPU seconds of the processing thread per 60 s of audio (sox: the whole child process).\n"
              << "Ratio columns: ours / peer (below 1.00 means ours costs less).\n\n";

    // The heading and the rows must add up the same widths: 56 for the label, 10 for the seconds,
    // 1 for the star and 10 per divisor. The single space here stands over the star.
    juce::String heading = padded ("configuration", labelWidth) + fixedText ("CPU s", 10) + " ";
    for (const auto* d : divisors)
        heading << fixedText ("/" + d->tag, ratioWidth);
    std::cout << heading << "\n" << juce::String::repeatedString ("-", heading.length()) << "\n";

    for (const auto& row : rows)
    {
        juce::String line = padded (row.label, labelWidth);
        if (! row.seconds)
        {
            // The reason appears beside the label, and the list of what each row ran leaves this
            // row out.
            std::cout << line << fixedText ("-", 10) << "  (" << row.note << ")\n";
            continue;
        }
        line << fixed (*row.seconds, 4, 10) << (row.otherThreads ? "*" : " ");
        if (row.kind == Kind::ours)
            for (const auto* d : divisors)
            {
                // Small ratios get a third decimal so they do not read as zero.
                const double ratio = *row.seconds / *d->seconds;
                // For example, a ratio of 0.004 prints as 0.004 instead of 0.00, and 0.5 prints as
                // 0.50.
                line << fixed (ratio, ratio < 0.1 ? 3 : 2, ratioWidth);
            }
        std::cout << line.trimEnd() << "\n";
    }

    std::cout << "\nWhat each row ran:\n";
    for (const auto& row : rows)
        if (row.seconds)
            std::cout << "  " << row.label << ": " << row.note << "\n";
    if (std::any_of (rows.begin(), rows.end(), [] (const Row& r) { return r.otherThreads; }))
        std::cout << "  * other threads of the process also used CPU during these passes (not counted above)\n";
}

// Matches the label exactly and treats an unmeasured row as absent, so callers may read seconds
// from any row they get back.
const Row* findRow (const std::vector<Row>& rows, const juce::String& label)
{
    for (const auto& row : rows)
        if (row.label == label && row.seconds)
            return &row;
    return nullptr;
}

// Reports one ratio against its aim without judging it; the exit code does not depend on the
// result.
void printAim (const std::vector<Row>& rows, const juce::String& ours, const juce::String& peer, const juce::String& aim)
{
    const auto* o = findRow (rows, ours);
    const auto* p = findRow (rows, peer);
    std::cout << "  " << aim << ": ";
    // When both rows are missing, only ours is named.
    if (o == nullptr || p == nullptr)
        std::cout << "not measured (" << (o == nullptr ? ours : peer) << " missing)\n";
    else
        std::cout << fixed (*o->seconds, 4, 0) << " s / " << fixed (*p->seconds, 4, 0) << " s = ratio "
                  << fixed (*o->seconds / *p->seconds, 2, 0) << " (aim: at most 1.00)\n";
}
} // namespace

// Returns 2 for wrong usage and 1 when the work folder or noise file cannot be made. Rows that
// fail later are reported in the table and still give 0.
int main (int argc, char* argv[])
{
    if (argc < 4 || argc > 5)
    {
        std::cerr << "usage: kibbo-peer-bench <Kibbo Games.vst3> <pass-through.vst3> <kibbo-peer-voices> [passes]" << std::endl;
        return 2;
    }
    const juce::File oursBundle (juce::String::fromUTF8 (argv[1]));
    const juce::File passThroughBundle (juce::String::fromUTF8 (argv[2]));
    const juce::File voicesExe (juce::String::fromUTF8 (argv[3]));
    // Text that is not a number reads as 0 and is raised to one pass; without the argument there
    // are five.
    const int passes = argc == 5 ? std::max (1, juce::String (argv[4]).getIntValue()) : 5;

    // Keeps JUCE's message manager alive for the hosted plug-ins, so it is created before the host
    // and lasts until main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    // A name not yet in use gives each run its own folder, which can be deleted whole at the end.
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kibbo-peer-bench", "", false);
    if (! work.createDirectory())
    {
        std::cerr << "kibbo-peer-bench: cannot create " << work.getFullPathName() << std::endl;
        return 1;
    }

    const auto noise = makeNoise();
    // The hosted plug-ins read the noise from memory; the file is for the child processes, which
    // get the same samples.
    const auto noiseFile = work.getChildFile ("noise.wav");
    if (! writeWav (noise, noiseFile))
    {
        std::cerr << "kibbo-peer-bench: cannot write " << noiseFile.getFullPathName() << std::endl;
        work.deleteRecursively();
        return 1;
    }

    using Format = PluginFile::Format;
    const PluginFile ours { Format::vst3, oursBundle, {} };
    const PluginFile passThrough { Format::vst3, passThroughBundle, {} };
    const PluginFile zamTube { Format::vst3, juce::File ("/usr/lib/vst3/ZamTube.vst3"), {} };
    const PluginFile zamAutoSat { Format::vst3, juce::File ("/usr/lib/vst3/ZamAutoSat.vst3"), {} };
    // The format is asked for the URI first, and the bundle path serves to check that the plug-in
    // is installed and to widen the search.
    const PluginFile calfSaturator { Format::lv2, juce::File ("/usr/lib/lv2/calf.lv2"), "http://calf.sourceforge.net/plugins/Saturator" };

    std::vector<Row> rows;
    {
        // The scope ends the host before sox is timed, and the rows stay valid because they keep
        // only text and numbers.
        PeerHost host;
        rows.push_back (hostedRow (host, Kind::ours, "ours VST3: effect off", {}, ours, ourSettings (false, true, true), noise, passes));
        rows.push_back (hostedRow (host, Kind::ours, "ours VST3: on 1x (Warm)", {}, ours, ourSettings (true, false, false), noise, passes));
        rows.push_back (hostedRow (host, Kind::ours, "ours VST3: on 2x + match (Warm)", {}, ours, ourSettings (true, true, true), noise, passes));

        for (auto& row : inProcessRows (voicesExe, noiseFile, passes))
            rows.push_back (std::move (row));

        // From here on the settings are empty, so the peers run at their defaults, as their notes
        // will say.
        rows.push_back (hostedRow (host, Kind::peer, "peer VST3: trivial pass-through (in-repo)", "pass", passThrough, {}, noise, passes));
        rows.push_back (hostedRow (host, Kind::peer, "peer VST3: ZamTube (zam-plugins)", "ZamTube", zamTube, {}, noise, passes));
        rows.push_back (hostedRow (host, Kind::peer, "peer VST3: ZamAutoSat (zam-plugins)", "AutoSat", zamAutoSat, {}, noise, passes));
        rows.push_back (hostedRow (host, Kind::peer, "peer LV2: Calf Saturator (calf-plugins)", "Calf", calfSaturator, {}, noise, passes));
    }

    const auto out = work.getChildFile ("out.wav");
    // The plain copy has no tag and so no ratio column. It shows how much of the overdrive row
    // below is start-up and file work.
    rows.push_back (soxRow ("reference CLI: sox plain copy", {}, noiseFile, out, {}, passes));
    rows.push_back (soxRow ("reference CLI: sox overdrive", "sox od", noiseFile, out, { "overdrive" }, passes));
    // The child processes have finished with the noise file by now, and the rows no longer need
    // the folder.
    work.deleteRecursively();

    printTable (rows, passes);
    std::cout << "\nAims:\n";
    // Both labels must repeat the ones given to hostedRow above letter for letter, or the aim
    // prints as not measured.
    printAim (rows, "ours VST3: on 2x + match (Warm)", "peer LV2: Calf Saturator (calf-plugins)",
              "colour on at 2x + match vs Calf Saturator");
    printAim (rows, "ours VST3: effect off", "peer VST3: trivial pass-through (in-repo)", "effect off vs trivial VST3");
    std::cout << std::endl;
    return 0;
}
