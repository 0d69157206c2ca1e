#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kembo::engine {

class Job;

/// How the stream server finds the job whose data a request names: the first
/// job whose source URL or data name equals `key`, or null. Called on the
/// server's worker threads; it may block on the job manager's lock.
using JobLookup = std::function<std::shared_ptr<Job>(const std::string& key)>;

} // namespace kembo::engine
