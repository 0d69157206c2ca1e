#pragma once

#include "browse/ListDocuments.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kembo::shared {
class Idownload;
}

namespace kembo::client {

/// What the download list window shows of the engine's jobs: the document
/// "XML/Bufferinglist.xml" rebuilt from the engine's list and information
/// texts, and each job's progress for the page's "setTitleWithPercent". The
/// title and videoid of a job come from the recent text; a job the recent
/// text does not know is left out of the document but still has progress
/// (with an empty videoid).
///
/// Calls the engine, so it runs where the engine may be called (the
/// user-interface thread). Nothing throws.
class BufferingList
{
public:
    /// One job as the window shows it.
    struct Job
    {
        std::string mediaUrl;
        std::string title;
        std::string videoid;
        std::string dataPath;
        std::uint64_t downloaded = 0;
        std::uint64_t total = 0;
        std::string statusWord;
        std::int64_t speed = 0; ///< thousands of bytes per second
        int percent = 0;
        std::string statusLabel;
    };

    /// The Chinese label of an engine status word; empty for any other text.
    static std::string statusLabel(const std::string& statusWord);

    /// Whole percent of `downloaded` in `total`; 0 while the total is unknown
    /// (0).
    static int percentOf(std::uint64_t downloaded, std::uint64_t total);

    /// `engine` may be null (no jobs); both outlive this object.
    BufferingList(shared::Idownload* engine, const ListDocuments& documents);

    /// The media URLs of the engine's jobs, in its order.
    std::vector<std::string> mediaUrls() const;

    /// One job, read from the engine's information text.
    Job job(const std::string& mediaUrl) const;

    /// Every job, in the engine's order (the recent text read once).
    std::vector<Job> jobs() const;

    /// Writes the document anew from the engine's jobs, in one write (an
    /// empty list when no job is known).
    void rebuild() const;

private:
    Job jobWith(const std::string& mediaUrl, const ListDocuments::RecentMatch& recent) const;

    shared::Idownload* m_engine;
    const ListDocuments& m_documents;
};

} // namespace kembo::client
