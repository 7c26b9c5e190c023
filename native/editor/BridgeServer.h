#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kibbo
{
class HostedStorage;
}

namespace kibbo::bridge
{
/** Receives a page's events on the message thread, in the order the page emitted them. */
class PageSink
{
public:
    virtual ~PageSink() = default;
    virtual void pageEvent (const juce::String& event, const juce::var& payload) = 0;
};

/** The way native-to-page events leave the editor. The bridge registration is one; tests use
    another to watch what the editor sends. Message thread only. */
class PageChannel
{
public:
    virtual ~PageChannel() = default;
    virtual juce::String getUrl() const = 0;
    virtual void send (const juce::String& event, const juce::var& payload) = 0;
};

/** Produces the document served to a page. Called on the bridge thread, so it may only touch
    thread-safe state. */
using DocumentProvider = std::function<std::string (const juce::String& token)>;

/** The loopback HTTP + WebSocket server that stands in for the framework's page bridge.

    One server per process, on 127.0.0.1 and an ephemeral port, with one thread, shared by
    every open editor. It is transport only: it serves each registered page its document,
    carries JSON events both ways and relays the hosted storage; what events mean is the
    editor's business. The last holder's release stops it: listener and sockets closed and the
    thread joined, with no thread, port or pending write left behind.
*/
class BridgeServer : public std::enable_shared_from_this<BridgeServer>
{
public:
    /** The process's server, started on first use. */
    static std::shared_ptr<BridgeServer> acquire();

    ~BridgeServer();

    int getPort() const noexcept { return port; }

    /** One page's place on the server. Created and destroyed on the message thread; once it is
        destroyed, nothing more reaches its sink and its sockets are closed. */
    class Registration : public PageChannel
    {
    public:
        ~Registration() override;

        const juce::String& getToken() const noexcept { return token; }
        juce::String getUrl() const override;

        /** Sends a native-to-page event to every socket of this page (message thread). */
        void send (const juce::String& event, const juce::var& payload) override;

    private:
        friend class BridgeServer;
        Registration (std::shared_ptr<BridgeServer>, juce::String token, std::shared_ptr<PageSink*> sinkHandle);

        std::shared_ptr<BridgeServer> server;
        juce::String token;
        std::shared_ptr<PageSink*> sinkHandle;   // weakly held by the bridge thread
    };

    /** Registers a page: its sink, its document and the storage its pages share. */
    std::unique_ptr<Registration> registerPage (PageSink& sink, DocumentProvider document,
                                                std::shared_ptr<HostedStorage> storage);

    struct Impl;

private:
    BridgeServer();

    std::unique_ptr<Impl> impl;
    int port = 0;
};
} // namespace kibbo::bridge
