// Click to first frame: from the play command to mpv's first decoded frame,
// through the engine (as the player panel plays: Play, GetLocalUrl, GetInfo
// until 8192 bytes are there, then the local stream URL to the player) and
// with mpv alone on the origin's address, on 127.0.0.1.
//
// mpv is libmpv with the null video and audio outputs, created once before
// the runs, as the program's player is created before any click. The first
// frame is mpv's PLAYBACK_RESTART event after "loadfile": the first frame has
// been decoded and handed to the (null) video output. The engine is the
// module libkemboplus.so loaded through the component layer, in a fresh
// program folder (peer exchange off). The origin serves one clip from this
// process, with ranges, optionally throttled per connection.
//
// Per origin (unthrottled, then throttled) and per clip, RUNS times each:
//   mpv alone           loadfile of the origin's address
//   engine, first play  a job that does not exist yet, with no data on disk (a
//                       new address per run)
//   engine, replay      Play again once the job has completed
// The engine's GetInfo is asked at once and then every millisecond, so the
// wait adds at most a millisecond to what the engine takes.
//
// The clips are the demo portal's sample media (an FLV and an MP4 of 24 s at
// 640x360), made once into CLIP_FOLDER and kept there.
//
// Usage: kembo-bench-first-frame MODULE CLIP_FOLDER [--runs N] [--rate-kib N]
// Output: a summary on stderr, and on stdout one tab-separated line per case:
//   frame <TAB> origin <TAB> clip <TAB> case <TAB> runs <TAB> median_ms <TAB> min_ms <TAB> max_ms
//         <TAB> engine_median_ms (Play until 8192 bytes were there; 0 for mpv alone)
// Exit status: 0 when every run reached its first frame, 1 otherwise, 2 on bad usage.
#include "Idownload.h"
#include "DownloadInfo.h"
#include "com/Bstr.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "profile/Profile.h"
#include "MediaGenerator.h"

#include <Poco/File.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kembo;

// ---- the origin: one file, ranges, an optional rate per connection ----

struct OriginFile
{
    std::string bytes;
    std::string contentType;
    std::atomic<std::uint64_t> bytesPerSecond{0};
};

class FileHandler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit FileHandler(OriginFile& file) : m_file(file) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        const std::uint64_t size = m_file.bytes.size();
        std::uint64_t first = 0, last = size - 1;
        const std::string range = request.get("Range", "");
        response.set("Accept-Ranges", "bytes");
        response.setContentType(m_file.contentType);
        if (range.rfind("bytes=", 0) == 0)
        {
            const auto dash = range.find('-');
            first = std::strtoull(range.c_str() + 6, nullptr, 10);
            if (dash + 1 < range.size())
                last = std::min<std::uint64_t>(std::strtoull(range.c_str() + dash + 1, nullptr, 10), size - 1);
            if (first > last)
            {
                response.setStatus(Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
                response.set("Content-Range", "bytes */" + std::to_string(size));
                response.setContentLength(0);
                response.send();
                return;
            }
            response.setStatus(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
            response.set("Content-Range",
                         "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
        }
        response.setContentLength64(last - first + 1);
        std::ostream& out = response.send();
        send(out, first, last + 1);
    }

private:
    // Chunks of 16 KiB, each sent no earlier than the rate allows.
    void send(std::ostream& out, std::uint64_t from, std::uint64_t to)
    {
        constexpr std::uint64_t Chunk = 16384;
        const auto start = Clock::now();
        std::uint64_t sent = 0;
        while (from < to && out.good())
        {
            const std::uint64_t rate = m_file.bytesPerSecond.load();
            if (rate > 0)
                std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / rate));
            const std::uint64_t n = std::min(Chunk, to - from);
            out.write(m_file.bytes.data() + from, static_cast<std::streamsize>(n));
            out.flush();
            from += n;
            sent += n;
        }
    }

    OriginFile& m_file;
};

class FileHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit FileHandlerFactory(OriginFile& file) : m_file(file) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new FileHandler(m_file);
    }

private:
    OriginFile& m_file;
};

// ---- mpv ----

class Player
{
public:
    Player() : m_mpv(mpv_create())
    {
        for (const auto& [name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"},
                                          {"terminal", "no"}, {"idle", "yes"}, {"ytdl", "no"}})
            mpv_set_option_string(m_mpv, name, value);
        if (mpv_initialize(m_mpv) < 0)
            throw std::runtime_error("mpv does not initialise");
    }
    ~Player() { mpv_terminate_destroy(m_mpv); }

    // Loads `address` and returns when its first frame is decoded; false when
    // the file ended or failed first, or after 30 s.
    bool firstFrame(const std::string& address)
    {
        const char* command[] = {"loadfile", address.c_str(), nullptr};
        mpv_command(m_mpv, command);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline)
        {
            const mpv_event* event = mpv_wait_event(m_mpv, 1.0);
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART)
                return true;
            if (event->event_id == MPV_EVENT_END_FILE)
            {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF)
                    return false;
            }
        }
        return false;
    }

    void stop()
    {
        const char* command[] = {"stop", nullptr};
        mpv_command(m_mpv, command);
        // Drains the events of the stop, so the next load starts clean.
        while (mpv_wait_event(m_mpv, 0.2)->event_id != MPV_EVENT_NONE)
        {
        }
    }

private:
    mpv_handle* m_mpv;
};

// ---- the engine through its control interface ----

class Engine
{
public:
    Engine(const std::string& module, const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(std::filesystem::absolute(module), folder + "/libkemboplus.so");
        ::setenv("KEMBO_REGISTRY", (folder + "/registry").c_str(), 1);
        platform::Profile::writeString(folder + "/Kembo.ini", "Download", "P2P", "0");
        // The portal and its media are on loopback.
        platform::Profile::writeString(folder + "/Kembo.ini", "Download", "PrivateHostsAllowed", "127.0.0.1");
        com::CoInitialize(nullptr);
        if (com::CoCreateInstanceFromModule(folder + "/libkemboplus.so", shared::CLSID_Cdownload,
                                            shared::IID_Idownload, m_engine.receive()) != com::S_OK)
            throw std::runtime_error("the engine cannot be created");
    }
    ~Engine()
    {
        m_engine->StopAll();
        m_engine = {};
        com::CoUninitialize();
    }

    // The player panel's steps up to the address it gives the player.
    std::string play(const std::string& url)
    {
        const auto start = Clock::now();
        const com::Bstr source = com::Bstr::fromUtf8(url);
        if (m_engine->Play(source.get()) != com::S_OK)
            return {};
        com::Bstr local;
        m_engine->GetLocalUrl(source.get(), local.receive());
        const auto deadline = Clock::now() + std::chrono::seconds(6);
        while (downloaded(url) < 8192)
        {
            if (Clock::now() > deadline)
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        lastWaitMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return local.utf8();
    }

    std::uint64_t downloaded(const std::string& url)
    {
        const auto info = information(url);
        return info ? info->downloaded : 0;
    }

    bool waitComplete(const std::string& url)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < deadline)
        {
            const auto info = information(url);
            if (info && info->status == "COMPLETE")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void remove(const std::string& url) { m_engine->Remove(com::Bstr::fromUtf8(url).get()); }

    /// How long the last play took until the player could be given the address.
    double lastWaitMs = 0;

private:
    std::optional<shared::DownloadInfo> information(const std::string& url)
    {
        com::Bstr info;
        m_engine->GetInfo(com::Bstr::fromUtf8(url).get(), info.receive());
        return shared::DownloadInfo::parse(info.utf8());
    }

    com::ComPtr<shared::Idownload> m_engine;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Case
{
    std::string name;
    std::vector<double> ms;
    int failures = 0;
    std::vector<double> engineMs; ///< of `ms`: Play until 8192 bytes were there
};

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const std::string& origin, const std::string& clip, Case& c)
{
    std::sort(c.ms.begin(), c.ms.end());
    const double median = medianOf(c.ms);
    std::printf("frame\t%s\t%s\t%s\t%zu\t%.1f\t%.1f\t%.1f\t%.1f\n", origin.c_str(), clip.c_str(), c.name.c_str(),
                c.ms.size(), median, c.ms.empty() ? 0 : c.ms.front(), c.ms.empty() ? 0 : c.ms.back(),
                medianOf(c.engineMs));
    std::fflush(stdout);
    std::fprintf(stderr, "%-10s %-6s %-20s median %7.1f ms over %zu runs, %d failed\n", origin.c_str(), clip.c_str(),
                 c.name.c_str(), median, c.ms.size(), c.failures);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string contentTypeOf(const std::string& path)
{
    const std::string ext = Poco::Path(path).getExtension();
    return ext == "mp4" ? "video/mp4" : ext == "flv" ? "video/x-flv" : "application/octet-stream";
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> clips;
    std::string module, clipFolder;
    int runs = 7;
    std::uint64_t rateKiB = 1024;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--rate-kib" && i + 1 < argc)
            rateKiB = std::strtoull(argv[++i], nullptr, 10);
        else if (module.empty())
            module = arg;
        else
            clipFolder = arg;
    }
    if (module.empty() || clipFolder.empty() || runs < 1)
    {
        std::fprintf(stderr, "usage: kembo-bench-first-frame MODULE CLIP_FOLDER [--runs N] [--rate-kib N]\n");
        return 2;
    }
    kembo::portal::MediaGenerator generator(clipFolder);
    const std::vector<kembo::portal::MediaGenerator::Clip> made = {{1, "flv"}, {2, "mp4"}};
    if (generator.generate(made) != 0)
    {
        std::fprintf(stderr, "kembo-bench-first-frame: the clips cannot be made in %s\n", clipFolder.c_str());
        return 1;
    }
    for (const auto& clip : made)
        clips.push_back(generator.mediaFile(clip));
    int failures = 0;
    try
    {
        const std::string folder = Poco::TemporaryFile::tempName();
        Engine engine(module, folder);
        Player player;
        for (const std::string& clipPath : clips)
        {
            OriginFile file{readFile(clipPath), contentTypeOf(clipPath), {}};
            Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
            auto* params = new Poco::Net::HTTPServerParams;
            params->setMaxThreads(16);
            Poco::Net::HTTPServer server(new FileHandlerFactory(file), socket, params);
            server.start();
            const std::string clip = Poco::Path(clipPath).getFileName();
            for (const std::uint64_t rate : {std::uint64_t(0), rateKiB * 1024})
            {
                file.bytesPerSecond = rate;
                const std::string origin = rate ? std::to_string(rateKiB) + "KiB/s" : "unthrottled";
                // A path per rate and run (the origin serves the clip at every
                // path), so no run finds the data an earlier one left on disk.
                const auto urlOf = [&](int run) {
                    return "http://127.0.0.1:" + std::to_string(socket.address().port()) + "/" +
                           (rate ? "slow-" : "fast-") + std::to_string(run) + "-" + clip;
                };
                Case alone{"mpv alone", {}, 0, {}}, first{"engine, first play", {}, 0, {}},
                    replay{"engine, replay", {}, 0, {}};
                const auto measure = [&](Case& c, auto address) {
                    engine.lastWaitMs = 0;
                    const auto start = Clock::now();
                    const std::string where = address();
                    if (!where.empty() && player.firstFrame(where))
                    {
                        c.ms.push_back(millisecondsSince(start));
                        c.engineMs.push_back(engine.lastWaitMs);
                    }
                    else
                        ++c.failures;
                    player.stop();
                };
                for (int run = 0; run < runs; ++run)
                {
                    const std::string url = urlOf(run);
                    measure(alone, [&] { return url; });
                    measure(first, [&] { return engine.play(url); });
                    if (!engine.waitComplete(url))
                    {
                        ++replay.failures;
                        continue;
                    }
                    measure(replay, [&] { return engine.play(url); });
                    engine.remove(url);
                }
                for (Case* c : {&alone, &first, &replay})
                {
                    report(origin, clip, *c);
                    failures += c->failures;
                }
            }
            server.stopAll(true);
        }
        std::filesystem::remove_all(folder);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "kembo-bench-first-frame: %s\n", e.what());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
