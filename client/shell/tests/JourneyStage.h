#pragma once

#include "../../service/tests/TempFolder.h"
#include "support/ChildProcess.h"

#include "profile/Profile.h"
#include "service/EndpointTable.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>

namespace kembo::client::test {

namespace fs = std::filesystem;

/// What the journeys start and install come from the staged program folder.
inline std::string stagedFile(const std::string& name)
{
    return std::string(KEMBO_STAGE_DIR "/") + name;
}

/// Waits (bounded) until `condition` holds, polling every 50 ms; for
/// conditions outside this process's event loop (files, other processes).
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

/// The first capture of `pattern` in what `process` wrote, once it is there.
inline std::string waitForCapture(kembo::test::ChildProcess& process, const std::regex& pattern,
                                  std::chrono::milliseconds limit)
{
    std::string found;
    process.waitForOutput(
        [&](const std::string& output) {
            std::smatch match;
            if (!std::regex_search(output, match, pattern))
                return false;
            found = match[1];
            return true;
        },
        limit);
    return found;
}

/// The answer of a GET to `url` on loopback (status 200 only), with its
/// content type; empty when there was none.
inline std::string loopbackGet(const std::string& url, std::string& contentType)
{
    try
    {
        const Poco::URI uri(url);
        Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery());
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = session.receiveResponse(response);
        std::string text;
        Poco::StreamCopier::copyToString(body, text);
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
            return {};
        contentType = response.getContentType();
        return text;
    }
    catch (const Poco::Exception&)
    {
        return {};
    }
}

/// The demo portal (`kembo-portal`, freshly seeded into a data folder of its
/// own, with media) and the tracker (`kembo-tracker`) as real processes on
/// loopback ports the system chose. The portal's media are made once per
/// build folder and linked into every fresh portal after that, so only the
/// first journey pays for ffmpeg. Both processes end with this object.
class RealServers
{
public:
    static constexpr auto StartLimit = std::chrono::seconds(240);

    RealServers()
    {
        linkCachedMedia();
        m_portal = std::make_unique<kembo::test::ChildProcess>(
            std::vector<std::string>{stagedFile("kembo-portal"), "--bind", "127.0.0.1", "--port", "0", "--data",
                                     portalData()},
            output(m_data.path() + "portal.log"));
        m_portalRoot = waitForCapture(*m_portal, std::regex(", root (http://127\\.0\\.0\\.1:[0-9]+/)"), StartLimit);
        m_tracker = std::make_unique<kembo::test::ChildProcess>(
            std::vector<std::string>{stagedFile("kembo-tracker"), "--bind", "127.0.0.1", "--port", "0"},
            output(m_data.path() + "tracker.log"));
        const std::string port =
            waitForCapture(*m_tracker, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"), StartLimit);
        if (!port.empty())
            m_trackerAddress = "127.0.0.1:" + port;
        if (!m_portalRoot.empty())
            keepMediaForLaterJourneys();
    }

    bool ready() const { return !m_portalRoot.empty() && !m_trackerAddress.empty(); }
    /// "http://127.0.0.1:<port>/".
    const std::string& portalRoot() const { return m_portalRoot; }
    /// "127.0.0.1:<port>", the engine's "Tracker" value.
    const std::string& trackerAddress() const { return m_trackerAddress; }
    /// The portal's SQLite database (readable while the portal runs).
    std::string portalDatabase() const { return portalData() + "/portal.db"; }
    /// Everything the portal logged so far; one "GET /path?query" line a request.
    std::string portalLog() const { return m_portal->output(); }
    kembo::test::ChildProcess& tracker() { return *m_tracker; }

private:
    static kembo::test::ChildProcess::Output output(const std::string& path)
    {
        kembo::test::ChildProcess::Output out;
        out.stdoutPath = path;
        out.stderrPath = path;
        out.truncate = true;
        return out;
    }

    std::string portalData() const { return m_data.path() + "portal"; }
    static std::string mediaCache() { return KEMBO_JOURNEY_MEDIA_CACHE; }

    void linkCachedMedia() const
    {
        if (!fs::is_directory(mediaCache()))
            return;
        std::error_code error;
        fs::create_directories(portalData(), error);
        fs::copy(mediaCache(), portalData() + "/media", fs::copy_options::recursive | fs::copy_options::create_hard_links,
                 error);
        if (error)
            fs::copy(mediaCache(), portalData() + "/media", fs::copy_options::recursive, error);
    }

    /// The first portal's media become the cache: copied under a name of
    /// this process, then renamed, so a parallel journey sees all or nothing.
    void keepMediaForLaterJourneys() const
    {
        if (fs::is_directory(mediaCache()))
            return;
        std::error_code error;
        const std::string partial = mediaCache() + ".partial-" + std::to_string(::getpid());
        fs::create_directories(fs::path(mediaCache()).parent_path(), error);
        fs::copy(portalData() + "/media", partial, fs::copy_options::recursive, error);
        if (!error)
            fs::rename(partial, mediaCache(), error);
        fs::remove_all(partial, error);
    }

    TempFolder m_data;
    std::unique_ptr<kembo::test::ChildProcess> m_portal;
    std::unique_ptr<kembo::test::ChildProcess> m_tracker;
    std::string m_portalRoot;
    std::string m_trackerAddress;
};

/// A program folder installed as a person's would be: the program itself
/// (a copy of the staged Kembo, so a second start finds this folder's
/// running instance), the engine module registered in the folder's own
/// registry by `kembo-regsvr`, the skin, the pages, "URL.INI" pointing at
/// `portalRoot` and the engine's "Kembo.ini". The user's profile
/// (XDG_CONFIG_HOME) lives in the folder too. Sets KEMBO_REGISTRY and
/// XDG_CONFIG_HOME for this process and the programs it starts.
class InstalledProgram
{
public:
    InstalledProgram(const std::string& portalRoot, const std::string& tracker)
    {
        const std::string& folder = m_folder.path();
        fs::copy(stagedFile("XML"), folder + "XML", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::create_symlink(stagedFile("KemboResource.rcc"), folder + "KemboResource.rcc");
        fs::create_symlink(stagedFile("libkemboplus.so"), folder + "libkemboplus.so");
        std::error_code error;
        fs::create_hard_link(stagedFile("Kembo"), folder + "Kembo", error);
        if (error)
            fs::copy_file(stagedFile("Kembo"), folder + "Kembo");
        platform::Profile::writeString(EndpointTable::path(folder), "URL", "RootUrl", portalRoot);
        if (!tracker.empty())
            platform::Profile::writeString(folder + "Kembo.ini", "Download", "Tracker", tracker);
        ::setenv("KEMBO_REGISTRY", (folder + "registry").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "config").c_str(), 1);
        m_registered = kembo::test::ChildProcess::run({stagedFile("kembo-regsvr"), folder + "libkemboplus.so"},
                                                      kembo::test::ChildProcess::Output::files(folder + "regsvr.log"),
                                                      std::chrono::seconds(60)) == 0;
    }

    bool registered() const { return m_registered; }
    /// Ends with '/'.
    const std::string& folder() const { return m_folder.path(); }
    std::string program() const { return folder() + "Kembo"; }
    std::string file(const std::string& relative) const { return folder() + relative; }

private:
    TempFolder m_folder;
    bool m_registered = false;
};

} // namespace kembo::client::test
