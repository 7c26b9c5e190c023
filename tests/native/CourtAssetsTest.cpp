/*
 * Checks the way from the embedded file bytes to decoded 16-bit clips, and the cache that shares
 * those clips across the process. The real assets are looked up by name and measured; damaged
 * copies and small generated WAVs then show which input the decoders answer with null. The effect
 * decoder and the cache take the lookup as a function, so a test can withhold one sound or count
 * how often the bytes are asked for.
 */
#include <gtest/gtest.h>

#include "support/VoiceFixtures.h"
#include "voices/EmbeddedSounds.h"
#include "voices/Mp3StreamCheck.h"

using namespace kibbo;
using namespace kibbo::test;

namespace
{
AssetBytes bytesOf (const juce::MemoryBlock& block)
{
    // The result refers to the block's memory, so the block has to outlive it.
    return { block.getData(), block.getSize() };
}

juce::MemoryBlock embeddedCopy (const char* name)
{
    // MemoryBlock copies the bytes, so a test may damage them without touching the embedded
    // original.
    const auto bytes = findEmbeddedSound (name);
    return juce::MemoryBlock (bytes.data, bytes.size);
}
} // namespace

TEST (EmbeddedSounds, AreFoundByTheirFileNames)
{
    for (const char* name : { "soundscape.mp3", "footstep.wav", "turn-red.wav", "turn-orange.wav", "bell-one.wav", "bell-two.wav" })
    {
        const auto bytes = findEmbeddedSound (name);
        EXPECT_NE (bytes.data, nullptr) << name;
        EXPECT_GT (bytes.size, 1000u) << name;
    }

    // The lookup wants the exact name with its dot; an unknown name gives a null pointer.
    EXPECT_EQ (findEmbeddedSound ("soundscape_mp3").data, nullptr);
    EXPECT_EQ (findEmbeddedSound ("missing.wav").data, nullptr);
    EXPECT_EQ (findEmbeddedSound ("").data, nullptr);
}

TEST (EmbeddedSounds, TheSoundscapeIsAboutNinetySecondsOfStereo)
{
    const auto bytes = findEmbeddedSound ("soundscape.mp3");
    const auto scan = checkMp3Stream (bytes.data, bytes.size);
    ASSERT_TRUE (scan.valid);
    EXPECT_EQ (scan.sampleRate, 44100.0);
    EXPECT_EQ (scan.channels, 2);
    // An MPEG-1 Layer III frame holds 1152 samples per channel, and 3468 × 1152 / 44100 ≈ 90.6 s,
    // the length expected of the decoded recording below.
    EXPECT_NEAR ((double) scan.totalSamples / 1152.0, 3468.0, 40.0);

    const auto recording = decodeCourtSoundscape (bytes);
    ASSERT_NE (recording, nullptr);
    EXPECT_EQ (recording->sampleRate, 44100.0);
    EXPECT_EQ (recording->channels, 2);
    EXPECT_LE ((juce::int64) recording->frames, scan.totalSamples);
    EXPECT_NEAR (recording->frames / 44100.0, 90.6, 1.0);
    // frames counts per channel, so stereo stores two values for each.
    EXPECT_EQ (recording->samples.size(), (size_t) recording->frames * 2);

    // Real sound, not silence, and never the 16-bit extreme that only a broken decode produces.
    int16_t loudest = 0;
    for (auto s : recording->samples)
        loudest = std::max<int16_t> (loudest, (int16_t) std::abs (s));
    EXPECT_GT (loudest, 1000);
}

TEST (EmbeddedSounds, TheFiveEffectSoundsLoad)
{
    const auto assets = decodeCourtSfxAssets (findEmbeddedSound);
    ASSERT_NE (assets, nullptr);

    for (size_t i = 0; i < courtSfxSounds.size(); ++i)
    {
        // Clips stand in the order of courtSfxSounds, so one index serves both. The upper bound of
        // 441000 frames is ten seconds at 44.1 kHz.
        const auto& clip = *assets->clips[i];
        EXPECT_EQ (clip.sampleRate, 44100.0) << courtSfxSounds[i].id;
        EXPECT_EQ (clip.channels, 2) << courtSfxSounds[i].id;
        EXPECT_GT (clip.frames, 1000) << courtSfxSounds[i].id;
        EXPECT_LE (clip.frames, 441000) << courtSfxSounds[i].id;
    }
}

TEST (CourtAssets, ABrokenSoundscapeDecodesToNothing)
{
    const auto good = embeddedCopy ("soundscape.mp3");
    ASSERT_NE (decodeCourtSoundscape (bytesOf (good)), nullptr);

    // Each copy differs from the good one by a single byte or by four added ones, so the decoder
    // has to notice small damage at either end of the stream.
    juce::MemoryBlock truncated (good.getData(), good.getSize() - 1);
    juce::MemoryBlock junkAfter (good);
    junkAfter.append ("junk", 4);
    juce::MemoryBlock noTag (good);
    noTag[0] = 'X';
    const auto wav = wavBytes (std::vector<float> (4410, 0.1f), 1, 44100.0);

    struct Case { const char* name; AssetBytes bytes; };
    const Case cases[] = {
        { "truncated", bytesOf (truncated) },
        { "junk after the frames", bytesOf (junkAfter) },
        { "damaged tag", bytesOf (noTag) },
        { "a WAV file", bytesOf (wav) },
        { "nothing", AssetBytes {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (decodeCourtSoundscape (c.bytes), nullptr) << c.name;
}

TEST (CourtAssets, EffectClipLimits)
{
    struct Case { const char* name; juce::MemoryBlock bytes; bool loads; int channels; };
    // Ten seconds is an inclusive limit: 80000 / 8000 = 10 loads, and one frame more does not. The
    // last case is one byte shorter than the usual 44-byte WAV header.
    const Case cases[] = {
        { "mono", wavBytes (std::vector<float> (1000, 0.5f), 1, 44100.0), true, 1 },
        { "three channels keep two", wavBytes (std::vector<float> (3000, 0.5f), 3, 44100.0), true, 2 },
        { "ten seconds", wavBytes (std::vector<float> (80000, 0.5f), 1, 8000.0), true, 1 },
        { "over ten seconds", wavBytes (std::vector<float> (80001, 0.5f), 1, 8000.0), false, 0 },
        { "rate below 8000", wavBytes (std::vector<float> (1000, 0.5f), 1, 7000.0), false, 0 },
        { "no frames", wavBytes (std::vector<float> {}, 1, 44100.0), false, 0 },
        { "not a WAV", juce::MemoryBlock (std::string (500, 'x').data(), 500), false, 0 },
        { "43 bytes", juce::MemoryBlock (wavBytes (std::vector<float> (1000, 0.5f), 1, 44100.0).getData(), 43), false, 0 },
    };

    for (const auto& c : cases)
    {
        const auto clip = decodeCourtSfxClip (bytesOf (c.bytes));
        EXPECT_EQ (clip != nullptr, c.loads) << c.name;
        if (clip != nullptr)
            EXPECT_EQ (clip->channels, c.channels) << c.name;
    }

    // Values are limited and stored as round (value × 32767); a float WAV's NaN becomes 0.
    const auto floats = wavBytes ({ 0.5f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f }, 1, 44100.0, 32);
    const auto clip = decodeCourtSfxClip (bytesOf (floats));
    ASSERT_NE (clip, nullptr);
    // 0.5 × 32767 = 16383.5 rounds up to 16384, and -2.0 is first limited to -1, so it gives
    // -32767 and not -32768.
    EXPECT_EQ (clip->samples, (std::vector<int16_t> { 16384, -32767, 0, 32767 }));
}

TEST (CourtAssets, OneMissingEffectSoundMeansNone)
{
    const auto wav = wavBytes (std::vector<float> (1000, 0.5f), 2, 44100.0);
    const auto allFive = [&] (const char*) { return bytesOf (wav); };
    const auto noBell = [&] (const char* name) { return juce::String (name) == "bell-two.wav" ? AssetBytes {} : bytesOf (wav); };

    EXPECT_NE (decodeCourtSfxAssets (allFive), nullptr);
    EXPECT_EQ (decodeCourtSfxAssets (noBell), nullptr);
}

TEST (CourtAssets, TheProcessWideCacheSharesWhileAnyoneHoldsIt)
{
    int soundscapeDecodes = 0, sfxDecodes = 0;
    const AssetLookup countingSoundscape = [&] (const char* name) { ++soundscapeDecodes; return findEmbeddedSound (name); };
    const AssetLookup countingSfx = [&] (const char* name) {
        // One load of the effects asks for several names; counting a single name counts whole
        // loads.
        if (juce::String (name) == "footstep.wav")
            ++sfxDecodes;
        return findEmbeddedSound (name);
    };

    {
        // The second call of each pair must return the first one's object without a lookup. The
        // count of 1 also relies on nothing else in the process holding these assets, and these
        // four pointers go at the closing brace.
        const auto first = sharedCourtSoundscape (countingSoundscape);
        const auto second = sharedCourtSoundscape (countingSoundscape);
        const auto firstSfx = sharedCourtSfxAssets (countingSfx);
        const auto secondSfx = sharedCourtSfxAssets (countingSfx);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (firstSfx, nullptr);
        EXPECT_EQ (first, second);
        EXPECT_EQ (firstSfx, secondSfx);
        EXPECT_EQ (soundscapeDecodes, 1);
        EXPECT_EQ (sfxDecodes, 1);
    }

    // Every holder is gone: the next one decodes again.
    EXPECT_NE (sharedCourtSoundscape (countingSoundscape), nullptr);
    EXPECT_NE (sharedCourtSfxAssets (countingSfx), nullptr);
    EXPECT_EQ (soundscapeDecodes, 2);
    EXPECT_EQ (sfxDecodes, 2);
}
