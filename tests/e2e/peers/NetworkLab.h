#pragma once

#include "Command.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace kembo::test {

/// Network namespaces for tests of several engines, joined by bridges and
/// veth pairs that live only inside them: no interface is added to the
/// namespace the test runs in, and none is ever joined to a real one.
/// Namespace names carry the process id, so parallel tests never meet, and
/// a lab left behind by a killed test is removed by the next one.
///
/// Needs root. Every method throws std::runtime_error with the `ip` output
/// when a step fails; the destructor deletes every namespace made (their
/// interfaces go with them) and never throws. Stop the processes running in
/// the namespaces first. One thread at a time.
class NetworkLab
{
public:
    /// Empty when labs can be built here, else the reason they cannot.
    static std::string unavailableReason()
    {
        if (::geteuid() != 0)
            return "building network namespaces needs root";
        std::string output;
        if (Command::run({"ip", "-V"}, &output) != 0)
            return "the ip command is missing";
        const std::string probe = Prefix + std::to_string(::getpid()) + "probe";
        if (Command::run({"ip", "netns", "add", probe}, &output) != 0)
            return "cannot create network namespaces here: " + output;
        Command::run({"ip", "netns", "del", probe});
        return {};
    }

    NetworkLab() : _prefix(Prefix + std::to_string(::getpid()) + "x" + std::to_string(counter()++) + "-")
    {
        removeAbandoned();
    }

    ~NetworkLab()
    {
        for (auto name = _namespaces.rbegin(); name != _namespaces.rend(); ++name)
            Command::run({"ip", "netns", "del", *name});
    }

    NetworkLab(const NetworkLab&) = delete;
    NetworkLab& operator=(const NetworkLab&) = delete;

    /// A new namespace with loopback up; returns its full name.
    std::string addNamespace(const std::string& label)
    {
        const std::string name = _prefix + label;
        ip({"netns", "add", name});
        _namespaces.push_back(name);
        ip({"-n", name, "link", "set", "lo", "up"});
        return name;
    }

    /// A bridge `bridge` in namespace `ns`, up, with `cidr` when not empty.
    void addBridge(const std::string& ns, const std::string& bridge, const std::string& cidr = {})
    {
        ip({"-n", ns, "link", "add", bridge, "type", "bridge"});
        ip({"-n", ns, "link", "set", bridge, "up"});
        if (!cidr.empty())
            ip({"-n", ns, "addr", "add", cidr, "dev", bridge});
    }

    /// Joins `ns` to `bridge` of `switchNs` through a veth pair: its end in
    /// `ns` is called `device` and gets `cidr`.
    void plug(const std::string& ns, const std::string& device, const std::string& cidr, const std::string& switchNs,
              const std::string& bridge)
    {
        const std::string port = "p" + std::to_string(_ports++);
        ip({"-n", switchNs, "link", "add", port, "type", "veth", "peer", "name", device, "netns", ns});
        ip({"-n", switchNs, "link", "set", port, "master", bridge});
        ip({"-n", switchNs, "link", "set", port, "up"});
        ip({"-n", ns, "addr", "add", cidr, "dev", device});
        ip({"-n", ns, "link", "set", device, "up"});
    }

    /// One more address `cidr` on `device` of `ns`.
    void addAddress(const std::string& ns, const std::string& device, const std::string& cidr)
    {
        ip({"-n", ns, "addr", "add", cidr, "dev", device});
    }

    /// The default route of `ns`: through `gateway`, or straight out of
    /// `device` when no gateway is given (so that a broadcast to
    /// 255.255.255.255 leaves through it).
    void defaultRoute(const std::string& ns, const std::string& device, const std::string& gateway = {})
    {
        if (gateway.empty())
            ip({"-n", ns, "route", "add", "default", "dev", device});
        else
            ip({"-n", ns, "route", "add", "default", "via", gateway, "dev", device});
    }

    void enableForwarding(const std::string& ns)
    {
        run({"ip", "netns", "exec", ns, "sysctl", "-w", "net.ipv4.ip_forward=1"});
    }

    /// Bytes sent out of `device` in `ns` so far.
    std::uint64_t sentBytes(const std::string& ns, const std::string& device)
    {
        const std::string json = run({"ip", "-j", "-s", "-n", ns, "link", "show", "dev", device});
        const std::string key = "\"tx\":{\"bytes\":";
        const auto at = json.find(key);
        if (at == std::string::npos)
            throw std::runtime_error("no counters in: " + json);
        return std::stoull(json.substr(at + key.size()));
    }

private:
    static constexpr const char* Prefix = "kpeer";

    static std::atomic<int>& counter()
    {
        static std::atomic<int> value{0};
        return value;
    }

    static void ip(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "ip");
        run(arguments);
    }

    static std::string run(const std::vector<std::string>& arguments)
    {
        std::string output;
        if (Command::run(arguments, &output) != 0)
        {
            std::string line;
            for (const auto& argument : arguments)
                line += argument + " ";
            throw std::runtime_error(line + "failed: " + output);
        }
        return output;
    }

    // Labs of test processes that are gone (killed before their clean-up).
    static void removeAbandoned()
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error))
        {
            const std::string name = entry.path().filename().string();
            if (name.rfind(Prefix, 0) != 0)
                continue;
            const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + std::string(Prefix).size()));
            if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
                Command::run({"ip", "netns", "del", name});
        }
    }

    const std::string _prefix;
    std::vector<std::string> _namespaces;
    int _ports = 0;
};

} // namespace kembo::test
