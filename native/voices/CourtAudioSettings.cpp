#include "voices/CourtAudioSettings.h"

#include "voices/PayloadValues.h"

namespace kibbo
{
namespace
{
/** A present key goes through the variant's number conversion (so text reads as 0); a missing
    or null key, or a non-finite number, takes the default. */
float limitedOr (const juce::var& object, const juce::Identifier& key, double lo, double hi, float fallback)
{
    const auto& value = object[key];

    if (value.isVoid() || value.isUndefined())
        return fallback;

    const double number = (double) value;
    return std::isfinite (number) ? (float) juce::jlimit (lo, hi, number) : fallback;
}
} // namespace

CourtAudioSettings readCourtAudio (const juce::var& object)
{
    CourtAudioSettings settings;
    settings.active = payload::flag (object, "active");

    if (! settings.active)
        return settings;

    const double mode = (double) object["mode"];
    settings.mode = (std::isfinite (mode) && std::trunc (mode) == 2.0) ? 2 : 1;
    settings.volume = limitedOr (object, "volume", 0.0, 1.0, 0.35f);
    settings.view = limitedOr (object, "view", -100.0, 100.0, 0.0f);
    settings.root = limitedOr (object, "root", 80.0, 300.0, 130.8128f);
    settings.turn = limitedOr (object, "turn", -100.0, 100.0, 0.0f);
    settings.echo = limitedOr (object, "echo", 0.0, 1.0, 0.0f);
    settings.power = limitedOr (object, "power", 0.0, 1.0, 0.0f);
    settings.bells = limitedOr (object, "bells", 0.0, 3.0, 0.0f);
    settings.motion = 0.0f;
    return settings;
}
} // namespace kibbo
