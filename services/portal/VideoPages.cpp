/*
 * Serves the video catalogue as XML lists, one video's introduction as HTML, and comments in both
 * directions. List requests turn their query values into a database page, which videoList() or
 * commentList() writes out; focus() builds its own document because its list is not paged.
 * Oversized search text ends in an empty list, whereas a refused comment gets a text saying why.
 * The introduction page also changes data, since each view of an existing video counts as a hit.
 */
#include "VideoPages.h"

#include "HtmlPage.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

namespace kembo::portal {

namespace {

constexpr std::size_t maxWords = 10;

int pageNumber(const PortalRequest& request)
{
	// A query number may have eighteen digits, more than an int holds, so it is capped before the
	// cast: page=99999999999 becomes 1000000. There is no lower bound here, and page=0 is passed
	// on as 0.
	return static_cast<int>(std::min<long long>(request.query.number("page", 1), 1000000));
}

} // namespace

VideoPages::VideoPages(PortalContext& context, AccountPages& accounts): _context(context), _accounts(accounts)
{
}

std::vector<std::string> VideoPages::words(const std::string& keyword)
{
	// Empty tokens are skipped, so repeated spaces do not use up the ten places. The separators
	// are ASCII, which never occurs inside a multi-byte UTF-8 character, so no character is cut; a
	// full-width space does not separate words.
	Poco::StringTokenizer tokens(keyword, " \t\r\n\v\f", Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
	std::vector<std::string> result;
	for (const auto& token : tokens)
	{
		// Further words are dropped without an error: twelve words search for the first ten.
		if (result.size() == maxWords) break;
		result.push_back(token);
	}
	return result;
}

PortalAnswer VideoPages::videoList(const PortalDatabase::Page<PortalDatabase::Video>& page)
{
	ListDocument document = _context.pagedDocument("VideoLists", page);
	for (const auto& video : page.rows) _context.addVideoRecord(document, video);
	return PortalAnswer::xml(document.text(_context.codec().name()));
}

PortalAnswer VideoPages::focus(const PortalRequest&)
{
	const auto videos = _context.database().focusVideos();
	ListDocument document("VIDEOLISTS");
	// The date is the server's local date at the time of the request.
	document.attribute("DATE", Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y-%m-%d"));
	document.attribute("PAGETOTAL", "1");
	document.attribute("RECORDCOUNTS", std::to_string(videos.size()));
	for (const auto& video : videos) _context.addVideoRecord(document, video);
	return PortalAnswer::xml(document.text(_context.codec().name()));
}

PortalAnswer VideoPages::byType(const PortalRequest& request)
{
	const std::string type1 = Poco::trim(request.query.get("type1"));
	const std::string type2 = Poco::trim(request.query.get("type2"));
	return videoList(_context.database().videosByType(type1, type2, pageNumber(request), _context.settings().pageSize));
}

PortalAnswer VideoPages::searchAnswer(const PortalRequest& request, bool allWords)
{
	const std::string keyword = request.query.get("keyword");
	// Checks the whole keyword text before it is split, so the limit covers all words and the
	// spaces between them.
	if (_context.wireLength(keyword) > PortalContext::maxKeyword) return videoList({});
	return videoList(_context.database().searchVideos(words(keyword), allWords, pageNumber(request), _context.settings().pageSize));
}

PortalAnswer VideoPages::search(const PortalRequest& request)
{
	// Search and subscription search differ only in this flag; limits, word splitting and paging
	// are shared.
	return searchAnswer(request, true);
}

PortalAnswer VideoPages::subscriptionSearch(const PortalRequest& request)
{
	return searchAnswer(request, false);
}

PortalAnswer VideoPages::introduce(const PortalRequest& request)
{
	const auto video = _context.database().findVideo(request.query.number("id", 0));
	const std::string& codePage = _context.codec().name();
	if (!video)
		return PortalAnswer::html(HtmlPage("视频简介", codePage).paragraph("没有找到这个视频。").text(), Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
	// Comes after the lookup, so requests for missing videos count nothing. The record was read
	// before this call, which is why the page shows hits + 1: a stored 41 is displayed as 42.
	_context.database().countHit(video->id);
	HtmlPage page(video->title, codePage);
	// substr(0, 10) keeps the first ten characters of the date, the length of YYYY-MM-DD, and
	// accepts a shorter string. The action is appended with "&", so playLink() must already
	// contain a query.
	page.heading(video->title)
		.image(_context.thumbnailUrl(*video), video->title)
		.detail("分类", video->type1 + " / " + video->type2)
		.detail("格式", PortalContext::typeText(video->ext))
		.detail("时长", std::to_string(video->playtime) + " 秒")
		.detail("日期", video->added.substr(0, 10))
		.detail("点击", std::to_string(video->hits + 1))
		.paragraph(video->intro)
		.link(_context.playLink(*video) + "&action=播放", "播放", "_blank")
		.link(_context.siteRoot() + "play.asp?id=" + std::to_string(video->id), "在网站上查看", "_blank");
	return PortalAnswer::html(page.text());
}

PortalAnswer VideoPages::sendComment(const PortalRequest& request)
{
	const auto videoid = request.query.number("videoid", 0);
	// The fallback is -1 because 0 means a guest: a missing or malformed number must not pass as
	// one, and has to face the session check instead.
	const auto kmid = request.query.number("commentKMID", -1);
	const std::string content = request.query.get("content");
	if (kmid != 0 && !_accounts.actsFor(kmid, request.address)) return PortalAnswer::text("请先登录后再发表评论！");
	if (!_context.database().findVideo(videoid)) return PortalAnswer::text("该视频不存在！");
	if (Poco::trim(content).empty()) return PortalAnswer::text("评论内容不能为空！");
	if (_context.wireLength(content) > PortalContext::maxComment) return PortalAnswer::text("最多只能发送512字节的留言");
	// Guest comments are stored under number 0, which commentList() relies on to recognise them.
	_context.database().addComment(videoid, kmid, content);
	return PortalAnswer::text("OK");
}

PortalAnswer VideoPages::commentList(const PortalRequest& request)
{
	const auto page = _context.database().comments(request.query.number("id", 0), pageNumber(request), _context.settings().pageSize);
	ListDocument document = _context.pagedDocument("Comments", page);
	for (const auto& comment : page.rows)
	{
		document.record("Comment");
		document.field("CommentId", std::to_string(comment.id));
		document.field("KMID", std::to_string(comment.kmid));
		// Guests have no account to take a nickname from, so they are shown under the fixed name
		// "游客".
		document.field("NickName", comment.kmid == 0 ? "游客" : comment.nickname);
		document.field("Content", comment.content);
		document.field("PostTime", comment.posted);
	}
	return PortalAnswer::xml(document.text(_context.codec().name()));
}

} // namespace kembo::portal
