#include "browse/RecommendText.h"

#include "service/EndpointTable.h"

namespace kembo::client {

std::string RecommendText::build(const EndpointTable& endpoints, const std::string& title, const std::string& videoid)
{
    return "视频名称：" + title + " " + endpoints.requestAddress(EndpointTable::VideoRecommentUrl, {videoid});
}

} // namespace kembo::client
