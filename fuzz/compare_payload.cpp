// `compareLoad`: two reference slots of Base64 16-bit PCM with a shared loop length, as the
// bridge delivers them. A refused payload changes nothing; an accepted pair keeps its promises
// and plays, switches and stops without reading outside its clips.

#include "FuzzSupport.h"

#include "common/BoundedJson.h"
#include "voices/ComparePlayer.h"

using namespace kibbo;

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var payload;
    if (! fuzz::parseBridgeJson (data, size, payload))
        return 0;

    auto pair = ComparePlayer::fromPayload (payload);
    if (pair == nullptr)
        return 0;

    fuzz::require (pair->duration >= 0.25 && pair->duration <= 30.0, "compare duration");
    for (int s = 0; s < 2; ++s)
    {
        fuzz::require (pair->channels[(size_t) s] == 1 || pair->channels[(size_t) s] == 2, "compare channels");
        fuzz::require (pair->frames[(size_t) s] > 0, "compare frames");
        fuzz::require (pair->sampleRate[(size_t) s] >= 8000.0 && pair->sampleRate[(size_t) s] <= 192000.0, "compare rate");
        fuzz::require (pair->samples[(size_t) s].size() == (size_t) pair->frames[(size_t) s] * (size_t) pair->channels[(size_t) s],
                       "compare sample count");
        for (auto v : pair->samples[(size_t) s])
            fuzz::require (std::isfinite (v) && std::abs (v) <= 1.0f, "compare sample sanitised");
    }

    // The same payload through the player, then play near the loop end, switch and stop.
    ComparePlayer player;
    player.prepare (48000.0);
    fuzz::require (player.load (payload), "a payload fromPayload accepts must load");

    juce::AudioBuffer<float> buffer (2, 400);
    const auto render = [&] {
        buffer.clear();
        player.render (buffer);
        fuzz::require (fuzz::allSamplesWithin (buffer, 1.0f), "compare output within -1..1");
    };

    player.play (object ({ { "slot", 0 }, { "position", 29.999 }, { "volume", 1.0 } }));
    render();
    player.select (object ({ { "slot", 1 } }));
    render();
    player.setLiveMode (2);
    render();
    player.stop();
    render();
    return 0;
}
