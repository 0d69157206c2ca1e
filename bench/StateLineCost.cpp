// What the state line costs a multi-connection download, on its own.
//
// After every stored chunk a multi-connection job marks the chunk in its
// segment map, encodes its state line and rewrites its state file. This
// program replays that work for a whole file, chunk by chunk, with the
// engine's own classes and none of the network, in three passes over the same
// chunk order (the connections' cursors taking turns):
//
//   data       the chunk's positioned write into the data file only
//   encode     segment map mark + state line encode, no file
//   state      segment map mark + state line encode + state file save
//
// "state" is what the per-chunk state line adds to the data write; "encode"
// splits it into the work in memory and the system call.
//
// Usage: kembo-bench-state-line [--folder DIR] [--size-mib N] [--buffer BYTES] [--connections N]
//   DIR defaults to a fresh folder under /tmp (removed afterwards); give the
//   folder the downloads write to, so that the same file system is measured.
//
// Output: a summary on stderr, and on stdout one line per pass:
//   stateline <TAB> pass <TAB> chunks <TAB> wall s <TAB> CPU s (user+sys) <TAB> CPU us per chunk
#include "jobs/DataFile.h"
#include "jobs/SegmentMap.h"
#include "jobs/StateFile.h"
#include "jobs/StateLine.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using kembo::engine::DataFile;
using kembo::engine::JobStatus;
using kembo::engine::SegmentMap;
using kembo::engine::StateFile;
using kembo::engine::StateLine;

struct Options
{
    std::string folder;
    std::uint64_t sizeMiB = 1024;
    std::uint64_t buffer = 8192;
    std::uint64_t connections = 3;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--folder")
            options.folder = value;
        else if (flag == "--size-mib")
            options.sizeMiB = std::stoull(value);
        else if (flag == "--buffer")
            options.buffer = std::stoull(value);
        else if (flag == "--connections")
            options.connections = std::stoull(value);
        else
            throw std::invalid_argument("unknown option " + flag);
    }
    if ((argc - 1) % 2 != 0)
        throw std::invalid_argument("every option takes a value");
    if (options.sizeMiB == 0 || options.buffer == 0 || options.connections == 0)
        throw std::invalid_argument("size, buffer and connections must be above 0");
    return options;
}

/// The chunks of a download of `total` bytes by `connections` connections,
/// each starting at its own share of the file, in the order they take turns.
std::vector<std::uint64_t> chunkOrder(std::uint64_t total, std::uint64_t buffer, std::uint64_t connections)
{
    std::vector<std::uint64_t> cursors;
    std::vector<std::uint64_t> ends;
    for (std::uint64_t c = 0; c < connections; ++c)
    {
        cursors.push_back(total / connections * c / buffer * buffer);
        ends.push_back(c + 1 == connections ? total : total / connections * (c + 1) / buffer * buffer);
    }
    std::vector<std::uint64_t> order;
    for (bool more = true; more;)
    {
        more = false;
        for (std::uint64_t c = 0; c < connections; ++c)
        {
            if (cursors[c] >= ends[c])
                continue;
            order.push_back(cursors[c]);
            cursors[c] += buffer;
            more = true;
        }
    }
    return order;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PassResult
{
    double wall = 0;
    double cpu = 0;
};

PassResult timed(const std::function<void()>& pass)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    pass();
    PassResult result;
    result.cpu = cpuSeconds() - cpuStart;
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return result;
}

/// What a job does after storing the chunk at `offset`: mark it present,
/// encode the line, and (when `file` is given) save it.
void markAndEncode(SegmentMap& map, StateLine& line, std::uint64_t offset, std::uint64_t end, StateFile* file)
{
    map.mark(offset, end, JobStatus::COMPLETE);
    line.segmentMap = map.format();
    const std::string text = line.encode();
    if (file != nullptr)
        file->save(text);
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        const Options options = parseOptions(argc, argv);
        const std::uint64_t total = options.sizeMiB * 1048576;
        const std::vector<std::uint64_t> order = chunkOrder(total, options.buffer, options.connections);

        Poco::TemporaryFile scratch; // removed at exit when it was made here
        std::string folder = options.folder;
        if (folder.empty())
        {
            Poco::File(scratch.path()).createDirectories();
            folder = scratch.path();
        }
        const std::string dataPath = folder + "/state-line-cost.bin";
        const std::string statePath = dataPath + ".log";

        std::vector<char> chunk(options.buffer, '\x5a');
        StateLine line;
        line.sourceUrl = "http://127.0.0.1:8080/big.flv";
        line.effectiveUrl = line.sourceUrl;
        line.totalLength = total;
        line.multiple = true;

        const PassResult data = timed([&] {
            DataFile file;
            file.open(dataPath);
            for (const std::uint64_t offset : order)
                file.writeAt(offset, chunk.data(), std::min<std::uint64_t>(options.buffer, total - offset));
        });
        auto statePass = [&](bool save) {
            SegmentMap map;
            map.init(total);
            StateFile file(statePath);
            for (const std::uint64_t offset : order)
                markAndEncode(map, line, offset, std::min(offset + options.buffer, total), save ? &file : nullptr);
            if (map.available() != total)
                throw std::logic_error("the replayed chunks do not cover the file");
        };
        const PassResult encode = timed([&] { statePass(false); });
        const PassResult state = timed([&] { statePass(true); });
        std::remove(dataPath.c_str());
        std::remove(statePath.c_str());

        const double chunks = static_cast<double>(order.size());
        const std::pair<const char*, PassResult> passes[] = {{"data", data}, {"encode", encode}, {"state", state}};
        std::cerr << order.size() << " chunks of " << options.buffer << " bytes, " << options.connections
                  << " connections, " << options.sizeMiB << " MiB, in " << folder << "\n";
        for (const auto& [name, result] : passes)
        {
            std::cerr << "  " << name << ": " << result.wall << " s wall, " << result.cpu << " s CPU, "
                      << result.cpu / chunks * 1e6 << " us CPU per chunk\n";
            std::cout << "stateline\t" << name << '\t' << order.size() << '\t' << result.wall << '\t'
                      << result.cpu << '\t' << result.cpu / chunks * 1e6 << '\n';
        }
        return 0;
    }
    catch (const Poco::Exception& error)
    {
        std::cerr << "kembo-bench-state-line: " << error.displayText() << "\n";
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "kembo-bench-state-line: " << error.what() << "\n";
        return 2;
    }
}
