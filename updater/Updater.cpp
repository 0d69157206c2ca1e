#include "Updater.h"

#include "EntryRules.h"
#include "Manifest.h"
#include "StagedFile.h"
#include "profile/Profile.h"

#include <filesystem>
#include <iostream>

namespace kembo::updater {

using platform::Profile;

namespace {

void complain(const std::string& text)
{
    std::cerr << "Renewo: " << text << '\n';
}

} // namespace

Updater::Updater(const std::string& programFolder)
    : m_folder(programFolder)
    , m_profile(programFolder + "Update.ini")
    , m_key(programFolder + PublisherKey::FileName)
{
}

void Updater::run()
{
    const std::string address = Profile::getString(m_profile, Section, "URL");
    if (address.empty())
        return;
    if (!EntryRules::isWebAddress(address))
    {
        complain("the manifest address is not an http or https URL: " + address);
        return;
    }
    std::string text;
    if (!m_http.get(address, text, MaxManifestBytes))
    {
        complain("cannot fetch the manifest " + address + ": " + m_http.lastError());
        return;
    }
    const Manifest manifest = Manifest::parse(text);
    if (!manifest.isXml())
    {
        complain("the manifest is not XML: " + address);
        return;
    }
    if (!m_key.usable())
        complain(m_key.problem() + "; no file can be updated");

    for (const ManifestEntry& entry : manifest.entries())
        update(entry);
    if (manifest.endsEarly())
        complain("an UpdateFile element has fewer than three attributes; the run ends there");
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
        complain("refused " + entry.address + ": the version holds a line break");
        return;
    }
    if (!m_key.usable())
        return;

    const std::string folder = m_folder + DownloadFolder + *subFolder;
    std::error_code error;
    std::filesystem::create_directories(folder.substr(0, folder.size() - 1), error);
    if (error)
    {
        complain("cannot create " + folder + ": " + error.message());
        return;
    }
    if (fetchVerified(entry.address, folder, *name))
        record(*name, entry.version);
}

bool Updater::fetchVerified(const std::string& address, const std::string& folder, const std::string& name)
{
    StagedFile staged(folder);
    if (!staged.ok())
    {
        complain(staged.problem());
        return false;
    }
    if (!m_http.download(address, staged.fd()))
    {
        complain("cannot download " + address + ": " + m_http.lastError());
        return false;
    }
    std::string signature;
    if (!m_http.get(address + ".sig", signature, MaxSignatureBytes))
    {
        complain("no signature for " + address + ": " + m_http.lastError());
        return false;
    }
    if (!m_key.verifyFile(staged.fd(), signature))
    {
        complain("the signature of " + address + " is not valid; the file is discarded");
        return false;
    }
    if (!staged.commit(folder + name))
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
