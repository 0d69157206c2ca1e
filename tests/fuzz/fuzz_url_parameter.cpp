// Command URLs come from page script, and page content comes from the portal.
// Input: the key on the first line, the command URL after it.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "browse/ListDocuments.h"

using kembo::client::ListDocuments;
using kembo::fuzz::require;

namespace {

// Our parameters start at the boundary our pages write, the last "?id=";
// without one, at the first "?". Nothing before it is ever read as ours.
std::size_t boundaryOf(const std::string& url)
{
    const std::size_t last = url.rfind("?id=");
    return last != std::string::npos ? last : url.find('?');
}

// The play link's media URL is everything before the last "?id=" when that is
// found past the second character, else the whole URL.
void checkMediaUrl(const std::string& url)
{
    const std::string media = ListDocuments::urlParameter(url, "");
    const std::size_t mark = url.rfind("?id=");
    if (mark == std::string::npos || mark <= 1)
        require(media == url, "a link without \"?id=\" past its start is its own media URL");
    else
        require(media == url.substr(0, mark), "the media URL ends before the last \"?id=\"");
}

// The value of `key` (a leading "?" or "&" of the key is no part of its name)
// is the rest of the first "&"-separated piece after the boundary that starts
// with "name="; empty when there is none.
void checkValue(const std::string& url, const std::string& key)
{
    const std::string value = ListDocuments::urlParameter(url, key);
    const std::size_t boundary = boundaryOf(url);
    if (boundary == std::string::npos)
    {
        require(value.empty(), "a URL without a boundary has no parameters");
        return;
    }
    const std::string name = (key.front() == '?' || key.front() == '&' ? key.substr(1) : key) + "=";
    std::string expected;
    for (std::size_t piece = boundary + 1; piece <= url.size();)
    {
        const std::size_t next = url.find('&', piece);
        const std::size_t end = next == std::string::npos ? url.size() : next;
        const std::string text = url.substr(piece, end - piece);
        if (text.size() > name.size() - 1 && text.compare(0, name.size(), name) == 0)
        {
            expected = text.substr(name.size());
            break;
        }
        piece = end + 1;
    }
    require(value == expected, "the value is the first piece after the boundary that names the key");
    require(value.find('&') == std::string::npos, "a value never runs past an \"&\"");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kembo::fuzz::FuzzInput input(data, size);
    const std::string key = input.line();
    const std::string url(input.rest());
    checkMediaUrl(url);
    if (!key.empty())
        checkValue(url, key);
    return 0;
}
