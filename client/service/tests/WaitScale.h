#pragma once

#include <cstdlib>

namespace kembo::client::test {

/// The bound of a test's wait on this run: `ms` times the whole number in
/// KEMBO_TEST_WAIT_SCALE (1 when it is unset, not a number or below 1). The
/// build with sanitizers runs the same code several times slower, web pages
/// most of all, and its script sets the scale; a wait stays bounded, only its
/// bound grows.
inline int scaledWait(int ms)
{
    const char* text = std::getenv("KEMBO_TEST_WAIT_SCALE");
    char* end = nullptr;
    const long scale = text ? std::strtol(text, &end, 10) : 1;
    if (!text || end == text || *end != '\0' || scale < 1 || scale > 100)
        return ms;
    return ms * static_cast<int>(scale);
}

} // namespace kembo::client::test
