// `libraryRequest`: the collection job on a real folder. The input is the request's JSON text,
// optionally followed by a zero byte and the bytes of an existing "manifest.json". Whatever
// arrives, the answer carries the request's id and exactly one of `error` and `value`, and a
// readable index is never left unreadable.

#include "FuzzSupport.h"

#include "common/BoundedJson.h"
#include "library/LibraryRecord.h"
#include "library/Manifest.h"
#include "library/SoundLibrary.h"

using namespace kibbo;

namespace
{
juce::File makeRoot()
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kibbo-fuzz-library-" + juce::String (juce::Time::currentTimeMillis()));
    root.deleteRecursively();
    return root;
}

/** A one-frame 16-bit mono WAV, so entries named in a seed manifest have audio to load. */
juce::MemoryBlock tinyWav()
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write ("RIFF", 4); out.writeInt (38);
    out.write ("WAVEfmt ", 8); out.writeInt (16);
    out.writeShort (1); out.writeShort (1); out.writeInt (44100); out.writeInt (88200);
    out.writeShort (2); out.writeShort (16);
    out.write ("data", 4); out.writeInt (2); out.writeShort (0);
    out.flush();
    return bytes;
}

/** Gives the first record with a valid id an audio file, as a collection in use would have. */
void giveFirstEntryAudio (const juce::File& root, const juce::var& records)
{
    if (const auto* array = records.getArray())
        for (const auto& record : *array)
            if (const auto id = record.getProperty ("id", {}); library::isValidId (id))
            {
                const auto assets = root.getChildFile ("assets");
                assets.createDirectory();
                const auto wav = tinyWav();
                assets.getChildFile (id.toString() + ".audio").replaceWithData (wav.getData(), wav.getSize());
                return;
            }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto root = makeRoot();
    root.deleteRecursively();

    const auto parts = fuzz::splitAtZero (data, size);

    // The request comes over the bridge; the manifest is whatever is on the disk.
    juce::var request;
    if (! fuzz::parseBridgeJson (reinterpret_cast<const uint8_t*> (parts.first.data()), parts.first.size(), request))
        return 0;

    bool readableBefore = true;
    if (parts.hasSecond)
    {
        fuzz::require (root.createDirectory().wasOk(), "temporary root created");
        library::manifestFile (root).replaceWithData (parts.second.data(), parts.second.size());

        const auto before = library::readManifest (root);
        readableBefore = before.has_value();
        if (readableBefore)
            giveFirstEntryAudio (root, *before);
    }

    const auto answer = library::handleLibraryRequest (request, root, 2000);

    fuzz::require (answer.isObject(), "answer is an object");
    fuzz::require (answer.getProperty ("requestId", {}) == request.getProperty ("requestId", {}), "requestId copied");
    const bool hasError = answer.hasProperty ("error");
    const bool hasValue = answer.hasProperty ("value");
    fuzz::require (hasError != hasValue, "exactly one of error and value");
    if (hasError)
        fuzz::require (answer["error"].toString().endsWith (juce::String::fromUTF8 ("\xe3\x80\x82")), "error is a sentence");

    if (readableBefore)
        fuzz::require (library::readManifest (root).has_value(), "a readable index stays readable");

    return 0;
}
