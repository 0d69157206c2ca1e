#include "HtmlPage.h"

#include "ListDocument.h"

namespace kembo::portal {

HtmlPage::HtmlPage(const std::string& title, const std::string& codePage)
{
	_head = "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + codePage + "\">\n"
	        "<title>" + ListDocument::escape(title) + "</title>\n"
	        "<style>body{font:12px sans-serif;margin:4px}a{color:#0645ad}img{border:0;max-width:100%;height:auto}</style>\n</head>\n";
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
