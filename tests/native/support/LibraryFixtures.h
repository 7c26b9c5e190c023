#pragma once

#include "library/SoundLibrary.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <initializer_list>
#include <utility>

namespace kibbo::test
{
/** A fresh sandbox folder per test; the collection root is its child "Library", which does not
    exist until a job creates it. The sandbox is removed afterwards (by the test, not the store). */
struct TempRoot
{
    TempRoot()
        : sandbox (juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("kibbo-library-test-" + juce::Uuid().toDashedString().substring (0, 8), {}, false)),
          root (sandbox.getChildFile ("Library"))
    {
        sandbox.createDirectory();
    }

    ~TempRoot()
    {
        // Folders a test made read-only or odd must not keep the sandbox alive.
        sandbox.deleteRecursively();
    }

    juce::File sandbox, root;
};

/** The 44-byte canonical WAV header followed by `actualDataBytes` zero bytes, announcing
    `claimedDataBytes` of PCM data. Claiming more than is present lets a test describe a long
    file with a few bytes. */
inline juce::MemoryBlock wavBytes (int channels, int sampleRate, int bitsPerSample,
                                   juce::uint32 claimedDataBytes, size_t actualDataBytes)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = (juce::uint16) (channels * bitsPerSample / 8);

    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + claimedDataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (bitsPerSample == 32 ? 3 : 1);    // PCM, or IEEE float for 32 bits
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    out.writeRepeatedByte (0, actualDataBytes);

    return out.getMemoryBlock();
}

/** A short, complete 16-bit WAV of silence. */
inline juce::MemoryBlock smallWav (int channels = 1, int sampleRate = 44100, int frames = 64)
{
    const auto dataBytes = (juce::uint32) (channels * frames * 2);
    return wavBytes (channels, sampleRate, 16, dataBytes, dataBytes);
}

/** Nine MPEG-1 Layer III frames of silence, no tags (see fixtures/README.md). */
inline juce::MemoryBlock mp3Fixture()
{
    juce::MemoryBlock bytes;
    juce::File (KIBBO_TEST_FIXTURES).getChildFile ("silence.mp3").loadFileAsData (bytes);
    return bytes;
}

inline juce::String base64 (const juce::MemoryBlock& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

inline juce::String utf8 (const char* text)   { return juce::String::fromUTF8 (text); }

using Fields = std::initializer_list<std::pair<const char*, juce::var>>;

inline juce::var object (Fields fields)
{
    juce::DynamicObject::Ptr result (new juce::DynamicObject());
    for (auto& [key, value] : fields)
        result->setProperty (key, value);
    return result.get();
}

inline juce::var request (const char* action, Fields fields = {})
{
    auto result = object (fields);
    result.getDynamicObject()->setProperty ("action", action);
    result.getDynamicObject()->setProperty ("requestId", "req-" + juce::String (action));
    return result;
}

/** A valid id that depends only on `seed`: MD5 digests pass the id rule just like UUIDs. */
inline juce::String idFor (const juce::String& seed)
{
    const auto hex = juce::MD5 (seed.toUTF8()).toHexString();
    return hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16)
         + "-" + hex.substring (16, 20) + "-" + hex.substring (20);
}

inline juce::var addRequest (const juce::String& id, const juce::MemoryBlock& audio, Fields extra = {})
{
    auto entry = object (extra);
    entry.getDynamicObject()->setProperty ("id", id);
    return request ("add", { { "entry", entry }, { "data", base64 (audio) } });
}

inline juce::var run (const juce::File& root, const juce::var& requestValue, int lockTimeoutMs = 4000)
{
    return kibbo::library::handleLibraryRequest (requestValue, root, lockTimeoutMs);
}

inline juce::String errorOf (const juce::var& answer)   { return answer.getProperty ("error", {}).toString(); }
inline juce::var valueOf (const juce::var& answer)      { return answer.getProperty ("value", {}); }
inline bool succeeded (const juce::var& answer)
{
    return answer.getDynamicObject() != nullptr
        && answer.getDynamicObject()->hasProperty ("value")
        && ! answer.getDynamicObject()->hasProperty ("error");
}

/** The whole index as "list" answers it (an empty var when that fails). */
inline juce::var listOf (const juce::File& root)
{
    const auto answer = run (root, request ("list"));
    return succeeded (answer) ? valueOf (answer) : juce::var();
}

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

inline juce::String fileText (const juce::File& file)
{
    return file.loadFileAsString();
}

/** Every file below `folder`, as paths relative to it, sorted. */
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        names.add (file.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
} // namespace kibbo::test
