#pragma once

#include <juce_core/juce_core.h>

// The loopback bridge's rules, as plain functions a test can drive without a socket: which
// requests the server answers, which addresses the web view may open, and how events are
// framed on the WebSocket.

namespace kibbo::bridge
{
/** The largest message the page may send: a `compareLoad` with two slots of 41,943,040
    Base64 characters each, plus room for the JSON around them. */
inline constexpr std::size_t maxMessageBytes = 2 * 41943040 + 4 * 1024 * 1024;

/** A fresh 128-bit random token, as 32 lower-case hex digits. */
juce::String makeToken();

/** The page address for a token: the editor's resource-provider root. */
juce::String pageUrl (int port, const juce::String& token);

/** What the server sees of a request before deciding what to do with it. */
struct RequestInfo
{
    juce::String method;        // "GET", ...
    juce::String target;        // "/?t=…", "/index.html?t=…", ...
    juce::String host;          // Host header
    juce::String origin;        // Origin header, empty when absent
    bool isWebSocketUpgrade = false;
};

enum class RequestVerdict
{
    serveDocument,
    acceptWebSocket,
    forbidden,        // bad token, Host or Origin
    notFound,         // any other path
    methodNotAllowed
};

/** Decides a request. `tokenIsKnown` says whether a token belongs to a registered page.
    The document must come from our own port on the loopback address with a page's token; a
    navigation carries no Origin, but one that is present must be ours. A WebSocket upgrade
    must also carry our own Origin, so no other site the user visits can talk to the bridge. */
RequestVerdict checkRequest (const RequestInfo& request, int port,
                             const std::function<bool (const juce::String&)>& tokenIsKnown);

/** The token in a request target ("/?t=…"), or empty. */
juce::String tokenFromTarget (const juce::String& target);

/** Constant-time comparison of two tokens. */
bool tokensEqual (const juce::String& a, const juce::String& b) noexcept;

/** The web view may show only its own page (with or without a fragment) or "about:blank". */
bool isAllowedNavigation (const juce::String& url, const juce::String& pageRoot);

/** One message from the page: an event for the editor, or a storage operation. */
struct PageMessage
{
    enum class Kind { invalid, event, storage } kind = Kind::invalid;
    juce::String event;          // event name
    juce::var payload;           // event payload (an empty object when the page sent none)
    juce::String storageOp;      // "set", "remove", "clear", or "sync" (asks for a snapshot)
    juce::String key, value;     // storage key and value
};

/** Reads one WebSocket text message. Malformed JSON, unknown shapes and wrong types give
    Kind::invalid; a missing payload reads as an empty object. */
PageMessage parsePageMessage (const juce::String& text);

/** The same, from the bytes of a WebSocket text message, read in place when `capacity` (the
    bytes readable from `data`) leaves room for the fast reader's padding. */
PageMessage parsePageMessage (const char* data, std::size_t size, std::size_t capacity);

/** The WebSocket text of a native-to-page event. */
juce::String encodeEvent (const juce::String& event, const juce::var& payload);

/** The WebSocket text that answers a page's "sync": every storage item, as a JSON object text. */
juce::String encodeStorageSnapshot (const juce::String& snapshotJson);

/** The WebSocket text of a storage change made by another page. */
juce::String encodeStorageNotice (const juce::String& key, const juce::var& oldValue, const juce::var& newValue);
} // namespace kibbo::bridge
