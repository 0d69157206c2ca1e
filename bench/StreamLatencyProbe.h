#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kembo::bench {

/// What one run of the play-while-downloading path measured.
struct StreamLatencyResult
{
    std::vector<double> latenciesMs; ///< per checkpoint: sent - stored, in ms (may dip below 0 by the sampler's gap)
    double samplerMeanGapMs = 0;     ///< mean time between two looks at the job
    double samplerMaxGapMs = 0;      ///< longest time between two looks (the stored time is late by at most this)
    double seconds = 0;              ///< from play to the client's last byte
    bool multiple = false;           ///< the job downloaded over several connections
    std::size_t originRequests = 0;  ///< requests the origin answered
    std::string failure;             ///< empty when the client got exactly the origin's bytes and the job completed
};

/// One run: a throttled origin on 127.0.0.1 serves `size` pattern bytes, an
/// engine in a fresh program folder of its own (peer exchange off, stream
/// server on a port chosen by the system) plays its URL, and a client reads
/// the stream URL as fast as the server sends. A sampler thread looks at the
/// job's available length about every millisecond and notes when each
/// checkpoint (every `step` bytes, and the end) was first held ("stored");
/// the client notes when its received count first reached it ("sent").
///
/// Threads: `run` blocks its caller and joins every thread it starts; one
/// probe runs at a time in a process (the engine's settings are global).
/// Nothing throws out of `run`: failures end up in `StreamLatencyResult::failure`.
class StreamLatencyProbe
{
public:
    struct Options
    {
        std::uint64_t size = 24ULL << 20;            ///< bytes served
        std::uint64_t bytesPerSecond = 2ULL << 20;   ///< per origin connection
        std::uint64_t step = 64ULL << 10;            ///< checkpoint spacing
        bool ranges = true;                          ///< origin sends "Accept-Ranges: bytes" (multi-connection job)
        std::chrono::seconds limit{120};             ///< client gives up after this long
    };

    explicit StreamLatencyProbe(const Options& options);

    StreamLatencyResult run();

private:
    using Clock = std::chrono::steady_clock;

    std::vector<std::uint64_t> checkpoints() const;
    StreamLatencyResult measure(const std::string& programFolder);

    Options _options;
};

} // namespace kembo::bench
