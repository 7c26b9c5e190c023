// The bridge's WebSocket framing: after an accepted upgrade, whatever bytes the peer sends are
// read by a Beast WebSocket stream set up exactly as the server's sessions are (the same
// options and message limit, asynchronous reads), and every text message goes to the page
// message reader, as on the bridge thread.

#include "FuzzSupport.h"

#include "editor/BridgeTransport.h"

#include <boost/beast/_experimental/test/stream.hpp>

using namespace kibbo;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace
{
/** The upgrade the page's bootstrap sends, already checked by the server. */
http::request<http::empty_body> upgradeRequest()
{
    static const std::string text =
        "GET /?t=00112233445566778899aabbccddeeff HTTP/1.1\r\n"
        "Host: 127.0.0.1:41234\r\n"
        "Origin: http://127.0.0.1:41234\r\n"
        "Upgrade: websocket\r\n"
        "Connection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n";

    bridge::RequestParser parser;
    bridge::limitRequest (parser);
    beast::error_code ec;
    parser.put (net::buffer (text), ec);
    fuzz::require (! ec && parser.is_done(), "upgrade request parses");
    return parser.release();
}

struct Session
{
    websocket::stream<beast::test::stream>& ws;
    net::io_context& ioc;
    beast::flat_buffer buffer;

    void readNext()
    {
        ws.async_read (buffer, [this] (beast::error_code ec, std::size_t) {
            // The session ends with its first failed read; the stream's idle timer would
            // otherwise keep the loop waiting.
            if (ec)
                return ioc.stop();

            if (ws.got_text())
            {
                const auto view = buffer.data();
                fuzz::require (fuzz::isBridgeText (static_cast<const uint8_t*> (view.data()), view.size()),
                               "text messages reach the server as UTF-8");
                const auto text = juce::String::fromUTF8 (static_cast<const char*> (view.data()), (int) view.size());
                const auto message = bridge::parsePageMessage (text);
                if (message.kind == bridge::PageMessage::Kind::event)
                    fuzz::require (message.payload.isObject(), "event payloads are objects");
            }

            buffer.consume (buffer.size());
            readNext();
        });
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto request = upgradeRequest();

    net::io_context ioc;
    beast::test::stream local (ioc), page (ioc);
    local.connect (page);

    websocket::stream<beast::test::stream> ws (std::move (local));
    bridge::configurePageSocket (ws);

    beast::error_code ec;
    ws.accept (request, ec);
    fuzz::require (! ec, "upgrade accepted");

    // The page's frames arrive, then the peer goes away.
    ws.next_layer().append ({ reinterpret_cast<const char*> (data), size });
    page.close();

    Session session { ws, ioc, {} };
    session.readNext();
    ioc.run();
    return 0;
}
