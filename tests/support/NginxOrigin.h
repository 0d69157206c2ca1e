#pragma once

#include "support/ChildProcess.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kembo::test {

/// One server of an NginxOrigin: a port on 127.0.0.1, TLS with a
/// certificate and its key when both are given, and further directives of
/// its server block (redirects, say).
struct NginxSite
{
    std::uint16_t port = 0;
    std::string certificate;
    std::string key;
    std::string directives;
};

/// nginx serving the files of `folder`/www on 127.0.0.1, each connection held
/// to `rate` (nginx's limit_rate, e.g. "256k"): a real web server, with its
/// own ETag, Last-Modified, ranges and If-Range. Stopped with the object.
class NginxOrigin
{
public:
    static bool installed() { return std::filesystem::exists(Program); }

    /// One plain-HTTP server on a free port.
    NginxOrigin(const std::filesystem::path& folder, const std::string& rate)
        : NginxOrigin(folder, rate, {NginxSite{freePort(), "", "", ""}})
    {
    }

    /// A server for each site, all serving the same files; `url` names the
    /// first one's.
    NginxOrigin(const std::filesystem::path& folder, const std::string& rate, const std::vector<NginxSite>& sites)
        : _folder(folder)
    {
        std::filesystem::create_directories(_folder / "www");
        std::filesystem::create_directories(_folder / "tmp");
        _port = sites.front().port;
        writeConfiguration(rate, sites);
        ChildProcess::Output output;
        output.stdoutPath = (_folder / "nginx.out").string();
        output.stderrPath = output.stdoutPath;
        _process = std::make_unique<ChildProcess>(
            std::vector<std::string>{Program, "-e", (_folder / "error.log").string(), "-p", _folder.string(), "-c",
                                     (_folder / "nginx.conf").string()},
            output);
    }

    /// Waits until nginx accepts connections; false when it did not within 10 s.
    bool ready() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            try
            {
                Poco::Net::StreamSocket probe(Poco::Net::SocketAddress("127.0.0.1", _port));
                return true;
            }
            catch (const Poco::Exception&)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return false;
    }

    std::filesystem::path file(const std::string& name) const { return _folder / "www" / name; }

    std::string url(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(_port) + "/" + name;
    }

    /// A port of 127.0.0.1 that nobody listened on a moment ago.
    static std::uint16_t freePort()
    {
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        return probe.address().port();
    }

    /// The lines nginx logged so far: the requests one site answered
    /// (`accessLog`), and its errors and, at "info", failed handshakes.
    std::string accessLog(std::uint16_t port) const
    {
        return contents(_folder / ("access-" + std::to_string(port) + ".log"));
    }
    std::string errorLog() const { return contents(_folder / "error.log"); }

private:
    static constexpr const char* Program = "/usr/sbin/nginx";

    static std::string contents(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // As root its workers would run as nobody, who cannot read a test's
    // private folder.
    void writeConfiguration(const std::string& rate, const std::vector<NginxSite>& sites) const
    {
        const std::string f = _folder.string();
        std::ofstream conf(_folder / "nginx.conf");
        // Failed TLS handshakes are logged at "info".
        conf << "user root;\nworker_processes 1;\ndaemon off;\npid " << f << "/nginx.pid;\n"
             << "error_log " << f << "/error.log info;\n"
             << "events { worker_connections 64; }\nhttp {\n"
             << "  client_body_temp_path " << f << "/tmp/body;\n  proxy_temp_path " << f << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << f << "/tmp/fastcgi;\n  uwsgi_temp_path " << f << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << f << "/tmp/scgi;\n"
             << "  types { video/x-flv flv; }\n";
        for (const NginxSite& site : sites)
        {
            const bool tls = !site.certificate.empty() && !site.key.empty();
            conf << "  server { listen 127.0.0.1:" << site.port << (tls ? " ssl" : "") << "; root " << f
                 << "/www; limit_rate " << rate << "; access_log " << f << "/access-" << site.port << ".log;";
            if (tls)
                conf << " ssl_certificate " << site.certificate << "; ssl_certificate_key " << site.key << ";";
            conf << " " << site.directives << " }\n";
        }
        conf << "}\n";
    }

    std::filesystem::path _folder;
    std::uint16_t _port = 0;
    std::unique_ptr<ChildProcess> _process;
};

} // namespace kembo::test
