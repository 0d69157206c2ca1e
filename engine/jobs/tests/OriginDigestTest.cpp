#include "jobs/OriginDigest.h"

#include "support/TestOrigin.h"

#include <Poco/Base64Decoder.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kembo::engine::test {
namespace {

using Poco::Net::HTTPResponse;
using kembo::test::TestOrigin;

// SHA-256 and MD5 of "abc", as the headers carry them.
const std::string AbcSha256 = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
const std::string AbcMd5 = "kAFQmDzST7DWlj99KOF/cg==";

std::string decoded(const std::string& base64)
{
    std::istringstream in(base64);
    Poco::Base64Decoder decoder(in);
    return std::string((std::istreambuf_iterator<char>(decoder)), std::istreambuf_iterator<char>());
}

TEST(OriginDigestTest, TheWholeFilesDigestIsTakenFromTheHeadersThatDescribeIt)
{
    struct Case
    {
        const char* what;
        HTTPResponse::HTTPStatus status;
        std::vector<std::pair<std::string, std::string>> headers;
        OriginDigest::Algorithm algorithm;
    } cases[] = {
        {"sha-256 on 200", HTTPResponse::HTTP_OK, {{"Repr-Digest", "sha-256=:" + AbcSha256 + ":"}},
         OriginDigest::Algorithm::Sha256},
        {"sha-256 on a part", HTTPResponse::HTTP_PARTIAL_CONTENT, {{"Repr-Digest", "sha-256=:" + AbcSha256 + ":"}},
         OriginDigest::Algorithm::Sha256},
        {"among other members", HTTPResponse::HTTP_OK,
         {{"Repr-Digest", "sha-512=:AAAA:, SHA-256=:" + AbcSha256 + ":"}}, OriginDigest::Algorithm::Sha256},
        {"MD5 on 200", HTTPResponse::HTTP_OK, {{"Content-MD5", AbcMd5}}, OriginDigest::Algorithm::Md5},
        {"sha-256 before MD5", HTTPResponse::HTTP_OK,
         {{"Content-MD5", AbcMd5}, {"Repr-Digest", "sha-256=:" + AbcSha256 + ":"}}, OriginDigest::Algorithm::Sha256},
        {"MD5 of a part describes the part", HTTPResponse::HTTP_PARTIAL_CONTENT, {{"Content-MD5", AbcMd5}},
         OriginDigest::Algorithm::None},
        {"no colons", HTTPResponse::HTTP_OK, {{"Repr-Digest", "sha-256=" + AbcSha256}}, OriginDigest::Algorithm::None},
        {"too short", HTTPResponse::HTTP_OK, {{"Repr-Digest", "sha-256=:AAAA:"}}, OriginDigest::Algorithm::None},
        {"not base64", HTTPResponse::HTTP_OK, {{"Repr-Digest", "sha-256=:" + std::string(44, '*') + ":"}},
         OriginDigest::Algorithm::None},
        {"only other algorithms", HTTPResponse::HTTP_OK, {{"Repr-Digest", "sha-512=:" + AbcSha256 + ":"}},
         OriginDigest::Algorithm::None},
        {"an error page", HTTPResponse::HTTP_NOT_FOUND, {{"Repr-Digest", "sha-256=:" + AbcSha256 + ":"}},
         OriginDigest::Algorithm::None},
        {"none", HTTPResponse::HTTP_OK, {}, OriginDigest::Algorithm::None},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HTTPResponse response(c.status);
        for (const auto& [name, value] : c.headers)
            response.set(name, value);
        const OriginDigest digest = OriginDigest::of(response);
        EXPECT_EQ(digest.algorithm(), c.algorithm);
        if (c.algorithm == OriginDigest::Algorithm::Sha256)
            EXPECT_EQ(digest.bytes(), decoded(AbcSha256));
        if (c.algorithm == OriginDigest::Algorithm::Md5)
            EXPECT_EQ(digest.bytes(), decoded(AbcMd5));
    }
}

TEST(OriginDigestTest, AFileMatchesOnlyWhenEveryByteIsTheOrigins)
{
    Poco::TemporaryFile path;
    const std::uint64_t size = 3 * 1024 * 1024 + 5;
    std::string content = TestOrigin::content(0, size);
    std::ofstream(path.path(), std::ios::binary) << content << "tail";
    const OriginDigest sha(OriginDigest::Algorithm::Sha256, decoded(TestOrigin::sha256Of(size)));
    const OriginDigest md5(OriginDigest::Algorithm::Md5, decoded(TestOrigin::md5Of(size)));
    EXPECT_TRUE(sha.matchesFile(path.path(), size));
    EXPECT_TRUE(md5.matchesFile(path.path(), size));
    EXPECT_FALSE(sha.matchesFile(path.path(), size + 4)); // the bytes beyond are not the file's
    EXPECT_FALSE(sha.matchesFile(path.path(), size + 5)); // shorter than asked
    content[size / 2] = static_cast<char>(content[size / 2] ^ 1);
    std::ofstream(path.path(), std::ios::binary) << content;
    EXPECT_FALSE(sha.matchesFile(path.path(), size));
    EXPECT_FALSE(md5.matchesFile(path.path(), size));
    EXPECT_FALSE(OriginDigest().matchesFile(path.path(), size));
}

} // namespace
} // namespace kembo::engine::test
