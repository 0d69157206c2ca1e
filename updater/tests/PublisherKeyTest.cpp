/*
 * Checks that PublisherKey accepts a signature only for the same content under the same key, in
 * memory and from an open file. The fixture writes key files into a temporary program folder and
 * signs with a newly generated key. Key files that are missing, not a key or of another kind must
 * leave the object unusable, and verification must then fail even for a genuine signature.
 */
#include "ProgramFolder.h"
#include "SigningKey.h"
#include "PublisherKey.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kembo::updater::test {
namespace {

class PublisherKeyTest : public ::testing::Test
{
protected:
    std::string keyFile(const std::string& name, const std::string& pem)
    {
        folder.write(name, pem);
        return folder.path() + name;
    }

    // GoogleTest builds a new fixture for each test, so no key or file carries over to the next
    // one.
    const SigningKey publisher = SigningKey::generate();
    ProgramFolder folder;
};

TEST_F(PublisherKeyTest, AcceptsOnlyTheSignatureOfTheSameContent)
{
    const PublisherKey key(keyFile("key.pem", publisher.publicPem()));
    ASSERT_TRUE(key.usable()) << key.problem();
    const std::string content = "release 4.1.9";
    const std::string signature = publisher.sign(content);

    EXPECT_TRUE(key.verify(content.data(), content.size(), signature));
    // From here on one thing differs at a time: the content is a byte short, one bit of the
    // signature is flipped, it is a byte too long, it is empty, or it comes from another key.
    EXPECT_FALSE(key.verify(content.data(), content.size() - 1, signature));
    std::string flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(key.verify(content.data(), content.size(), flipped));
    EXPECT_FALSE(key.verify(content.data(), content.size(), signature + "x"));
    EXPECT_FALSE(key.verify(content.data(), content.size(), ""));
    EXPECT_FALSE(key.verify(content.data(), content.size(), SigningKey::generate().sign(content)));
}

TEST_F(PublisherKeyTest, VerifiesWholeFilesIncludingEmptyOnes)
{
    const PublisherKey key(keyFile("key.pem", publisher.publicPem()));
    // An empty file has a valid signature too, so having nothing to read must not count as a
    // failure or as a match for any signature.
    for (const std::string& content : {std::string(), std::string(300000, 'k')})
    {
        folder.write("data", content);
        const int fd = ::open((folder.path() + "data").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(key.verifyFile(fd, publisher.sign(content))) << content.size();
        // A genuine signature by the right key, but of content one byte longer.
        EXPECT_FALSE(key.verifyFile(fd, publisher.sign(content + "!"))) << content.size();
        ::close(fd);
    }
}

TEST_F(PublisherKeyTest, MissingOrForeignKeyVerifiesNothing)
{
    const std::string content = "data";
    // The signature is good, so a refusal below can come only from the key file.
    const std::string signature = publisher.sign(content);
    // X25519 is a valid public key of another kind, which must not pass for the publisher's.
    for (const std::string& file : {folder.path() + "absent.pem", keyFile("text.pem", "not a key"),
                                    keyFile("x25519.pem", SigningKey::generate("X25519").publicPem())})
    {
        const PublisherKey key(file);
        EXPECT_FALSE(key.usable()) << file;
        // An unusable key must also say why.
        EXPECT_FALSE(key.problem().empty());
        EXPECT_FALSE(key.verify(content.data(), content.size(), signature));
    }
}

} // namespace
} // namespace kembo::updater::test
