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

using kembo::tracker::TrackerOptions;
using kembo::tracker::TrackerServer;

namespace {

void configureLogging(const std::string& level)
{
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("%Y-%m-%d %H:%M:%S %p %s: %t"));
    Poco::AutoPtr<Poco::FormattingChannel> channel(new Poco::FormattingChannel(formatter, new Poco::ConsoleChannel(std::cerr)));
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
        TrackerServer server(*options);
        logger.notice("listening on " + options->bind + ":" + std::to_string(server.port()));
        int received = 0;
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
