#include "stream/SocketFileSender.h"

#include <Poco/File.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <string>
#include <unistd.h>

namespace kembo::engine::test {

namespace {

constexpr std::size_t FileLength = 4 << 20;

std::string pattern(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
    return bytes;
}

/// Reads from `socket` until the peer closes.
std::string readAll(Poco::Net::StreamSocket socket)
{
    std::string received;
    char buffer[65536];
    for (;;)
    {
        const int got = socket.receiveBytes(buffer, sizeof buffer);
        if (got <= 0)
            return received;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

bool pipeSignalPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

/// A file of known bytes in a folder of its own, and a connected pair of
/// loopback sockets: `_sending` (the server's side) and `_receiving`.
class SocketFileSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/kembo-sendfile-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        _folder = std::string(folder) + "/";
        _content = pattern(FileLength);
        std::ofstream(_folder + "data.bin", std::ios::binary) << _content;
        Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
        _receiving.connect(listener.address());
        _sending = listener.acceptConnection();
    }

    void TearDown() override
    {
        if (!_folder.empty())
            Poco::File(_folder).remove(true);
    }

    std::string _folder;
    std::string _content;
    Poco::Net::StreamSocket _sending;
    Poco::Net::StreamSocket _receiving;
};

} // namespace

TEST_F(SocketFileSenderTest, SendsTheAskedBytesAndStopsShortAtTheEndOfTheFile)
{
    auto received = std::async(std::launch::async, readAll, _receiving);
    {
        SocketFileSender sender(_folder + "data.bin", _sending);
        EXPECT_EQ(sender.send(1000, 3 << 20), std::optional<std::uint64_t>(3 << 20));
        EXPECT_EQ(sender.send(FileLength - 10, 100), std::optional<std::uint64_t>(10));
    }
    _sending.shutdownSend();
    const std::string expected = _content.substr(1000, 3 << 20) + _content.substr(FileLength - 10);
    const std::string actual = received.get();
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected);
}

TEST_F(SocketFileSenderTest, FilesItCannotServeLeaveTheCopyingToTheCaller)
{
    for (const std::string& path : {_folder + "missing.bin", _folder})
    {
        SocketFileSender sender(path, _sending);
        EXPECT_FALSE(sender.send(0, 10).has_value()) << path;
    }
}

TEST_F(SocketFileSenderTest, PeerThatWentAwayEndsTheSendWithoutASignal)
{
    _receiving.setLinger(true, 0); // the close resets the connection
    _receiving.close();
    SocketFileSender sender(_folder + "data.bin", _sending);
    std::optional<std::uint64_t> sent;
    // The first send may still land in the socket buffer before the reset is seen.
    for (int attempt = 0; attempt < 100 && (!sent || *sent == FileLength); ++attempt)
        sent = sender.send(0, FileLength);
    ASSERT_TRUE(sent.has_value());
    EXPECT_LT(*sent, FileLength);
    // After the reset has been reported, a further send meets EPIPE.
    EXPECT_EQ(sender.send(0, FileLength), std::optional<std::uint64_t>(0));
    EXPECT_FALSE(pipeSignalPending());
}

TEST_F(SocketFileSenderTest, PeerThatStopsReadingEndsTheSendAtTheSendTimeout)
{
    // Far more than the loopback socket buffers hold; a hole reads as zeros.
    ASSERT_EQ(::truncate((_folder + "data.bin").c_str(), 256 << 20), 0);
    _sending.setSendTimeout(Poco::Timespan(0, 200 * 1000));
    SocketFileSender sender(_folder + "data.bin", _sending);
    const std::optional<std::uint64_t> sent = sender.send(0, 256 << 20);
    ASSERT_TRUE(sent.has_value());
    EXPECT_LT(*sent, std::uint64_t{256} << 20);
}

} // namespace kembo::engine::test
