// Faults an update server or a local user can bring about, one row each: the
// real Renewo program in a throw-away program folder against a publisher's
// web server on loopback. Before each row the folder holds an old release of
// "KemboUpdate.exe" (version 1) and the publisher offers version 2.

#include "ProgramFolder.h"
#include "Sha256.h"
#include "UpdateSite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace kembo::updater::test {
namespace {

namespace fs = std::filesystem;

// Both releases are 25 bytes long (10 for the first line, 15 for the second), so their size cannot
// tell them apart, only their content.
constexpr const char* OldRelease = "#!/bin/sh\necho release 1\n";
constexpr const char* NewRelease = "#!/bin/sh\necho release 2\n";
// Relative to the program folder; an entry with an empty sub-folder is placed directly in
// "Renewo/".
constexpr const char* Program = "Renewo/KemboUpdate.exe";

// Everything a row may tamper with. Each row gets a new one, so no fault reaches the next row.
struct Scene
{
    UpdateSite site;
    ProgramFolder folder;

    std::string fileUrl() const { return site.url("/files/KemboUpdate.exe"); }

    /// Hidden files the program writes before a file is checked.
    bool stagedFilesLeft() const
    {
        // tree() covers the whole root, so a stray file is found in the lock folder or behind the
        // program folder as well.
        for (const std::string& path : folder.tree())
            if (path.find(".renewo-") != std::string::npos)
                return true;
        return false;
    }
};

// One row of the table. The test prepares a sound installation, then calls arrange, then act or a
// plain run, then makes the checks common to the rows, and last calls check. Rows fill the fields
// by position, so one that needs only check must still write out placed, environment and act
// before it.
struct Fault
{
    const char* name;
    std::function<void(Scene&)> arrange;
    const char* complaint; ///< part of what Renewo says on stderr
    bool placed = false;   ///< the new release is in place at the end
    std::vector<std::string> environment = {};
    /// Runs the program; one plain run unless the row needs more.
    std::function<std::string(Scene&, const std::vector<std::string>&)> act = {};
    /// Further checks of the row.
    std::function<void(Scene&)> check = {};
};

// The sound offer that many rows start from before they spoil one part of it.
void offerNewRelease(Scene& s, std::uint64_t serial = 1)
{
    s.site.publish("/files/KemboUpdate.exe", NewRelease);
    s.site.serveManifest({{"2", s.fileUrl(), ""}}, serial);
}

const Fault Faults[] = {
    {"ManifestChangedAfterSigning",
     [](Scene& s) {
         offerNewRelease(s);
         s.site.publish("/files/other.exe", "#!/bin/sh\necho planted\n");
         // Signs the manifest that names the right file, while the one served names the other.
         // Both the key and the signature are genuine; they just do not belong to the served text.
         const std::string signedText = s.site.manifest({{"2", s.fileUrl(), ""}});
         s.site.origin.set("/manifest.xml", s.site.manifest({{"2", s.site.url("/files/other.exe"), ""}}));
         s.site.origin.set("/manifest.xml.sig", s.site.key.sign(signedText));
     },
     "signature of the manifest"},
    {"ManifestSignedByAnotherKey",
     [](Scene& s) {
         offerNewRelease(s);
         // A well-formed signature, but from a new key that does not match the installed
         // Renewo.pub.
         s.site.origin.set("/manifest.xml.sig", SigningKey::generate().sign(s.site.manifest({{"2", s.fileUrl(), ""}})));
     },
     "signature of the manifest"},
    {"ManifestWithoutSignature",
     [](Scene& s) {
         offerNewRelease(s);
         // Only the signature is gone; the manifest itself is still served.
         s.site.origin.set("/manifest.xml.sig", UpdateOrigin::Reply{404});
     },
     "no signature for the manifest"},
    // An old release the publisher once signed (of the same length), served
    // where the new one belongs.
    {"SignedOldFileUnderASignedManifest",
     [](Scene& s) {
         offerNewRelease(s);
         const std::string withAHole = "#!/bin/sh\necho release 0\n";
         // This file is also 25 bytes long and carries a genuine signature by the right key.
         // Neither size nor signature gives it away, only the digest in the manifest.
         s.site.origin.set("/files/KemboUpdate.exe", withAHole);
         s.site.origin.set("/files/KemboUpdate.exe.sig", s.site.key.sign(withAHole));
     },
     "does not match its manifest entry"},
    {"EntryWithoutDigest",
     [](Scene& s) {
         s.site.publish("/files/KemboUpdate.exe", NewRelease);
         UpdateSite::Element bare{"2", s.fileUrl(), ""};
         // Without a digest nothing ties the file to this manifest, so the old release must stay.
         bare.bare = true;
         s.site.serveManifest({bare});
     },
     "gives no SHA-256"},
    {"OlderSerial",
     [](Scene& s) {
         s.folder.setProfile("ManifestSerial", "7");
         // Serial 6 is offered where 7 was accepted before. The refusal comes before the file is
         // asked for, hence no hits, and the record stays at 7 instead of dropping to 6.
         offerNewRelease(s, 6);
     },
     "older than the accepted 7",
     false,
     {},
     {},
     [](Scene& s) {
         EXPECT_EQ(s.site.origin.hits("/files/KemboUpdate.exe"), 0);
         EXPECT_EQ(s.folder.profile("ManifestSerial"), "7");
     }},
    {"ManifestWithoutSerial",
     [](Scene& s) {
         s.site.publish("/files/KemboUpdate.exe", NewRelease);
         s.site.serveManifest({{"2", s.fileUrl(), ""}}, std::nullopt);
     },
     "no serial"},
    {"EndlessBody",
     [](Scene& s) {
         offerNewRelease(s);
         UpdateOrigin::Reply endless{200, NewRelease};
         // The body outgrows the 25 bytes of the new release. The expected complaint names that
         // number, so the limit in force is the file's own size and not some general maximum.
         endless.endless = true;
         s.site.origin.set("/files/KemboUpdate.exe", endless);
     },
     "longer than 25 bytes"},
    {"Trickle",
     [](Scene& s) {
         offerNewRelease(s);
         UpdateOrigin::Reply trickle{200, NewRelease};
         // The row sets RENEWO_TIME_LIMIT=2 so that the program gives up by itself, long before
         // the 60 s after which run() would kill it and fail the test.
         trickle.trickle = std::chrono::milliseconds(100);
         s.site.origin.set("/files/KemboUpdate.exe", trickle);
     },
     "cannot download",
     false,
     {"RENEWO_TIME_LIMIT=2"}},
    {"LinkInTheFolder",
     [](Scene& s) {
         s.site.publish("/files/KemboUpdate.exe", NewRelease);
         // The link is the last folder of the first entry and lies in the middle of the second,
         // where "\" separates folders. Checking only the end of the path would miss the second.
         s.site.serveManifest({{"2", s.fileUrl(), "lnk"}, {"2", s.fileUrl(), "real\\lnk\\deeper"}});
         fs::create_directories(s.folder.root() + "/outside");
         fs::create_directories(s.folder.path() + "Renewo/real");
         fs::create_directory_symlink(s.folder.root() + "/outside", s.folder.path() + "Renewo/lnk");
         fs::create_directory_symlink(s.folder.root() + "/outside", s.folder.path() + "Renewo/real/lnk");
     },
     "is a link or not a folder",
     false,
     {},
     {},
     [](Scene& s) {
         // Not even the folder "deeper" may have been made through the link.
         EXPECT_TRUE(fs::is_empty(s.folder.root() + "/outside"));
         EXPECT_EQ(s.folder.profile("KemboUpdate.exe"), "1");
     }},
    {"FifoAtTheLockPath",
     [](Scene& s) {
         offerNewRelease(s);
         // The lock's name is written out here and must change together with InstanceLock::Name;
         // otherwise the FIFO would not be in the way.
         const std::string lock = s.folder.lockFolder() + "/MORLEN_AUTO_UPDATE_{907365518204461389}.lock";
         ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
     },
     "is not a regular file",
     false,
     {},
     {},
     [](Scene& s) { EXPECT_EQ(s.site.origin.totalHits(), 0); }},
    {"KilledRunThenANewRun",
     [](Scene& s) {
         offerNewRelease(s);
         UpdateOrigin::Reply held{200, NewRelease};
         // The reply is held back until release(), so the kill is sure to strike while the
         // download is unfinished.
         held.hold = true;
         s.site.origin.set("/files/KemboUpdate.exe", held);
     },
     "",
     true,
     {},
     [](Scene& s, const std::vector<std::string>& environment) {
         {
             const auto killed = s.folder.start({}, environment);
             // The staged file exists before the file is asked for.
             EXPECT_TRUE(s.site.origin.waitForHits("/files/KemboUpdate.exe", 1));
             killed->kill();
         }
         // Shows that the kill left a staged file behind. The common check afterwards expects
         // none, so the second run has to clear it away as well as place the release.
         EXPECT_TRUE(s.stagedFilesLeft());
         // Must come before the second run, which would otherwise wait for the same held reply.
         s.site.origin.release();
         return s.folder.run({}, environment);
     }},
    // The profile reader trims blanks and quotes: such a version would never
    // match its record, and the file would be fetched on every run.
    {"VersionsThatDoNotReadBack",
     [](Scene& s) {
         s.site.publish("/files/KemboUpdate.exe", NewRelease);
         std::vector<UpdateSite::Element> elements;
         // Blanks and a tab at the ends, paired and single quotes, and last a version with nothing
         // odd but its 1024 characters. The complaint need appear only once to satisfy the row;
         // the zero hits in its check show that none of the entries got as far as a download.
         for (const std::string& version : std::vector<std::string>{" 2", "2 ", "2\t", "\"2\"", "'2'", "\"2", "2'", std::string(1024, '2')})
             elements.push_back({version, s.fileUrl(), ""});
         s.site.serveManifest(elements);
     },
     "cannot be recorded as it is",
     false,
     {},
     {},
     [](Scene& s) { EXPECT_EQ(s.site.origin.hits("/files/KemboUpdate.exe"), 0); }},
};

// GoogleTest finds this by argument lookup and prints the row's name instead of the raw bytes of
// the struct.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class RenewoFault : public ::testing::TestWithParam<Fault>
{
};

// Whatever the row does, the program file, its recorded version and "NewVersion" must agree: all
// of the new release or all of the old, with no staged file left.
TEST_P(RenewoFault, LeavesTheInstallationSound)
{
    const Fault& fault = GetParam();
    Scene scene;
    scene.folder.write("Renewo.pub", scene.site.key.publicPem());
    scene.folder.setProfile("URL", scene.site.url("/manifest.xml"));
    scene.folder.write(Program, OldRelease);
    scene.folder.setProfile("KemboUpdate.exe", "1");
    // Comes after the sound set-up so that a row can overwrite any part of it.
    fault.arrange(scene);

    const std::string errors = fault.act ? fault.act(scene, fault.environment)
                                         : scene.folder.run({}, fault.environment);
    // Keeps the program's stderr in the test report even when the row passes.
    RecordProperty("stderr", errors);

    EXPECT_NE(errors.find(fault.complaint), std::string::npos) << errors;
    EXPECT_EQ(scene.folder.read(Program), fault.placed ? NewRelease : OldRelease);
    EXPECT_EQ(scene.folder.profile("KemboUpdate.exe"), fault.placed ? "2" : "1");
    // "NewVersion" exists only after a file was placed, and then holds "1", not the version "2".
    EXPECT_EQ(scene.folder.profile("NewVersion"), fault.placed ? std::optional<std::string>("1") : std::nullopt);
    EXPECT_FALSE(scene.stagedFilesLeft());
    if (fault.check)
        fault.check(scene);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, RenewoFault, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

} // namespace
} // namespace kembo::updater::test
