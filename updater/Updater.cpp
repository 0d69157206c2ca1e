#include "Updater.h"

#include "EntryRules.h"
#include "Manifest.h"
#include "Sha256.h"
#include "StagedFile.h"
#include "profile/Profile.h"

#include <iostream>

namespace kembo::updater {

using platform::Profile;

namespace {

void complain(const std::string& text)
{
    std::cerr << "Renewo: " << text << '\n';
}

} // namespace

Updater::Updater(const std::string& programFolder, std::chrono::seconds timeLimit)
    : m_folder(programFolder)
    , m_profile(programFolder + "Update.ini")
    , m_key(programFolder + PublisherKey::FileName)
    , m_downloads(programFolder)
    , m_http(timeLimit)
{
}

void Updater::run()
{
    if (!m_downloads.ok())
    {
        complain(m_downloads.problem());
        return;
    }
    // Only the holder of the instance lock runs, so every staged file found
    // now belongs to a run that was killed.
    m_downloads.sweepStagedFiles();

    const std::string address = Profile::getString(m_profile, Section, "URL");
    if (address.empty())
        return;
    if (!EntryRules::isWebAddress(address))
    {
        complain("the manifest address is not an http or https URL: " + address);
        return;
    }
    std::string text;
    if (!fetchSignedManifest(address, text))
        return;
    const Manifest manifest = Manifest::parse(text);
    if (!manifest.isXml())
    {
        complain("the manifest is not XML: " + address);
        return;
    }
    if (!acceptSerial(manifest))
        return;

    for (const ManifestEntry& entry : manifest.entries())
        update(entry);
    if (manifest.endsEarly())
        complain("an UpdateFile element has fewer than three attributes; the run ends there");
}

bool Updater::fetchSignedManifest(const std::string& address, std::string& text)
{
    if (!m_http.get(address, text, MaxManifestBytes))
    {
        complain("cannot fetch the manifest " + address + ": " + m_http.lastError());
        return false;
    }
    if (!m_key.usable())
    {
        complain(m_key.problem() + "; no update can be accepted");
        return false;
    }
    std::string signature;
    if (!m_http.get(address + ".sig", signature, MaxSignatureBytes))
    {
        complain("no signature for the manifest " + address + ": " + m_http.lastError());
        return false;
    }
    if (!m_key.verify(text.data(), text.size(), signature))
    {
        complain("the signature of the manifest " + address + " is not valid; nothing is updated");
        return false;
    }
    return true;
}

bool Updater::acceptSerial(const Manifest& manifest)
{
    const auto serial = manifest.serial();
    if (!serial)
    {
        complain("the manifest carries no serial number; nothing is updated");
        return false;
    }
    const auto recorded = Manifest::parseNumber(Profile::getString(m_profile, Section, EntryRules::SerialKey));
    if (recorded && *serial < *recorded)
    {
        complain("the manifest's serial " + std::to_string(*serial) + " is older than the accepted "
                 + std::to_string(*recorded) + "; nothing is updated");
        return false;
    }
    if ((!recorded || *serial > *recorded)
        && !Profile::writeString(m_profile, Section, EntryRules::SerialKey, std::to_string(*serial)))
        complain("cannot record the manifest's serial in " + m_profile);
    return true;
}

void Updater::update(const ManifestEntry& entry)
{
    const auto name = EntryRules::fileNameOf(entry.address);
    if (!name)
    {
        complain("refused " + entry.address + ": not an http or https address of a usable file name");
        return;
    }
    if (Profile::getString(m_profile, Section, *name) == entry.version)
        return;
    const auto subFolder = EntryRules::subFolderOf(entry.subFolder);
    if (!subFolder)
    {
        complain("refused " + entry.address + ": sub-folder \"" + entry.subFolder + "\" leaves the download folder");
        return;
    }
    if (!EntryRules::isRecordableVersion(entry.version))
    {
        complain("refused " + entry.address + ": the version \"" + entry.version
                 + "\" cannot be recorded as it is (line break, blanks or quotes at an end, or too long)");
        return;
    }
    if (fetchVerified(entry, *name, *subFolder))
        record(*name, entry.version);
}

bool Updater::fetchVerified(const ManifestEntry& entry, const std::string& name, const std::string& subFolder)
{
    const auto digest = EntryRules::digestOf(entry.sha256);
    const auto byteLimit = EntryRules::byteLimitOf(entry.size);
    if (!digest || !byteLimit)
    {
        complain("refused " + entry.address + ": its entry gives no SHA-256 or no usable size");
        return false;
    }
    const auto folder = m_downloads.enter(subFolder);
    if (!folder)
    {
        complain("refused " + entry.address + ": " + m_downloads.problem());
        return false;
    }
    const std::string label = m_folder + DownloadFolder::Name + subFolder;
    StagedFile staged(folder->fd(), label);
    if (!staged.ok())
    {
        complain(staged.problem());
        return false;
    }
    if (!m_http.download(entry.address, staged.fd(), *byteLimit))
    {
        complain("cannot download " + entry.address + ": " + m_http.lastError());
        return false;
    }
    if (Sha256::ofFile(staged.fd()) != digest)
    {
        complain("the content of " + entry.address + " does not match its manifest entry; the file is discarded");
        return false;
    }
    std::string signature;
    if (!m_http.get(entry.address + ".sig", signature, MaxSignatureBytes))
    {
        complain("no signature for " + entry.address + ": " + m_http.lastError());
        return false;
    }
    if (!m_key.verifyFile(staged.fd(), signature))
    {
        complain("the signature of " + entry.address + " is not valid; the file is discarded");
        return false;
    }
    if (!staged.commit(name))
    {
        complain(staged.problem());
        return false;
    }
    return true;
}

void Updater::record(const std::string& name, const std::string& version)
{
    // The flag goes first: should the version not be recorded, the file is
    // only fetched again next run, whereas a recorded version without the flag
    // would hide the new file from the client until some other file changes.
    if (!Profile::writeString(m_profile, Section, "NewVersion", "1")
        || !Profile::writeString(m_profile, Section, name, version))
        complain("cannot record the version of " + name + " in " + m_profile);
}

} // namespace kembo::updater
