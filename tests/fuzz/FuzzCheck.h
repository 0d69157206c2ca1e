#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kembo::fuzz {

/// Stops the run when a property of the code under test does not hold. The
/// abort is what libFuzzer reports as a crash, so the input that got here is
/// kept as an artifact. Called from the fuzz target's thread only.
inline void require(bool condition, std::string_view property)
{
    if (condition)
        return;
    std::fprintf(stderr, "property violated: %.*s\n", static_cast<int>(property.size()), property.data());
    std::abort();
}

} // namespace kembo::fuzz
