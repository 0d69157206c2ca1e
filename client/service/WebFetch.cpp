#include "service/WebFetch.h"

#include "codec/Codec.h"
#include "service/AnswerCharset.h"
#include "service/DebugTrace.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace kembo::client {

namespace {

constexpr long ConnectTimeoutMs = 2000;
constexpr auto RetryBackOff = std::chrono::milliseconds(1000);
constexpr long MaxRedirects = 10;
constexpr std::size_t TracedAnswerChars = 50;

std::atomic<int> sessionCounter{0};

struct CurlDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
    std::uint64_t bodyLimit = 0;
    bool bodyTooLarge = false;
    long timeLimitMs = 0;
    bool connected = false;
    std::string contentType;
};

// Refusing the bytes makes libcurl end the transfer with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* destination)
{
    auto* transfer = static_cast<Transfer*>(destination);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->bodyLimit) {
        transfer->bodyTooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

bool isConnectFailure(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT
        || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
}

// The user's proxy settings hold, but the loopback portal is never reached
// through a proxy.
std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return list + "," + value;
    }
    return list;
}

std::size_t characterCount(const std::string& utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

using Clock = std::chrono::steady_clock;

// Whole milliseconds left, rounded up so that libcurl never gives up before
// the deadline itself.
long millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

Transfer perform(const std::string& address, const std::string& agent, Clock::time_point deadline,
                 std::uint64_t bodyLimit)
{
    Transfer transfer;
    transfer.bodyLimit = bodyLimit;
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return transfer;
    std::unique_ptr<curl_slist, CurlDeleter> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    transfer.timeLimitMs = millisecondsUntil(deadline);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, transfer.timeLimitMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    const std::string noProxy = noProxyList();
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    transfer.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    curl_off_t connectTime = 0;
    transfer.connected = curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        transfer.contentType = contentType;
    return transfer;
}

// libcurl says "timed out" for the connect time-out and the time limit alike:
// once connected only the time limit is left, and before that the shorter
// of the two has run out.
bool reachedTimeLimit(const Transfer& transfer)
{
    return transfer.code == CURLE_OPERATION_TIMEDOUT
        && (transfer.connected || transfer.timeLimitMs <= ConnectTimeoutMs);
}

WebFetch::Failure failureOf(const Transfer& transfer)
{
    if (transfer.code == CURLE_OK)
        return WebFetch::Failure::None;
    if (transfer.bodyTooLarge || transfer.code == CURLE_FILESIZE_EXCEEDED)
        return WebFetch::Failure::SizeLimit;
    if (reachedTimeLimit(transfer))
        return WebFetch::Failure::TimeLimit;
    if (isConnectFailure(transfer.code))
        return WebFetch::Failure::NoConnection;
    return WebFetch::Failure::BadTransfer;
}

WebFetch::Result failed(WebFetch::Failure failure, const WebFetch::Limits& limits)
{
    DebugTrace::write("从Kembo服务器没有得到应答：" + WebFetch::describe(failure, limits) + "\r\n");
    return {0, failure};
}

} // namespace

int WebFetch::fetch(const std::string& address, std::string& out)
{
    return fetchWithin(address, out, Limits{}).status;
}

WebFetch::Result WebFetch::fetchWithin(const std::string& address, std::string& out, const Limits& limits)
{
    DebugTrace::write("向Kembo服务器发送：" + maskSecrets(address) + "\r\n");
    initialiseCurl();
    const auto deadline = Clock::now() + limits.total;
    const std::string agent = "KemboSession" + std::to_string(sessionCounter++);
    const std::string wire = wireAddress(address);

    Transfer transfer = perform(wire, agent, deadline, limits.bodyBytes);
    Failure failure = failureOf(transfer);
    if (failure == Failure::NoConnection && Clock::now() + RetryBackOff < deadline) {
        std::this_thread::sleep_for(RetryBackOff);
        transfer = perform(wire, agent, deadline, limits.bodyBytes);
        failure = failureOf(transfer);
    }
    if (failure != Failure::None)
        return failed(failure, limits);
    const int status = static_cast<int>(transfer.status);
    if (status == 301 || status == 302 || status == 303)
        return failed(Failure::BadTransfer, limits);
    if (status != 200)
        return {status, Failure::None};

    out = AnswerCharset::decode(transfer.body, transfer.contentType);
    if (characterCount(out) < TracedAnswerChars)
        DebugTrace::write("从Kembo服务器返回：\r\n" + out + "\r\n");
    return {status, Failure::None};
}

std::string WebFetch::describe(Failure failure, const Limits& limits)
{
    switch (failure) {
    case Failure::None:
        break;
    case Failure::NoConnection:
        return "连接失败";
    case Failure::TimeLimit:
        return "超过时间限制（" + std::to_string(limits.total.count()) + "毫秒）";
    case Failure::SizeLimit:
        return "应答超过大小限制（" + std::to_string(limits.bodyBytes) + "字节）";
    case Failure::BadTransfer:
        return "传输错误或无法跟随的重定向";
    }
    return {};
}

bool WebFetch::networkAlive()
{
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    const bool alive = anyInterfaceAlive(list);
    ::freeifaddrs(list);
    return alive;
}

bool WebFetch::anyInterfaceAlive(const struct ifaddrs* list)
{
    constexpr unsigned Wanted = IFF_UP | IFF_RUNNING;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || (entry->ifa_flags & Wanted) != Wanted)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6)
            return true;
    }
    return false;
}

std::string WebFetch::maskSecrets(const std::string& address)
{
    const auto query = address.find('?');
    if (query == std::string::npos)
        return address;
    std::string masked = address.substr(0, query + 1);
    std::size_t start = query + 1;
    while (true) {
        const auto end = address.find('&', start);
        const std::string pair = address.substr(start, end == std::string::npos ? end : end - start);
        const auto equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        const bool secret = ::strcasecmp(name.c_str(), "passwd") == 0 || ::strcasecmp(name.c_str(), "password") == 0;
        masked += (equals != std::string::npos && secret)
            ? pair.substr(0, equals + 1) + "******"
            : pair;
        if (end == std::string::npos)
            break;
        masked += '&';
        start = end + 1;
    }
    return masked;
}

std::string WebFetch::wireAddress(const std::string& address)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string wire;
    auto appendEncoded = [&](unsigned char c) {
        wire += '%';
        wire += Hex[c >> 4];
        wire += Hex[c & 0x0F];
    };
    for (std::size_t i = 0; i < address.size();) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c > 0x20 && c < 0x7F) {
            wire += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            appendEncoded(c);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && static_cast<unsigned char>(address[end]) >= 0x80)
            ++end;
        for (unsigned char byte : platform::Codec::ansi().fromUtf8(address.substr(i, end - i)))
            appendEncoded(byte);
        i = end;
    }
    return wire;
}

} // namespace kembo::client
