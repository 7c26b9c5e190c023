// The bridge's HTTP side: bytes from a loopback socket read by Beast's request parser with the
// server's own limits, then the request check that decides between the page, the WebSocket
// upgrade and a refusal. A document or a socket is only ever granted to our Host, a known token
// and (for the socket) our Origin.

#include "FuzzSupport.h"

#include "editor/BridgeTransport.h"

#include <boost/beast/_experimental/test/stream.hpp>

using namespace kibbo;
namespace net = boost::asio;
namespace http = boost::beast::http;

namespace
{
constexpr int port = 41234;
const juce::String knownToken = "00112233445566778899aabbccddeeff";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    net::io_context ioc;
    boost::beast::test::stream socket (ioc);
    socket.append ({ reinterpret_cast<const char*> (data), size });
    socket.close_remote();

    boost::beast::flat_buffer buffer;
    bridge::RequestParser parser;
    bridge::limitRequest (parser);

    boost::beast::error_code ec;
    http::read (socket, buffer, parser, ec);
    if (ec)
        return 0;

    const auto info = bridge::describeRequest (parser.get());
    const auto verdict = bridge::checkRequest (info, port, [] (const juce::String& t) { return bridge::tokensEqual (t, knownToken); });
    const auto token = bridge::tokenFromTarget (info.target);

    const bool granted = verdict == bridge::RequestVerdict::serveDocument || verdict == bridge::RequestVerdict::acceptWebSocket;
    if (granted)
    {
        fuzz::require (info.host == "127.0.0.1:" + juce::String (port), "granted only to our Host");
        fuzz::require (token == knownToken, "granted only with a known token");
        fuzz::require (info.method == "GET", "granted only to GET");
    }

    if (verdict == bridge::RequestVerdict::acceptWebSocket)
        fuzz::require (info.isWebSocketUpgrade && info.origin == "http://127.0.0.1:" + juce::String (port), "socket only for our Origin");

    // The web view's navigation check sees the same targets as addresses.
    const auto root = bridge::pageUrl (port, knownToken);
    const auto url = "http://" + info.host + info.target;
    if (bridge::isAllowedNavigation (url, root))
        fuzz::require (url == root || url.startsWith (root + "#"), "navigation only to the page itself");

    return 0;
}
