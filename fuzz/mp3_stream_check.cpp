// The MP3 stream check that stands before the decoder: raw bytes in. A stream it passes must
// describe itself consistently, and the soundscape decoder must cope with anything it passes.

#include "FuzzSupport.h"

#include "voices/CourtAssets.h"
#include "voices/Mp3StreamCheck.h"

using namespace kibbo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto info = checkMp3Stream (data, size);
    if (! info.valid)
        return 0;

    static const double rates[] = { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };
    fuzz::require (std::find (std::begin (rates), std::end (rates), info.sampleRate) != std::end (rates), "mp3 rate");
    fuzz::require (info.channels == 1 || info.channels == 2, "mp3 channels");
    fuzz::require (info.totalSamples > 0 && (double) info.totalSamples <= info.sampleRate * 600.0, "mp3 length");

    // Only streams that passed reach the decoder, as for the embedded recording.
    if (auto clip = decodeCourtSoundscape ({ data, size }))
    {
        fuzz::require (clip->frames > 0 && clip->frames <= info.totalSamples, "decoded frames within the scan's count");
        fuzz::require (clip->channels == 1 || clip->channels == 2, "decoded channels");
        fuzz::require (clip->samples.size() == (size_t) clip->frames * (size_t) clip->channels, "decoded sample count");
    }
    return 0;
}
