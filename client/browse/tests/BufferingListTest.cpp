#include "browse/BufferingList.h"
#include "browse/ListDocuments.h"
#include "service/tests/TempFolder.h"

#include "DownloadInfo.h"
#include "DownloadList.h"
#include "Idownload.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

using namespace kembo;
using kembo::client::BufferingList;
using kembo::client::ListDocuments;
using kembo::client::RecentText;
using kembo::client::test::TempFolder;
using com::BSTR;
using com::HRESULT;

namespace {

/// An engine whose list and information texts are given by the test, so that
/// answers a running engine rarely gives (a length of 0, an unknown status
/// word, a cut information text) reach the list.
class ScriptedEngine : public shared::Idownload
{
public:
    std::vector<std::string> urls;
    std::map<std::string, std::string> infos;

    HRESULT QueryInterface(com::REFIID, void**) override { return com::E_NOINTERFACE; }
    com::ULONG AddRef() override { return 1; }
    com::ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return com::E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, com::LCID, com::ITypeInfo**) override { return com::E_NOTIMPL; }
    HRESULT GetIDsOfNames(com::REFIID, com::LPOLESTR*, std::uint32_t, com::LCID, com::DISPID*) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, std::uint16_t, com::DISPPARAMS*, com::VARIANT*,
                   com::EXCEPINFO*, std::uint32_t*) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT Echo(std::uint32_t x, std::uint32_t* ret) override { return *ret = x, com::S_OK; }
    HRESULT Add(BSTR) override { return com::S_OK; }
    HRESULT Remove(BSTR) override { return com::S_OK; }
    HRESULT GetList(BSTR* list) override
    {
        *list = com::Bstr::allocate(shared::DownloadList::format(urls));
        return com::S_OK;
    }
    HRESULT GetInfo(BSTR url, BSTR* info) override
    {
        const auto found = infos.find(com::Bstr::toUtf8(url));
        *info = com::Bstr::allocate(found == infos.end() ? shared::DownloadInfo{}.format() : found->second);
        return com::S_OK;
    }
    HRESULT Start(BSTR) override { return com::S_OK; }
    HRESULT Stop(BSTR) override { return com::S_OK; }
    HRESULT Wait(BSTR) override { return com::S_OK; }
    HRESULT StopAll() override { return com::S_OK; }
    HRESULT StartAll() override { return com::S_OK; }
    HRESULT GetLocalUrl(BSTR, BSTR* local) override { return *local = nullptr, com::S_OK; }
    HRESULT Play(BSTR) override { return com::S_OK; }
    HRESULT ClearAll() override { return com::S_OK; }
};

std::string info(const char* path, std::uint64_t downloaded, std::uint64_t total, const char* status, std::int64_t speed)
{
    shared::DownloadInfo text;
    text.dataPath = path;
    text.downloaded = downloaded;
    text.total = total;
    text.status = status;
    text.speed = speed;
    return text.format();
}

class BufferingListTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directories(m_folder.path() + "XML"); }

    // Makes `url` known to the recent text as the video `videoid`.
    void played(const std::string& url, const char* title, const char* videoid)
    {
        m_documents.insertVideoRecord(ListDocuments::RecentList, "最近播放", url, title, videoid, "[flv]");
    }

    // Each record of the document as "videoid|title|path|done|total|status|speed|percent|url".
    std::vector<std::string> documentRows() const
    {
        pugi::xml_document document;
        if (!document.load_file((m_folder.path() + ListDocuments::BufferingList).c_str()))
            return {"(no document)"};
        std::vector<std::string> rows;
        for (const auto& record : document.document_element().children("VideoList"))
        {
            std::string row = record.child_value("videoid");
            for (const char* name : {"title", "LocalFileName", "LengthFinished", "LengthTotal", "Status",
                                     "DownloadSpeed", "Percent", "url"})
                row += std::string("|") + record.child_value(name);
            rows.push_back(row);
        }
        return rows;
    }

    TempFolder m_folder;
    RecentText m_recent;
    ListDocuments m_documents{m_folder.path(), m_recent};
    ScriptedEngine m_engine;
};

} // namespace

TEST(BufferingListLabels, EveryStatusWordHasItsLabelAndOthersNone)
{
    const std::pair<const char*, const char*> table[] = {
        {"START", "下载中"}, {"STOP", "已停止"}, {"WAIT", "等 待"},  {"FAILED", "失 败"},
        {"COMPLETE", "已完成"}, {"start", ""},     {"", ""},        {"WAITING", ""},
    };
    for (const auto& [word, label] : table)
        EXPECT_EQ(BufferingList::statusLabel(word), label) << word;
}

TEST(BufferingListLabels, PercentIsTheWholePartAndZeroWithoutALength)
{
    const struct
    {
        std::uint64_t downloaded, total;
        int percent;
    } table[] = {
        {0, 100, 0}, {999, 1000, 99}, {1000, 1000, 100}, {1, 3, 33}, {0, 0, 0}, {5000, 0, 0},
        // Past 4 GiB the counts are not cut to 32 bits.
        {3ULL << 31, 1ULL << 33, 75},
    };
    for (const auto& row : table)
        EXPECT_EQ(BufferingList::percentOf(row.downloaded, row.total), row.percent)
            << row.downloaded << " of " << row.total;
}

TEST_F(BufferingListTest, RebuildWritesKnownJobsInTheEnginesOrder)
{
    const std::string a = "http://127.0.0.1:9/a.flv", b = "http://127.0.0.1:9/b.mp4",
                      stranger = "http://127.0.0.1:9/c.wmv", d = "http://127.0.0.1:9/d.rm";
    played(a, "第一个", "11");
    played(b, "第二个 & 更多", "22");
    played(d, "第四个", "44");
    m_engine.urls = {b, stranger, a, d};
    m_engine.infos[a] = info("/data/a.flv", 512, 2048, "START", 37);
    m_engine.infos[b] = info("/data/b.mp4", 4096, 4096, "COMPLETE", 0);
    m_engine.infos[stranger] = info("/data/c.wmv", 1, 2, "STOP", 0);
    m_engine.infos[d] = info("/data/d.rm", 10, 0, "SOMETHING", 3); // no length yet, unknown word
    // An old document is replaced, not added to.
    std::ofstream(m_folder.path() + ListDocuments::BufferingList) << "<VideoLists><VideoList/></VideoLists>";

    BufferingList(&m_engine, m_documents).rebuild();

    EXPECT_EQ(documentRows(), (std::vector<std::string>{
                                  "22|第二个 & 更多|/data/b.mp4|4096|4096|已完成|0|100|" + b,
                                  "11|第一个|/data/a.flv|512|2048|下载中|37|25|" + a,
                                  "44|第四个|/data/d.rm|10|0||3|0|" + d,
                              }));
}

TEST_F(BufferingListTest, AJobTheRecentTextDoesNotKnowStillHasProgress)
{
    const std::string url = "http://127.0.0.1:9/x.flv";
    m_engine.urls = {url};
    m_engine.infos[url] = info("/data/x.flv", 300, 1200, "WAIT", 5);
    const auto jobs = BufferingList(&m_engine, m_documents).jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].videoid, "");
    EXPECT_EQ(jobs[0].percent, 25);
    EXPECT_EQ(jobs[0].speed, 5);
    EXPECT_EQ(jobs[0].statusLabel, "等 待");
    BufferingList(&m_engine, m_documents).rebuild();
    EXPECT_EQ(documentRows(), std::vector<std::string>{}); // a document without rows
}

TEST_F(BufferingListTest, ShortOrEmptyInformationGivesEmptyFields)
{
    const std::string url = "http://127.0.0.1:9/y.mp3";
    played(url, "歌", "9");
    m_engine.urls = {url};
    m_engine.infos[url] = "/data/y.mp3\n77kB\n";
    const auto job = BufferingList(&m_engine, m_documents).job(url);
    EXPECT_EQ(job.dataPath, "/data/y.mp3");
    EXPECT_EQ(job.downloaded, 77u); // leading digits
    EXPECT_EQ(job.total, 0u);
    EXPECT_EQ(job.statusLabel, "");
    EXPECT_EQ(job.title, "歌");
    EXPECT_EQ(BufferingList(nullptr, m_documents).jobs().size(), 0u);
}
