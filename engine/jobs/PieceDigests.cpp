#include "jobs/PieceDigests.h"

#include "jobs/DataFile.h"
#include "jobs/PlainDecimal.h"
#include "jobs/SourceConnection.h"
#include "jobs/SourceRequest.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>

#include <openssl/evp.h>

#include <sstream>

namespace kembo::engine {

namespace {

constexpr std::size_t Sha256Size = 32;
const std::string Suffix = ".sha256pieces";
const std::string Magic = "sha256-pieces 1";

bool readLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// "name N" with N plain decimal digits.
std::optional<std::uint64_t> field(std::istream& in, const std::string& name)
{
    std::string line;
    if (!readLine(in, line) || line.rfind(name + " ", 0) != 0)
        return std::nullopt;
    return PlainDecimal::parse(line.substr(name.size() + 1));
}

std::optional<std::string> fromHex(const std::string& text)
{
    if (text.size() != 2 * Sha256Size || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::string bytes(Sha256Size, '\0');
    for (std::size_t i = 0; i < Sha256Size; ++i)
        bytes[i] = static_cast<char>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

} // namespace

Poco::URI PieceDigests::listUri(const Poco::URI& media)
{
    Poco::URI list(media);
    list.setPath(media.getPath() + Suffix);
    list.setFragment("");
    return list;
}

std::optional<PieceDigests> PieceDigests::parse(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    if (!readLine(in, line) || line != Magic)
        return std::nullopt;
    PieceDigests list;
    const auto pieceSize = field(in, "piece-size");
    const auto length = field(in, "length");
    if (!pieceSize || !length || *pieceSize < MinPieceSize || *pieceSize > MaxPieceSize)
        return std::nullopt;
    list._pieceSize = *pieceSize;
    list._length = *length;
    const std::uint64_t count = (*length + *pieceSize - 1) / *pieceSize;
    if (count > text.size() / (2 * Sha256Size))
        return std::nullopt;
    while (readLine(in, line))
    {
        if (line.empty() && in.peek() == std::char_traits<char>::eof())
            break;
        auto digest = fromHex(line);
        if (!digest)
            return std::nullopt;
        list._digests.push_back(std::move(*digest));
    }
    if (list._digests.size() != count)
        return std::nullopt;
    return list;
}

std::optional<PieceDigests> PieceDigests::fetch(const Poco::URI& media, Poco::Timespan timeout,
                                                const std::string& caFile, const std::atomic<bool>& stop,
                                                const platform::TargetRule& targets)
{
    const Poco::URI uri = listUri(media);
    try
    {
        SourceConnection connection(uri, timeout, caFile, stop, &targets);
        Poco::Net::HTTPRequest request = SourceRequest::first(uri, {});
        connection.sendRequest(request);
        Poco::Net::HTTPResponse response;
        connection.receiveResponse(response);
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
            return std::nullopt;
        std::string text;
        char buffer[16384];
        while (const std::size_t count = connection.read(buffer, sizeof buffer))
        {
            text.append(buffer, count);
            if (text.size() > MaxListBytes)
                return std::nullopt;
        }
        return parse(text);
    }
    catch (const Poco::Exception&)
    {
        return std::nullopt;
    }
}

std::pair<std::size_t, std::size_t> PieceDigests::piecesOver(std::uint64_t start, std::uint64_t end) const
{
    if (end <= start || _pieceSize == 0)
        return {0, 0};
    const auto first = static_cast<std::size_t>(start / _pieceSize);
    const auto last = static_cast<std::size_t>((end - 1) / _pieceSize + 1);
    return {std::min(first, count()), std::min(last, count())};
}

std::pair<std::uint64_t, std::uint64_t> PieceDigests::bytesOf(std::size_t index) const
{
    const std::uint64_t start = index * _pieceSize;
    return {start, std::min(start + _pieceSize, _length)};
}

bool PieceDigests::pieceMatches(std::size_t index, const std::string& path) const
{
    if (index >= count())
        return false;
    const auto [start, end] = bytesOf(index);
    std::string stored(static_cast<std::size_t>(end - start), '\0');
    try
    {
        DataFile file;
        file.open(path);
        if (file.readAt(start, stored.data(), stored.size()) != stored.size())
            return false;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(stored.data(), stored.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return false;
    return std::string(reinterpret_cast<const char*>(digest), size) == _digests[index];
}

} // namespace kembo::engine
