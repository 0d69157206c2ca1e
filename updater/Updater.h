#pragma once

#include "HttpClient.h"
#include "ManifestEntry.h"
#include "PublisherKey.h"

#include <cstdint>
#include <string>

namespace kembo::updater {

/// One update run over a program folder: reads the manifest address from
/// "Update.ini" (section "UpdateWeb", key "URL"), fetches the manifest and
/// downloads every listed file whose version differs from the one recorded
/// under the file's name. A file is kept only when it carries a valid
/// signature of the publisher's key ("Renewo.pub" in the program folder);
/// then "NewVersion" = "1" and its version are recorded. A file that cannot
/// be fetched, placed or verified is skipped and tried again at the next run.
///
/// Problems are written to stderr, one line each, for whoever runs the
/// program by hand. One thread; `run` throws only what allocation throws.
class Updater
{
public:
    static constexpr const char* Section = "UpdateWeb";
    static constexpr const char* DownloadFolder = "Renewo/";
    static constexpr std::uint64_t MaxManifestBytes = 16u << 20;
    static constexpr std::uint64_t MaxSignatureBytes = 4096;

    /// `programFolder` ends with "/"; curl_global_init must have run.
    explicit Updater(const std::string& programFolder);

    void run();

private:
    void update(const ManifestEntry& entry);
    bool fetchVerified(const std::string& address, const std::string& folder, const std::string& name);
    void record(const std::string& name, const std::string& version);

    std::string m_folder;
    std::string m_profile;
    PublisherKey m_key;
    HttpClient m_http;
};

} // namespace kembo::updater
