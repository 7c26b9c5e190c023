/*
 * Decides which HTTP requests the loopback server answers, and turns WebSocket text into typed
 * messages and back. A token made here goes into a page's address, returns in the request target
 * and must pass the caller's lookup before checkRequest accepts anything. Incoming text takes one
 * JSON parse and is then sorted by shape into an event, a storage operation or invalid. No
 * function keeps state between calls.
 */
#include "editor/BridgeProtocol.h"

#include "common/BoundedJson.h"
#include "common/FastJson.h"
#include "common/NavigationRule.h"

#include <limits>
#include <random>

namespace kibbo::bridge
{
juce::String makeToken()
{
    // The token is the page's only credential, so it comes from the system's entropy source,
    // not from a seeded generator.
    std::random_device entropy;
    juce::String token;
    // Padding gives each draw exactly 8 digits: 0x1f becomes "0000001f", so four rounds make 32.
    for (int i = 0; i < 4; ++i)
        token << juce::String::toHexString ((juce::int64) entropy()).paddedLeft ('0', 8);
    return token;
}

juce::String pageUrl (int port, const juce::String& token)
{
    return "http://127.0.0.1:" + juce::String (port) + "/?t=" + token;
}

juce::String tokenFromTarget (const juce::String& target)
{
    // The first part starting with "t=" wins: "/?x=1&t=ab&t=cd" gives "ab".
    const auto query = target.fromFirstOccurrenceOf ("?", false, false);
    for (const auto& part : juce::StringArray::fromTokens (query, "&", {}))
        if (part.startsWith ("t="))
            return part.substring (2);
    return {};
}

bool tokensEqual (const juce::String& a, const juce::String& b) noexcept
{
    const auto* x = a.toRawUTF8();
    const auto* y = b.toRawUTF8();
    const auto nx = a.getNumBytesAsUTF8(), ny = b.getNumBytesAsUTF8();
    // Unequal lengths start this at 1, and bits are only ever ORed in, so it cannot fall back to
    // 0. The loop has no early exit that would show where the first mismatch lies.
    unsigned char difference = nx == ny ? 0 : 1;
    for (size_t i = 0; i < std::min (nx, ny); ++i)
        difference |= (unsigned char) (x[i] ^ y[i]);
    return difference == 0;
}

RequestVerdict checkRequest (const RequestInfo& r, int port, const std::function<bool (const juce::String&)>& tokenIsKnown)
{
    const juce::String ownHost = "127.0.0.1:" + juce::String (port);
    const juce::String ownOrigin = "http://" + ownHost;

    // The match is exact text, so "localhost" with the right port is refused too.
    if (r.host != ownHost)
        return RequestVerdict::forbidden;

    if (r.method != "GET")
        return RequestVerdict::methodNotAllowed;

    const auto path = r.target.upToFirstOccurrenceOf ("?", false, false);
    if (path != "/" && path != "/index.html")
        return RequestVerdict::notFound;

    const auto token = tokenFromTarget (r.target);
    if (token.isEmpty() || ! tokenIsKnown (token))
        return RequestVerdict::forbidden;

    // A missing Origin reads as empty and fails here, while the document request below tolerates
    // it.
    if (r.isWebSocketUpgrade)
        return r.origin == ownOrigin ? RequestVerdict::acceptWebSocket : RequestVerdict::forbidden;

    if (r.origin.isNotEmpty() && r.origin != ownOrigin)
        return RequestVerdict::forbidden;

    return RequestVerdict::serveDocument;
}

bool isAllowedNavigation (const juce::String& url, const juce::String& pageRoot)
{
    const auto u = url.toStdString(), root = pageRoot.toStdString();
    // The namespace must be spelled out: plain name lookup would find this function again, not the
    // shared rule.
    return kibbo::isAllowedNavigation (u, root);
}

PageMessage parsePageMessage (const juce::String& text)
{
    return parsePageMessage (text.toRawUTF8(), text.getNumBytesAsUTF8(), text.getNumBytesAsUTF8());
}

PageMessage parsePageMessage (const char* data, std::size_t size, std::size_t capacity)
{
    PageMessage message;
    juce::var parsed;

    // A refusal by the fast reader is not final; the bounded parser gets a second try. Sizes
    // beyond int are turned away before the cast that would cut them short.
    if (auto fast = readStrictJson (data, size, capacity))
        parsed = std::move (*fast);
    else if (size > (std::size_t) std::numeric_limits<int>::max()
             || parseJsonBounded (juce::String::fromUTF8 (data, (int) size), parsed).failed())
        return message;

    if (! parsed.isObject())
        return message;

    // A string "event" wins over "storage" when a message has both.
    if (const auto event = parsed.getProperty ("event", {}); event.isString())
    {
        message.kind = PageMessage::Kind::event;
        message.event = event.toString();
        const auto payload = parsed.getProperty ("payload", {});
        message.payload = payload.isObject() ? payload : juce::var (new juce::DynamicObject());
        return message;
    }

    if (const auto storage = parsed.getProperty ("storage", {}); storage.isObject())
    {
        const auto op = storage.getProperty ("op", {}).toString();
        const auto key = storage.getProperty ("key", {});
        const auto value = storage.getProperty ("value", {});

        // {"op":"set","key":"a","value":5} stays invalid because set needs a string value; remove
        // needs only the key.
        if (op == "clear" || op == "sync" || ((op == "set" || op == "remove") && key.isString() && (op != "set" || value.isString())))
        {
            message.kind = PageMessage::Kind::storage;
            message.storageOp = op;
            message.key = key.toString();
            message.value = value.toString();
        }
    }

    return message;
}

juce::String encodeEvent (const juce::String& event, const juce::var& payload)
{
    // The var built from this pointer takes over its reference-counted ownership, so nothing is
    // deleted by hand.
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("event", event);
    envelope->setProperty ("payload", payload);
    return toJsonText (juce::var (envelope));
}

juce::String encodeStorageSnapshot (const juce::String& snapshotJson)
{
    // The snapshot is spliced in unquoted, so it must already be valid JSON text.
    return "{\"storageSnapshot\":" + snapshotJson + "}";
}

juce::String encodeStorageNotice (const juce::String& key, const juce::var& oldValue, const juce::var& newValue)
{
    auto* notice = new juce::DynamicObject();
    notice->setProperty ("key", key);
    notice->setProperty ("oldValue", oldValue);
    notice->setProperty ("newValue", newValue);

    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("storage", juce::var (notice));
    return toJsonText (juce::var (envelope));
}
} // namespace kibbo::bridge
