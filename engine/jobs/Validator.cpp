#include "jobs/Validator.h"

#include <Poco/String.h>

namespace kembo::engine {

namespace {

const std::string ETagHeader = "ETag";
const std::string LastModifiedHeader = "Last-Modified";

bool isStrongTag(const std::string& tag)
{
    return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"';
}

} // namespace

Validator::Validator(Kind kind, std::string value)
    : _kind(value.empty() ? Kind::None : kind)
    , _value(_kind == Kind::None ? std::string() : std::move(value))
{
}

Validator Validator::of(const Poco::Net::HTTPResponse& response)
{
    const std::string tag = Poco::trim(response.get(ETagHeader, ""));
    if (isStrongTag(tag))
        return Validator(Kind::EntityTag, tag);
    return Validator(Kind::LastModified, Poco::trim(response.get(LastModifiedHeader, "")));
}

const std::string& Validator::headerName() const
{
    static const std::string none;
    switch (_kind)
    {
    case Kind::EntityTag:
        return ETagHeader;
    case Kind::LastModified:
        return LastModifiedHeader;
    case Kind::None:
        break;
    }
    return none;
}

bool Validator::contradictedBy(const Poco::Net::HTTPResponse& response) const
{
    if (_kind == Kind::None)
        return false;
    const std::string given = Poco::trim(response.get(headerName(), ""));
    return !given.empty() && given != _value;
}

std::string Validator::describe() const
{
    return _kind == Kind::None ? "none" : headerName() + " " + _value;
}

} // namespace kembo::engine
