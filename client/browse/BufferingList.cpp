#include "browse/BufferingList.h"

#include "DownloadList.h"
#include "Idownload.h"
#include "com/Bstr.h"

#include <cstdlib>
#include <map>

namespace kembo::client {

namespace {

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    fields.push_back(text.substr(start));
    return fields;
}

// A decimal number read from its leading digits, as the engine's fields are.
std::uint64_t leadingNumber(const std::string& field)
{
    return std::strtoull(field.c_str(), nullptr, 10);
}

} // namespace

std::string BufferingList::statusLabel(const std::string& statusWord)
{
    static const std::map<std::string, std::string> labels{
        {"START", "下载中"}, {"STOP", "已停止"}, {"WAIT", "等 待"}, {"FAILED", "失 败"}, {"COMPLETE", "已完成"}};
    const auto found = labels.find(statusWord);
    return found == labels.end() ? std::string() : found->second;
}

int BufferingList::percentOf(std::uint64_t downloaded, std::uint64_t total)
{
    if (total == 0)
        return 0;
    return static_cast<int>(static_cast<double>(downloaded) * 100.0 / static_cast<double>(total));
}

BufferingList::BufferingList(shared::Idownload* engine, const ListDocuments& documents)
    : m_engine(engine)
    , m_documents(documents)
{
}

std::vector<std::string> BufferingList::mediaUrls() const
{
    if (!m_engine)
        return {};
    com::Bstr list;
    if (m_engine->GetList(list.receive()) != com::S_OK)
        return {};
    return shared::DownloadList::parse(list.utf8());
}

BufferingList::Job BufferingList::job(const std::string& mediaUrl) const
{
    return jobWith(mediaUrl, m_documents.lookupRecent(mediaUrl));
}

BufferingList::Job BufferingList::jobWith(const std::string& mediaUrl, const ListDocuments::RecentMatch& recent) const
{
    Job job;
    job.mediaUrl = mediaUrl;
    if (m_engine)
    {
        com::Bstr info;
        const bool answered = m_engine->GetInfo(com::Bstr::fromUtf8(mediaUrl).get(), info.receive()) == com::S_OK;
        const auto fields = splitLines(answered ? info.utf8() : std::string());
        const auto field = [&fields](std::size_t index) {
            return index < fields.size() ? fields[index] : std::string();
        };
        job.dataPath = field(0);
        job.downloaded = leadingNumber(field(1));
        job.total = leadingNumber(field(2));
        job.statusWord = field(3);
        job.speed = std::strtoll(field(4).c_str(), nullptr, 10);
    }
    job.percent = percentOf(job.downloaded, job.total);
    job.title = recent.title;
    job.videoid = recent.videoid;
    job.statusLabel = statusLabel(job.statusWord);
    return job;
}

std::vector<BufferingList::Job> BufferingList::jobs() const
{
    std::vector<Job> all;
    const ListDocuments::RecentIndex recent = m_documents.recentIndex();
    for (const std::string& url : mediaUrls())
    {
        const auto found = recent.find(url);
        all.push_back(jobWith(url, found == recent.end() ? ListDocuments::RecentMatch{} : found->second));
    }
    return all;
}

void BufferingList::rebuild() const
{
    // An empty list is a document too, so the page can say that it is empty.
    std::vector<ListDocuments::BufferingRecord> records;
    for (const Job& each : jobs())
        records.push_back({each.mediaUrl, each.title, each.videoid, each.dataPath, each.downloaded, each.total,
                           each.statusLabel, static_cast<std::uint64_t>(each.speed), each.percent});
    m_documents.writeBufferingList(records);
}

} // namespace kembo::client
