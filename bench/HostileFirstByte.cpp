// How long the local player waits for the first bytes of a range while
// clients on the LAN hold connections to the stream server, against nginx
// serving the same file under the same load.
//
// A network lab (namespaces made here, inside bench/run.sh's private one):
// the server namespace holds the engine's stream server (an engine in a fresh
// program folder, peer exchange off) and nginx, on 10.24.0.1; the LAN
// namespace holds the hostile clients, 10 connections per address from
// 10.24.0.10 upward, a third of each kind: connected and silent, a partial
// request head, a range request for the whole file that is never read. The
// player is the server namespace's loopback. For each load (0, 30, 100
// connections) and server, the connections are opened, then PROBES players
// each connect, ask for 64 KiB and note the time to the first byte.
//
// Usage: kembo-bench-hostile --nginx-folder DIR --nginx-port N [--probes N]
//   DIR holds nginx.conf (written by bench/run.sh with scripts/nginx-conf.sh)
//   serving DIR/www on port N of every address; the file is written there.
// Output: on stdout one tab-separated line per server and load:
//   hostile <TAB> server <TAB> connections <TAB> probes <TAB> failed <TAB> median_ms <TAB> p90_ms <TAB> max_ms
// ("failed": no byte within 10 s). Exit status 0, 1 when the lab or a server
// could not be set up, 2 on bad usage.

#include "jobs/Boss.h"
#include "jobs/DataName.h"
#include "jobs/EngineSettings.h"

#include "e2e/peers/InNamespace.h"
#include "e2e/peers/NetworkLab.h"
#include "support/ChildProcess.h"

#include <Poco/File.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kembo::test::ChildProcess;
using kembo::test::inNamespace;
using kembo::test::NetworkLab;

const char* const ServerAddress = "10.24.0.1";
constexpr int PerAddress = 10;
constexpr std::size_t FileSize = 64 * 1024 * 1024;
constexpr int ProbeTimeoutMs = 10000;

int connectTo(const std::string& source, const std::string& host, std::uint16_t port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (!source.empty())
    {
        ::inet_pton(AF_INET, source.c_str(), &address.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendText(int fd, const std::string& text)
{
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

struct Lab
{
    NetworkLab lab;
    std::string server;
    std::string lan;

    explicit Lab(int addresses)
    {
        server = lab.addNamespace("server");
        lan = lab.addNamespace("lan");
        lab.addBridge(server, "br0", std::string(ServerAddress) + "/24");
        lab.plug(lan, "eth0", "10.24.0.10/24", server, "br0");
        for (int i = 1; i < addresses; ++i)
            lab.addAddress(lan, "eth0", "10.24.0." + std::to_string(10 + i) + "/24");
    }
};

/// Opens `count` hostile connections to `port`; their descriptors.
std::vector<int> openHostile(Lab& lab, std::uint16_t port, const std::string& name, int count)
{
    std::vector<int> fds;
    inNamespace(lab.lan, [&] {
        for (int i = 0; i < count; ++i)
        {
            const std::string source = "10.24.0." + std::to_string(10 + i / PerAddress);
            const int kind = i % 3;
            const int fd = connectTo(source, ServerAddress, port, kind == 2 ? 4096 : 0);
            if (fd < 0)
                continue;
            if (kind == 1)
                sendText(fd, "GET /" + name);
            if (kind == 2)
                sendText(fd, "GET /" + name + " HTTP/1.1\r\nHost: lan\r\nRange: bytes=0-\r\n\r\n");
            fds.push_back(fd);
        }
    });
    return fds;
}

/// Milliseconds to the first byte of a 64 KiB range from loopback; -1 when none came.
double probe(Lab& lab, std::uint16_t port, const std::string& name)
{
    double waited = -1;
    inNamespace(lab.server, [&] {
        const auto start = Clock::now();
        const int fd = connectTo({}, "127.0.0.1", port);
        if (fd < 0)
            return;
        // The player names the server as it reaches it (the stream server
        // refuses any other Host from loopback).
        sendText(fd, "GET /" + name + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nRange: bytes=0-65535\r\n\r\n");
        pollfd watched {fd, POLLIN, 0};
        char byte = 0;
        if (::poll(&watched, 1, ProbeTimeoutMs) == 1 && ::recv(fd, &byte, 1, 0) == 1)
            waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ::close(fd);
    });
    return waited;
}

void measure(Lab& lab, const std::string& label, std::uint16_t port, const std::string& name, int load, int probes)
{
    const std::vector<int> hostile = openHostile(lab, port, name, load);
    std::this_thread::sleep_for(200ms); // let the server take them in
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < probes; ++i)
    {
        const double ms = probe(lab, port, name);
        if (ms < 0)
            ++failed;
        else
            times.push_back(ms);
        std::this_thread::sleep_for(50ms);
    }
    for (const int fd : hostile)
        ::close(fd);
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        return times.empty() ? -1.0 : times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))];
    };
    std::printf("hostile\t%s\t%d\t%d\t%d\t%.2f\t%.2f\t%.2f\n", label.c_str(), static_cast<int>(hostile.size()), probes,
                failed, at(0.5), at(0.9), times.empty() ? -1.0 : times.back());
    std::fflush(stdout);
    std::cerr << label << ", " << hostile.size() << " hostile connections: median " << at(0.5) << " ms, " << failed
              << " of " << probes << " without a byte\n";
    // Closed connections let go of their workers; give the servers a moment.
    std::this_thread::sleep_for(2s);
}

std::string argument(int argc, char** argv, const std::string& flag, const std::string& fallback = {})
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (argv[i] == flag)
            return argv[i + 1];
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string nginxFolder = argument(argc, argv, "--nginx-folder");
    const int nginxPort = std::atoi(argument(argc, argv, "--nginx-port").c_str());
    const int probes = std::atoi(argument(argc, argv, "--probes", "20").c_str());
    if (nginxFolder.empty() || nginxPort <= 0 || probes <= 0)
    {
        std::cerr << "usage: kembo-bench-hostile --nginx-folder DIR --nginx-port N [--probes N]\n";
        return 2;
    }
    if (const std::string why = NetworkLab::unavailableReason(); !why.empty())
    {
        std::cerr << "no network lab: " << why << "\n";
        return 1;
    }
    try
    {
        const std::string url = "http://origin.invalid/bench/hostile.flv";
        const std::string name = kembo::engine::DataName::of(url);
        std::string content(FileSize, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 31);
        Poco::File(nginxFolder + "/www").createDirectories();
        std::ofstream(nginxFolder + "/www/" + name, std::ios::binary) << content;

        char pattern[] = "/tmp/kembo-bench-hostile-XXXXXX";
        if (!::mkdtemp(pattern))
            return 1;
        const std::string folder = std::string(pattern) + "/";
        std::ofstream(folder + "Kembo.ini") << "[Download]\nP2P=0\nTracker=127.0.0.1:9\n";

        Lab lab(10);
        std::unique_ptr<kembo::engine::Boss> boss;
        inNamespace(lab.server, [&] {
            kembo::engine::EngineSettings::instance().streamPort = 0;
            boss = std::make_unique<kembo::engine::Boss>(folder, kembo::engine::EngineSettings::instance());
        });
        // A complete job: the only kind of file LAN clients are given.
        const std::string data = kembo::engine::EngineSettings::instance().data;
        std::ofstream(data + name, std::ios::binary) << content;
        std::ofstream(data + name + ".log") << url << " " << url << " " << content.size() << " 0 \n";
        boss->add(url);
        ChildProcess nginx({"/usr/sbin/nginx", "-e", nginxFolder + "/error.log", "-p", nginxFolder, "-c", nginxFolder + "/nginx.conf"},
                           ChildProcess::Output::files(nginxFolder + "/nginx.out"), lab.server);
        bool nginxUp = false;
        for (auto end = Clock::now() + 10s; !nginxUp && Clock::now() < end; std::this_thread::sleep_for(100ms))
            nginxUp = probe(lab, static_cast<std::uint16_t>(nginxPort), name) >= 0;
        if (!nginxUp)
        {
            std::cerr << "nginx does not answer in the lab\n";
            return 1;
        }
        for (const int load : {0, 30, 100})
        {
            measure(lab, "stream server", boss->streamPort(), name, load, probes);
            measure(lab, "nginx", static_cast<std::uint16_t>(nginxPort), name, load, probes);
        }
        nginx.terminate(2s);
        boss.reset();
        Poco::File(folder).remove(true);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
