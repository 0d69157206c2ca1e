#pragma once

#include <Poco/Net/Context.h>

#include <string>

namespace kembo::engine {

/// The settings every TLS client session of a download job uses: the
/// server's certificate chain is checked against the system's CA store and,
/// when the "CAFile" setting names one, the certificates of that file; TLS
/// 1.2 or newer; the system's default cipher list. The host name is checked
/// by the connection itself (`SourceConnection`), which knows the name it
/// asked for.
///
/// Threads: every member may be called from any thread. A verification
/// failure is recorded for the thread whose handshake met it, so a caller
/// reads it right after its own handshake failed.
class TlsContext
{
public:
    /// The shared context for `caFile` (empty: the system store alone), made
    /// on first use and kept for the process. Throws
    /// Poco::Net::SSLContextException when the file cannot be loaded.
    static Poco::Net::Context::Ptr forCaFile(const std::string& caFile);

    /// Forgets this thread's last rejection; called before a handshake.
    static void clearRejection();

    /// Why the certificate chain of this thread's last handshake was refused
    /// (OpenSSL's text, e.g. "certificate has expired"); empty when nothing
    /// was refused since `clearRejection`.
    static std::string rejection();
};

} // namespace kembo::engine
