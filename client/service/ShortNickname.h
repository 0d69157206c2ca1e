#pragma once

#include <string>

namespace kembo::platform {
class Codec;
}

namespace kembo::client {

/// The nickname as the account area's user link shows it: the first four
/// characters, then, while the text takes fewer than 8 bytes in the codec
/// (GBK), further characters one at a time as long as the count stays below
/// 8. So four Chinese characters, or up to seven Latin ones, are shown.
/// Pure function; nothing throws.
std::string shortNickname(const std::string& utf8, const platform::Codec& codec);

} // namespace kembo::client
