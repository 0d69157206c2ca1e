#pragma once

#include <Poco/RegularExpression.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace kembo::fuzz {

/// What an engine address "A.B.C.D:PORT" is, written from the documented form
/// alone: four decimal parts of one to three digits, each at most 255, then
/// ":" and one to five digits of a port from 1 to 65535. Stateless; any thread.
class AddressOracle
{
public:
    struct Address
    {
        std::string host;
        unsigned port = 0; ///< 0 when the text has no port
    };

    /// The host and port of `text`; nothing when it is not of the form. With
    /// `portOptional`, a bare dotted address is taken too.
    static std::optional<Address> read(const std::string& text, bool portOptional)
    {
        static const Poco::RegularExpression form("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})(?::([0-9]{1,5}))?$",
                                                  Poco::RegularExpression::RE_DOLLAR_ENDONLY);
        std::vector<std::string> parts;
        if (form.split(text, parts) == 0)
            return std::nullopt;
        parts.resize(6); // the whole match, then the groups; an absent port is empty
        for (std::size_t i = 1; i <= 4; ++i)
        {
            if (decimal(parts[i]) > 255)
                return std::nullopt;
        }
        Address address{parts[1] + "." + parts[2] + "." + parts[3] + "." + parts[4], 0};
        if (parts[5].empty())
            return portOptional ? std::optional(address) : std::nullopt;
        address.port = decimal(parts[5]);
        if (address.port == 0 || address.port > 65535)
            return std::nullopt;
        return address;
    }

private:
    static unsigned decimal(const std::string& digits)
    {
        unsigned value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    }
};

} // namespace kembo::fuzz
