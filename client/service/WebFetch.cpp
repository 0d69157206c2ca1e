#include "service/WebFetch.h"

#include "codec/Codec.h"
#include "service/DebugTrace.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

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

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

bool isConnectFailure(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT
        || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
}

std::string lowerCase(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The charset parameter of a Content-Type value, or empty.
std::string declaredCharset(const char* contentType)
{
    if (!contentType)
        return {};
    const std::string type = lowerCase(contentType);
    const auto mark = type.find("charset=");
    if (mark == std::string::npos)
        return {};
    std::string charset = type.substr(mark + 8);
    charset = charset.substr(0, charset.find_first_of("; \t"));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = charset.substr(1, charset.size() - 2);
    return charset;
}

std::string decodeBody(const std::string& bytes, const char* contentType)
{
    const std::string charset = declaredCharset(contentType);
    if (!charset.empty()) {
        const platform::Codec declared(charset);
        if (declared.valid())
            return declared.toUtf8(bytes);
    }
    return platform::Codec::ansi().toUtf8(bytes);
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

struct Transfer
{
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
    std::string contentType;
};

Transfer perform(const std::string& address, const std::string& agent)
{
    Transfer transfer;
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
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    const std::string noProxy = noProxyList();
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer.body);

    transfer.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        transfer.contentType = contentType;
    return transfer;
}

} // namespace

int WebFetch::fetch(const std::string& address, std::string& out)
{
    DebugTrace::write("向Kembo服务器发送：" + maskSecrets(address) + "\r\n");
    initialiseCurl();
    const std::string agent = "KemboSession" + std::to_string(sessionCounter++);
    const std::string wire = wireAddress(address);

    Transfer transfer = perform(wire, agent);
    if (isConnectFailure(transfer.code)) {
        std::this_thread::sleep_for(RetryBackOff);
        transfer = perform(wire, agent);
    }
    if (transfer.code != CURLE_OK)
        return 0;
    const int status = static_cast<int>(transfer.status);
    if (status == 301 || status == 302 || status == 303)
        return 0;
    if (status != 200)
        return status;

    out = decodeBody(transfer.body, transfer.contentType.c_str());
    if (characterCount(out) < TracedAnswerChars)
        DebugTrace::write("从Kembo服务器返回：\r\n" + out + "\r\n");
    return status;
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
        const std::string name = lowerCase(pair.substr(0, equals));
        masked += (equals != std::string::npos && (name == "passwd" || name == "password"))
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
