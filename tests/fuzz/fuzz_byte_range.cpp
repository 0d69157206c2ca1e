// A "Range" header value comes from any player or peer that reaches the
// stream server. Input: the resource's total length in decimal on the first
// line (anything else counts as 1000), then the header value.

#include "FuzzInput.h"
#include "RangeOracle.h"

#include <charconv>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kembo::fuzz::FuzzInput input(data, size);
    const std::string first = input.line();
    std::uint64_t total = 1000;
    std::from_chars(first.data(), first.data() + first.size(), total);
    kembo::fuzz::RangeOracle::check(std::string(input.rest()), total);
    return 0;
}
