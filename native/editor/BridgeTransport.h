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
/** Reads the body of a POSTed page message once its header has been accepted. */
using MessageParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

/** Limits for one HTTP request: only a POSTed message has a body, and a header block past
    16 KiB is not one of ours. */
void limitRequest (RequestParser& parser);

/** The parts of a request, read up to its header, that checkRequest decides on. */
RequestInfo describeRequest (const RequestParser& parser);

/** Takes over an accepted message's request: its body may be as large as the header said (at
    most maxMessageBytes), with room after it for the fast JSON reader to work in place. */
void prepareMessageBody (MessageParser& parser, std::uint64_t contentLength);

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
