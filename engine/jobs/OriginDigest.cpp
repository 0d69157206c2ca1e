#include "jobs/OriginDigest.h"

#include <Poco/Base64Decoder.h>
#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/MD5Engine.h>
#include <Poco/SHA2Engine.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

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

std::unique_ptr<Poco::DigestEngine> engineFor(OriginDigest::Algorithm algorithm)
{
    if (algorithm == OriginDigest::Algorithm::Sha256)
        return std::make_unique<Poco::SHA2Engine>(Poco::SHA2Engine::SHA_256);
    return std::make_unique<Poco::MD5Engine>();
}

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
    auto engine = engineFor(_algorithm);
    std::vector<char> block(ReadBlock);
    std::uint64_t left = length;
    while (left > 0)
    {
        const auto wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
        file.read(block.data(), wanted);
        if (file.gcount() != wanted)
            return false;
        engine->update(block.data(), static_cast<unsigned>(wanted));
        left -= static_cast<std::uint64_t>(wanted);
    }
    const Poco::DigestEngine::Digest& digest = engine->digest();
    return std::string(digest.begin(), digest.end()) == _bytes;
}

} // namespace kembo::engine
