#include "jobs/OriginDigest.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace kembo::engine {

namespace {

using Poco::Net::HTTPResponse;

constexpr std::size_t Sha256Size = 32;
constexpr std::size_t Md5Size = 16;
constexpr std::size_t ReadBlock = 1 << 20;

// Standard base64 with padding, as both headers carry it; "" when malformed.
std::string fromBase64(const std::string& text)
{
    if (text.empty() || text.find_first_not_of(
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") != std::string::npos)
        return {};
    try
    {
        std::istringstream in(text);
        Poco::Base64Decoder decoder(in);
        std::string bytes((std::istreambuf_iterator<char>(decoder)), std::istreambuf_iterator<char>());
        return bytes;
    }
    catch (const Poco::Exception&)
    {
        return {};
    }
}

// The "sha-256" member of a "Repr-Digest" dictionary: sha-256=:BASE64:
std::string sha256Member(const std::string& header)
{
    Poco::StringTokenizer members(header, ",", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    for (const auto& member : members)
    {
        const auto equals = member.find('=');
        if (equals == std::string::npos || Poco::toLower(Poco::trim(member.substr(0, equals))) != "sha-256")
            continue;
        const std::string value = Poco::trim(member.substr(equals + 1));
        if (value.size() < 2 || value.front() != ':' || value.back() != ':')
            return {};
        return fromBase64(value.substr(1, value.size() - 2));
    }
    return {};
}

bool carriesTheFile(const HTTPResponse& response)
{
    return response.getStatus() == HTTPResponse::HTTP_OK || response.getStatus() == HTTPResponse::HTTP_PARTIAL_CONTENT;
}

const EVP_MD* algorithmOf(OriginDigest::Algorithm algorithm)
{
    return algorithm == OriginDigest::Algorithm::Sha256 ? EVP_sha256() : EVP_md5();
}

struct DigestContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

OriginDigest::OriginDigest(Algorithm algorithm, std::string bytes)
    : _algorithm(algorithm)
    , _bytes(std::move(bytes))
{
}

OriginDigest OriginDigest::of(const HTTPResponse& response)
{
    if (!carriesTheFile(response))
        return {};
    if (response.has("Repr-Digest"))
    {
        std::string bytes = sha256Member(response.get("Repr-Digest"));
        if (bytes.size() == Sha256Size)
            return OriginDigest(Algorithm::Sha256, std::move(bytes));
    }
    if (response.getStatus() == HTTPResponse::HTTP_OK && response.has("Content-MD5"))
    {
        std::string bytes = fromBase64(Poco::trim(response.get("Content-MD5")));
        if (bytes.size() == Md5Size)
            return OriginDigest(Algorithm::Md5, std::move(bytes));
    }
    return {};
}

std::string OriginDigest::name() const
{
    switch (_algorithm)
    {
    case Algorithm::Sha256: return "sha-256";
    case Algorithm::Md5: return "md5";
    default: return {};
    }
}

bool OriginDigest::matchesFile(const std::string& path, std::uint64_t length) const
{
    if (empty())
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw Poco::OpenFileException(path);
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), algorithmOf(_algorithm), nullptr) != 1)
        throw Poco::SystemException("Cannot start a " + name() + " digest");
    std::vector<char> block(ReadBlock);
    std::uint64_t left = length;
    while (left > 0)
    {
        const auto wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
        file.read(block.data(), wanted);
        if (file.gcount() != wanted)
            return false;
        EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(wanted));
        left -= static_cast<std::uint64_t>(wanted);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest, &size);
    return std::string(reinterpret_cast<const char*>(digest), size) == _bytes;
}

} // namespace kembo::engine
