#pragma once

#include <functional>
#include <string>

namespace kembo::client {

/// Says that a file of the person's (a list document, the message store) did
/// not parse and was kept aside as "<name>.broken" before a new one took its
/// place. Each event is said once: one line on the standard error, and one
/// call of the listener the application set, which tells the person.
///
/// Any thread may report; the listener is called on the reporting thread and
/// must only hand the news over (a queued call). Setting or clearing the
/// listener waits for a call in progress, so after `setListener({})` returns
/// the old listener is never called again. Nothing throws.
class BrokenFileNotice
{
public:
    using Listener = std::function<void(const std::string& path, const std::string& keptAs)>;

    static void setListener(Listener listener);
    static void report(const std::string& path, const std::string& keptAs);
};

} // namespace kembo::client
