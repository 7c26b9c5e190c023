#pragma once

// Small helpers shared by the fuzz targets: turning the fuzzer's bytes into the framework's
// values the way the bridge and the host hand them over, and failing loudly when a decoder
// hands back something it promised never to produce.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <boost/beast/websocket/detail/utf8_checker.hpp>

#include "common/BoundedJson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kibbo::fuzz
{
/** A broken promise is a finding: print it and abort, so libFuzzer keeps the input. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** Whether the bridge could receive these bytes as a WebSocket text message at all: Beast
    refuses a text frame whose payload is not UTF-8 before the server sees it. */
inline bool isBridgeText (const uint8_t* data, size_t size)
{
    return boost::beast::websocket::detail::check_utf8 (reinterpret_cast<const char*> (data), size);
}

/** Bytes as the bridge turns a WebSocket text message into text. */
inline juce::String textOf (const uint8_t* data, size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}

/** Bytes the bridge would hand on as a page message, parsed as the bridge parses them (with the
    depth guard); false when they never get that far. */
inline bool parseBridgeJson (const uint8_t* data, size_t size, juce::var& result)
{
    return isBridgeText (data, size) && kibbo::parseJsonBounded (textOf (data, size), result).wasOk();
}

/** Splits the input at its first zero byte: the part before, and (when there is a zero) the
    part after it. Lets one input carry two documents, such as a request and a manifest. */
struct Split
{
    std::string_view first;
    std::string_view second;
    bool hasSecond = false;
};

inline Split splitAtZero (const uint8_t* data, size_t size)
{
    const std::string_view all (reinterpret_cast<const char*> (data), size);
    const auto zero = all.find ('\0');

    if (zero == std::string_view::npos)
        return { all, {}, false };

    return { all.substr (0, zero), all.substr (zero + 1), true };
}

/** Every sample finite and at most `limit` in magnitude. */
inline bool allSamplesWithin (const juce::AudioBuffer<float>& buffer, float limit)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = buffer.getSample (c, i);
            if (! std::isfinite (v) || std::abs (v) > limit)
                return false;
        }
    return true;
}

/** The processor's change messages need a message manager; the fuzz targets run on what
    the framework treats as the message thread and never dispatch, so one is created once. */
inline void ensureMessageManager()
{
    static const bool created = [] {
        juce::MessageManager::getInstance();
        return true;
    }();
    juce::ignoreUnused (created);
}
} // namespace kibbo::fuzz
