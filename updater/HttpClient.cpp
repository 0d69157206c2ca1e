/*
 * Runs one blocking GET at a time on a reused curl handle. Both public calls set up a
 * `TransferSink` on their stack and pass it with a matching write callback to `perform`, which
 * sets the options, runs the transfer and turns the outcome into a bool and `m_lastError`. The
 * sink carries state both ways: the callbacks count bytes in it and leave there the reason they
 * stopped, which curl's own code cannot tell.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace kembo::updater {

namespace {

constexpr long ConnectTimeoutSeconds = 10;
constexpr long StallSeconds = 60;
constexpr long MaxRedirects = 10;

} // namespace

/// Where a body goes, and what stopped it.
struct TransferSink
{
    std::uint64_t maxBytes;
    std::uint64_t received = 0;
    bool tooLong = false;
    int writeError = 0;
    std::string* body = nullptr; ///< into memory when set
    int fd = -1;                 ///< else into this file

    /// False (and `tooLong`) when `bytes` more would pass the most.
    bool admit(std::size_t bytes)
    {
        // `received` never passes `maxBytes`, so the subtraction cannot wrap, while `received +
        // bytes` could. With a most of 100 and 90 received, a block of 10 is admitted; a block of
        // 11 is refused whole and the count stays at 90.
        tooLong = bytes > maxBytes - received;
        received += tooLong ? 0 : bytes;
        return !tooLong;
    }
};

namespace {

std::size_t toMemory(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<TransferSink*>(user);
    const std::size_t bytes = size * count;
    if (!sink->admit(bytes))
        return 0; // makes curl fail the transfer with a write error
    sink->body->append(data, bytes);
    return bytes;
}

// Writes one block completely, since `write` may take only a part of it. Returning anything but
// the full count makes curl end the transfer.
std::size_t toFile(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<TransferSink*>(user);
    const std::size_t bytes = size * count;
    if (!sink->admit(bytes))
        return 0;
    std::size_t done = 0;
    while (done < bytes)
    {
        const ssize_t n = ::write(sink->fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // Kept at once, because curl goes on working after this return and may change errno
            // before `perform` reads the reason.
            sink->writeError = errno;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

} // namespace

HttpClient::HttpClient(std::chrono::seconds timeLimit)
    : m_curl(curl_easy_init())
    , m_timeLimit(timeLimit)
{
}

HttpClient::~HttpClient()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

// The callback appends, so the old content has to go first. A transfer that breaks off can leave
// the part received so far in `body`.
bool HttpClient::get(const std::string& url, std::string& body, std::uint64_t maxBytes)
{
    body.clear();
    TransferSink sink{maxBytes};
    sink.body = &body;
    return perform(url, toMemory, sink);
}

bool HttpClient::download(const std::string& url, int fd, std::uint64_t maxBytes)
{
    TransferSink sink{maxBytes};
    sink.fd = fd;
    return perform(url, toFile, sink);
}

bool HttpClient::perform(const std::string& url, curl_write_callback write, TransferSink& sink)
{
    if (!m_curl)
    {
        m_lastError = "libcurl is not available";
        return false;
    }
    // Drops the options of the previous request, among them the pointer to a sink that no longer
    // exists, but keeps open connections for reuse.
    curl_easy_reset(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_FAILONERROR, 1L); // an error page is never taken as content
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit of 1 byte per second above, this gives up a transfer that stays
    // slower than that for 60 seconds. A server sending a few bytes each second passes this test
    // and is ended by the total limit below.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, StallSeconds);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeLimit.count() * 1000));
    // An announced length beyond the most ends the request before any byte.
    const std::uint64_t announced = std::min<std::uint64_t>(sink.maxBytes, std::numeric_limits<curl_off_t>::max());
    // Works only when the server announces a length; a body without one is stopped by `admit`
    // while it arrives. The value is capped first because `curl_off_t` is signed and a larger
    // limit would turn negative.
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(announced));
    // Keeps curl from using signals such as SIGALRM for its timeouts.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_USERAGENT, "Renewo");

    const CURLcode code = curl_easy_perform(m_curl);
    // `errorText` ends with this call while the handle lives on, so the handle must not keep its
    // address.
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    // The sink is asked before `code`: a callback that refuses a block shows up in curl only as a
    // general write error, which would hide the real reason.
    if (sink.tooLong || code == CURLE_FILESIZE_EXCEEDED)
    {
        m_lastError = "the body is longer than " + std::to_string(sink.maxBytes) + " bytes";
        return false;
    }
    if (sink.writeError != 0)
    {
        m_lastError = std::string("cannot write the file: ") + std::strerror(sink.writeError);
        return false;
    }
    if (code != CURLE_OK)
    {
        m_lastError = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    // CURLOPT_FAILONERROR covers only statuses from 400 up, so others outside 2xx, such as 304,
    // are turned down here.
    if (status < 200 || status > 299)
    {
        m_lastError = "HTTP status " + std::to_string(status);
        return false;
    }
    return true;
}

} // namespace kembo::updater
