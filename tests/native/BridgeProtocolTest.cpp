/*
 * Runs the bridge's request, navigation and message rules on literal input, with no socket opened.
 * Requests go through checkRequest, which receives the token test as a callback, and come out as
 * one verdict; page messages go through parsePageMessage and come out as an event, a storage
 * operation or invalid. The constants below are shared by the request and navigation tests and
 * must agree with each other. The last test holds the fast JSON reader against the framework's
 * parser, so that both paths give a message the same meaning.
 */
#include <gtest/gtest.h>

#include "common/BoundedJson.h"
#include "common/FastJson.h"
#include "editor/BridgeProtocol.h"

using namespace kibbo::bridge;

namespace
{
// The same number is spelled out in ownHost, in ownOrigin and in two URLs of the navigation table,
// so all of them change together.
constexpr int port = 40123;
// Has the form that makeToken is tested for: 32 lowercase hex digits. The wrong token in the
// request table ends in "ee" instead of "ef", so a comparison that stops early would let it
// through.
const juce::String token = "0123456789abcdef0123456789abcdef";
const juce::String ownHost = "127.0.0.1:40123";
const juce::String ownOrigin = "http://127.0.0.1:40123";

// Handed to checkRequest as its token test, so the verdicts can be checked without a running
// editor.
bool known (const juce::String& t) { return tokensEqual (t, token); }
} // namespace

// Each refused row differs from an accepted one in a single respect, so its verdict can be put
// down to that one thing. Keep to this when adding rows.
TEST (BridgeRequests, OnlyTheEditorsOwnPageGetsAnAnswer)
{
    // RequestInfo is filled by position: method, target, Host, Origin, then the flag that is true
    // for a socket upgrade. A field inserted in the middle would shift the values of every row.
    struct Case { const char* name; RequestInfo request; RequestVerdict verdict; };
    const auto t = "?t=" + token;

    // The rows fix how Origin is treated: a document may come without one, but a foreign one is
    // refused, while a socket needs exactly our own. Host must be the numeric address with our
    // port, so "localhost:40123" fails. With a good token and Host, a wrong path gives notFound
    // and a wrong method gives methodNotAllowed.
    const Case cases[] = {
        { "document at /", { "GET", "/" + t, ownHost, "", false }, RequestVerdict::serveDocument },
        { "document at /index.html", { "GET", "/index.html" + t, ownHost, "", false }, RequestVerdict::serveDocument },
        { "document with our own Origin", { "GET", "/" + t, ownHost, ownOrigin, false }, RequestVerdict::serveDocument },
        { "socket with our Origin", { "GET", "/" + t, ownHost, ownOrigin, true }, RequestVerdict::acceptWebSocket },
        { "no token", { "GET", "/", ownHost, "", false }, RequestVerdict::forbidden },
        { "wrong token", { "GET", "/?t=0123456789abcdef0123456789abcdee", ownHost, "", false }, RequestVerdict::forbidden },
        { "token with a tail", { "GET", "/" + t + "0", ownHost, "", false }, RequestVerdict::forbidden },
        { "empty token", { "GET", "/?t=", ownHost, "", false }, RequestVerdict::forbidden },
        { "localhost name as Host", { "GET", "/" + t, "localhost:40123", "", false }, RequestVerdict::forbidden },
        { "other port in Host", { "GET", "/" + t, "127.0.0.1:80", "", false }, RequestVerdict::forbidden },
        { "rebinding Host", { "GET", "/" + t, "evil.example:40123", "", false }, RequestVerdict::forbidden },
        { "missing Host", { "GET", "/" + t, "", "", false }, RequestVerdict::forbidden },
        { "foreign Origin on the document", { "GET", "/" + t, ownHost, "http://evil.example", false }, RequestVerdict::forbidden },
        { "socket without Origin", { "GET", "/" + t, ownHost, "", true }, RequestVerdict::forbidden },
        { "socket from a foreign Origin", { "GET", "/" + t, ownHost, "http://evil.example", true }, RequestVerdict::forbidden },
        { "socket from localhost by name", { "GET", "/" + t, ownHost, "http://localhost:40123", true }, RequestVerdict::forbidden },
        { "socket from a null Origin", { "GET", "/" + t, ownHost, "null", true }, RequestVerdict::forbidden },
        { "socket with the wrong token", { "GET", "/?t=ffff", ownHost, ownOrigin, true }, RequestVerdict::forbidden },
        { "other path", { "GET", "/soundscape.mp3" + t, ownHost, "", false }, RequestVerdict::notFound },
        { "path escape", { "GET", "/../index.html" + t, ownHost, "", false }, RequestVerdict::notFound },
        { "POST", { "POST", "/" + t, ownHost, ownOrigin, false }, RequestVerdict::methodNotAllowed },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkRequest (c.request, port, known), c.verdict) << c.name;
}

TEST (BridgeRequests, TokensAreFreshRandom128BitHex)
{
    juce::StringArray seen;
    // 200 tokens make 19,900 pairs. Against 2^128 possible values a repeat by chance is out of the
    // question, so one would point to a broken generator.
    for (int i = 0; i < 200; ++i)
    {
        const auto t = makeToken();
        // 32 hex digits at 4 bits each make the 128 bits.
        EXPECT_EQ (t.length(), 32);
        EXPECT_TRUE (t.containsOnly ("0123456789abcdef")) << t;
        // Checked before the token is added; the other way round it would find itself.
        EXPECT_FALSE (seen.contains (t));
        seen.add (t);
    }
    // The parameter is found by name between its neighbours and cut at the next "&". No length is
    // demanded here: "abc" comes back as it is, and judging it is left to the token test.
    EXPECT_EQ (tokenFromTarget ("/?x=1&t=abc&y=2"), "abc");
    EXPECT_EQ (tokenFromTarget ("/"), "");
}

TEST (BridgeNavigation, OnlyTheOwnPageOrBlank)
{
    const auto root = pageUrl (port, token);
    struct Case { juce::String url; bool allowed; };
    // Only a fragment may follow the page's own URL. The rows that append "0" or "&t=other" start
    // with the full URL too, so a plain prefix comparison would wrongly allow them.
    const Case cases[] = {
        { root, true },
        { root + "#duel", true },
        { "about:blank", true },
        { root + "0", false },
        { root + "&t=other", false },
        { "http://127.0.0.1:40123/", false },
        { "http://127.0.0.1:40123/?t=ffffffffffffffffffffffffffffffff", false },
        { "https://example.com/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isAllowedNavigation (c.url, root), c.allowed) << c.url;

    EXPECT_FALSE (isAllowedNavigation ("http://anything", ""));
}

TEST (BridgeMessages, EventsStorageAndRubbish)
{
    {
        const auto m = parsePageMessage (R"({"event":"colorParam","payload":{"id":"colorDrive","value":3}})");
        ASSERT_EQ (m.kind, PageMessage::Kind::event);
        EXPECT_EQ (m.event, "colorParam");
        // Cast to double because the parser may hold 3 as an integer; the test is about the
        // number, not its type.
        EXPECT_EQ ((double) m.payload.getProperty ("value", {}), 3.0);
    }
    {
        const auto m = parsePageMessage (R"({"event":"uiReady"})");
        ASSERT_EQ (m.kind, PageMessage::Kind::event);
        // An event sent without a payload still yields an object, so code that handles it can look
        // up properties without a check of its own.
        EXPECT_TRUE (m.payload.isObject());
    }
    {
        const auto m = parsePageMessage (R"({"storage":{"op":"set","key":"k","value":"v"}})");
        ASSERT_EQ (m.kind, PageMessage::Kind::storage);
        EXPECT_EQ (m.storageOp, "set");
        EXPECT_EQ (m.key, "k");
        EXPECT_EQ (m.value, "v");
    }

    // Covers text that is no JSON, roots that are not objects, an event or key that is not a
    // string, an unknown member, a "set" without its value and an unknown operation. A near miss
    // must become invalid, never a half-filled message.
    const char* invalid[] = {
        "", "not json", "[]", "42", R"({"event":7})", R"({"evnt":"x"})", R"({"storage":{"op":"set","key":"k"}})",
        R"({"storage":{"op":"set","key":5,"value":"v"}})", R"({"storage":{"op":"drop","key":"k"}})", R"({"storage":"x"})",
    };
    for (auto* text : invalid)
        EXPECT_EQ (parsePageMessage (text).kind, PageMessage::Kind::invalid) << text;

    // The brackets never close, so the text is invalid in any case. What counts is that the call
    // returns: a reader that recursed once per bracket could exhaust the stack at 100,000 levels.
    EXPECT_EQ (parsePageMessage ("{\"event\":\"x\",\"payload\":" + juce::String::repeatedString ("[", 100000) + "}").kind,
               PageMessage::Kind::invalid);
}

TEST (BridgeMessages, EncodedEventsReadBack)
{
    // DynamicObject is reference counted and the juce::var made below takes hold of it, so it must
    // not be deleted by hand.
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("message", juce::String::fromUTF8 ("已保存到本机。"));
    const auto text = encodeEvent ("nativeMessage", juce::var (payload));
    // Parsed again instead of compared as text, so spacing and escaping may change as long as the
    // values survive, including those outside ASCII.
    const auto back = juce::JSON::parse (text);
    EXPECT_EQ (back.getProperty ("event", {}).toString(), "nativeMessage");
    EXPECT_EQ (back.getProperty ("payload", {}).getProperty ("message", {}).toString(), juce::String::fromUTF8 ("已保存到本机。"));
}

TEST (BridgeMessages, TheFastReaderReadsWhatTheFrameworkReadsOrStepsAside)
{
    // Each text either reads to exactly the framework's value and types, or is left to it.
    struct Case { const char* text; bool fast; };
    // The integers sit on both sides of the 32-bit limit: 2147483647 is the largest int, so
    // 2147483648 has to become an int64. A row marked false only says that the fast reader returns
    // no value, not that the framework would refuse the text too.
    const Case cases[] = {
        { R"({"a":1,"b":-2147483648,"c":2147483648,"d":-0,"e":1.5,"f":1e2,"g":true,"h":null,"i":[1,"x",{}],"j":-2147483647})", true },
        { R"({"min":-9223372036854775808,"max":9223372036854775807})", true },
        { R"({"big":18446744073709551615,"beyond":9223372036854775808})", true },       // past int64: nearest double
        { R"({"s":"a\"\\\/\b\f\n\r\t\u00e9\ud83c\udfb5"})", true },
        { R"({"dup":1,"dup":2})", true },                                                   // the last one wins in both
        { R"({"nul":"a\u0000b"})", false },
        { R"({"":1})", false },
        { R"({'single':1})", false },
        { R"({"huge":1e999})", false },
        { R"({"lone":"\ud800"})", false },
        { R"("top")", false },
        { R"({"a":1} trailing)", false },
    };

    for (const auto& c : cases)
    {
        const std::string text (c.text);
        // The third argument is the room available in the buffer. Here it equals the length, so
        // the reader is told that nothing may be touched behind the text.
        const auto fast = kibbo::readStrictJson (text.data(), text.size(), text.size());
        EXPECT_EQ (fast.has_value(), c.fast) << c.text;
        if (! fast.has_value())
            continue;

        juce::var framework;
        ASSERT_TRUE (kibbo::parseJsonBounded (juce::String::fromUTF8 (c.text), framework).wasOk()) << c.text;
        // Equal text proves equal values, but an int and an int64 print alike, so the types are
        // compared separately below. That loop visits top-level properties only; nested values are
        // compared through the text alone.
        EXPECT_EQ (kibbo::toJsonText (*fast), kibbo::toJsonText (framework)) << c.text;
        for (auto& property : framework.getDynamicObject()->getProperties())
            EXPECT_EQ (fast->getProperty (property.name, {}).isInt64(), property.value.isInt64()) << c.text << " " << property.name.toString();
    }

    // Deeper than the bound: refused by both, never read.
    const auto deep = "{\"a\":" + std::string (300, '[') + std::string (300, ']') + "}";
    // These brackets balance, so depth is the only reason to refuse the text.
    EXPECT_FALSE (kibbo::readStrictJson (deep.data(), deep.size(), deep.size()).has_value());
    EXPECT_EQ (parsePageMessage (juce::String (deep)).kind, PageMessage::Kind::invalid);

    // In place, with room after the text, gives the same message as a copied text.
    std::string padded = R"({"event":"previewSample","payload":{"data":"AAAA","frames":1}})";
    // Taken before the resize, since size() counts the padding afterwards. The filler is 'x' and
    // not zero, so a reader that ran past the given length would meet invalid JSON.
    const auto size = padded.size();
    padded.resize (size + kibbo::fastJsonPadding(), 'x');
    const auto inPlace = parsePageMessage (padded.data(), size, padded.size());
    ASSERT_EQ (inPlace.kind, PageMessage::Kind::event);
    EXPECT_EQ (inPlace.payload.getProperty ("data", {}).toString(), "AAAA");
}
