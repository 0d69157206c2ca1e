#pragma once

#include "support/ChildProcess.h"

#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kembo::test {

/// A test CA and server certificates made by `openssl` in `folder`, each
/// with a fault of its own or none. All server certificates share one key.
/// Throws std::runtime_error when openssl fails (its output is in
/// `folder`/openssl.log).
class TestCertificates
{
public:
    explicit TestCertificates(std::filesystem::path folder) : _folder(std::move(folder))
    {
        std::filesystem::create_directories(_folder);
        makeCa("ca", "Kembo Test CA");
        makeCa("other-ca", "Another Test CA");
        openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key()});
        sign("good", "localhost", "DNS:localhost,IP:127.0.0.1", "2");
        sign("expired", "localhost", "DNS:localhost,IP:127.0.0.1", "-1");
        sign("other-host", "other.test", "DNS:other.test", "2");
        openssl({"req", "-x509", "-key", key(), "-subj", "/CN=localhost", "-addext",
                 "subjectAltName=DNS:localhost,IP:127.0.0.1", "-days", "2", "-out", path("self-signed")});
    }

    /// The CA that signed "good", "expired" and "other-host" (PEM).
    std::string ca() const { return path("ca"); }
    /// A CA that signed nothing here.
    std::string otherCa() const { return path("other-ca"); }
    /// The key of every server certificate.
    std::string key() const { return (_folder / "server.key").string(); }

    /// "good" (for localhost and 127.0.0.1), "expired" (for the same names),
    /// "other-host" (for other.test only), "self-signed" (its own issuer).
    std::string certificate(const std::string& name) const { return path(name); }

    /// The system's CA bundle, as libcurl and OpenSSL's default paths read it.
    static constexpr const char* SystemBundle = "/etc/ssl/certs/ca-certificates.crt";

    /// Makes the system's CA store trust the test CA, for this thread and the
    /// programs it starts only: in a mount namespace of their own the bundle
    /// is replaced by a copy with the test CA added. Call it before the test
    /// starts threads. Empty when done; otherwise why it cannot be (it needs
    /// root), for a skip.
    std::string trustInSystemStore() const
    {
        if (::geteuid() != 0)
            return "replacing the system's CA bundle needs root";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no private mount namespace: ") + std::strerror(errno);
        // An earlier test of this process left its replacement (of a file
        // that is gone with its folder); the bundle under it is the system's.
        static bool replaced = false;
        if (replaced)
            ::umount2(SystemBundle, MNT_DETACH);
        replaced = true;
        const std::filesystem::path bundle = _folder / "system-bundle.pem";
        {
            std::ofstream out(bundle, std::ios::binary);
            out << std::ifstream(SystemBundle, std::ios::binary).rdbuf() << "\n"
                << std::ifstream(ca(), std::ios::binary).rdbuf();
        }
        if (::mount(bundle.c_str(), SystemBundle, nullptr, MS_BIND, nullptr) != 0)
            return std::string("the bundle cannot be replaced: ") + std::strerror(errno);
        return {};
    }

private:
    std::string path(const std::string& name) const { return (_folder / (name + ".pem")).string(); }

    void makeCa(const std::string& name, const std::string& commonName)
    {
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                 (_folder / (name + ".key")).string(), "-subj", "/CN=" + commonName, "-days", "2", "-out",
                 path(name)});
    }

    // A negative number of days gives a certificate that has expired.
    void sign(const std::string& name, const std::string& commonName, const std::string& altNames,
              const std::string& days)
    {
        const std::string request = (_folder / (name + ".csr")).string();
        const std::string extensions = (_folder / (name + ".ext")).string();
        std::ofstream(extensions) << "subjectAltName=" << altNames << "\n";
        openssl({"req", "-new", "-key", key(), "-subj", "/CN=" + commonName, "-out", request});
        openssl({"x509", "-req", "-in", request, "-CA", ca(), "-CAkey", (_folder / "ca.key").string(),
                 "-set_serial", std::to_string(++_serial), "-days", days, "-extfile", extensions, "-out",
                 path(name)});
    }

    void openssl(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "openssl");
        ChildProcess::Output output;
        output.stdoutPath = (_folder / "openssl.log").string();
        output.stderrPath = output.stdoutPath;
        if (ChildProcess::run(arguments, output, std::chrono::seconds(60)).value_or(-1) != 0)
            throw std::runtime_error("openssl " + arguments.at(1) + " failed; see " + output.stdoutPath);
    }

    std::filesystem::path _folder;
    int _serial = 1;
};

} // namespace kembo::test
