#pragma once

#include <string>
#include <vector>

namespace kembo::client {

/// The portal's short answers: lines separated by CR LF, empty lines
/// skipped. Pure function: any thread, nothing throws.
class AnswerLines
{
public:
    static std::vector<std::string> split(const std::string& body);
};

} // namespace kembo::client
