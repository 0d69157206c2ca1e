#pragma once

#include <span>
#include <string>

namespace kembo::engine {

/// The fixed table that labels stream responses with a content type chosen by
/// the extension of the requested data name. Rows keep their table order and
/// include repeated extensions; a lookup returns the first matching row.
///
/// Threads: the table is a compile-time constant, so any thread may look up
/// at any time. Nothing throws except std::bad_alloc.
class MediaTypes
{
public:
    struct Row
    {
        const char* extension; ///< without the dot; one row is empty, one is "*"
        const char* mediaType; ///< sent as stored, vendor types without a dot after "vnd"
    };

    /// The media type of the first row whose extension equals `extension`
    /// (without the dot) ignoring ASCII letter case; "text/plain" when none does.
    static std::string forExtension(const std::string& extension);

    /// True when a row names `extension` (ignoring ASCII letter case); the
    /// catch-all rows ("*" and the empty one) name no media.
    static bool isListed(const std::string& extension);

    /// Every row, in table order.
    static std::span<const Row> rows();
};

} // namespace kembo::engine
