#pragma once

#include <Poco/Net/HTTPResponse.h>

#include <string>

namespace kembo::engine {

/// What names one version of a source's file: its strong entity tag, else
/// its last-modified date, as the source gave them. A job records the
/// validator of the answer its stored bytes came from; bytes of an answer
/// with another validator belong to another version and must not be mixed
/// with them.
///
/// A value type; any thread may use its own copy.
class Validator
{
public:
    enum class Kind
    {
        None,        ///< the source gave neither (or only a weak entity tag)
        EntityTag,   ///< a strong "ETag", quotes included
        LastModified ///< the "Last-Modified" date, as written by the source
    };

    Validator() = default;
    Validator(Kind kind, std::string value);

    /// The validator an answer carries: its "ETag" unless that is weak
    /// ("W/" before the quote), else its "Last-Modified", else none.
    static Validator of(const Poco::Net::HTTPResponse& response);

    Kind kind() const { return _kind; }
    const std::string& value() const { return _value; }
    bool empty() const { return _kind == Kind::None; }

    /// "ETag" or "Last-Modified" (empty for none): where answers carry it.
    const std::string& headerName() const;

    /// The answer names a version other than this one: it carries a
    /// validator of this kind with another value. An answer that carries
    /// none (a peer's answer, or a source that leaves them out of partial
    /// answers) contradicts nothing.
    bool contradictedBy(const Poco::Net::HTTPResponse& response) const;

    /// For log lines: `ETag "abc"`, `Last-Modified Tue, 15 Nov 1994 ...`, or "none".
    std::string describe() const;

    bool operator==(const Validator& other) const = default;

private:
    Kind _kind = Kind::None;
    std::string _value;
};

} // namespace kembo::engine
