#pragma once

#include <string>

namespace kembo::client {

class EndpointTable;

/// The text a recommendation puts on the clipboard: "视频名称：", the title,
/// one space and the video's absolute address on the portal.
class RecommendText
{
public:
    static constexpr const char* ClipboardBusyText = "剪贴板不可用！";
    static constexpr const char* ClipboardBusyCaption = "提示";

    static std::string build(const EndpointTable& endpoints, const std::string& title, const std::string& videoid);
};

} // namespace kembo::client
