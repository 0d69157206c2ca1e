#pragma once

#include "jobs/Boss.h"
#include "jobs/Job.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kembo::engine::test {

using kembo::test::ChildProcess;

/// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

/// Success when `actual` equals `expected`; otherwise names the sizes and the
/// first differing offset (bodies are too large to print).
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

/// What curl saw of one response.
struct CurlReply
{
    std::optional<int> exitCode; ///< curl's exit status; nullopt when it did not end in time
    int status = 0;              ///< HTTP status, 0 when none arrived
    std::string headers;         ///< the response head as received
    std::string body;

    /// The value of header `name` (any letter case); empty when absent.
    std::string header(const std::string& name) const;
};

/// A job manager in a fresh program folder of its own (peer exchange off
/// unless `_settingsLines` say otherwise),
/// its stream server on a port chosen by the system, and curl as the client.
class StreamFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// "http://127.0.0.1:" + stream port + path.
    std::string streamUrl(const std::string& path) const;

    /// A fresh file name in the program folder.
    std::string scratchPath(const std::string& stem);

    /// The arguments of a curl run for `path` that writes its body to
    /// `bodyPath` and its head to `bodyPath` + ".head".
    std::vector<std::string> curlArgs(const std::string& url, const std::string& bodyPath,
                                      const std::vector<std::string>& extra) const;

    /// Runs curl for `path` to its end.
    CurlReply curl(const std::string& path, const std::vector<std::string>& extra = {});

    /// Reads what a curl started with `curlArgs` left behind.
    static CurlReply replyOf(const std::string& bodyPath, std::optional<int> exitCode);

    /// Waits up to a generous limit for `condition`.
    static bool eventually(const std::function<bool()>& condition,
                           std::chrono::milliseconds limit = std::chrono::seconds(60));

    /// Waits until the job of `url` has `bytes` present.
    bool available(const std::string& url, std::uint64_t bytes);

    static std::size_t fileSize(const std::string& path);

    std::string _folder;
    std::string _data;
    std::unique_ptr<Boss> _boss;
    /// Lines added to section "Download" of the settings file; set before
    /// `SetUp` runs.
    std::string _settingsLines = "P2P=0\nTracker=127.0.0.1:9\n";

private:
    int _scratch = 0;
};

} // namespace kembo::engine::test
