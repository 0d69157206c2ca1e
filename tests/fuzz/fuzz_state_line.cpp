// A job's state line is read back from a file that a crash, a full disk or
// another program may have damaged. Input: the line as read from the file.

#include "FuzzCheck.h"
#include "jobs/SegmentMap.h"
#include "jobs/StateLine.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <string>

using kembo::engine::SegmentMap;
using kembo::engine::StateLine;
using kembo::fuzz::require;

namespace {

bool hasBlank(const std::string& text)
{
    return text.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

bool sameFields(const StateLine& a, const StateLine& b)
{
    return a.sourceUrl == b.sourceUrl && a.effectiveUrl == b.effectiveUrl && a.totalLength == b.totalLength
        && a.multiple == b.multiple && a.segmentMap == b.segmentMap && a.markLengthIsReal == b.markLengthIsReal
        && a.written == b.written && a.entityTag == b.entityTag && a.lastModified == b.lastModified;
}

// The message names the decoder and carries the line without its line end.
void checkRefusal(const Poco::SyntaxException& error, const std::string& line)
{
    const std::string& message = error.message();
    const std::string tag = "Job decode";
    require(message.compare(0, tag.size(), tag) == 0, "a refused line is reported as \"Job decode\"");
    if (message.size() == tag.size())
    {
        require(line.find_first_not_of("\r\n") == std::string::npos, "only an empty line is reported without its text");
        return;
    }
    require(message.compare(tag.size(), 2, ": ") == 0, "the line follows the tag after \": \"");
    const std::string shown = message.substr(tag.size() + 2);
    require(line.compare(0, shown.size(), shown) == 0, "the report carries the line as read");
    require(line.find_first_not_of("\r\n", shown.size()) == std::string::npos, "the report leaves out only the line end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    StateLine state;
    // Any exception other than the documented one escapes and counts as a crash.
    try
    {
        state = StateLine::decode(line);
    }
    catch (const Poco::SyntaxException& error)
    {
        checkRefusal(error, line);
        return 0;
    }

    require(!state.sourceUrl.empty() && !hasBlank(state.sourceUrl), "the source URL is one word");
    require(!state.effectiveUrl.empty() && !hasBlank(state.effectiveUrl), "the effective URL is one word");
    require(!hasBlank(state.segmentMap), "the map text is one word");
    require(!state.multiple || !state.segmentMap.empty(), "multi-connection mode comes with a map");
    require(state.segmentMap.find('=') == std::string::npos, "the map text is no attribute");
    require(state.entityTag.empty() || state.lastModified.empty(), "at most one validator");
    require(!state.written || !state.lengthKnown() || *state.written <= state.totalLength,
            "no more written than a known length");
    require(!state.markLengthIsReal || state.totalLength == StateLine::NoLength, "only the mark value is marked real");

    const std::string encoded = state.encode();
    require(encoded.find('\n') == std::string::npos, "an encoded state is one line");
    require(sameFields(StateLine::decode(encoded), state), "decode(encode(state)) gives the state back");
    require(sameFields(StateLine::decode(encoded + "\n"), state), "a line feed after the line changes nothing");

    // The job hands the map text on to the map, which must take any text.
    SegmentMap map;
    if (map.parse(state.segmentMap))
        require(!map.nodes().empty(), "an accepted map has runs");
    return 0;
}
