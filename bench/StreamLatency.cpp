// How long a byte waits between being stored by a download job and being sent
// by the engine's stream server to a client that is already waiting for it
// (playing while downloading).
//
// Each run starts a throttled origin on 127.0.0.1 and an engine in a fresh
// program folder (peer exchange off, default settings otherwise), plays the
// origin's URL and reads the stream URL with a client that takes bytes as fast
// as they come. A sampler thread looks at the job's available length about
// every millisecond and notes when each checkpoint (every STEP bytes, and the
// end) was first held: "stored". The client notes when its received count
// first reached the checkpoint: "sent" (loopback adds microseconds). Latency
// per checkpoint = sent - stored. The stored time is late by up to one gap of
// the sampler (reported), so a latency may dip below 0 by that much.
//
// Two runs, as two labels:
//   multi    the origin accepts ranges: the job uses "MaxThreadPerJob" (3)
//            connections at the default "BufferSize"
//   single   no "Accept-Ranges" from the origin: one connection
// The rate is per origin connection, so "multi" fills three times as fast.
//
// Usage: kembo-bench-stream-latency [--size-mib N] [--rate-kib N] [--step-kib N] [--only multi|single]
// Environment (flags win): BENCH_LATENCY_SIZE_MIB (default 24), BENCH_LATENCY_RATE_KIB
// (per connection, default 2048), BENCH_LATENCY_STEP_KIB (default 64).
// With the defaults both runs take about 17 s together.
//
// Output: a summary per run on stderr, and on stdout one tab-separated line per run:
//   latency <TAB> label <TAB> samples <TAB> median_ms <TAB> p90_ms <TAB> max_ms <TAB> min_ms
//           <TAB> mean_ms <TAB> sampler_max_gap_ms
// (milliseconds with two decimals). Exit status: 0 when every run's client got
// exactly the origin's bytes and its job completed, 1 otherwise, 2 on bad usage.
#include "StreamLatencyProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

using kembo::bench::StreamLatencyProbe;
using kembo::bench::StreamLatencyResult;

struct Figures
{
    double median = 0;
    double p90 = 0;
    double max = 0;
    double min = 0;
    double mean = 0;
};

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double fraction)
{
    const std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

Figures figuresOf(std::vector<double> values)
{
    Figures figures;
    if (values.empty())
        return figures;
    std::sort(values.begin(), values.end());
    figures.median = percentile(values, 0.5);
    figures.p90 = percentile(values, 0.9);
    figures.max = values.back();
    figures.min = values.front();
    figures.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    return figures;
}

// Counts per 10 ms bucket, "<0" and ">=100" at the ends: "<0:0 0:12 10:9 ...".
std::string histogram(const std::vector<double>& values)
{
    std::vector<std::size_t> buckets(12);
    for (const double value : values)
        ++buckets[value < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(value / 10) + 1, 11)];
    std::string text = "<0:" + std::to_string(buckets[0]);
    for (std::size_t index = 1; index < buckets.size(); ++index)
        text += (index == 11 ? " >=100:" : " " + std::to_string((index - 1) * 10) + ":") + std::to_string(buckets[index]);
    return text;
}

std::optional<std::uint64_t> number(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || value == 0)
        return std::nullopt;
    return value;
}

struct Settings
{
    StreamLatencyProbe::Options options;
    std::string only;
};

// The numeric settings, each given by a flag or, failing that, by an
// environment variable, in units of `unit` bytes.
struct NumericSetting
{
    const char* flag;
    const char* variable;
    std::uint64_t StreamLatencyProbe::Options::*target;
    std::uint64_t unit;
};

constexpr NumericSetting NumericSettings[] = {
    {"--size-mib", "BENCH_LATENCY_SIZE_MIB", &StreamLatencyProbe::Options::size, 1ULL << 20},
    {"--rate-kib", "BENCH_LATENCY_RATE_KIB", &StreamLatencyProbe::Options::bytesPerSecond, 1ULL << 10},
    {"--step-kib", "BENCH_LATENCY_STEP_KIB", &StreamLatencyProbe::Options::step, 1ULL << 10},
};

bool readEnvironment(Settings& settings)
{
    for (const NumericSetting& setting : NumericSettings)
    {
        const char* text = std::getenv(setting.variable);
        if (text == nullptr)
            continue;
        const std::optional<std::uint64_t> value = number(text);
        if (!value)
        {
            std::cerr << setting.variable << ": a positive whole number is needed\n";
            return false;
        }
        settings.options.*setting.target = *value * setting.unit;
    }
    return true;
}

bool readArguments(int argc, char** argv, Settings& settings)
{
    for (int index = 1; index < argc; index += 2)
    {
        const std::string flag = argv[index];
        const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
        if (flag == "--only" && value && (std::strcmp(value, "multi") == 0 || std::strcmp(value, "single") == 0))
        {
            settings.only = value;
            continue;
        }
        const auto setting = std::find_if(std::begin(NumericSettings), std::end(NumericSettings),
                                          [&](const NumericSetting& candidate) { return flag == candidate.flag; });
        const std::optional<std::uint64_t> parsed = number(value);
        if (setting == std::end(NumericSettings) || !parsed)
            return false;
        settings.options.*setting->target = *parsed * setting->unit;
    }
    return true;
}

std::string fixed(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

bool report(const std::string& label, const StreamLatencyProbe::Options& options, const StreamLatencyResult& result)
{
    const Figures figures = figuresOf(result.latenciesMs);
    std::cerr << label << ": " << (options.size >> 20) << " MiB at " << (options.bytesPerSecond >> 10)
              << " KiB/s per origin connection, " << (result.multiple ? "multi" : "single") << "-connection job, "
              << result.originRequests << " origin requests, " << fixed(result.seconds) << " s\n"
              << "  " << result.latenciesMs.size() << " checkpoints every " << (options.step >> 10)
              << " KiB: stored -> sent latency median " << fixed(figures.median) << " ms, p90 " << fixed(figures.p90)
              << " ms, max " << fixed(figures.max) << " ms, min " << fixed(figures.min) << " ms, mean "
              << fixed(figures.mean) << " ms\n"
              << "  per 10 ms from (ms:count): " << histogram(result.latenciesMs) << "\n"
              << "  sampler looked every " << fixed(result.samplerMeanGapMs) << " ms on average, at worst "
              << fixed(result.samplerMaxGapMs) << " ms (the resolution of \"stored\")\n";
    if (!result.failure.empty())
        std::cerr << "  FAILED: " << result.failure << "\n";
    std::cout << "latency\t" << label << '\t' << result.latenciesMs.size() << '\t' << fixed(figures.median) << '\t'
              << fixed(figures.p90) << '\t' << fixed(figures.max) << '\t' << fixed(figures.min) << '\t'
              << fixed(figures.mean) << '\t' << fixed(result.samplerMaxGapMs) << std::endl;
    return result.failure.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!readEnvironment(settings))
        return 2;
    if (!readArguments(argc, argv, settings))
    {
        std::cerr << "usage: " << argv[0] << " [--size-mib N] [--rate-kib N] [--step-kib N] [--only multi|single]\n";
        return 2;
    }
    bool ok = true;
    for (const bool ranges : {true, false})
    {
        const std::string label = ranges ? "multi" : "single";
        if (!settings.only.empty() && settings.only != label)
            continue;
        StreamLatencyProbe::Options options = settings.options;
        options.ranges = ranges;
        ok = report(label, options, StreamLatencyProbe(options).run()) && ok;
    }
    return ok ? 0 : 1;
}
