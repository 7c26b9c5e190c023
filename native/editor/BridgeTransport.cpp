#include "editor/BridgeTransport.h"

#include "common/FastJson.h"

namespace kibbo::bridge
{
namespace http = boost::beast::http;

void limitRequest (RequestParser& parser)
{
    parser.header_limit (16 * 1024);
    // Only the header is read with this parser; a body's size is judged by checkRequest, so an
    // oversized message is answered (413) rather than cut off.
    parser.body_limit (boost::none);
}

RequestInfo describeRequest (const RequestParser& parser)
{
    const auto& request = parser.get();
    RequestInfo info;
    info.method = juce::String (std::string (request.method_string()));
    info.target = juce::String (std::string (request.target()));
    info.host = juce::String (std::string (request[http::field::host]));
    info.origin = juce::String (std::string (request[http::field::origin]));
    info.isWebSocketUpgrade = boost::beast::websocket::is_upgrade (request);
    if (const auto length = parser.content_length())
        info.contentLength = *length;
    return info;
}

void prepareMessageBody (MessageParser& parser, std::uint64_t contentLength)
{
    parser.body_limit (maxMessageBytes);
    // The body's reader reserves exactly the announced length; reserving more first leaves the
    // padding in place, since a string's capacity never shrinks on reserve.
    if (contentLength <= maxMessageBytes)
        parser.get().body().reserve (static_cast<std::size_t> (contentLength) + fastJsonPadding());
}
} // namespace kibbo::bridge
