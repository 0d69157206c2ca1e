#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <curl/curl.h>

namespace kembo::updater {

struct TransferSink;

/// Blocking HTTP GET requests with libcurl, as the updater needs them: only
/// http and https are spoken, also when following redirects; an answer counts
/// only with a 2xx status; every body has a most it may hold. A connection
/// that makes no progress for a minute is given up, and every request has a
/// total time limit, so that neither a stalled nor a trickling server can hold
/// the updater (and with it the single updater instance) for ever.
///
/// Owns one curl handle, reused for every request so that connections are kept.
/// One thread at a time; curl_global_init must have run before construction.
/// No call throws; a failure leaves its reason in `lastError`.
class HttpClient
{
public:
    /// `timeLimit` bounds every request from its start to its end.
    explicit HttpClient(std::chrono::seconds timeLimit);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Fetches `url` into `body`; false when the request fails, the status is
    /// not 2xx or the body grows beyond `maxBytes`.
    bool get(const std::string& url, std::string& body, std::uint64_t maxBytes);

    /// Fetches `url` into the open file `fd` from its current position; false
    /// when the request fails, is cut short, the status is not 2xx, a write
    /// fails or the body grows beyond `maxBytes` (the transfer stops there).
    /// What was written is left for the caller to discard.
    bool download(const std::string& url, int fd, std::uint64_t maxBytes);

    /// The reason of the last failure.
    const std::string& lastError() const { return m_lastError; }

private:
    bool perform(const std::string& url, curl_write_callback write, TransferSink& sink);

    CURL* m_curl;
    std::chrono::seconds m_timeLimit;
    std::string m_lastError;
};

} // namespace kembo::updater
