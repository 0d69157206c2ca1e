#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kembo::engine {

/// Takes the framing off a body sent with "Transfer-Encoding: chunked" and
/// tells whether its last chunk has arrived. Without that last chunk a body
/// of unknown length cannot be told from one cut short by a broken
/// connection, so a job completes such a download only when `finished` says
/// so.
///
/// Fed the raw bytes in pieces of any size; chunk extensions and trailer
/// fields are read and dropped. Not thread-safe: one connection owns it.
class ChunkedDecoder
{
public:
    /// Decodes `size` raw bytes in place: the body bytes among them are moved
    /// to the front of `data` and their count is returned. Bytes after the
    /// end of the body are ignored. Throws Poco::Net::HTTPException on
    /// framing that is not chunked encoding (a size that is no hexadecimal
    /// number or beyond 64 bits, a chunk not followed by its line end).
    std::size_t decode(char* data, std::size_t size);

    /// The last (zero-size) chunk and the end of the trailer have arrived.
    bool finished() const { return _state == State::Finished; }

private:
    enum class State
    {
        Size,        ///< reading the hexadecimal size
        Extension,   ///< skipping a chunk extension up to the line feed
        Data,        ///< copying the chunk's bytes
        DataEnd,     ///< expecting the CR LF after the chunk's bytes
        Trailer,     ///< reading trailer lines after the last chunk
        Finished
    };

    void takeSizeDigit(char c);
    void endSizeLine();
    void takeTrailerByte(char c);

    State _state = State::Size;
    std::uint64_t _chunkLeft = 0;
    bool _sizeHasDigit = false;
    bool _dataEndSawCr = false;
    std::size_t _trailerLineLength = 0;
};

} // namespace kembo::engine
