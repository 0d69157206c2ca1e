#pragma once

#include <mutex>
#include <string>

namespace kembo::client {

/// The serialised text of the recent list, kept in memory for the whole run
/// (owned by the application object). Empty until the first record is added.
/// Page commands may run on worker threads, so every access takes a lock;
/// any thread may call.
class RecentText
{
public:
    std::string text() const;
    void replace(std::string text);

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

} // namespace kembo::client
