/*
 * Runs a loopback HTTP and WebSocket listener on one thread and links it with the message thread.
 * A connection starts as an HttpSession, which either sends one reply or hands its socket to a
 * WebSocketSession; that session joins its page's socket list once the handshake succeeds. Pages
 * and unsaved storages are worked on in handlers of the io context, so they carry no lock: other
 * threads post work to it, and page events go back through callAsync. Pending handlers own the
 * sessions, and the server's destructor stops and joins the thread.
 */
#include "editor/BridgeServer.h"

#include <juce_events/juce_events.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "editor/BridgeProtocol.h"
#include "editor/BridgeTransport.h"
#include "editor/HostedStorage.h"
#include "common/FastJson.h"

namespace kibbo::bridge
{
namespace
{
/** Asio opens its sockets without close-on-exec, so every process the web view starts (its
    network and web processes) would inherit the listener and each page connection, and keep
    the port open after the bridge has stopped. */
void keepFromChildProcesses (int fd) noexcept
{
    // The old flags are read first so that adding close-on-exec keeps the others; if the read
    // fails, nothing is written.
    if (const int flags = ::fcntl (fd, F_GETFD); flags >= 0)
        ::fcntl (fd, F_SETFD, flags | FD_CLOEXEC);
}
} // namespace

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

class WebSocketSession;

/** Everything below runs on the bridge thread unless a comment says otherwise. */
struct BridgeServer::Impl
{
    // One registered page. It can list several sockets, and holds them weakly so that the list
    // never keeps a finished session alive.
    struct Page
    {
        std::weak_ptr<PageSink*> sink;   // owned by the Registration on the message thread
        DocumentProvider document;
        std::shared_ptr<HostedStorage> storage;
        std::vector<std::weak_ptr<WebSocketSession>> sockets;
    };

    net::io_context ioc { 1 };
    // Keeps run() from returning when no handler is pending, until the destructor resets it.
    net::executor_work_guard<net::io_context::executor_type> work { ioc.get_executor() };
    tcp::acceptor acceptor { ioc };
    net::steady_timer storageTimer { ioc };
    std::thread thread;
    int port = 0;

    std::map<juce::String, Page> pages;
    // A set, so many changes to one storage lead to one save. It owns its entries, which lets a
    // storage outlive its page until it has been written.
    std::set<std::shared_ptr<HostedStorage>> unsavedStorages;
    bool storageTimerArmed = false;

    // Walks all pages with tokensEqual instead of using the map's own lookup, whose ordering
    // comparison stops at the first differing character. The pointer is good only until that entry
    // is erased, so look the page up again in each handler.
    Page* findPage (const juce::String& token)
    {
        for (auto& [known, page] : pages)
            if (tokensEqual (known, token))
                return &page;
        return nullptr;
    }

    void accept();
    void handleMessage (WebSocketSession& from, const juce::String& token, PageMessage message);
    static constexpr std::chrono::milliseconds storageSaveDelay { 250 }, storageRetryDelay { 1000 };

    void scheduleStorageSave (std::shared_ptr<HostedStorage> storage);
    void armStorageTimer (std::chrono::milliseconds delay);
    void saveStorages();
    void closeEverything();
};

//==============================================================================
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession>
{
public:
    WebSocketSession (tcp::socket socket, BridgeServer::Impl& owner, juce::String pageToken)
        : ws (std::move (socket)), impl (owner), token (std::move (pageToken))
    {
    }

    void run (http::request<http::empty_body> request)
    {
        configurePageSocket (ws);
        // The shared pointer bound into each handler is what keeps the session alive; the code
        // that creates it keeps none.
        ws.async_accept (request, beast::bind_front_handler (&WebSocketSession::onAccept, shared_from_this()));
    }

    void send (std::shared_ptr<const std::string> text)
    {
        // The front of the queue is the message being written. A size of 1 after the push means
        // the line was idle, so writing starts here; with 2 or more, onWrite gets to the new text
        // in its turn.
        queue.push_back (std::move (text));
        if (queue.size() == 1)
            writeNext();
    }

    void close()
    {
        // Closes the TCP socket without a WebSocket closing handshake. Pending reads and writes
        // then end with an error and let go of the session.
        beast::error_code ignored;
        beast::get_lowest_layer (ws).socket().shutdown (tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer (ws).socket().close (ignored);
    }

private:
    void onAccept (beast::error_code ec)
    {
        if (ec)
            return;

        // The page may have been unregistered during the handshake, so it is looked up again
        // before the socket is listed.
        if (auto* page = impl.findPage (token))
        {
            auto& sockets = page->sockets;   // a reloaded page leaves its old socket behind
            sockets.erase (std::remove_if (sockets.begin(), sockets.end(), [] (const auto& w) { return w.expired(); }), sockets.end());
            sockets.push_back (weak_from_this());
        }
        else
            return close();

        readNext();
    }

    void readNext()
    {
        ws.async_read (buffer, beast::bind_front_handler (&WebSocketSession::onRead, shared_from_this()));
    }

    void onRead (beast::error_code ec, std::size_t)
    {
        if (ec)
            return;   // closed, oversized or broken: the session ends with its last handler

        if (ws.got_text())
        {
            // Room after the text lets the reader work on the received bytes where they are.
            const auto size = buffer.size();
            // prepare() may move the received bytes to a larger block, so data() must be called
            // after it. The prepared room is not committed and does not count towards the size.
            const auto padding = buffer.prepare (fastJsonPadding()).size();
            const auto data = buffer.data();
            auto message = parsePageMessage (static_cast<const char*> (data.data()), size, size + padding);
            // Released only after the parse, which reads these bytes in place.
            buffer.consume (buffer.size());
            impl.handleMessage (*this, token, std::move (message));
        }
        else
        {
            // Binary messages are ignored but must still be consumed, or the next text would be
            // appended to them.
            buffer.consume (buffer.size());
        }

        // The next read starts after the message has been handled, which keeps one socket's
        // messages in order.
        readNext();
    }

    void writeNext()
    {
        ws.async_write (net::buffer (*queue.front()), beast::bind_front_handler (&WebSocketSession::onWrite, shared_from_this()));
    }

    void onWrite (beast::error_code ec, std::size_t)
    {
        if (ec)
        {
            queue.clear();
            return;
        }

        // The text is popped only now because the write refers to its bytes without copying them.
        queue.pop_front();
        if (! queue.empty())
            writeNext();
    }

    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::deque<std::shared_ptr<const std::string>> queue;   // one write at a time
    BridgeServer::Impl& impl;
    const juce::String token;
};

//==============================================================================
class HttpSession : public std::enable_shared_from_this<HttpSession>
{
public:
    HttpSession (tcp::socket socket, BridgeServer::Impl& owner) : stream (std::move (socket)), impl (owner) {}

    void run()
    {
        parser.emplace();
        limitRequest (*parser);
        // This deadline is not renewed in respond(), so reading the request and writing the reply
        // share the 15 seconds.
        stream.expires_after (std::chrono::seconds (15));
        http::async_read (stream, buffer, *parser, beast::bind_front_handler (&HttpSession::onRead, shared_from_this()));
    }

private:
    void onRead (beast::error_code ec, std::size_t)
    {
        if (ec)
            return;

        const auto info = describeRequest (parser->get());
        const auto verdict = checkRequest (info, impl.port, [this] (const juce::String& t) { return impl.findPage (t) != nullptr; });
        const auto token = tokenFromTarget (info.target);

        switch (verdict)
        {
            case RequestVerdict::acceptWebSocket:
                // The HTTP deadline ends here; configurePageSocket gives the WebSocket its own
                // timeouts.
                stream.expires_never();
                std::make_shared<WebSocketSession> (stream.release_socket(), impl, token)->run (parser->release());
                return;

            case RequestVerdict::serveDocument:
                // The page needs no null check: the verdict just found this token, and no other
                // handler runs in between on the single bridge thread.
                respond (http::status::ok, impl.findPage (token)->document (token), "text/html; charset=utf-8");
                return;

            case RequestVerdict::forbidden:        respond (http::status::forbidden, "Forbidden", "text/plain"); return;
            case RequestVerdict::notFound:         respond (http::status::not_found, "Not Found", "text/plain"); return;
            case RequestVerdict::methodNotAllowed: respond (http::status::method_not_allowed, "Method Not Allowed", "text/plain"); return;
        }
    }

    void respond (http::status status, std::string body, const char* type)
    {
        auto response = std::make_shared<http::response<http::string_body>> (status, parser->get().version());
        response->set (http::field::content_type, type);
        response->set (http::field::cache_control, "no-store");
        // The address holds the token in its query, and this keeps it out of the Referer header of
        // requests the page makes.
        response->set ("Referrer-Policy", "no-referrer");
        response->set ("X-Content-Type-Options", "nosniff");
        response->keep_alive (false);
        response->body() = std::move (body);
        // Sets Content-Length from the body, so it must follow the body's assignment.
        response->prepare_payload();

        // async_write keeps only a reference to the response, so the handler owns it, along with
        // the session and its stream, until the write ends.
        http::async_write (stream, *response, [self = shared_from_this(), response] (beast::error_code, std::size_t) noexcept {
            beast::error_code ignored;
            self->stream.socket().shutdown (tcp::socket::shutdown_send, ignored);
        });
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<RequestParser> parser;
    BridgeServer::Impl& impl;
};

//==============================================================================
void BridgeServer::Impl::accept()
{
    acceptor.async_accept (net::make_strand (ioc), [this] (beast::error_code ec, tcp::socket socket) {
        // The is_open test catches a connection that was accepted just before the listener closed.
        // Other errors fall through to the next accept, so one failed connection does not end the
        // listening.
        if (ec == net::error::operation_aborted || ! acceptor.is_open())
            return;

        if (! ec)
        {
            keepFromChildProcesses (socket.native_handle());
            std::make_shared<HttpSession> (std::move (socket), *this)->run();
        }

        accept();
    });
}

void BridgeServer::Impl::handleMessage (WebSocketSession& from, const juce::String& token, PageMessage message)
{
    auto* page = findPage (token);
    if (page == nullptr)
        return;

    // Parsed on the bridge thread, off the message thread; the event object is handed over as is.

    if (message.kind == PageMessage::Kind::event)
    {
        // The sink is locked on the message thread, where the Registration also drops its handle,
        // so the sink cannot go away between the lock and the call.
        juce::MessageManager::callAsync ([sink = page->sink, event = std::move (message.event), payload = std::move (message.payload)] {
            if (auto handle = sink.lock())
                (*handle)->pageEvent (event, payload);
        });
        return;
    }

    if (message.kind != PageMessage::Kind::storage || page->storage == nullptr)
        return;

    const auto storage = page->storage;

    if (message.storageOp == "sync")
    {
        from.send (std::make_shared<const std::string> (encodeStorageSnapshot (storage->snapshotJson()).toStdString()));
        return;
    }

    const auto changes = storage->apply (message.storageOp, message.key, message.value);
    if (changes.empty())
        return;

    for (const auto& change : changes)
    {
        auto notice = std::make_shared<const std::string> (encodeStorageNotice (change.key, change.oldValue, change.newValue).toStdString());

        // Pages are matched by storage object, not by token. If pages A and B share one and A has
        // two sockets, a change from one of A's reaches A's other socket and B; only the sender is
        // skipped.
        for (auto& [otherToken, other] : pages)
            if (other.storage == storage)
                for (auto& weak : other.sockets)
                    if (auto socket = weak.lock(); socket != nullptr && socket.get() != &from)
                        socket->send (notice);
    }

    scheduleStorageSave (storage);
}

void BridgeServer::Impl::scheduleStorageSave (std::shared_ptr<HostedStorage> storage)
{
    unsavedStorages.insert (std::move (storage));
    armStorageTimer (storageSaveDelay);
}

void BridgeServer::Impl::armStorageTimer (std::chrono::milliseconds delay)
{
    // A running timer is not pushed back: changes at 0, 100 and 200 ms are all saved at 250 ms, so
    // a steady stream cannot put off the save.
    if (storageTimerArmed)
        return;

    storageTimerArmed = true;
    storageTimer.expires_after (delay);
    storageTimer.async_wait ([this] (beast::error_code ec) {
        // Must be cleared before saveStorages(), which may arm the timer again for a retry and
        // would otherwise return early.
        storageTimerArmed = false;
        if (! ec)
            saveStorages();
    });
}

void BridgeServer::Impl::saveStorages()
{
    // A storage that could not be written (a full disk, a lock held too long) keeps its
    // changes and stays in the set to be tried again.
    for (auto it = unsavedStorages.begin(); it != unsavedStorages.end();)
        it = (*it)->save() ? unsavedStorages.erase (it) : std::next (it);

    // The open listener doubles as the sign that the server is still running.
    if (! unsavedStorages.empty() && acceptor.is_open())
        armStorageTimer (storageRetryDelay);
}

void BridgeServer::Impl::closeEverything()
{
    beast::error_code ignored;
    // Closed first, so that a failed save below does not arm a retry during shutdown.
    acceptor.close (ignored);
    storageTimer.cancel();
    saveStorages();

    for (auto& [token, page] : pages)
        for (auto& weak : page.sockets)
            if (auto socket = weak.lock())
                socket->close();
    pages.clear();
}

//==============================================================================
std::shared_ptr<BridgeServer> BridgeServer::acquire()
{
    // Held weakly, so this static does not keep the server running. Once the last holder is gone,
    // the next call starts a new server, on whatever port it is then given.
    static std::mutex mutex;
    static std::weak_ptr<BridgeServer> current;

    const std::lock_guard<std::mutex> guard (mutex);
    if (auto server = current.lock())
        return server;

    // Plain new, because make_shared cannot reach the private constructor.
    std::shared_ptr<BridgeServer> server (new BridgeServer());
    current = server;
    return server;
}

BridgeServer::BridgeServer() : impl (std::make_unique<Impl>())
{
    // Port 0 asks the system for a free port, so the number can be read back only after the bind.
    const tcp::endpoint loopback (net::ip::make_address ("127.0.0.1"), 0);
    impl->acceptor.open (loopback.protocol());
    keepFromChildProcesses (impl->acceptor.native_handle());
    impl->acceptor.bind (loopback);
    impl->acceptor.listen (net::socket_base::max_listen_connections);
    port = impl->acceptor.local_endpoint().port();
    impl->port = port;

    // Queued before the thread starts, and after impl->port is set, since checkRequest compares
    // Host and Origin with that port.
    impl->accept();
    impl->thread = std::thread ([this] {
        juce::Thread::setCurrentThreadName ("Kibbo bridge");

        // A handler that throws (out of memory while building a reply, say) unwinds out of
        // run(); the connection it served loses its last owner and closes, and the server
        // carries on serving the others.
        for (;;)
        {
            try
            {
                impl->ioc.run();
                // run() came back normally, which means stopped or out of work; after an exception
                // it can simply be called again.
                return;
            }
            catch (...)
            {
            }
        }
    });
}

BridgeServer::~BridgeServer()
{
    // Closing runs on the bridge thread because the pages and sockets belong to it. The raw
    // pointer stays good since the join below waits for that thread.
    net::post (impl->ioc, [this] {
        impl->closeEverything();
        impl->ioc.stop();
    });
    impl->work.reset();

    if (impl->thread.joinable())
        impl->thread.join();
}

std::unique_ptr<BridgeServer::Registration> BridgeServer::registerPage (PageSink& sink, DocumentProvider document,
                                                                        std::shared_ptr<HostedStorage> storage)
{
    auto token = makeToken();
    // The extra level of pointer lets the handle's lifetime stand for the registration: the bridge
    // gets a weak copy and never owns the sink.
    auto handle = std::make_shared<PageSink*> (&sink);

    net::post (impl->ioc, [this, token, weak = std::weak_ptr<PageSink*> (handle), document = std::move (document), storage = std::move (storage)] {
        impl->pages[token] = Impl::Page { weak, document, storage, {} };
    });

    return std::unique_ptr<Registration> (new Registration (shared_from_this(), token, std::move (handle)));
}

//==============================================================================
BridgeServer::Registration::Registration (std::shared_ptr<BridgeServer> s, juce::String t, std::shared_ptr<PageSink*> h)
    : server (std::move (s)), token (std::move (t)), sinkHandle (std::move (h))
{
}

BridgeServer::Registration::~Registration()
{
    sinkHandle.reset();   // events still on their way to the message thread find nobody

    // The token is copied because this object is gone when the handler runs. The impl pointer
    // holds because the server joins its thread before freeing it.
    net::post (server->impl->ioc, [impl = server->impl.get(), t = token] {
        if (auto* page = impl->findPage (t))
        {
            for (auto& weak : page->sockets)
                if (auto socket = weak.lock())
                    socket->close();
            impl->pages.erase (t);
        }
    });
}

juce::String BridgeServer::Registration::getUrl() const
{
    return pageUrl (server->getPort(), token);
}

void BridgeServer::Registration::send (const juce::String& event, const juce::var& payload)
{
    // Encoded on the calling thread, so the payload's objects are not shared with the bridge
    // thread, and all sockets send the same string. With no socket connected yet, the event is
    // dropped, not stored.
    auto text = std::make_shared<const std::string> (encodeEvent (event, payload).toStdString());

    net::post (server->impl->ioc, [impl = server->impl.get(), t = token, text] {
        if (auto* page = impl->findPage (t))
            for (auto& weak : page->sockets)
                if (auto socket = weak.lock())
                    socket->send (text);
    });
}
} // namespace kibbo::bridge
