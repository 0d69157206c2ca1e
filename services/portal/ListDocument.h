#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kembo::portal {

// Builds the XML text of one list document: a declaration naming the
// encoding, a root element with its attributes in the order given, and flat
// records of text fields. Every name is ours; every value is escaped, and
// characters XML 1.0 cannot carry become spaces, so whatever a user typed
// comes back as inert text.
//
// Used by one thread at a time; text() may be called repeatedly.
class ListDocument
{
public:
	using Attributes = std::vector<std::pair<std::string, std::string>>;

	explicit ListDocument(std::string root);

	void attribute(const std::string& name, const std::string& value);

	// Starts a record; fields added after it belong to it.
	void record(const std::string& name, const Attributes& attributes = {});
	void field(const std::string& name, const std::string& value);

	// The document in UTF-8 with the declaration naming the given encoding
	// (the caller converts the text to it).
	std::string text(const std::string& encoding) const;

	// Escapes text for XML and HTML content and attribute values.
	static std::string escape(const std::string& text);

private:
	std::string _root;
	Attributes _attributes;
	std::string _records;
	std::string _openRecord;
};

} // namespace kembo::portal
