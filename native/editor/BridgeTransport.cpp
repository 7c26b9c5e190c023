#include "editor/BridgeTransport.h"

#include "common/FastJson.h"

namespace kibbo::bridge
{
namespace http = boost::beast::http;

void limitRequest (RequestParser& parser)
{
    parser.header_limit (16 * 1024);
    // Only the header is read with this parser. A message's body is read apart from it, in large
    // reads (the parser's body reader takes 64 KiB a wake-up); its size is judged by
    // checkRequest, so an oversized message is answered (413) rather than cut off.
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

MessageBody::MessageBody (boost::beast::flat_buffer& buffer, std::uint64_t contentLength)
{
    const auto length = static_cast<std::size_t> (std::min<std::uint64_t> (contentLength, maxMessageBytes));
    bytes.reserve (length + fastJsonPadding());
    bytes.resize (length);
    filled = boost::asio::buffer_copy (boost::asio::buffer (bytes), buffer.data());
    buffer.consume (filled);
}
} // namespace kibbo::bridge
