// kembo-get: the engine's command-line front end. It drives the engine only
// through Idownload, as the client does.

#include "CheckReport.h"
#include "EngineLoader.h"
#include "GetOptions.h"
#include "ProgressView.h"

#include "DownloadInfo.h"
#include "com/Com.h"
#include "net/TargetRule.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

using namespace kembo;
using com::Bstr;
using com::HRESULT;
using com::ComPtr;
using shared::DownloadInfo;
using shared::Idownload;
using platform::TargetRule;
using tools::GetOptions;

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

// The exit status when the engine could not start (not registered, no
// usable data folder, the data folder in use by another engine).
constexpr int EngineNotStarted = 4;

void onSignal(int number)
{
    caughtSignal = number;
}

void catchSignals()
{
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

/// Sleeps up to `period`, returning early when a signal arrives.
void pause(std::chrono::milliseconds period)
{
    const auto end = std::chrono::steady_clock::now() + period;
    while (caughtSignal == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::string text(HRESULT hr, Bstr& value)
{
    return com::SUCCEEDED(hr) ? value.utf8() : std::string{};
}

DownloadInfo infoOf(Idownload& engine, const std::string& url)
{
    const Bstr key = Bstr::fromUtf8(url);
    Bstr value;
    const HRESULT hr = engine.GetInfo(key.get(), value.receive());
    return DownloadInfo::parse(text(hr, value)).value_or(DownloadInfo{});
}

bool ended(const DownloadInfo& info)
{
    return info.status == "COMPLETE" || info.status == "FAILED" || info.status == "STOP";
}

int interrupted(Idownload& engine, const std::vector<std::string>& urls)
{
    engine.StopAll();
    for (const auto& url : urls)
    {
        const Bstr key = Bstr::fromUtf8(url);
        engine.Wait(key.get());
    }
    std::fprintf(stderr, "kembo-get: interrupted; the jobs resume on the next run\n");
    return 130;
}

int download(Idownload& engine, const std::vector<std::string>& urls, const tools::CheckReport& checks)
{
    std::vector<bool> refused(urls.size(), false);
    for (std::size_t i = 0; i < urls.size(); ++i)
    {
        const Bstr key = Bstr::fromUtf8(urls[i]);
        engine.Add(key.get());
        if (com::FAILED(engine.Start(key.get())))
        {
            refused[i] = true;
            std::fprintf(stderr, "kembo-get: cannot start %s (not an http or https URL, or its state is unreadable)\n",
                         urls[i].c_str());
        }
    }
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    tools::ProgressView view(stdout, terminal);
    std::vector<tools::ProgressView::Row> rows;
    // Jobs are looked at far more often than progress is shown, so the tool
    // ends soon after its last job rather than at its next progress line. A
    // look is one info call per job, cheap enough to make 40 times a second.
    constexpr auto LookPeriod = std::chrono::milliseconds(25);
    const auto showPeriod = std::chrono::milliseconds(terminal ? 500 : 1000);
    auto nextShow = std::chrono::steady_clock::now();
    for (;;)
    {
        rows.clear();
        bool allEnded = true;
        for (std::size_t i = 0; i < urls.size(); ++i)
        {
            rows.emplace_back(urls[i], infoOf(engine, urls[i]));
            allEnded = allEnded && (refused[i] || ended(rows.back().second));
        }
        const auto now = std::chrono::steady_clock::now();
        if (allEnded || now >= nextShow)
        {
            view.show(rows);
            nextShow = now + showPeriod;
        }
        if (allEnded)
            break;
        pause(LookPeriod);
        if (caughtSignal != 0)
            return interrupted(engine, urls);
    }
    int status = 0;
    for (std::size_t i = 0; i < urls.size(); ++i)
    {
        const DownloadInfo& info = rows[i].second;
        if (!refused[i] && info.status == "COMPLETE")
        {
            std::printf("saved %s\n", info.dataPath.c_str());
            if (const std::string digest = checks.digestChecked(urls[i]); !digest.empty())
                std::printf("checked %s against the origin's %s\n", info.dataPath.c_str(), digest.c_str());
            continue;
        }
        status = 1;
        if (!refused[i])
            std::fprintf(stderr, "kembo-get: %s ended %s: %s\n", urls[i].c_str(), info.status.c_str(),
                         info.errorText.c_str());
    }
    return status;
}

int serve(Idownload& engine, const GetOptions& options)
{
    std::vector<std::string> shown = options.urls;
    for (const auto& url : options.urls)
    {
        const Bstr key = Bstr::fromUtf8(url);
        if (com::FAILED(engine.Start(key.get())))
            std::fprintf(stderr, "kembo-get: cannot start %s\n", url.c_str());
    }
    if (!options.playUrl.empty())
    {
        const Bstr key = Bstr::fromUtf8(options.playUrl);
        if (com::FAILED(engine.Play(key.get())))
            std::fprintf(stderr, "kembo-get: cannot play %s\n", options.playUrl.c_str());
        shown.push_back(options.playUrl);
    }
    for (const auto& url : shown)
    {
        const Bstr key = Bstr::fromUtf8(url);
        Bstr local;
        const HRESULT hr = engine.GetLocalUrl(key.get(), local.receive());
        std::printf("%s\n", text(hr, local).c_str());
    }
    std::fflush(stdout);
    while (caughtSignal == 0)
        pause(std::chrono::seconds(1));
    engine.StopAll();
    return 0;
}

int run(Idownload& engine, const GetOptions& options, const tools::CheckReport& checks)
{
    const std::string first = options.urls.empty() ? std::string{} : options.urls.front();
    const Bstr key = Bstr::fromUtf8(first);
    Bstr value;
    switch (options.action)
    {
    case GetOptions::Action::Info:
        std::printf("%s\n", text(engine.GetInfo(key.get(), value.receive()), value).c_str());
        return 0;
    case GetOptions::Action::List:
        std::fputs(text(engine.GetList(value.receive()), value).c_str(), stdout);
        return 0;
    case GetOptions::Action::Remove:
        engine.Remove(key.get());
        return 0;
    case GetOptions::Action::ClearAll:
        engine.ClearAll();
        return 0;
    case GetOptions::Action::Serve:
        return serve(engine, options);
    default:
        return download(engine, options.urls, checks);
    }
}

// The engine reads the hosts from the environment when it loads its
// settings: they last as long as this process and reach no file.
void allowForThisRun(const std::vector<std::string>& hosts)
{
    if (hosts.empty())
        return;
    std::vector<std::string> all = hosts;
    if (const char* inherited = std::getenv(TargetRule::ProcessHostsVariable))
        all.push_back(inherited);
    ::setenv(TargetRule::ProcessHostsVariable, TargetRule::joinList(all).c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = GetOptions::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options)
    {
        std::fprintf(stderr, "kembo-get: %s\n%s", error.c_str(), GetOptions::usage());
        return 2;
    }
    if (options->action == GetOptions::Action::Help)
    {
        std::fputs(GetOptions::usage(), stdout);
        return 0;
    }
    catchSignals();
    allowForThisRun(options->allowedHosts);
    const Poco::AutoPtr<tools::CheckReport> checks = tools::CheckReport::attach();
    com::CoInitialize(nullptr);
    int status = 1;
    {
        ComPtr<Idownload> engine = tools::EngineLoader::load(options->home, options->module, error);
        if (engine)
        {
            status = run(*engine.get(), *options, *checks);
        }
        else
        {
            std::fprintf(stderr, "kembo-get: %s\n", error.c_str());
            status = EngineNotStarted;
        }
    } // the last release stops every job and joins its threads
    com::CoUninitialize();
    std::fflush(stdout);
    return status;
}
