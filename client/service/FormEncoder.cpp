#include "service/FormEncoder.h"

#include "codec/Codec.h"

namespace kembo::client {

std::string FormEncoder::encode(std::string_view typed)
{
    return platform::Codec::ansi().formEncode(typed);
}

} // namespace kembo::client
