#pragma once

#include "support/ChildProcess.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace kembo::test {

/// nginx serving the files of `folder`/www on 127.0.0.1, each connection held
/// to `rate` (nginx's limit_rate, e.g. "256k"): a real web server, with its
/// own ETag, Last-Modified, ranges and If-Range. Stopped with the object.
class NginxOrigin
{
public:
    static bool installed() { return std::filesystem::exists(Program); }

    NginxOrigin(const std::filesystem::path& folder, const std::string& rate) : _folder(folder)
    {
        std::filesystem::create_directories(_folder / "www");
        std::filesystem::create_directories(_folder / "tmp");
        _port = freePort();
        writeConfiguration(rate);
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

private:
    static constexpr const char* Program = "/usr/sbin/nginx";

    static std::uint16_t freePort()
    {
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        return probe.address().port();
    }

    // As root its workers would run as nobody, who cannot read a test's
    // private folder.
    void writeConfiguration(const std::string& rate) const
    {
        const std::string f = _folder.string();
        std::ofstream conf(_folder / "nginx.conf");
        conf << "user root;\nworker_processes 1;\ndaemon off;\npid " << f << "/nginx.pid;\n"
             << "events { worker_connections 64; }\nhttp {\n"
             << "  client_body_temp_path " << f << "/tmp/body;\n  proxy_temp_path " << f << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << f << "/tmp/fastcgi;\n  uwsgi_temp_path " << f << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << f << "/tmp/scgi;\n  access_log " << f << "/access.log;\n"
             << "  types { video/x-flv flv; }\n"
             << "  server { listen 127.0.0.1:" << _port << "; root " << f << "/www; limit_rate " << rate << "; }\n}\n";
    }

    std::filesystem::path _folder;
    std::uint16_t _port = 0;
    std::unique_ptr<ChildProcess> _process;
};

} // namespace kembo::test
