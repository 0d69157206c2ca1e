// Command URLs come from page script, and page content comes from the portal.
// Input: the key on the first line, the command URL after it.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "browse/ListDocuments.h"

using kembo::client::ListDocuments;
using kembo::fuzz::require;

namespace {

// The play link's media URL is everything before "?id=" when that is found
// past the second character, else the whole URL.
void checkMediaUrl(const std::string& url)
{
    const std::string media = ListDocuments::urlParameter(url, "");
    const std::size_t mark = url.find("?id=");
    if (mark == std::string::npos || mark <= 1)
        require(media == url, "a link without \"?id=\" past its start is its own media URL");
    else
        require(media == url.substr(0, mark), "the media URL ends before the first \"?id=\"");
}

// Where the parameter named `key` starts: the first "key=" that follows a
// "?" or an "&" (a key that brings its own separator matches anywhere), or
// one at the very start.
std::size_t wholeNamePosition(const std::string& url, const std::string& key)
{
    const bool ownBoundary = key.front() == '?' || key.front() == '&';
    std::size_t position = url.find(key + "=");
    while (position != std::string::npos && position > 0 && !ownBoundary && url[position - 1] != '?' &&
           url[position - 1] != '&')
        position = url.find(key + "=", position + 1);
    return position;
}

// The value starts after the first whole "key=" (not at the very start) and
// runs up to the next "&" or the end of the URL.
void checkValue(const std::string& url, const std::string& key)
{
    const std::string value = ListDocuments::urlParameter(url, key);
    const std::size_t position = wholeNamePosition(url, key);
    if (position == std::string::npos || position == 0)
    {
        require(value.empty(), "a key that is missing or at the very start has no value");
        return;
    }
    const std::size_t start = position + key.size() + 1;
    require(url.compare(start, value.size(), value) == 0, "the value is the text right after \"key=\"");
    require(value.find('&') == std::string::npos, "a value never runs past an \"&\"");
    const std::size_t end = start + value.size();
    const bool cutAtAmpersand = end < url.size() && url[end] == '&';
    const bool ampersandInKey = key.find('&') != std::string::npos;
    require(end == url.size() || cutAtAmpersand || (value.empty() && ampersandInKey),
            "a value ends only at an \"&\" or at the end of the URL");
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
