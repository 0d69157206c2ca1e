#pragma once

#include "service/EndpointTable.h"

#include <string>

namespace kembo::client {

/// The request addresses of the main window's lists. Every value is a text
/// a person typed or picked (tab and category captions, search text, the
/// stored keywords), so each is form-encoded; the page number is always the
/// last parameter, which is what paging relies on.
/// Pure functions; any thread; nothing throws.
class ListAddress
{
public:
    static std::string forTab(const EndpointTable& endpoints, const std::string& tabCaption);
    /// `categoryTitle` loses every space (only there), as the title button
    /// may carry them for looks.
    static std::string forCategory(const EndpointTable& endpoints, const std::string& categoryTitle,
                                   const std::string& caption);
    static std::string forSearch(const EndpointTable& endpoints, const std::string& keyword);
    static std::string forSubscription(const EndpointTable& endpoints, const std::string& keywords);

    /// The address cut after its last "=" with `page` appended; an address
    /// without "=" gets the number appended as it stands.
    static std::string withPage(const std::string& address, int page);
};

} // namespace kembo::client
