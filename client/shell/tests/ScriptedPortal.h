#pragma once

#include "../../service/tests/LoopbackServer.h"

#include "ListDocument.h"

#include <string>
#include <vector>

namespace kembo::client::test {

/// One video record of a scripted list answer.
struct ListedVideo
{
    std::string title;
    std::string videoid;
    std::string url;
    std::string subject = "[flash]";
    std::string pic;
};

/// A video list answer in the portal's own form (the demo portal's list
/// writer): root `root` with PAGE, PAGETOTAL and RECORDCOUNTS, one
/// "VideoList" record a video, declared in `encoding` (the bytes are the
/// strings as given).
inline std::string videoListDocument(const std::vector<ListedVideo>& videos, int pageTotal = 1,
                                     const std::string& encoding = "UTF-8", const std::string& root = "VideoLists")
{
    kembo::portal::ListDocument document(root);
    document.attribute("PAGE", "1");
    document.attribute("PAGETOTAL", std::to_string(pageTotal));
    document.attribute("RECORDCOUNTS", std::to_string(videos.size()));
    for (const ListedVideo& video : videos)
    {
        document.record("VideoList", {{"No", video.videoid}});
        const std::pair<const char*, std::string> fields[] = {
            {"subject", video.subject}, {"color", ""},         {"title", video.title},
            {"videoid", video.videoid}, {"url", video.url},     {"playlink", ""},
            {"pic", video.pic},         {"intro", video.title}, {"type1", "综合"},
            {"type2", ""},              {"playtime", "00:24"},  {"date", "2026-12-16"},
            {"hits", "1"}};
        for (const auto& [name, value] : fields)
            document.field(name, value);
    }
    return document.text(encoding);
}

/// A portal the test scripts, on loopback: the list requests of the main
/// window (category, search, subscription) get `list`; every other request
/// gets what `answer` was told, else 404. Requests are recorded.
class ScriptedPortal
{
public:
    using Reply = LoopbackServer::Reply;

    static Reply xml(std::string body, const std::string& charset = "utf-8")
    {
        return {200, std::move(body), "text/xml; charset=" + charset};
    }

    void answerLists(const Reply& list)
    {
        for (const char* path : {"/video/type.asp", "/video/search.asp", "/video/dzsearch.asp"})
            m_server.answer(path, list);
    }
    void answerLists(const LoopbackServer::Answer& list)
    {
        for (const char* path : {"/video/type.asp", "/video/search.asp", "/video/dzsearch.asp"})
            m_server.answer(path, list);
    }
    void answer(const std::string& path, Reply reply) { m_server.answer(path, std::move(reply)); }

    /// "http://127.0.0.1:<port>/".
    std::string root() const { return m_server.root(); }
    std::size_t listRequests() const
    {
        std::size_t count = 0;
        for (const auto& request : m_server.requests())
            if (request.target.rfind("/video/", 0) == 0)
                ++count;
        return count;
    }
    std::vector<LoopbackServer::Request> requests() const { return m_server.requests(); }

private:
    LoopbackServer m_server;
};

} // namespace kembo::client::test
