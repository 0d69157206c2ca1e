#include "jobs/ChunkedDecoder.h"

#include <Poco/Net/NetException.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cstring>

namespace kembo::engine {

namespace {

// The digit's value, or -1 when it is no hexadecimal digit.
int hexValue(char c)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    const auto at = digits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

[[noreturn]] void malformed(const std::string& what)
{
    throw Poco::Net::HTTPException("Invalid chunked encoding", what);
}

} // namespace

std::size_t ChunkedDecoder::decode(char* data, std::size_t size)
{
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < size && _state != State::Finished)
    {
        const char c = data[in];
        switch (_state)
        {
        case State::Size:
            takeSizeDigit(c);
            ++in;
            break;
        case State::Extension:
            if (c == '\n')
                endSizeLine();
            ++in;
            break;
        case State::Data:
        {
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(_chunkLeft, size - in));
            std::memmove(data + out, data + in, count);
            out += count;
            in += count;
            _chunkLeft -= count;
            if (_chunkLeft == 0)
                _state = State::DataEnd;
            break;
        }
        case State::DataEnd:
            if (c == '\r' && !_dataEndSawCr)
                _dataEndSawCr = true;
            else if (c == '\n')
            {
                _dataEndSawCr = false;
                _state = State::Size;
            }
            else
                malformed("no line end after a chunk");
            ++in;
            break;
        case State::Trailer:
            takeTrailerByte(c);
            ++in;
            break;
        case State::Finished:
            break;
        }
    }
    return out;
}

void ChunkedDecoder::takeSizeDigit(char c)
{
    const int digit = hexValue(c);
    if (digit >= 0)
    {
        if (_chunkLeft > (~std::uint64_t{0} >> 4))
            malformed("chunk size beyond 64 bits");
        _chunkLeft = _chunkLeft * 16 + static_cast<std::uint64_t>(digit);
        _sizeHasDigit = true;
        return;
    }
    if (!_sizeHasDigit)
        malformed("no chunk size");
    if (c == '\n')
        endSizeLine();
    else if (c == ';' || c == ' ' || c == '\t' || c == '\r')
        _state = State::Extension;
    else
        malformed("bad character in a chunk size");
}

void ChunkedDecoder::endSizeLine()
{
    _sizeHasDigit = false;
    if (_chunkLeft > 0)
    {
        _state = State::Data;
        return;
    }
    _state = State::Trailer;
    _trailerLineLength = 0;
}

// Trailer lines end with an empty line; only its line feed matters.
void ChunkedDecoder::takeTrailerByte(char c)
{
    if (c == '\r')
        return;
    if (c != '\n')
    {
        ++_trailerLineLength;
        return;
    }
    if (_trailerLineLength == 0)
        _state = State::Finished;
    _trailerLineLength = 0;
}

} // namespace kembo::engine
