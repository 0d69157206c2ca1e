#include "jobs/TlsContext.h"

#include <Poco/Exception.h>
#include <Poco/Net/SSLException.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <map>
#include <mutex>

namespace kembo::engine {

namespace {

thread_local std::string lastRejection;

// OpenSSL's verdict stands; this only keeps its reason, which the handshake's
// own error ("certificate verify failed") does not name. The first failure
// of a chain is the one that ends it.
int rememberRejection(int ok, X509_STORE_CTX* store)
{
    if (!ok && lastRejection.empty())
        lastRejection = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    return ok;
}

Poco::Net::Context::Ptr makeContext(const std::string& caFile)
{
    Poco::Net::Context::Params params;
    params.caLocation = caFile;
    params.loadDefaultCAs = true;
    params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
    params.cipherList = "DEFAULT";
    Poco::Net::Context::Ptr context;
    try
    {
        context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    }
    catch (const Poco::Exception& error)
    {
        throw Poco::Net::SSLContextException("Cannot load the CA file named by CAFile", error.displayText());
    }
    context->requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
    // Whole socket buffers at a time instead of a record's header and body
    // apart: half the reads. A connection asks the session before it waits
    // on the socket, so bytes kept back here are never waited for.
    SSL_CTX_set_read_ahead(context->sslContext(), 1);
    SSL_CTX_set_verify(context->sslContext(), SSL_VERIFY_PEER, &rememberRejection);
    return context;
}

} // namespace

Poco::Net::Context::Ptr TlsContext::forCaFile(const std::string& caFile)
{
    static std::mutex mutex;
    static std::map<std::string, Poco::Net::Context::Ptr> contexts;
    std::lock_guard lock(mutex);
    Poco::Net::Context::Ptr& context = contexts[caFile];
    if (!context)
        context = makeContext(caFile);
    return context;
}

void TlsContext::clearRejection()
{
    lastRejection.clear();
}

std::string TlsContext::rejection()
{
    return lastRejection;
}

} // namespace kembo::engine
