#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kembo::client {

/// One list load's fetch (ListFetch::fetchInto) on a worker thread of its
/// own, started when the job is made. The answer goes to a file of the job's
/// own; `install` moves it into place as "XML/Video.xml", and a job that is
/// not installed removes its file when it goes, so the answer of a list the
/// person has left never replaces the one shown. Its page count comes back
/// to the user-interface thread through one queued call and goes to the
/// handler given to `whenDone`, at once when the count came first. So a load
/// can start before whoever shows its answer exists: the first list of a
/// start runs while the main window is being built.
///
/// The worker holds the job, never the other way round: it is never joined
/// and ends within the web fetch's time limit. Made on and used from the
/// user-interface thread; the application object must exist (the answer is
/// queued to it). Nothing throws.
class ListFetchJob : public std::enable_shared_from_this<ListFetchJob>
{
public:
    using Handler = std::function<void(int pageCount)>;

    static std::shared_ptr<ListFetchJob> start(std::string address, std::string programFolder, int pauseMs);
    ~ListFetchJob();

    const std::string& address() const { return m_address; }
    int pauseMs() const { return m_pauseMs; }
    bool isDone() const { return m_done; }

    /// `handler` gets the page count once (replacing an earlier handler that
    /// has not had it).
    void whenDone(Handler handler);

    /// Once done: the answer becomes "XML/Video.xml"; false when there was
    /// none to keep.
    bool install();

private:
    ListFetchJob(std::string address, std::string programFolder, int pauseMs);
    void finish(int pageCount);

    std::string m_address;
    std::string m_programFolder;
    std::string m_answerPath;
    int m_pauseMs;
    bool m_done = false;
    int m_pageCount = 0;
    Handler m_handler;
};

} // namespace kembo::client
