#pragma once

#include <string>

namespace kembo::portal {

// Builds a small HTML page. Texts are escaped; addresses are escaped as
// attribute values. The page declares the code page it will be sent in.
//
// Used by one thread at a time.
class HtmlPage
{
public:
	HtmlPage(const std::string& title, const std::string& codePage);

	HtmlPage& heading(const std::string& text);
	HtmlPage& paragraph(const std::string& text);
	// A labelled value on its own line.
	HtmlPage& detail(const std::string& label, const std::string& value);
	// A link; a non-empty target opens a new window.
	HtmlPage& link(const std::string& address, const std::string& text, const std::string& target = "");
	HtmlPage& image(const std::string& address, const std::string& alternative);
	// Our own markup (never text from a request).
	HtmlPage& markup(const std::string& html);

	std::string text() const;

private:
	std::string _head;
	std::string _body;
};

} // namespace kembo::portal
