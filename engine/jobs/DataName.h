#pragma once

#include <string>

namespace kembo::engine {

/// The name under which a job's data lives in the data folder and on the
/// stream server: the MD5 of the source URL in 32 lower-case hex digits, then
/// the URL's extension (from its last '.'; ".flv" when that is longer than
/// five characters). Empty when the URL holds no '.'.
class DataName
{
public:
    static std::string of(const std::string& sourceUrl);

    /// True for a text of the name's form: 32 lower-case hex digits followed
    /// by '.' and at most four more characters, none of them '/' or '\\'.
    static bool isWellFormed(const std::string& name);

    /// The extension of a data name, without its dot; empty when it has none.
    static std::string extension(const std::string& name);
};

} // namespace kembo::engine
