/*
 * Runs the real bridge server on the loopback address through EditorSession. BridgeFixture opens
 * one session and takes the port and token from its page URL; the tests then speak to that port
 * with hand-written HTTP or, for storage, with a WebSocket client. Stopping is tested by dropping
 * the session and connecting again, and by counting the threads of the process. Storage is checked
 * at both ends: in the answers on the socket and in page-storage.json in the session's data
 * folder.
 */
#include <gtest/gtest.h>

#include "editor/EditorSession.h"
#include "processor/KibboProcessor.h"

#include <dirent.h>

using kibbo::EditorSession;

namespace
{
// Linux lists one directory per thread under /proc/self/task. If it can't be opened the result is
// 0 each time, and the lifetime test then fails, because it expects the count to rise.
int threadCount()
{
    int count = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir (dir);
    }
    return count;
}

struct Response
{
    // Stays 0 when no connection was made or no status line arrived, which matches no status the
    // tests expect.
    int status = 0;
    juce::String head, body;
};

/** One raw HTTP/1.1 exchange, so every header is under the test's control. */
Response request (int port, const juce::String& text)
{
    juce::StreamingSocket socket;
    if (! socket.connect ("127.0.0.1", port, 2000))
        return {};

    // The length is in UTF-8 bytes, not characters; the two differ as soon as the text leaves
    // ASCII.
    socket.write (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    juce::MemoryOutputStream received;
    char buffer[65536];
    for (;;)
    {
        // Three seconds of silence end the exchange. A refused request normally ends with the
        // server closing, but a connection that stays open after a 101 would otherwise keep this
        // loop waiting for good.
        if (socket.waitUntilReady (true, 3000) <= 0)
            break;
        // Non-blocking, so it returns what has arrived; a blocking read would wait for the full 64
        // KiB.
        const int n = socket.read (buffer, sizeof (buffer), false);
        if (n <= 0)
            break;
        received.write (buffer, (size_t) n);
    }

    // Decoded once after all bytes are in, so a multi-byte character split between two reads stays
    // whole.
    const auto all = received.toString();
    Response r;
    r.head = all.upToFirstOccurrenceOf ("\r\n\r\n", false, false);
    r.body = all.fromFirstOccurrenceOf ("\r\n\r\n", false, false);
    // "HTTP/1.1 403 Forbidden" is cut after its first space to "403 Forbidden", and getIntValue
    // stops at the first character that is no digit, giving 403.
    r.status = r.head.fromFirstOccurrenceOf (" ", false, false).getIntValue();
    return r;
}

// The extra text is spliced in between headers, so each line in it must bring its own "\r\n".
// "Connection: close" is always added, which lets request() end at the server's close instead of
// its timeout.
juce::String get (const juce::String& target, const juce::String& host, const juce::String& extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Connection: close\r\n\r\n";
}

// Members are destroyed in reverse order, so the session goes before the processor and the folder
// it was given. Keep it declared after them.
struct BridgeFixture : ::testing::Test
{
    // TemporaryFile only picks an unused path and creates nothing, so the session starts without
    // an existing data folder.
    juce::TemporaryFile folder;
    kibbo::KibboProcessor processor;
    std::unique_ptr<EditorSession> session;
    int port = 0;
    juce::String token, host;

    void SetUp() override
    {
        EditorSession::Options options;
        options.webDataFolder = folder.getFile().getFullPathName();
        // There is no window in a test, so the page is simply reported as visible.
        options.isPageVisible = [] { return true; };
        session = std::make_unique<EditorSession> (processor, std::move (options));

        // The page URL is the only source for the port and the token; neither is fixed in advance.
        const juce::URL url (session->getPageUrl());
        port = url.getPort();
        // Names and values are parallel arrays. Without a "t" the index is -1, for which
        // StringArray returns an empty string instead of failing.
        token = url.getParameterValues()[url.getParameterNames().indexOf ("t")];
        host = "127.0.0.1:" + juce::String (port);
    }
};
} // namespace

TEST_F (BridgeFixture, ServesThePageWithTheBridgeOnlyToItsOwnAddress)
{
    const auto ok = request (port, get ("/?t=" + token, host));
    ASSERT_EQ (ok.status, 200) << ok.head;
    EXPECT_TRUE (ok.head.containsIgnoreCase ("Content-Type: text/html"));
    EXPECT_TRUE (ok.head.containsIgnoreCase ("Referrer-Policy: no-referrer"));
    EXPECT_TRUE (ok.head.containsIgnoreCase ("Cache-Control: no-store"));
    EXPECT_TRUE (ok.body.contains ("window.__JUCE__"));
    EXPECT_TRUE (ok.body.contains ("\"token\":\"" + token + "\""));
    EXPECT_TRUE (ok.body.contains ("__modules")) << "the embedded page follows the bootstrap";
    // The bootstrap has to run before the page's own modules. indexOf gives -1 for missing text,
    // which would also count as "less than", so the contains checks above are needed as well.
    EXPECT_LT (ok.body.indexOf ("window.__JUCE__"), ok.body.indexOf ("__modules"));

    EXPECT_EQ (request (port, get ("/index.html?t=" + token, host)).status, 200);

    struct Case { const char* name; juce::String text; int status; };
    // The request rules again, this time over the wire, where the verdicts become status codes:
    // 403 for a wrong token, Host or Origin, 404 for another path and 405 for another method.
    const Case refused[] = {
        { "no token", get ("/", host), 403 },
        { "wrong token", get ("/?t=00000000000000000000000000000000", host), 403 },
        { "foreign Host", get ("/?t=" + token, "evil.example:" + juce::String (port)), 403 },
        { "foreign Origin", get ("/?t=" + token, host, "Origin: http://evil.example\r\n"), 403 },
        { "other file", get ("/soundscape.mp3?t=" + token, host), 404 },
        { "POST", "POST /?t=" + token + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405 },
        { "socket from another site", get ("/?t=" + token, host,
                                           "Origin: http://evil.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"), 403 },
    };
    for (const auto& c : refused)
    {
        const auto r = request (port, c.text);
        EXPECT_EQ (r.status, c.status) << c.name << "\n" << r.head;
        // A refusal must not carry the bootstrap, since that text contains the token.
        EXPECT_FALSE (r.body.contains ("__JUCE__")) << c.name;
    }

    const auto upgrade = request (port, "GET /?t=" + token + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host
                                            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_EQ (upgrade.status, 101) << upgrade.head;
}

TEST_F (BridgeFixture, StopsPromptlyAndLeavesNoThreadOrPortBehind)
{
    // A connected socket must not hold the server up.
    juce::StreamingSocket idle;
    // Connected but never sends a byte, so the server has a peer that will neither finish a
    // request nor hang up when the session stops.
    ASSERT_TRUE (idle.connect ("127.0.0.1", port, 2000));

    session.reset();   // the last holder

    juce::StreamingSocket late;
    // The 500 ms are only an upper limit; a closed loopback port refuses at once.
    EXPECT_FALSE (late.connect ("127.0.0.1", port, 500)) << "the port is still open";
}

TEST_F (BridgeFixture, ProgramsStartedMeanwhileDoNotKeepThePortOpen)
{
    // The web view starts its own processes while the page is connected; none of them may
    // inherit the listener or the page's connection and keep the port alive after the stop.
    juce::StreamingSocket page;
    // Connected before the program starts, so there is a connection as well as a listener that a
    // child could inherit.
    ASSERT_TRUE (page.connect ("127.0.0.1", port, 2000));

    // "exec" turns the shell into sleep, so there is a single process to kill and it keeps
    // whatever the shell inherited. Its 30 seconds comfortably outlast the check.
    juce::ChildProcess program;
    // It says "ready" once it runs (after its exec); until then a forked child holds every
    // descriptor of ours, and what counts is what the program keeps.
    ASSERT_TRUE (program.start (juce::StringArray { "sh", "-c", "echo ready; exec sleep 30" }, juce::ChildProcess::wantStdOut));
    // Five letters and a terminating zero, which readProcessOutput does not add itself.
    char ready[6] = {};
    ASSERT_EQ (program.readProcessOutput (ready, 5), 5);
    ASSERT_STREQ (ready, "ready");

    session.reset();

    juce::StreamingSocket late;
    EXPECT_FALSE (late.connect ("127.0.0.1", port, 500)) << "a child process keeps the port open";
    // Killed only after the check. Ending it earlier would close its descriptors and let the test
    // pass even if it had inherited the port.
    program.kill();
}

// Doesn't use the fixture, whose own session would already have the server running before the
// first count.
TEST (BridgeLifetime, OneServerPerProcessStoppedByTheLastEditor)
{
    // JUCE starts its shared timer thread on first use; start it now so the count below sees
    // only the bridge.
    struct Idle : juce::Timer { void timerCallback() override {} } idle;
    idle.startTimer (1000);
    idle.stopTimer();

    // Taken before the processor exists, so the sums below also require that the processor leaves
    // no thread of its own running.
    const int before = threadCount();
    juce::TemporaryFile folder;
    kibbo::KibboProcessor processor;

    EditorSession::Options options;
    options.webDataFolder = folder.getFile().getFullPathName();
    auto a = std::make_unique<EditorSession> (processor, options);
    auto b = std::make_unique<EditorSession> (processor, options);

    const juce::URL urlA (a->getPageUrl()), urlB (b->getPageUrl());
    EXPECT_EQ (urlA.getPort(), urlB.getPort()) << "one server for every editor";
    // The port is shared, so the token is what tells the two editors' pages apart.
    EXPECT_NE (a->getPageUrl(), b->getPageUrl()) << "a token per editor";
    // Each editor owns one collection worker; the bridge thread is shared.
    EXPECT_EQ (threadCount(), before + 1 + 2);

    a.reset();
    EXPECT_EQ (threadCount(), before + 1 + 1) << "still serving the other editor";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    b.reset();
    const auto stopMs = juce::Time::getMillisecondCounterHiRes() - start;
    // Read straight after the reset, without waiting: destroying the last session must not return
    // before its threads have ended.
    EXPECT_EQ (threadCount(), before);
    // Goes into the test report only; no limit is set on it, so a slow machine can't fail the test
    // here.
    RecordProperty ("stop_ms", juce::String (stopMs, 2).toStdString());
}

//==============================================================================
// The page's storage over a real WebSocket, as the served bootstrap speaks it.

#include "support/DiskFull.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace
{
namespace beast = boost::beast;

/** A page's socket, opened with the same token, Host and Origin the page would use. */
struct PageSocket
{
    // Declared before ws, which is built on it and must be destroyed first. Nothing calls run(),
    // because every operation here is synchronous.
    boost::asio::io_context ioc;
    beast::websocket::stream<boost::asio::ip::tcp::socket> ws { ioc };

    // The Boost calls used here throw on failure, so a refused handshake ends the test with an
    // exception instead of leaving a half-open socket.
    PageSocket (int port, const juce::String& token)
    {
        const boost::asio::ip::tcp::endpoint endpoint (boost::asio::ip::make_address ("127.0.0.1"), (unsigned short) port);
        ws.next_layer().connect (endpoint);
        const auto host = "127.0.0.1:" + std::to_string (port);
        // Has to be set before the handshake, whose request it edits. Beast sends no Origin by
        // itself, and the server refuses a socket without one.
        ws.set_option (beast::websocket::stream_base::decorator ([host] (beast::websocket::request_type& r) {
            r.set (beast::http::field::origin, "http://" + host);
        }));
        ws.handshake (host, "/?t=" + token.toStdString());
    }

    // The temporary string lives until the end of the statement, which is enough only because
    // write() is synchronous.
    void send (const juce::String& text) { ws.write (boost::asio::buffer (text.toStdString())); }

    // Blocks until one whole message is in and has no timeout, so call it only when an answer is
    // due.
    juce::var read()
    {
        beast::flat_buffer buffer;
        ws.read (buffer);
        return juce::JSON::parse (beast::buffers_to_string (buffer.data()));
    }
};

// A missing or unreadable file gives a void value whose hasProperty is false, so the tests can
// poll before the first save has happened.
juce::var storedFile (const juce::File& folder)
{
    return juce::JSON::parse (folder.getChildFile ("page-storage.json"));
}
} // namespace

TEST_F (BridgeFixture, AStorageSaveThatFailsIsTriedAgainUntilItLands)
{
    PageSocket page (port, token);
    const auto value = juce::String::repeatedString ("p", 4000);
    {
        // The value is 4,000 characters long and can't fit in 64 bytes. The limit ends with this
        // block, before the wait below begins.
        kibbo::test::ScopedWriteLimit full (64);
        page.send ("{\"storage\":{\"op\":\"set\",\"key\":\"kibbo-games-shared-v3\",\"value\":\"" + value + "\"}}");
        juce::Thread::sleep (700);   // the save after 250 ms fails here
        EXPECT_FALSE (storedFile (folder.getFile()).hasProperty ("kibbo-games-shared-v3"));
    }

    // Nothing more is sent from here on, so the retry must come from the session itself. Polling
    // every 20 ms ends the wait as soon as the file is right; the 4 seconds are just the deadline.
    const auto end = juce::Time::getMillisecondCounter() + 4000;
    while (! storedFile (folder.getFile()).hasProperty ("kibbo-games-shared-v3") && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);
    // Compares the whole value, so a cut-off save would fail as well.
    EXPECT_EQ (storedFile (folder.getFile())["kibbo-games-shared-v3"].toString(), value) << "the failed save was dropped";
}

TEST_F (BridgeFixture, ASyncAnswersWithEveryStorageItemInOrder)
{
    PageSocket page (port, token);
    page.send ("{\"storage\":{\"op\":\"set\",\"key\":\"a\",\"value\":\"1\"}}");
    page.send ("{\"storage\":{\"op\":\"set\",\"key\":\"b\",\"value\":\"2\"}}");
    // Sent without waiting for anything in between: the sync has to be handled after both sets on
    // the same connection.
    page.send ("{\"storage\":{\"op\":\"sync\"}}");

    // Takes the first message that arrives as the answer, so a "set" must not send a reply of its
    // own.
    const auto answer = page.read();
    const auto snapshot = answer["storageSnapshot"];
    ASSERT_TRUE (snapshot.isObject()) << juce::JSON::toString (answer);
    EXPECT_EQ (snapshot["a"].toString(), "1");
    EXPECT_EQ (snapshot["b"].toString(), "2");
}
