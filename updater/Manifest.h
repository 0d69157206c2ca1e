#pragma once

#include "ManifestEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kembo::updater {

/// The update manifest: an XML document whose elements matching
/// "//UpdateFiles/UpdateFile" list the files of a release, in document order,
/// and whose document element carries the release's serial number in its
/// attribute "Serial".
///
/// A value; `parse` never throws. Text that is not XML gives no entries. An
/// element with fewer than three attributes is not usable and ends the list:
/// the entries before it are kept and `endsEarly` is true.
class Manifest
{
public:
    static constexpr const char* SerialAttribute = "Serial";

    static Manifest parse(const std::string& text);

    const std::vector<ManifestEntry>& entries() const { return m_entries; }

    /// False when the text is not a well-formed XML document.
    bool isXml() const { return m_isXml; }

    /// True when an element with fewer than three attributes ended the list.
    bool endsEarly() const { return m_endsEarly; }

    /// The serial number: nullopt when the document element has no "Serial"
    /// or its value is not a plain decimal number that fits 64 bits.
    std::optional<std::uint64_t> serial() const { return m_serial; }

    /// A decimal number of digits only (no sign, no blanks) that fits 64
    /// bits; nullopt otherwise.
    static std::optional<std::uint64_t> parseNumber(const std::string& text);

private:
    std::vector<ManifestEntry> m_entries;
    std::optional<std::uint64_t> m_serial;
    bool m_isXml = false;
    bool m_endsEarly = false;
};

} // namespace kembo::updater
