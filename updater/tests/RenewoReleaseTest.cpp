// A release signed with the publisher's tool renewo-sign, served as it is
// laid out, and installed by the real Renewo program.

#include "ProgramFolder.h"
#include "SigningKey.h"
#include "UpdateOrigin.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kembo::updater::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from an unsigned site on disk. sign() lets the tool work on that folder and
// serveSite() copies the result into the origin. The origin answers from its own copies, so every
// signing needs a serveSite() after it before the program can see the new manifest.
class RenewoRelease : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(keyFile, key.privatePem());
        writeFile(site + "kembo/KemboUpdate.exe", "#!/bin/sh\necho release 2\n");
        writeFile(site + "kembo/skins/skin.rcc", std::string(100000, 's'));
        // The manifest starts with a version, an address and a folder per file, and no Serial. The
        // tests later find the serial in this same path, so the tool writes its result back into
        // the file it was given.
        writeFile(site + "kembo/update.xml",
                  "<?xml version=\"1.0\"?>\n<UpdateFiles>\n"
                  "  <UpdateFile Version=\"2\" URL=\"" + origin.url("/kembo/KemboUpdate.exe") + "\" Folder=\"\"/>\n"
                  "  <UpdateFile Version=\"2\" URL=\"" + origin.url("/kembo/skins/skin.rcc") + "\" Folder=\"res\\skins\"/>\n"
                  "</UpdateFiles>\n");
        folder.write("Renewo.pub", key.publicPem());
        folder.setProfile("URL", origin.url("/kembo/update.xml"));
    }

    static void writeFile(const std::string& path, const std::string& content)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    /// Runs renewo-sign over the site; returns its exit code.
    std::optional<int> sign(const std::vector<std::string>& extra = {}, const std::string& address = {})
    {
        // An empty address stands for the origin's root, which is where both file addresses in the
        // manifest begin.
        std::vector<std::string> arguments = {RENEWO_SIGN_BINARY, "--key", keyFile, "--site", site,
                                              "--address", address.empty() ? origin.url("/") : address};
        // Extra options go in before the manifest path, which stays the last argument.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(site + "kembo/update.xml");
        const auto code = kembo::test::ChildProcess::run(arguments, kembo::test::ChildProcess::Output::files(log));
        RecordProperty("renewo-sign", readFile(log + ".err"));
        return code;
    }

    /// Serves every file of the site folder at its path below the origin.
    void serveSite()
    {
        for (const auto& entry : fs::recursive_directory_iterator(site))
        {
            // The path below the site folder becomes the request path, so site +
            // "kembo/skins/skin.rcc" is served at "/kembo/skins/skin.rcc", as the manifest says.
            // Whatever the tool has put beside the files is served too.
            if (entry.is_regular_file())
                origin.set("/" + fs::relative(entry.path(), site).string(), readFile(entry.path()));
        }
    }

    UpdateOrigin origin;
    const SigningKey key = SigningKey::generate();
    ProgramFolder folder;
    // These three paths are built from folder.root(), so they must stay declared after folder:
    // members are initialised in the order of declaration.
    const std::string keyFile = folder.root() + "-publisher.key";
    const std::string site = folder.root() + "-site/";
    const std::string log = folder.root() + "-sign.log";

    void TearDown() override
    {
        // The error_code overloads keep the clean-up from throwing, for instance when a test ended
        // before the log was written.
        std::error_code ignored;
        fs::remove_all(site, ignored);
        for (const std::string& file : {keyFile, log, log + ".err"})
            fs::remove(file, ignored);
    }
};

TEST_F(RenewoRelease, SignedWithTheToolInstallsEndToEnd)
{
    ASSERT_EQ(sign(), 0);
    serveSite();

    const std::string errors = folder.run();

    EXPECT_EQ(errors, "");
    EXPECT_EQ(folder.read("Renewo/KemboUpdate.exe"), "#!/bin/sh\necho release 2\n");
    EXPECT_EQ(folder.read("Renewo/res/skins/skin.rcc"), std::string(100000, 's'));
    EXPECT_EQ(folder.profile("KemboUpdate.exe"), "2");
    EXPECT_EQ(folder.profile("skin.rcc"), "2");
    EXPECT_EQ(folder.profile("NewVersion"), "1");
    EXPECT_EQ(folder.profile("ManifestSerial"), "1");

    // Signing again moves the serial on; the installation follows it.
    ASSERT_EQ(sign(), 0);
    serveSite();
    EXPECT_EQ(folder.run(), "");
    EXPECT_EQ(folder.profile("ManifestSerial"), "2");
    // Two runs but one download: the second manifest still offers version 2, which the first run
    // recorded.
    EXPECT_EQ(origin.hits("/kembo/KemboUpdate.exe"), 1);
}

TEST_F(RenewoRelease, ToolRefusesWhatItCannotVouchFor)
{
    // Sets the starting point for the first refused case: after serial 5, a serial of 4 is a step
    // back.
    ASSERT_EQ(sign({"--serial", "5"}), 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--serial", "4"}, {}},                           // would go back
        {{}, "http://elsewhere.test/"},                    // files not below the site address
        {{"--serial", "x"}, {}},
        {{"--unknown", "1"}, {}},
    };
    // Read after the one accepted signing, so that the comparison below shows that no refused call
    // changed the manifest.
    const std::string signedManifest = readFile(site + "kembo/update.xml");
    for (const auto& [extra, address] : refused)
        EXPECT_NE(sign(extra, address), 0) << (extra.empty() ? address : extra[0]);

    EXPECT_EQ(readFile(site + "kembo/update.xml"), signedManifest);
    EXPECT_NE(signedManifest.find("Serial=\"5\""), std::string::npos) << signedManifest;
}

} // namespace
} // namespace kembo::updater::test
