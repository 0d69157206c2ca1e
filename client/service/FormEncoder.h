#pragma once

#include <string>
#include <string_view>

namespace kembo::client {

/// The one way a value that a person typed enters a request address.
///
/// A typed value put into a query as it stands can change the request: "#"
/// cuts it short, "&" and "=" add parameters of the typist's choosing. So
/// every typed value (account, password, nickname, age, message, comment,
/// search text, keywords, ...) is form-encoded in the codec: the text in the
/// codec's bytes, ASCII letters and digits copied, the space as "+", every
/// other byte as "%" and two upper-case hex digits (a line break CR LF as
/// "%0D%0A", so it survives). The portal decodes it back to exactly the
/// typed text.
///
/// Values the portal itself handed over (user numbers, video ids, play-link
/// parameters) and the program's own (page numbers, codes) go in unchanged.
///
/// Typical use, one value per placeholder:
///     endpoints.requestAddress(EndpointTable::SendMessageUrl,
///                              {senderKmid, FormEncoder::encode(text), receiverKmid});
///
/// A character the codec cannot represent goes out as "?" ("%3F"). Pure
/// function: any thread, nothing throws.
class FormEncoder
{
public:
    static std::string encode(std::string_view typed);
};

} // namespace kembo::client
