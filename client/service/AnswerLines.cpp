#include "service/AnswerLines.h"

namespace kembo::client {

std::vector<std::string> AnswerLines::split(const std::string& body)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= body.size()) {
        const auto end = body.find("\r\n", start);
        const std::string line = body.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

} // namespace kembo::client
