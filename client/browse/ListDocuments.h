#pragma once

#include "browse/RecentText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pugi {
class xml_document;
}

namespace kembo::client {

/// The list documents under the program folder's "XML/" folder and the
/// operations every window uses on them. Local lists are built here in the
/// list format (declaration, comment, root with PAGE, PAGETOTAL and
/// RECORDCOUNTS, records); fetched lists are portal answers saved once they
/// parse.
///
/// Every call loads and saves documents of its own, so calls from different
/// threads never share XML objects; files are not locked and the later save
/// of two concurrent writers wins. The recent text is the one shared state
/// and is guarded by its own lock. XPath expressions are the fixed ones of
/// the callers; outside text is only ever compared, never put into an
/// expression. Nothing throws: failures give the "nothing" results below.
class ListDocuments
{
public:
    // Relative names (to the program folder) and comment texts of the lists.
    static constexpr const char* FavoriteList = "XML/Favorite.xml";
    static constexpr const char* PlayList = "XML/Playlist.xml";
    static constexpr const char* RecentList = "XML/Downloading.xml";
    static constexpr const char* BufferingList = "XML/Bufferinglist.xml";
    static constexpr const char* FavoriteComment = "收藏";
    static constexpr const char* DownloadComment = "下载列表";
    static constexpr const char* BufferingComment = "缓冲列表";
    static constexpr const char* VideoRoot = "VideoLists";

    struct BufferingRecord
    {
        std::string mediaUrl;
        std::string title;
        std::string videoid;
        std::string dataPath;
        std::uint64_t lengthFinished = 0;
        std::uint64_t lengthTotal = 0;
        std::string statusLabel;
        std::uint64_t downloadSpeed = 0;
        int percent = 0;
    };

    struct RecentMatch
    {
        std::string title;
        std::string videoid;
        int urlCount = 0;
    };

    /// A video record's own fields.
    struct VideoRecord
    {
        std::string mediaUrl;
        std::string title;
        std::string videoid;
        std::string subject;
    };

    /// Title and videoid (urlCount unused) by media URL: the first record of
    /// each URL in the recent text.
    using RecentIndex = std::unordered_map<std::string, RecentMatch>;

    /// `programFolder` ends with '/'; `recent` outlives this object.
    ListDocuments(std::string programFolder, RecentText& recent);

    const std::string& programFolder() const { return m_programFolder; }

    /// `ListFile::create` on the list under the program folder.
    bool createListDocument(const std::string& comment, const std::string& relativeName,
                            const std::string& root = VideoRoot) const;

    /// `ListFile::loadOrCreate` on the list under the program folder.
    bool loadOrCreate(const std::string& relativeName, const std::string& comment,
                      const std::string& root, pugi::xml_document& document) const;

    enum class Insertion
    {
        Added,
        Listed,  ///< the videoid was there already
        Skipped, ///< the media URL or the videoid is empty
        Failed   ///< the list could not be read or written (a full disk)
    };

    /// Adds a video record at the front of a favourites, download or recent
    /// list; nothing when the media URL or the videoid is empty or the videoid
    /// is already listed. Adding to the recent list replaces the recent text.
    Insertion insertVideo(const std::string& relativeName, const std::string& comment,
                          const std::string& mediaUrl, const std::string& title,
                          const std::string& videoid, const std::string& subject) const;

    /// `insertVideo`: whether a record was added.
    bool insertVideoRecord(const std::string& relativeName, const std::string& comment,
                           const std::string& mediaUrl, const std::string& title,
                           const std::string& videoid, const std::string& subject) const
    {
        return insertVideo(relativeName, comment, mediaUrl, title, videoid, subject) == Insertion::Added;
    }

    /// `insertVideoRecord` of each record in turn (so the last ends up in
    /// front), with one read and one write of the list however many there
    /// are. The number added; 0 also when the list cannot be written.
    std::size_t insertVideoRecords(const std::string& relativeName, const std::string& comment,
                                   const std::vector<VideoRecord>& records) const;

    /// Appends a buffering record at the end of the buffering list (no
    /// duplicate check); nothing when the media URL or the videoid is empty.
    void appendBufferingRecord(const BufferingRecord& record) const;

    /// Writes the buffering list anew with these records, in one write;
    /// records with an empty media URL or videoid are left out.
    bool writeBufferingList(const std::vector<BufferingRecord>& records) const;

    /// Title and videoid of the media URL's record in the recent text, and
    /// the number of "url" elements there.
    RecentMatch lookupRecent(const std::string& mediaUrl) const;

    /// Every record of the recent text by media URL, read once.
    RecentIndex recentIndex() const;

    /// True when an element named `element` has exactly `text`.
    static bool listContains(const std::string& path, const std::string& element,
                             const std::string& text);

    /// The value of `key` in a command URL (text after "key=" up to the next
    /// "&", the first parameter of that exact name after
    /// `CommandUrl::parametersStart`; a leading "?" or "&" of the key is
    /// ignored); with an empty key, the media URL of a play link (everything
    /// before its last "?id=").
    static std::string urlParameter(const std::string& url, const std::string& key);

    /// `text` as a list record holds it: without the C0 control characters
    /// other than tab and line feed. XML 1.0 has no place for them, even
    /// written as "&#3;", and the pages' parser refuses the whole document.
    static std::string listText(const std::string& text);

    /// "mm:ss", or "hh:mm:ss" from one hour on.
    static std::string formatPlayTime(long long milliseconds);

private:
    std::string pathOf(const std::string& relativeName) const { return m_programFolder + relativeName; }
    std::optional<std::size_t> prependVideoRecords(const std::string& relativeName, const std::string& comment,
                                                   const std::vector<VideoRecord>& records) const;

    std::string m_programFolder;
    RecentText& m_recent;
};

} // namespace kembo::client
