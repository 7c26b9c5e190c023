#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "editor/BridgeProtocol.h"

// How the bridge server reads from its sockets, kept apart from the sockets themselves so the
// same settings drive the server and the fuzz targets that feed it bytes.

namespace kibbo::bridge
{
using RequestParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

/** Limits for one HTTP request: the page never sends a body, and a header block past 16 KiB is
    not one of ours. */
void limitRequest (RequestParser& parser);

/** The parts of a parsed request that checkRequest decides on. */
RequestInfo describeRequest (const boost::beast::http::request<boost::beast::http::empty_body>& request);

/** A page's WebSocket as the server runs it: the suggested server timeouts, text frames out,
    and messages up to the largest payload the page may send. */
template <class NextLayer>
void configurePageSocket (boost::beast::websocket::stream<NextLayer>& ws)
{
    namespace websocket = boost::beast::websocket;
    ws.set_option (websocket::stream_base::timeout::suggested (boost::beast::role_type::server));
    ws.read_message_max (maxMessageBytes);
    ws.text (true);
}
} // namespace kibbo::bridge
