// https origins served by nginx with certificates of a test CA made for the
// run: downloads over several TLS connections, a resume after the engine was
// killed, redirects between http and https, and every kind of certificate
// that cannot be trusted, each ending the job FAILED with its reason and
// without a request sent.

#include "faults/EngineRunTest.h"
#include "support/NginxOrigin.h"
#include "faults/StoredState.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace kembo::test {
namespace {

constexpr std::uint64_t Size = 3 * MiB;

// How many requests a site's access log shows with the given status.
std::size_t answersWithStatus(const std::string& accessLog, int status)
{
    const std::string mark = "\" " + std::to_string(status) + " ";
    std::size_t count = 0;
    for (std::size_t at = accessLog.find(mark); at != std::string::npos; at = accessLog.find(mark, at + 1))
        ++count;
    return count;
}

std::size_t failedHandshakes(const std::string& errorLog, std::uint16_t port)
{
    const std::string server = "server: 127.0.0.1:" + std::to_string(port);
    std::istringstream lines(errorLog);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find("SSL_do_handshake() failed") != std::string::npos && line.find(server) != std::string::npos;
    return count;
}

/// The servers of one test, all serving www/video.flv: "plain" (http, with
/// the redirects), "good", "expired", "other-host" and "self-signed" (https,
/// each with that certificate).
class HttpsOriginTest : public EngineRunTest
{
protected:
    void SetUp() override
    {
        EngineRunTest::SetUp();
        if (IsSkipped())
            return;
        if (!NginxOrigin::installed())
            GTEST_SKIP() << "https origins not tested: /usr/sbin/nginx is not installed";
        certificates = std::make_unique<TestCertificates>(folder / "certificates");
        for (const char* name : {"plain", "good", "expired", "other-host", "self-signed"})
            ports[name] = NginxOrigin::freePort();
        const std::string good = "https://localhost:" + std::to_string(ports["good"]);
        const std::string byAddress = "https://127.0.0.1:" + std::to_string(ports["good"]);
        const std::string expired = "https://localhost:" + std::to_string(ports["expired"]);
        std::vector<NginxSite> sites{
            {ports["plain"], "", "",
             "location = /start.flv { return 301 " + good + "/middle.flv; } "
             "location = /to-expired.flv { return 302 " + good + "/expired-next.flv; }"},
            {ports["good"], certificates->certificate("good"), certificates->key(),
             "location = /middle.flv { return 302 " + byAddress + "/video.flv; } "
             "location = /expired-next.flv { return 302 " + expired + "/video.flv; }"}};
        for (const char* name : {"expired", "other-host", "self-signed"})
            sites.push_back({ports[name], certificates->certificate(name), certificates->key(), ""});
        nginx = std::make_unique<NginxOrigin>(folder / "nginx", "512k", sites);
        std::ofstream(nginx->file("video.flv"), std::ios::binary) << TestOrigin::content(0, Size);
        // Its per-piece list: without one no engine takes bytes from a peer.
        std::ofstream(nginx->file("video.flv.sha256pieces")) << TestOrigin::pieceListOf(Size, 256 * 1024);
        ASSERT_TRUE(nginx->ready()) << "nginx did not start; see " << folder / "nginx";
    }

    std::string url(const std::string& site, const std::string& path = "/video.flv")
    {
        const bool plain = site == "plain";
        return std::string(plain ? "http" : "https") + "://localhost:" + std::to_string(ports.at(site)) + path;
    }

    /// Timeout 5 s: a wait that should not happen fails the test fast.
    EngineHome homeTrusting(const std::string& caFile)
    {
        std::map<std::string, std::string> settings{{"BufferSize", "16384"}, {"MaxThreadPerJob", "3"}, {"Timeout", "5"}};
        if (!caFile.empty())
            settings["CAFile"] = caFile;
        return home(settings);
    }

    std::unique_ptr<TestCertificates> certificates;
    std::map<std::string, std::uint16_t> ports;
    std::unique_ptr<NginxOrigin> nginx;
};

struct TrustCase
{
    const char* name;
    const char* site;
    const char* path;
    const char* caFile;   ///< "ca", "other-ca" or "" (the system store alone)
    const char* failure;  ///< the reason after "certificate not trusted: "; nullptr: COMPLETE
    bool caInSystemStore = false; ///< the system's CA bundle holds the test CA
};

void PrintTo(const TrustCase& trust, std::ostream* out)
{
    *out << trust.name;
}

class HttpsTrustTest : public HttpsOriginTest, public ::testing::WithParamInterface<TrustCase>
{
};

// Every case is one run of kembo-get. A trusted origin gives the file byte
// for byte over several connections; an untrusted one ends the run FAILED
// with the reason, after one handshake and without any request.
TEST_P(HttpsTrustTest, OnlyATrustedChainForTheNameAskedForGivesTheFile)
{
    const TrustCase& trust = GetParam();
    if (trust.caInSystemStore)
    {
        if (const std::string why = certificates->trustInSystemStore(); !why.empty())
            GTEST_SKIP() << "the system's CA store is not tested: " << why;
    }
    const std::string caFile = std::string(trust.caFile) == "ca"         ? certificates->ca()
                               : std::string(trust.caFile) == "other-ca" ? certificates->otherCa()
                                                                         : "";
    const EngineHome engine = homeTrusting(caFile);
    const std::string source = url(trust.site, trust.path);
    const auto [code, errors] = runToEnd(engine, source);
    const std::string data = engine.dataPath(source).string();
    const std::string served = nginx->accessLog(ports.at("good"));
    if (trust.failure == nullptr)
    {
        EXPECT_EQ(code, 0) << errors;
        EXPECT_TRUE(TestOrigin::fileMatches(data, Size));
        EXPECT_GE(answersWithStatus(served, 206), 2u) << "several connections fetch ranges:\n" << served;
        return;
    }
    EXPECT_EQ(code, 1) << errors;
    EXPECT_NE(errors.find("ended FAILED: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(std::string("certificate not trusted: ") + trust.failure), std::string::npos) << errors;
    const std::uint16_t refused = ports.at(trust.site == std::string("plain") ? "expired" : trust.site);
    EXPECT_EQ(answersWithStatus(nginx->accessLog(refused), 200) + answersWithStatus(nginx->accessLog(refused), 206),
              0u)
        << "a request went out on a connection that was not trusted";
    if (std::string(trust.failure) != "hostname mismatch")
    {
        EXPECT_EQ(failedHandshakes(nginx->errorLog(), refused), 1u) << "one handshake, no retry";
    }
    const auto state = StoredState::read(data + ".log");
    EXPECT_TRUE(!state || state->presentBytes() == 0) << "nothing may be stored";
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpsTrustTest,
    ::testing::Values(TrustCase{"CaFileTrustsTheTestCa", "good", "/video.flv", "ca", nullptr},
                      TrustCase{"RedirectHttpToHttpsToHttps", "plain", "/start.flv", "ca", nullptr},
                      TrustCase{"SystemStoreTrustsTheCa", "good", "/video.flv", "", nullptr, true},
                      TrustCase{"UnknownCa", "good", "/video.flv", "", "unable to get local issuer certificate"},
                      TrustCase{"CaFileOfAnotherCa", "good", "/video.flv", "other-ca",
                                "unable to get local issuer certificate"},
                      TrustCase{"Expired", "expired", "/video.flv", "ca", "certificate has expired"},
                      TrustCase{"OtherHostName", "other-host", "/video.flv", "ca", "hostname mismatch"},
                      TrustCase{"SelfSigned", "self-signed", "/video.flv", "ca", "self-signed certificate"},
                      TrustCase{"RedirectToAnExpiredCertificate", "plain", "/to-expired.flv", "ca",
                                "certificate has expired"}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine is killed at about 40 %; a run that no longer trusts the CA
// ends FAILED with the reason, and the next one that does resumes by ranges
// over TLS and ends with the file byte for byte.
TEST_F(HttpsOriginTest, KilledDownloadResumesOverTls)
{
    const EngineHome engine = homeTrusting(certificates->ca());
    const std::string source = url("good");
    const std::string data = engine.dataPath(source).string();
    auto run = start(engine, source);
    std::optional<StoredState> state;
    ASSERT_TRUE(eventually([&] {
        state = StoredState::read(data + ".log");
        return state && state->presentBytes() >= Size * 2 / 5;
    })) << run->errors();
    run->kill();
    state = StoredState::read(data + ".log");
    ASSERT_TRUE(state.has_value());
    ASSERT_LT(state->presentBytes(), Size) << "the download must still be under way when it is killed";
    EXPECT_TRUE(state->multiple);
    EXPECT_TRUE(state->claimsHold(data));

    // Between the runs the CA is no longer trusted: the resumed job, which
    // sends no first request, ends with the reason and keeps its bytes.
    const std::uint64_t stored = state->presentBytes();
    const auto [refused, refusal] = runToEnd(homeTrusting(""), source);
    EXPECT_EQ(refused, 1) << refusal;
    EXPECT_NE(refusal.find("certificate not trusted: unable to get local issuer certificate"), std::string::npos)
        << refusal;
    state = StoredState::read(data + ".log");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->presentBytes(), stored);
    EXPECT_TRUE(state->claimsHold(data));

    const auto [code, errors] = runToEnd(homeTrusting(certificates->ca()), source);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_TRUE(TestOrigin::fileMatches(data, Size));
    EXPECT_EQ(answersWithStatus(nginx->accessLog(ports.at("good")), 200), 1u)
        << "the runs after the kill resume by ranges, never from zero";
}

// Peers serve plain HTTP whatever the origin speaks: a job of an https
// origin (throttled) takes ranges from a peer that the tracker names.
TEST_F(HttpsOriginTest, PeerServesPlainRangesToAnHttpsJob)
{
    if (!onlyLoopbackIsUp())
        GTEST_SKIP() << "peers not tested: the LAN query broadcasts, and an interface other than loopback is up "
                        "(run inside scripts/in-private-net.sh)";
    TrackedPeer tracked(Size);
    std::map<std::string, std::string> settings{{"BufferSize", "16384"}, {"MaxThreadPerJob", "3"}, {"P2P", "1"},
                                                {"Tracker", tracked.trackerAddress()}, {"CAFile", certificates->ca()}};
    const EngineHome engine = home(settings);
    const std::string source = url("good");

    const auto [code, errors] = runToEnd(engine, source);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_TRUE(TestOrigin::fileMatches(engine.dataPath(source).string(), Size));
    EXPECT_GE(tracked.peer.requestCount("/" + EngineHome::dataName(source)), 1u) << "the peer was never asked";
}

} // namespace
} // namespace kembo::test
