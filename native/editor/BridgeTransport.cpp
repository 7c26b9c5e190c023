/*
 * Applies the size limits to a request parser and copies the fields a verdict needs out of Beast's
 * request into plain strings.
 */
#include "editor/BridgeTransport.h"

namespace kibbo::bridge
{
namespace http = boost::beast::http;

void limitRequest (RequestParser& parser)
{
    parser.header_limit (16 * 1024);
    parser.body_limit (1024);
}

RequestInfo describeRequest (const http::request<http::empty_body>& request)
{
    RequestInfo info;
    info.method = juce::String (std::string (request.method_string()));
    info.target = juce::String (std::string (request.target()));
    info.host = juce::String (std::string (request[http::field::host]));
    // An absent header gives an empty string, which checkRequest treats as no Origin.
    info.origin = juce::String (std::string (request[http::field::origin]));
    info.isWebSocketUpgrade = boost::beast::websocket::is_upgrade (request);
    return info;
}
} // namespace kibbo::bridge
