#pragma once

#include "jobs/Validator.h"

#include <atomic>
#include <mutex>
#include <string>

namespace kembo::engine {

/// Which version of its file a job's stored bytes belong to, and the change
/// of version that a source's answer may report in the middle of a pass.
///
/// The version is taken from the first answer of a pass, or from the state
/// file of an earlier run; `fromEarlierRun` tells the two apart, because a
/// change against a version recorded earlier means the file was replaced
/// between runs (start again), while a change against the version this run
/// took means a source that keeps changing (fail).
///
/// Thread-safe: connections report changes while the run thread reads them.
class StoredVersion
{
public:
    Validator validator() const;

    /// The version of the stored bytes from now on.
    void record(const Validator& validator, bool fromEarlierRun);

    /// Takes `validator` when none is recorded (state of an earlier engine
    /// version carries none), so that later answers are checked against it.
    void adopt(const Validator& validator);

    /// Nothing is stored: no validator, nothing from an earlier run.
    void forget();

    bool fromEarlierRun() const;

    /// Notes that an answer named another version; false when a change was
    /// already noted in this pass (the first reason is kept).
    bool noteChange(const std::string& why);

    /// A change was noted and not yet taken.
    bool changed() const { return _changed; }

    /// The noted change's reason; the note is cleared.
    std::string takeChange();

private:
    mutable std::mutex _mutex;
    Validator _validator;
    bool _fromEarlierRun = false;
    std::string _change;
    std::atomic<bool> _changed{false};
};

} // namespace kembo::engine
