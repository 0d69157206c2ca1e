// Runs the real Renewo program in throw-away program folders against a
// publisher's web server on loopback.

#include "ProgramFolder.h"
#include "Sha256.h"
#include "UpdateSite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace kembo::updater::test {
namespace {

using Element = UpdateSite::Element;

std::string sha256(const std::string& content)
{
    return Sha256::hex(content.data(), content.size());
}

// SetUp gives the program folder the two things a run needs, the publisher's key and the manifest
// address. A test then publishes files, serves a manifest that lists them, calls run() and looks
// at the folder, the recorded values and the request counts.
class RenewoRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("Renewo.pub", publisher.publicPem());
        folder.setProfile("URL", origin.url("/manifest.xml"));
    }

    void publish(const std::string& path, const std::string& content) { site.publish(path, content); }
    void serveManifest(const std::vector<Element>& elements) { site.serveManifest(elements); }

    std::string run()
    {
        const std::string errors = folder.run();
        RecordProperty("stderr", errors);
        return errors;
    }

    /// Hidden files the program writes before a file is checked.
    bool leftStagedFiles() const
    {
        for (const std::string& path : folder.tree())
            if (path.find(".renewo-") != std::string::npos)
                return true;
        return false;
    }

    // Must stay declared before origin and publisher, which are references to its members, and
    // before folder, so that the web server outlives the program folder.
    UpdateSite site;
    UpdateOrigin& origin = site.origin;
    const SigningKey& publisher = site.key;
    ProgramFolder folder;
};

TEST_F(RenewoRun, SignedFileIsDownloadedAndRecorded)
{
    publish("/files/Kembo.dat", "new program data");
    serveManifest({{"4.1.9", origin.url("/files/Kembo.dat"), ""}});

    run();

    EXPECT_EQ(folder.read("Renewo/Kembo.dat"), "new program data");
    EXPECT_EQ(folder.profile("Kembo.dat"), "4.1.9");
    EXPECT_EQ(folder.profile("NewVersion"), "1");
    EXPECT_FALSE(leftStagedFiles());
}

TEST_F(RenewoRun, DownloadedProgramCanBeRun)
{
    publish("/files/KemboUpdate.exe", "#!/bin/sh\nexit 0\n");
    publish("/files/notes.txt", "plain text");
    serveManifest({{"2", origin.url("/files/KemboUpdate.exe"), ""}, {"2", origin.url("/files/notes.txt"), ""}});

    run();

    const auto perms = [&](const std::string& name) {
        return std::filesystem::status(folder.path() + "Renewo/" + name).permissions();
    };
    // Permissions are a bit mask, so the owner's execute bit is singled out before comparing. The
    // program must have it and the text file must not.
    EXPECT_NE(perms("KemboUpdate.exe") & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_EQ(perms("notes.txt") & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

// The recorded text equals the offered one, so the run should stop at the manifest: one request
// for it, none for the file or its signature, and no NewVersion mark.
TEST_F(RenewoRun, RecordedVersionIsSkippedWithoutFetchingTheFile)
{
    publish("/files/Kembo.dat", "data");
    serveManifest({{"4.1.9", origin.url("/files/Kembo.dat"), ""}});
    folder.setProfile("Kembo.dat", "4.1.9");

    run();

    EXPECT_EQ(origin.hits("/manifest.xml"), 1);
    EXPECT_EQ(origin.hits("/files/Kembo.dat"), 0);
    EXPECT_EQ(origin.hits("/files/Kembo.dat.sig"), 0);
    EXPECT_FALSE(folder.exists("Renewo/Kembo.dat"));
    EXPECT_EQ(folder.profile("NewVersion"), std::nullopt);
}

TEST_F(RenewoRun, AnyOtherVersionTextIsDownloaded)
{
    struct Case
    {
        std::string recorded;
        std::string offered;
    };
    // Each pair would mislead a comparison by order or by number: 1.9 is lower than 2.0, "Beta"
    // differs only in case, 1.0.0 adds just a zero, and "x" is no number. All four must be
    // downloaded, so only identical text counts as already installed.
    const std::vector<Case> cases = {{"2.0", "1.9"}, {"beta", "Beta"}, {"1.0", "1.0.0"}, {"7", "x"}};
    std::vector<Element> elements;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const std::string name = "file" + std::to_string(i);
        publish("/files/" + name, "content " + name);
        folder.setProfile(name, cases[i].recorded);
        elements.push_back({cases[i].offered, origin.url("/files/" + name), ""});
    }
    serveManifest(elements);

    run();

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const std::string name = "file" + std::to_string(i);
        EXPECT_EQ(folder.read("Renewo/" + name), "content " + name) << cases[i].offered;
        EXPECT_EQ(folder.profile(name), cases[i].offered);
    }
}

TEST_F(RenewoRun, SameFileNameSharesOneRecord)
{
    publish("/a/setup.exe", "first");
    publish("/b/setup.exe", "second");
    // Both addresses end in setup.exe and differ only in folder. The files land in separate
    // sub-folders, but the version is recorded under the bare file name, so the later entry's "2"
    // is what remains.
    serveManifest({{"1", origin.url("/a/setup.exe"), "one"}, {"2", origin.url("/b/setup.exe"), "two"}});

    run();

    EXPECT_EQ(folder.read("Renewo/one/setup.exe"), "first");
    EXPECT_EQ(folder.read("Renewo/two/setup.exe"), "second");
    EXPECT_EQ(folder.profile("setup.exe"), "2");
}

TEST_F(RenewoRun, BackslashSubFolderIsCreatedLevelByLevel)
{
    publish("/dl/setup.exe", "installer");
    serveManifest({{"3", origin.url("/dl/setup.exe"), "bin\\tools"}});

    run();

    EXPECT_EQ(folder.read("Renewo/bin/tools/setup.exe"), "installer");
}

TEST_F(RenewoRun, NewVersionStaysAfterARunWithoutChanges)
{
    publish("/files/Kembo.dat", "data");
    serveManifest({{"1", origin.url("/files/Kembo.dat"), ""}});

    run();
    ASSERT_EQ(folder.profile("NewVersion"), "1");
    run();

    EXPECT_EQ(origin.hits("/manifest.xml"), 2);
    // The second run asks for the manifest again but not for the file, whose version is recorded
    // by then. NewVersion is left as it was rather than cleared.
    EXPECT_EQ(origin.hits("/files/Kembo.dat"), 1);
    EXPECT_EQ(folder.profile("NewVersion"), "1");
}

TEST_F(RenewoRun, WithoutAnAddressNothingIsFetched)
{
    // Replaces the address from SetUp. The manifest is still served, so a request for it would
    // show up in totalHits().
    folder.setProfile("URL", "");
    serveManifest({});

    run();

    EXPECT_EQ(origin.totalHits(), 0);
    EXPECT_TRUE(folder.exists("Renewo"));
}

TEST_F(RenewoRun, UnusableManifestDownloadsNothing)
{
    publish("/files/Kembo.dat", "data");
    // A complete entry for a file that really is published, with the right digest and its size of
    // 4 bytes. Each reply below spoils it in one way, or replaces it, so a download would mean
    // that the spoiled reply had been accepted.
    const std::string element = "<UpdateFiles Serial=\"1\"><UpdateFile v=\"1\" a=\"" + origin.url("/files/Kembo.dat")
        + "\" s=\"\" h=\"" + sha256("data") + "\" n=\"4\"/></UpdateFiles>";
    const std::vector<UpdateOrigin::Reply> replies = {
        {404, element, {}, {}, false},                       // an error page is not the manifest
        {200, element.substr(0, element.size() - 3), {}, {}, false}, // not well-formed
        {200, "plain text, not XML", {}, {}, false},
        {200, element, {}, 8, false},                        // cut off mid-way
    };
    for (const auto& reply : replies)
    {
        origin.set("/manifest.xml", reply);
        // The signature covers the whole body of each reply, so a missing or foreign signature is
        // not what makes these manifests unusable. The last reply is signed in full although only
        // 8 bytes of it are sent.
        origin.set("/manifest.xml.sig", publisher.sign(reply.body));
        run();
    }

    EXPECT_EQ(origin.hits("/manifest.xml"), static_cast<int>(replies.size()));
    EXPECT_EQ(origin.hits("/files/Kembo.dat"), 0);
    EXPECT_EQ(folder.profile("NewVersion"), std::nullopt);
}

TEST_F(RenewoRun, ElementWithTooFewAttributesEndsTheRun)
{
    publish("/files/one", "1");
    publish("/files/three", "3");
    // The first element has six attributes, of which the last is surplus, and is installed. The
    // second has only two, and the run ends there: the third is published and signed but must not
    // even be requested. The attribute names are arbitrary letters here, so the first element can
    // only be understood by the order of its attributes.
    site.serveSigned("/manifest.xml",
                     "<UpdateFiles Serial=\"1\"><UpdateFile a=\"1\" b=\"" + origin.url("/files/one") + "\" c=\"\" d=\""
                         + sha256("1") + "\" e=\"1\" f=\"ignored\"/>"
                         + "<UpdateFile a=\"1\" b=\"" + origin.url("/files/two") + "\"/>"
                         + "<UpdateFile a=\"1\" b=\"" + origin.url("/files/three") + "\" c=\"\" d=\""
                         + sha256("3") + "\"/></UpdateFiles>");

    run();

    EXPECT_EQ(folder.profile("one"), "1");
    EXPECT_EQ(origin.hits("/files/two"), 0);
    EXPECT_EQ(origin.hits("/files/three"), 0);
    EXPECT_EQ(folder.profile("three"), std::nullopt);
}

TEST_F(RenewoRun, FileWithoutValidSignatureIsDiscardedAndTheRunGoesOn)
{
    // An older copy with its recorded version, to show that a rejected download changes neither of
    // them.
    folder.write("Renewo/forged.dat", "old forged");
    folder.setProfile("forged.dat", "1");
    // Every entry has the right digest: only the files' own signatures are wrong.
    site.place("/files/forged.dat", {200, "tampered"});
    // A genuine signature by the right key, but for other content. The next files have no
    // signature at all, one cut to its first 63 bytes, and one made by a different key.
    origin.set("/files/forged.dat.sig", publisher.sign("the real content"));
    site.place("/files/unsigned.dat", {200, "no signature at all"});
    site.place("/files/short.dat", {200, "signature cut short"});
    origin.set("/files/short.dat.sig", publisher.sign("signature cut short").substr(0, 63));
    const SigningKey stranger = SigningKey::generate();
    site.place("/files/stranger.dat", {200, "signed by someone else"});
    origin.set("/files/stranger.dat.sig", stranger.sign("signed by someone else"));
    // Listed after the four bad files, so its installation shows that a rejected file does not end
    // the run.
    publish("/files/good.dat", "good");
    serveManifest({{"2", origin.url("/files/forged.dat"), ""},
                   {"2", origin.url("/files/unsigned.dat"), ""},
                   {"2", origin.url("/files/short.dat"), ""},
                   {"2", origin.url("/files/stranger.dat"), ""},
                   {"2", origin.url("/files/good.dat"), ""}});

    run();

    EXPECT_EQ(folder.read("Renewo/forged.dat"), "old forged");
    EXPECT_EQ(folder.profile("forged.dat"), "1");
    for (const std::string name : {"unsigned.dat", "short.dat", "stranger.dat"})
    {
        EXPECT_FALSE(folder.exists("Renewo/" + name)) << name;
        EXPECT_EQ(folder.profile(name), std::nullopt) << name;
    }
    EXPECT_EQ(folder.read("Renewo/good.dat"), "good");
    EXPECT_EQ(folder.profile("good.dat"), "2");
    EXPECT_FALSE(leftStagedFiles());
}

TEST_F(RenewoRun, FailedFileIsTriedAgainNextRun)
{
    origin.set("/files/late.dat", UpdateOrigin::Reply{503, "busy", {}, {}, false});
    // Digest and size are given by hand because the manifest is built before the real content is
    // published; otherwise they would describe the "busy" error body. "finally" has 7 bytes.
    serveManifest({{"5", origin.url("/files/late.dat"), "", sha256("finally"), "7"}});
    run();
    ASSERT_EQ(folder.profile("late.dat"), std::nullopt);

    // The manifest is left alone, as it already describes this content. The second run asks for
    // the file again because the failed one recorded no version.
    publish("/files/late.dat", "finally");
    run();

    EXPECT_EQ(folder.read("Renewo/late.dat"), "finally");
    EXPECT_EQ(folder.profile("late.dat"), "5");
}

TEST_F(RenewoRun, WithoutThePublisherKeyNothingIsAccepted)
{
    // Takes away the key that SetUp wrote. The file, manifest and signatures stay valid, so the
    // missing key is the only reason to refuse them.
    std::filesystem::remove(folder.path() + "Renewo.pub");
    publish("/files/Kembo.dat", "data");
    serveManifest({{"1", origin.url("/files/Kembo.dat"), ""}});

    const std::string errors = run();

    EXPECT_FALSE(folder.exists("Renewo/Kembo.dat"));
    EXPECT_EQ(folder.profile("Kembo.dat"), std::nullopt);
    EXPECT_EQ(folder.profile("NewVersion"), std::nullopt);
    EXPECT_NE(errors.find("Renewo.pub"), std::string::npos) << errors;
}

TEST_F(RenewoRun, ManifestPathsCannotLeaveTheDownloadFolder)
{
    const std::string outside = folder.root() + "/outside";
    // Entries are refused for their file name, their sub-folder or the scheme of their address.
    // The name "URL" matters because versions are recorded under file names, next to the setting
    // URL that holds the manifest address.
    const std::vector<Element> refused = {
        {"1", origin.url("/files/"), ""},                      // empty name
        {"1", origin.url("/files/a\\..\\..\\evil"), ""},       // backslash in the name
        {"1", origin.url("/files/..\\evil"), ""},
        {"1", origin.url("/files/URL"), ""},                   // would rewrite the manifest address
        {"1", origin.url("/files/x=y"), ""},
        {"1", origin.url("/files/sub.dat"), "../.."},
        {"1", origin.url("/files/sub.dat"), "a\\..\\..\\.."},
        {"1", origin.url("/files/sub.dat"), "ok/../../x"},
        {"1", origin.url("/files/sub.dat"), outside},          // absolute
        {"1", origin.url("/files/sub.dat"), "\\outside"},
        {"1", "ftp://127.0.0.1/sub.dat", ""},
        {"1", "file://" + outside + "/sub.dat", ""},
    };
    // Publishes these names with valid signatures and matching digests, so the web entries that
    // point to them can be turned down only for their name or folder.
    for (const std::string name : {"a\\..\\..\\evil", "..\\evil", "URL", "x=y", "sub.dat"})
        publish("/files/" + name, "payload");
    std::vector<Element> elements = refused;
    publish("/files/good.dat", "good");
    // The one acceptable entry comes last, so the run has to get past every refused one. Its
    // folder "." means the download folder itself.
    elements.push_back({"9", origin.url("/files/good.dat"), "."});
    serveManifest(elements);

    run();

    EXPECT_EQ(folder.read("Renewo/good.dat"), "good");
    EXPECT_EQ(folder.profile("URL"), origin.url("/manifest.xml"));
    // Five entries name this file with a bad folder, and none may cause a request: the folder has
    // to be checked before the download.
    EXPECT_EQ(origin.hits("/files/sub.dat"), 0);
    // Comparing the whole tree also catches a stray file or an empty folder left by a refused
    // entry, such as "ok" or "a".
    const std::vector<std::string> expected = {"lock",
                                               "lock/MORLEN_AUTO_UPDATE_{907365518204461389}.lock",
                                               "prog",
                                               "prog/Renewo",
                                               "prog/Renewo.exe",
                                               "prog/Renewo.pub",
                                               "prog/Renewo/good.dat",
                                               "prog/Update.ini"};
    EXPECT_EQ(folder.tree(), expected);
}

TEST_F(RenewoRun, RedirectsAreFollowedOnlyToTheWeb)
{
    publish("/files/real.dat", "real");
    // The file and its signature are redirected separately. Nothing is placed at /moved.dat
    // through the site, so the manifest entry needs the digest and size of "real" spelled out.
    origin.set("/moved.dat", UpdateOrigin::Reply{302, {}, origin.url("/files/real.dat"), {}, false});
    origin.set("/moved.dat.sig", UpdateOrigin::Reply{302, {}, origin.url("/files/real.dat.sig"), {}, false});
    // This file exists, and its signature, digest and size of 10 bytes all match. If the redirect
    // to a file address were followed, the later checks would pass, so the test depends on the
    // redirect itself being refused.
    folder.write("secret", "local file");
    origin.set("/local.dat", UpdateOrigin::Reply{302, {}, "file://" + folder.path() + "secret", {}, false});
    origin.set("/local.dat.sig", publisher.sign("local file"));
    serveManifest({{"1", origin.url("/moved.dat"), "", sha256("real"), "4"},
                   {"1", origin.url("/local.dat"), "", sha256("local file"), "10"}});

    run();

    EXPECT_EQ(folder.read("Renewo/moved.dat"), "real");
    EXPECT_FALSE(folder.exists("Renewo/local.dat"));
    EXPECT_EQ(folder.profile("local.dat"), std::nullopt);
}

TEST_F(RenewoRun, InterruptedDownloadLeavesTheOldFile)
{
    folder.write("Renewo/Kembo.dat", "old copy");
    folder.setProfile("Kembo.dat", "1");
    const std::string fresh(256 * 1024, 'n');
    // Announces 256 KiB and closes after 100 KiB. place() still takes digest and size from the
    // whole body, and the signature covers it too, so only the broken transfer is at fault.
    site.place("/files/Kembo.dat", UpdateOrigin::Reply{200, fresh, {}, 100 * 1024, false});
    origin.set("/files/Kembo.dat.sig", publisher.sign(fresh));
    serveManifest({{"2", origin.url("/files/Kembo.dat"), ""}});

    run();

    EXPECT_EQ(origin.hits("/files/Kembo.dat"), 1);
    EXPECT_EQ(folder.read("Renewo/Kembo.dat"), "old copy");
    EXPECT_EQ(folder.profile("Kembo.dat"), "1");
    EXPECT_EQ(folder.profile("NewVersion"), std::nullopt);
    EXPECT_FALSE(leftStagedFiles());
}

TEST_F(RenewoRun, SecondInstanceExitsWhileTheFirstRuns)
{
    // The last argument holds the answer back until release(), which keeps the first program
    // running, with its lock, for as long as the test needs.
    origin.set("/manifest.xml", UpdateOrigin::Reply{200, "<UpdateFiles/>", {}, {}, true});
    ProgramFolder other;
    other.setProfile("URL", origin.url("/other.xml"));
    other.write("Renewo.pub", publisher.publicPem());
    origin.set("/other.xml", "<UpdateFiles/>");

    auto first = std::async(std::launch::async, [&] { return folder.run(); });
    // The first instance asks for its manifest only while it holds the lock.
    const bool firstHoldsTheLock = origin.waitForHits("/manifest.xml", 1);
    // The second program has its own folder but is given the first one's lock folder, which is
    // what makes the two compete. It is skipped if the first did not ask for its manifest in time,
    // as the result would then mean nothing.
    const std::string errors = firstHoldsTheLock ? other.run(folder.lockFolder()) : std::string();
    // Release and get() come before the ASSERT on purpose. An ASSERT that fails returns at once,
    // and the destructor of the future would then wait for a program whose answer is still held.
    origin.release();
    first.get();
    ASSERT_TRUE(firstHoldsTheLock);

    EXPECT_EQ(origin.hits("/other.xml"), 0);
    EXPECT_FALSE(other.exists("Renewo"));
    EXPECT_NE(errors.find("another instance"), std::string::npos) << errors;

    // With the first program finished, the same call gets through to its manifest, so the earlier
    // exit was due to the lock alone.
    other.run(folder.lockFolder());
    EXPECT_EQ(origin.hits("/other.xml"), 1);
}

} // namespace
} // namespace kembo::updater::test
