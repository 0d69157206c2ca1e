#include "LogRecorder.h"
#include "PeerFixture.h"

#include "peers/PeerDatagram.h"
#include "peers/PeerQueryAnswerer.h"

#include <gtest/gtest.h>

#include <map>

namespace kembo::engine::test {
namespace {

const std::string CompleteUrl = "http://origin.test/complete.flv";
const std::string CompleteName = "11111111111111111111111111111111.flv";
const std::string PartialUrl = "http://origin.test/partial.flv";
const std::string PartialName = "22222222222222222222222222222222.flv";

struct FakeJob
{
    std::string url;
    std::string name;
    bool complete;
    std::uint64_t available;
};

// The job manager's rule: a job found by source URL or data name, and complete.
PeerQueryAnswerer::Lookup lookupOver(std::vector<FakeJob> jobs)
{
    return [jobs = std::move(jobs)](const std::string& key) -> std::optional<std::uint64_t> {
        for (const auto& job : jobs)
        {
            if (job.url == key || job.name == key)
                return job.complete ? std::optional<std::uint64_t>(job.available) : std::nullopt;
        }
        return std::nullopt;
    };
}

// `lan` is the answering socket; `asker` sends the queries.
class PeerQueryAnswererTest : public PeerFixture
{
protected:
    void SetUp() override
    {
        PeerFixture::SetUp();
        asker.setReceiveTimeout(Poco::Timespan(20, 0));
    }

    std::string receiveAnswer()
    {
        Poco::Net::SocketAddress from;
        std::string text = PeerDatagram::receive(asker, from);
        EXPECT_EQ(from.port(), lan.address().port());
        return text;
    }

    PeerQueryAnswerer answerer{lookupOver({{CompleteUrl, CompleteName, true, 700000},
                                           {PartialUrl, PartialName, false, 300}})};
    Poco::Net::DatagramSocket asker{Poco::Net::SocketAddress("127.0.0.1", 0), false};
};

TEST_F(PeerQueryAnswererTest, AnswersOnlyForACompleteJobByNameOrSourceUrl)
{
    struct Case { std::string query; bool answered; };
    const Case cases[] = {
        {CompleteName + "\nasker-id\n", true},
        {CompleteUrl + "\nasker-id\n", true},      // the lookup takes source URLs as well
        {CompleteName, true},                      // the asker's identifier is read, not needed
        {PartialName + "\nasker-id\n", false},     // held, but not complete
        {PartialUrl + "\nasker-id\n", false},
        {"33333333333333333333333333333333.flv\nasker-id\n", false},
        {"", false},
        {"\n\n", false},
    };
    const std::string marker = CompleteName + "\nmarker\n";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        PeerDatagram::send(asker, c.query, lan.address());
        EXPECT_EQ(answerer.answerOne(lan), c.answered);
        if (c.answered)
        {
            const std::string name = PeerDatagram::parse(c.query).name;
            EXPECT_EQ(receiveAnswer(), PeerDatagram::answerText(name, clientId, localAddress, 700000));
            continue;
        }
        // Nothing came back: the next answer is the one to a query sent after.
        PeerDatagram::send(asker, marker, lan.address());
        ASSERT_TRUE(answerer.answerOne(lan));
        EXPECT_EQ(receiveAnswer(), PeerDatagram::answerText(CompleteName, clientId, localAddress, 700000));
    }
}

TEST_F(PeerQueryAnswererTest, LogsTheQueryAndTheAnswerOnTheMonitorLogger)
{
    LogRecorder log({"Boss.monitor"});
    const std::string query = CompleteName + "\nasker-id\n";
    PeerDatagram::send(asker, query, lan.address());
    ASSERT_TRUE(answerer.answerOne(lan));
    const std::string answer = receiveAnswer();
    const std::string sender = "127.0.0.1:" + std::to_string(asker.address().port());
    EXPECT_EQ(log.count("Boss.monitor", Poco::Message::PRIO_DEBUG, "Peer Query [UDP " + sender + "]: " + query), 1);
    EXPECT_EQ(log.count("Boss.monitor", Poco::Message::PRIO_INFORMATION, "\n>>>\n" + answer + "<<<"), 1);
}

} // namespace
} // namespace kembo::engine::test
