/*
 * Runs the tracker from its command line until SIGINT or SIGTERM arrives. Options are parsed
 * first, so a bad command line ends with status 2 and a help request with 0 before logging or the
 * server exists. Logging is set up next, then the stop signals are blocked, and the server is
 * built last. The main thread then only waits for a signal.
 */
#include "TrackerOptions.h"
#include "TrackerServer.h"

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/PatternFormatter.h>

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>

using kembo::tracker::TrackerOptions;
using kembo::tracker::TrackerServer;

namespace {

void configureLogging(const std::string& level)
{
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("%Y-%m-%d %H:%M:%S %p %s: %t"));
    Poco::AutoPtr<Poco::FormattingChannel> channel(new Poco::FormattingChannel(formatter, new Poco::ConsoleChannel(std::cerr)));
    // A Poco logger copies its parent's channel and level when it is created and does not follow
    // later changes, so the root must be configured before "Tracker" is first fetched.
    Poco::Logger::root().setChannel(channel);
    Poco::Logger::root().setLevel(level);
    Poco::Logger::get("Tracker").setLevel(level);
}

// Blocks the stop signals in every thread (the server's threads inherit the
// mask) and returns the set to wait on.
sigset_t blockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Every open connection takes a descriptor: take as many as the system lets
// this process have. Returns the limit now in force.
rlim_t raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // With a soft limit of 1024 and a hard limit of 4096 this asks for 4096. If the system
    // refuses, the function falls through and reports the old 1024.
    if (limit.rlim_cur < limit.rlim_max)
    {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return raised.rlim_cur;
    }
    return limit.rlim_cur;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<TrackerOptions> options = TrackerOptions::parse({argv + 1, argv + argc}, error);
    if (!options)
    {
        std::cerr << "kembo-tracker: " << error << "\n" << TrackerOptions::usage();
        return 2;
    }
    if (options->help)
    {
        std::cout << TrackerOptions::usage();
        return 0;
    }
    configureLogging(options->logLevel);
    const sigset_t signals = blockStopSignals();
    Poco::Logger& logger = Poco::Logger::get("Tracker");
    try
    {
        // Descriptors beside the connections: standard streams, listener, loop, store.
        constexpr rlim_t Reserved = 16;
        const rlim_t files = raiseOpenFileLimit();
        TrackerServer server(*options);
        // A limit of 1024 is reported as 1008 connections. The comparison guards the unsigned
        // subtraction, so a limit of 16 or less, or the 0 of a failed query, prints 0.
        logger.notice("listening on " + options->bind + ":" + std::to_string(server.port()) + "; store " + (options->redis ? options->redis->text() : std::string("in memory")) + "; open-file limit "
                      + std::to_string(files) + ": holds up to " + std::to_string(files > Reserved ? files - Reserved : 0)
                      + " connections, " + std::to_string(options->maxConnectionsPerAddress) + " from one address");
        int received = 0;
        // sigwait needs the signals blocked beforehand, otherwise their default action would end
        // the process. The server is destroyed on leaving the try block, after "stopping" is
        // logged.
        sigwait(&signals, &received);
        logger.notice("stopping");
    }
    catch (const Poco::Exception& e)
    {
        logger.fatal(e.displayText());
        return 1;
    }
    return 0;
}
