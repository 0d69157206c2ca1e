/*
 * Runs the tracker on one libevent loop in its own thread. The constructor binds the listener,
 * builds the store, service and quota, and starts the thread last; from then on the loop's
 * callbacks accept connections, count them per source and drop them when they close. Those
 * callbacks share Impl without a lock because they all run on the loop thread. The destructor
 * activates the stop event, joins the thread and only then frees what the loop was using.
 */
#include "TrackerServer.h"

#include "ConnectionQuota.h"
#include "HttpConnection.h"
#include "MemoryStore.h"
#include "RedisStore.h"
#include "TrackerService.h"

#include <Poco/Logger.h>
#include <Poco/Net/NetException.h>

#include <event2/event.h>
#include <event2/listener.h>
#include <event2/thread.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <set>
#include <thread>
#include <unordered_map>

namespace kembo::tracker {

namespace {

constexpr int Backlog = 4096;
// Zero seconds and 100000 microseconds, so accepting resumes after a tenth of a second.
const timeval AcceptPause{0, 100000};

// Gives the dotted text that quota and proxy checks use as their key, or an empty string for a
// family other than IPv4.
std::string hostOf(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (address->sa_family != AF_INET)
        return {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

// Only the Redis store is given the loop; the in-memory one needs just the limits.
std::unique_ptr<AnnouncementStore> makeStore(event_base* loop, const TrackerOptions& options)
{
    AnnouncementStore::Limits limits;
    limits.timeToLive = options.timeToLive;
    limits.perName = options.maxPerName;
    limits.perHost = options.maxPerAddress;
    limits.total = options.maxEntries;
    if (options.redis)
        return std::make_unique<RedisStore>(loop, *options.redis, limits, Poco::Logger::get("Tracker"));
    return std::make_unique<MemoryStore>(limits);
}

} // namespace

// The raw libevent pointers are owned here and released by free(). They start as null because
// construction can fail before all of them exist.
struct TrackerServer::Impl
{
    event_base* loop = nullptr;
    evconnlistener* listener = nullptr;
    event* acceptPause = nullptr;
    event* stop = nullptr;
    std::unique_ptr<AnnouncementStore> store;
    std::unique_ptr<TrackerService> service;
    std::unique_ptr<ConnectionQuota> quota;
    std::chrono::seconds requestTimeout{};
    // Shares ownership of each open connection, keyed by its plain address so that closed() can
    // find the entry from a reference.
    std::unordered_map<HttpConnection*, std::shared_ptr<HttpConnection>> connections;
    // Limits the warning to one for a run of failures; the next accepted connection resets it.
    bool acceptFailureLogged = false;
    std::thread thread;

    void accept(int socket, const sockaddr* address);
    void closed(HttpConnection& connection);
    void acceptFailed();
    void free();

    static void onAccept(evconnlistener*, evutil_socket_t socket, sockaddr* address, int, void* self);
    static void onAcceptError(evconnlistener*, void* self);
    static void onAcceptPauseOver(int, short, void* self);
    static void onStop(int, short, void* self);
};

void TrackerServer::Impl::accept(int socket, const sockaddr* address)
{
    acceptFailureLogged = false;
    const std::string source = hostOf(address);
    // A trusted proxy never takes from the quota, so closed() must repeat this same test before
    // releasing, or the counts would drift.
    if (!service->isTrustedProxy(source) && !quota->take(source))
    {
        evutil_closesocket(socket);
        return;
    }
    auto connection = std::make_shared<HttpConnection>(loop, socket, source, *service, requestTimeout,
                                                       [this](HttpConnection& gone) { closed(gone); });
    // Entered before start(), so that a connection which closes at once is found by closed(). The
    // local pointer keeps the object alive until this method returns, even if its entry is erased
    // meanwhile.
    connections.emplace(connection.get(), connection);
    connection->start();
}

void TrackerServer::Impl::closed(HttpConnection& connection)
{
    if (!service->isTrustedProxy(connection.source()))
        quota->release(connection.source());
    // Must come last: dropping the entry can destroy the connection, and its source is still
    // needed above.
    connections.erase(&connection);
}

// Out of descriptors (or memory): pause accepting for a moment instead of
// spinning on a listener that stays readable.
void TrackerServer::Impl::acceptFailed()
{
    // Read before anything else, since later calls may overwrite the socket error.
    const int error = EVUTIL_SOCKET_ERROR();
    if (!acceptFailureLogged)
        Poco::Logger::get("Tracker").warning(std::string("cannot accept connections for now: ") + evutil_socket_error_to_string(error));
    acceptFailureLogged = true;
    evconnlistener_disable(listener);
    // A one-shot timer; when it fires, onAcceptPauseOver enables the listener again.
    evtimer_add(acceptPause, &AcceptPause);
}

// Connections first (their answers may still be with the store), then the
// store (it answers what it holds, to nobody), then what the store's
// answers would have used.
void TrackerServer::Impl::free()
{
    connections.clear();
    store.reset();
    service.reset();
    // These are null when the constructor calls free() after a failed bind, as the events are made
    // only after that step.
    if (acceptPause != nullptr)
        event_free(acceptPause);
    if (stop != nullptr)
        event_free(stop);
    if (listener != nullptr)
        evconnlistener_free(listener);
    // The loop goes last because the events and the listener are attached to it.
    if (loop != nullptr)
        event_base_free(loop);
}

// libevent calls plain functions, so the object travels through the `void*` argument and each
// callback casts it back.
void TrackerServer::Impl::onAccept(evconnlistener*, evutil_socket_t socket, sockaddr* address, int, void* self)
{
    static_cast<Impl*>(self)->accept(socket, address);
}

void TrackerServer::Impl::onAcceptError(evconnlistener*, void* self)
{
    static_cast<Impl*>(self)->acceptFailed();
}

void TrackerServer::Impl::onAcceptPauseOver(int, short, void* self)
{
    evconnlistener_enable(static_cast<Impl*>(self)->listener);
}

void TrackerServer::Impl::onStop(int, short, void* self)
{
    // Runs on the loop thread, and the loop ends once this callback returns.
    event_base_loopbreak(static_cast<Impl*>(self)->loop);
}

TrackerServer::TrackerServer(const TrackerOptions& options)
    : _impl(std::make_unique<Impl>())
{
    std::signal(SIGPIPE, SIG_IGN);
    // The destructor stops the loop from another thread.
    evthread_use_pthreads();
    Impl& impl = *_impl;
    // Created after evthread_use_pthreads, because only a base made after that call gets the locks
    // that let another thread activate an event.
    impl.loop = event_base_new();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    inet_pton(AF_INET, options.bind.c_str(), &address.sin_addr);
    // The listener owns its socket through LEV_OPT_CLOSE_ON_FREE, so freeing the listener also
    // closes the port.
    unsigned flags = LEV_OPT_CLOSE_ON_FREE | LEV_OPT_CLOSE_ON_EXEC | LEV_OPT_REUSEABLE;
    if (options.reusePort)
        flags |= LEV_OPT_REUSEABLE_PORT;
    impl.listener = evconnlistener_new_bind(impl.loop, &Impl::onAccept, &impl, flags, Backlog,
                                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (impl.listener == nullptr)
    {
        // The reason is copied before free(), whose own calls could replace the error.
        const std::string reason = evutil_socket_error_to_string(EVUTIL_SOCKET_ERROR());
        impl.free();
        throw Poco::Net::NetException("cannot listen on " + options.bind + ":" + std::to_string(options.port), reason);
    }
    evconnlistener_set_error_cb(impl.listener, &Impl::onAcceptError);
    impl.acceptPause = evtimer_new(impl.loop, &Impl::onAcceptPauseOver, &impl);
    // With no descriptor, no flags and no timeout this event never fires by itself; the destructor
    // activates it.
    impl.stop = event_new(impl.loop, -1, 0, &Impl::onStop, &impl);
    impl.store = makeStore(impl.loop, options);
    impl.service = std::make_unique<TrackerService>(*impl.store, std::set<std::string>(options.trustedProxies.begin(), options.trustedProxies.end()));
    impl.quota = std::make_unique<ConnectionQuota>(options.maxConnectionsPerAddress);
    impl.requestTimeout = options.requestTimeout;
    // Started last: the system may already queue connections on the bound socket, but no callback
    // runs before this loop does, so each finds the service and quota in place.
    impl.thread = std::thread([&impl] {
        try
        {
            // The flag keeps the loop running even when no event is pending.
            event_base_loop(impl.loop, EVLOOP_NO_EXIT_ON_EMPTY);
        }
        catch (const std::exception& e)
        {
            Poco::Logger::get("Tracker").fatal(std::string("event loop stopped: ") + e.what());
        }
    });
}

TrackerServer::~TrackerServer()
{
    // An activated event, unlike a plain loop break, also stops a loop that
    // has not begun to run yet.
    event_active(_impl->stop, 0, 0);
    // The join must precede free(), since until then the loop thread may still be using the
    // connections and the store.
    if (_impl->thread.joinable())
        _impl->thread.join();
    _impl->free();
}

std::uint16_t TrackerServer::port() const
{
    // Asks the system for the bound address instead of using the options, so a requested port 0
    // gives the number actually chosen.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(evconnlistener_get_fd(_impl->listener), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace kembo::tracker
