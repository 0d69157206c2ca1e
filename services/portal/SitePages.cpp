/*
 * Builds the site's HTML answers from fixed text, the seeded category tree and, for play(), one
 * video from the database. The plain information pages all go through notice(), which play() also
 * uses when a video is missing. Apart from play(), the handlers ignore the request, so their
 * answers depend only on the context and the fixed content.
 */
#include "SitePages.h"

#include "HtmlPage.h"
#include "PortalSeeder.h"

namespace kembo::portal {

SitePages::SitePages(PortalContext& context): _context(context)
{
}

// The title serves as both page title and heading, and the link leads back to the site root. The
// answer keeps the default status, so a caller reporting an error must set its own.
PortalAnswer SitePages::notice(const std::string& title, const std::string& text)
{
	HtmlPage page(title, _context.codec().name());
	page.heading(title).paragraph(text).link(_context.siteRoot(), "返回 KEMBO 网站");
	return PortalAnswer::html(page.text());
}

PortalAnswer SitePages::banner(const PortalRequest&)
{
	HtmlPage page("KEMBO", _context.codec().name());
	page.markup("<div class=\"banner\">KEMBO 视频 — 海量视频，边下边看</div>\n")
		.link(_context.siteRoot(), "访问 KEMBO 网站", "_blank");
	return PortalAnswer::html(page.text());
}

PortalAnswer SitePages::word(const PortalRequest&)
{
	HtmlPage page("KEMBO", _context.codec().name());
	// The path is appended directly to siteRoot(), here and in the other links, so the root has to
	// end with a slash.
	page.link(_context.siteRoot() + "club", "KEMBO 俱乐部：和好友一起看视频", "_blank")
		.link(_context.siteRoot() + "help", "新手帮助：如何收藏和下载视频", "_blank");
	return PortalAnswer::html(page.text());
}

PortalAnswer SitePages::index(const PortalRequest&)
{
	HtmlPage page("kembo-portal", _context.codec().name());
	page.heading("kembo-portal").paragraph("演示门户 / demo portal").link("video/focus.asp", "今日焦点 video/focus.asp");
	// Takes the categories from the seeder's list, not from the database, so a category found only
	// in stored videos gets no link here. Unlike the site links, these addresses are relative and
	// resolve against the address of the index page.
	for (const auto& category : PortalSeeder::categories())
	{
		// type2 is sent empty for the category itself; the links below it fill it in. The wide
		// space in their labels indents them under the category.
		page.link("video/type.asp?type1=" + category.name + "&type2=&page=1", category.name);
		for (const auto& sub : category.subcategories)
			page.link("video/type.asp?type1=" + category.name + "&type2=" + sub + "&page=1", "　" + sub);
	}
	page.link("user/AllUser.asp?page=1", "全部用户 user/AllUser.asp").link("site/", "KEMBO 网站 site/");
	return PortalAnswer::html(page.text());
}

PortalAnswer SitePages::siteHome(const PortalRequest&)
{
	HtmlPage page("KEMBO 网站", _context.codec().name());
	page.heading("KEMBO 网站")
		.paragraph("欢迎来到 KEMBO。这是演示门户的网站首页。")
		.link(_context.siteRoot() + "club", "俱乐部")
		.link(_context.siteRoot() + "help", "帮助")
		.link(_context.siteRoot() + "service/editpassword.asp", "修改密码")
		.link(_context.siteRoot() + "service/cryptoguard.asp", "申请密保")
		.link(_context.siteRoot() + "service/forgetpassword.asp", "忘记密码");
	return PortalAnswer::html(page.text());
}

PortalAnswer SitePages::club(const PortalRequest&)
{
	return notice("KEMBO 俱乐部", "意见和建议请在这里留言。演示门户不保存留言。");
}

PortalAnswer SitePages::help(const PortalRequest&)
{
	return notice("KEMBO 帮助", "在列表中点击“播放”观看视频；“加入下载列表”在后台下载；“收藏该视频”加入收藏。");
}

PortalAnswer SitePages::editPassword(const PortalRequest&)
{
	// Only tells the visitor that the function is not offered; no account is read or changed, and
	// the same holds for the two pages below.
	return notice("修改密码", "演示门户不提供在线修改密码。");
}

PortalAnswer SitePages::cryptoGuard(const PortalRequest&)
{
	return notice("申请密保", "演示门户不提供密码保护。");
}

PortalAnswer SitePages::forgetPassword(const PortalRequest&)
{
	return notice("忘记密码", "演示门户不提供找回密码；示例帐号的密码见说明文档。");
}

PortalAnswer SitePages::play(const PortalRequest& request)
{
	// A missing or non-numeric id becomes 0 and goes through the same lookup as any other number.
	const auto video = _context.database().findVideo(request.query.number("id", 0));
	if (!video)
	{
		PortalAnswer answer = notice("KEMBO 视频", "没有找到这个视频。");
		// notice() answers with the default status, so the 404 is set afterwards for clients that
		// look at the status and not the text.
		answer.status = Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
		return answer;
	}
	// Showing the video here does not count as a hit; VideoPages::introduce() does that.
	HtmlPage page(video->title, _context.codec().name());
	page.heading(video->title)
		.image(_context.thumbnailUrl(*video), video->title)
		.detail("分类", video->type1 + " / " + video->type2)
		.paragraph(video->intro)
		.link(_context.mediaUrl(*video), "下载 / 观看 " + PortalContext::typeText(video->ext));
	return PortalAnswer::html(page.text());
}

} // namespace kembo::portal
