#include "HtmlPage.h"

#include "ListDocument.h"

namespace kembo::portal {

HtmlPage::HtmlPage(const std::string& title, const std::string& codePage)
{
	_head = "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + codePage + "\">\n"
	        "<title>" + ListDocument::escape(title) + "</title>\n"
	        // The client shows these pages in its own frames: its font, colours
	        // and radii, and pictures that fit the narrow introduction view.
	        "<style>body{font:12px/1.4 \"Noto Sans CJK SC\",sans-serif;margin:4px 6px;color:#1C252C;background:#F5F8FA}"
	        "h3{font-size:14px;margin:2px 0 6px}p{margin:4px 0}a{color:#1C252C;text-decoration:underline;text-decoration-color:#CBDBE1}"
	        "a:hover{color:#FF0099;text-decoration:underline}img{border:0;max-width:100%;height:auto;border-radius:4px}"
	        ".banner{background:#1E2A33;color:#F0F0F0;padding:6px 8px;border-radius:4px;font-weight:bold;margin-bottom:4px}"
	        "</style>\n</head>\n";
}

HtmlPage& HtmlPage::heading(const std::string& text)
{
	_body += "<h3>" + ListDocument::escape(text) + "</h3>\n";
	return *this;
}

HtmlPage& HtmlPage::paragraph(const std::string& text)
{
	_body += "<p>" + ListDocument::escape(text) + "</p>\n";
	return *this;
}

HtmlPage& HtmlPage::detail(const std::string& label, const std::string& value)
{
	_body += "<div>" + ListDocument::escape(label) + "：" + ListDocument::escape(value) + "</div>\n";
	return *this;
}

HtmlPage& HtmlPage::link(const std::string& address, const std::string& text, const std::string& target)
{
	_body += "<div><a href=\"" + ListDocument::escape(address) + "\"";
	if (!target.empty()) _body += " target=\"" + ListDocument::escape(target) + "\"";
	_body += ">" + ListDocument::escape(text) + "</a></div>\n";
	return *this;
}

HtmlPage& HtmlPage::image(const std::string& address, const std::string& alternative)
{
	_body += "<div><img src=\"" + ListDocument::escape(address) + "\" alt=\"" + ListDocument::escape(alternative) + "\"></div>\n";
	return *this;
}

HtmlPage& HtmlPage::markup(const std::string& html)
{
	_body += html;
	return *this;
}

std::string HtmlPage::text() const
{
	return _head + "<body>\n" + _body + "</body>\n</html>\n";
}

} // namespace kembo::portal
