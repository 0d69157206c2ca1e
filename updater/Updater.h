#pragma once

#include "DownloadFolder.h"
#include "HttpClient.h"
#include "ManifestEntry.h"
#include "PublisherKey.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kembo::updater {

class Manifest;

/// One update run over a program folder: reads the manifest address from
/// "Update.ini" (section "UpdateWeb", key "URL"), fetches the manifest and
/// downloads every listed file whose version differs from the one recorded
/// under the file's name.
///
/// Nothing is taken on the word of the server: the manifest counts only with
/// a valid signature of the publisher's key ("Renewo.pub" in the program
/// folder) at its address + ".sig", and only when its serial number is not
/// below that of the last manifest accepted (recorded as "ManifestSerial"),
/// so that an old manifest cannot bring back an old release. A file is kept
/// only when its bytes have the SHA-256 its signed entry gives (and, as
/// before, a valid signature of its own); its download stops at the entry's
/// size. Then "NewVersion" = "1" and its version are recorded. A file that
/// cannot be fetched, placed or verified is skipped and tried again at the
/// next run.
///
/// Problems are written to stderr, one line each, for whoever runs the
/// program by hand. One thread; `run` throws only what allocation throws.
class Updater
{
public:
    static constexpr const char* Section = "UpdateWeb";
    static constexpr std::uint64_t MaxManifestBytes = 16u << 20;
    static constexpr std::uint64_t MaxSignatureBytes = 4096;
    static constexpr std::chrono::seconds DefaultTimeLimit{30 * 60};

    /// `programFolder` ends with "/"; curl_global_init must have run.
    /// `timeLimit` bounds every request (manifest, file, signature).
    explicit Updater(const std::string& programFolder, std::chrono::seconds timeLimit = DefaultTimeLimit);

    void run();

private:
    bool fetchSignedManifest(const std::string& address, std::string& text);
    bool acceptSerial(const Manifest& manifest);
    void update(const ManifestEntry& entry);
    bool fetchVerified(const ManifestEntry& entry, const std::string& name, const std::string& subFolder);
    void record(const std::string& name, const std::string& version);

    std::string m_folder;
    std::string m_profile;
    PublisherKey m_key;
    DownloadFolder m_downloads;
    HttpClient m_http;
};

} // namespace kembo::updater
