#pragma once

#include "ManifestEntry.h"

#include <string>
#include <vector>

namespace kembo::updater {

/// The update manifest: an XML document whose elements matching
/// "//UpdateFiles/UpdateFile" list the files of a release, in document order.
///
/// A value; `parse` never throws. Text that is not XML gives no entries. An
/// element with fewer than three attributes is not usable and ends the list:
/// the entries before it are kept and `endsEarly` is true.
class Manifest
{
public:
    static Manifest parse(const std::string& text);

    const std::vector<ManifestEntry>& entries() const { return m_entries; }

    /// False when the text is not a well-formed XML document.
    bool isXml() const { return m_isXml; }

    /// True when an element with fewer than three attributes ended the list.
    bool endsEarly() const { return m_endsEarly; }

private:
    std::vector<ManifestEntry> m_entries;
    bool m_isXml = false;
    bool m_endsEarly = false;
};

} // namespace kembo::updater
