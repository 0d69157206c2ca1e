#include "browse/ListAddress.h"

#include "service/FormEncoder.h"

#include <algorithm>

namespace kembo::client {

namespace {

constexpr const char* FirstPage = "1";

} // namespace

std::string ListAddress::forTab(const EndpointTable& endpoints, const std::string& tabCaption)
{
    return endpoints.requestAddress(EndpointTable::VideoTypeUrl, {FormEncoder::encode(tabCaption), "", FirstPage});
}

std::string ListAddress::forCategory(const EndpointTable& endpoints, const std::string& categoryTitle,
                                     const std::string& caption)
{
    std::string type1 = categoryTitle;
    type1.erase(std::remove(type1.begin(), type1.end(), ' '), type1.end());
    return endpoints.requestAddress(EndpointTable::VideoTypeUrl,
                                    {FormEncoder::encode(type1), FormEncoder::encode(caption), FirstPage});
}

std::string ListAddress::forSearch(const EndpointTable& endpoints, const std::string& keyword)
{
    return endpoints.requestAddress(EndpointTable::VideoSearchUrl, {FormEncoder::encode(keyword), FirstPage});
}

std::string ListAddress::forSubscription(const EndpointTable& endpoints, const std::string& keywords)
{
    return endpoints.requestAddress(EndpointTable::SubscribeSearchUrl, {FormEncoder::encode(keywords), FirstPage});
}

std::string ListAddress::withPage(const std::string& address, int page)
{
    const std::size_t lastEquals = address.rfind('=');
    const std::string kept = lastEquals == std::string::npos ? address : address.substr(0, lastEquals + 1);
    return kept + std::to_string(page);
}

} // namespace kembo::client
