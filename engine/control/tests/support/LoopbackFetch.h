#pragma once

#include <string>

namespace kembo::control::test {

/// The body of a plain GET of `url`, sent to 127.0.0.1 on the URL's port
/// whatever host the URL names ("localhost" in the engine's stream URLs).
/// Throws a Poco exception when the connection fails.
std::string loopbackFetch(const std::string& url);

} // namespace kembo::control::test
