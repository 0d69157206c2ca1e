// What the stream server does with a request head from the network before it
// touches the disk: Poco reads the head, the path must be a data name (the
// handler answers 404 otherwise), the name's extension picks the content type
// and a "Range" header picks the bytes. Input: the raw request head.

#include "FuzzCheck.h"
#include "RangeOracle.h"
#include "jobs/DataName.h"
#include "stream/MediaTypes.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/NetException.h>

#include <algorithm>
#include <sstream>

using kembo::engine::DataName;
using kembo::engine::MediaTypes;
using kembo::fuzz::require;

namespace {

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A job's state file is its data name + ".log": 32 hex digits, an extension
// of at most five characters with its dot, then ".log".
bool isStateFileName(const std::string& name)
{
    const std::string log = ".log";
    if (name.size() < 33 + log.size() || name.size() > 37 + log.size() || name.compare(name.size() - log.size(), log.size(), log) != 0)
        return false;
    return std::all_of(name.begin(), name.begin() + 32, isLowerHex) && name[32] == '.';
}

void checkName(const std::string& name)
{
    require(name.find_first_of(std::string("/\\\0", 3)) == std::string::npos,
            "a served name cannot leave the data folder or cut its path short");
    require(!isStateFileName(name), "a job's state file is never served");
    const std::string type = MediaTypes::forExtension(name.substr(name.rfind('.') + 1));
    require(!type.empty() && type.find_first_of("\r\n") == std::string::npos, "the content type is one header line");
}

void checkRequest(const Poco::Net::HTTPRequest& request)
{
    const std::string& uri = request.getURI();
    if (uri.empty() || uri.front() != '/' || !DataName::isWellFormed(uri.substr(1)))
        return;
    checkName(uri.substr(1));
    if (!request.has("Range"))
        return;
    for (std::uint64_t total : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}, std::uint64_t{300000}})
        kembo::fuzz::RangeOracle::check(request.get("Range"), total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream head(std::string(reinterpret_cast<const char*>(data), size));
    Poco::Net::HTTPRequest request;
    // The server answers 400 to a head Poco cannot read; any other exception escapes as a crash.
    try
    {
        request.read(head);
    }
    catch (const Poco::Net::MessageException&)
    {
        return 0;
    }
    catch (const Poco::Net::NoMessageException&)
    {
        return 0;
    }
    checkRequest(request);
    return 0;
}
