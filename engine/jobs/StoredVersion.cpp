#include "jobs/StoredVersion.h"

namespace kembo::engine {

Validator StoredVersion::validator() const
{
    std::lock_guard lock(_mutex);
    return _validator;
}

void StoredVersion::record(const Validator& validator, bool fromEarlierRun)
{
    std::lock_guard lock(_mutex);
    _validator = validator;
    _fromEarlierRun = fromEarlierRun;
}

void StoredVersion::adopt(const Validator& validator)
{
    std::lock_guard lock(_mutex);
    if (_validator.empty())
        _validator = validator;
}

void StoredVersion::forget()
{
    record(Validator(), false);
}

bool StoredVersion::fromEarlierRun() const
{
    std::lock_guard lock(_mutex);
    return _fromEarlierRun;
}

bool StoredVersion::noteChange(const std::string& why)
{
    std::lock_guard lock(_mutex);
    if (_changed)
        return false;
    _change = why;
    _changed = true;
    return true;
}

std::string StoredVersion::takeChange()
{
    std::lock_guard lock(_mutex);
    _changed = false;
    return std::move(_change);
}

} // namespace kembo::engine
