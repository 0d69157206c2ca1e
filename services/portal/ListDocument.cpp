#include "ListDocument.h"

namespace kembo::portal {

ListDocument::ListDocument(std::string root): _root(std::move(root))
{
}

void ListDocument::attribute(const std::string& name, const std::string& value)
{
	_attributes.emplace_back(name, value);
}

void ListDocument::record(const std::string& name, const Attributes& attributes)
{
	if (!_openRecord.empty()) _records += "\n\t</" + _openRecord + ">";
	_openRecord = name;
	_records += "\n\t<" + name;
	for (const auto& [key, value] : attributes)
		_records += " " + key + "=\"" + escape(value) + "\"";
	_records += ">";
}

void ListDocument::field(const std::string& name, const std::string& value)
{
	_records += "\n\t\t<" + name + ">" + escape(value) + "</" + name + ">";
}

std::string ListDocument::text(const std::string& encoding) const
{
	std::string xml = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<" + _root;
	for (const auto& [key, value] : _attributes)
		xml += " " + key + "=\"" + escape(value) + "\"";
	xml += ">" + _records;
	if (!_openRecord.empty()) xml += "\n\t</" + _openRecord + ">";
	xml += "\n</" + _root + ">\n";
	return xml;
}

std::string ListDocument::escape(const std::string& text)
{
	std::string escaped;
	escaped.reserve(text.size() + 16);
	for (const char c : text)
	{
		switch (c)
		{
		case '&': escaped += "&amp;"; break;
		case '<': escaped += "&lt;"; break;
		case '>': escaped += "&gt;"; break;
		case '"': escaped += "&quot;"; break;
		case '\'': escaped += "&#39;"; break;
		case '\t':
		case '\n': escaped += c; break;
		case '\r': escaped += "&#13;"; break;
		default:
			escaped += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
		}
	}
	return escaped;
}

} // namespace kembo::portal
