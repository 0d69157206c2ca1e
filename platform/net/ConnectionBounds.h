#pragma once

#include <Poco/Timespan.h>

namespace kembo::platform {

/// What one network client may take of a server that also serves this
/// machine's own programs: a client on another host must not be able to keep
/// the workers from them by connecting and sending nothing, by sending a
/// request one byte at a time, or by asking for a large body and never
/// reading it.
struct ConnectionBounds
{
    /// From the connection to its whole request head; on a kept-alive
    /// connection the keep-alive time-out is added after each response.
    Poco::Timespan requestHead{10, 0};

    /// How long a response may find its client accepting no bytes before it
    /// is ended. This machine's own clients (127.0.0.1, ::1: a paused player)
    /// are never cut for not reading.
    Poco::Timespan remoteSendStall{60, 0};

    /// Connections one address may hold at once; 127.0.0.1 and ::1, the
    /// addresses of this machine's own clients, are not counted. Above what
    /// an honest engine opens to one peer (5 jobs × 3 connections).
    int connectionsPerAddress = 24;
};

} // namespace kembo::platform
