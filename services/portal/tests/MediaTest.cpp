// Sample media: what ffmpeg makes of each format, and byte ranges when they are served.
#include "PortalFixture.h"

#include "MediaGenerator.h"
#include "MediaDigests.h"
#include "MediaRequestHandler.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/SHA2Engine.h>
#include <Poco/StreamCopier.h>

#include <fstream>
#include <map>

namespace kembo::portal::test {
namespace {

using Range = MediaRequestHandler::Range;

TEST(MediaRangeTest, RangeHeadersAreReadAsHttpSaysForAHundredByteFile)
{
	struct Case
	{
		const char* header;
		bool whole;
		std::uint64_t first;
		std::uint64_t last; // first > last: unsatisfiable
	} cases[] = {
		{"bytes=0-9", false, 0, 9},     {"bytes=10-", false, 10, 99},  {"bytes=-10", false, 90, 99},
		{"bytes=90-500", false, 90, 99}, {"bytes=-500", false, 0, 99}, {"bytes=99-99", false, 99, 99},
		{"bytes=100-", false, 1, 0},    {"bytes=20-10", false, 1, 0},  {"bytes=-0", false, 1, 0},
		{"bytes=0-1,5-6", true, 0, 0},  {"items=0-1", true, 0, 0},    {"bytes=a-b", true, 0, 0},
		{"bytes=", true, 0, 0},         {"", true, 0, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.header);
		const auto range = MediaRequestHandler::parseRange(c.header, 100);
		ASSERT_EQ(!range.has_value(), c.whole);
		if (c.whole) continue;
		EXPECT_EQ(range->first, c.first);
		EXPECT_EQ(range->last, c.last);
	}
}

class MediaServingTest: public PortalFixture
{
protected:
	// The files are there before the portal starts, as generated media are.
	void configure(PortalSettings&) override
	{
		for (int i = 0; i < 1000; ++i) _content += static_cast<char>(i * 7 % 251);
		const std::string folder = PortalServer::mediaFolder(dataDir());
		Poco::File(folder).createDirectories();
		std::ofstream(Poco::Path(folder, "1.flv").toString(), std::ios::binary) << _content;
		std::ofstream(Poco::Path(folder, "1.jpg").toString(), std::ios::binary) << "jpeg";
		std::ofstream(Poco::Path(folder, "2.mp3").toString(), std::ios::binary) << "abc";
		std::ofstream(Poco::Path(folder, "secret.txt").toString(), std::ios::binary) << "no";
	}

	std::string _content;
};

TEST_F(MediaServingTest, RangesGetPartialContent)
{
	const Answer whole = get("media/1.flv");
	EXPECT_EQ(whole.status, 200);
	EXPECT_EQ(whole.body, _content);
	EXPECT_EQ(whole.contentType, "video/x-flv");
	EXPECT_EQ(whole.headers.at("Accept-Ranges"), "bytes");

	struct Case
	{
		const char* range;
		int status;
		std::uint64_t first;
		std::uint64_t length;
		const char* contentRange;
	} cases[] = {
		{"bytes=0-99", 206, 0, 100, "bytes 0-99/1000"},
		{"bytes=500-", 206, 500, 500, "bytes 500-999/1000"},
		{"bytes=-8", 206, 992, 8, "bytes 992-999/1000"},
		{"bytes=990-2000", 206, 990, 10, "bytes 990-999/1000"},
		{"bytes=1000-", 416, 0, 0, "bytes */1000"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.range);
		const Answer part = get("media/1.flv", {{"Range", c.range}});
		EXPECT_EQ(part.status, c.status);
		EXPECT_EQ(part.headers.at("Content-Range"), c.contentRange);
		EXPECT_EQ(part.body, _content.substr(c.first, c.length));
	}
	EXPECT_EQ(get("media/1.jpg").contentType, "image/jpeg");
	EXPECT_EQ(get("media/secret.txt").status, 404);
	EXPECT_EQ(get("media/%2E%2E/portal.db").status, 404);
	EXPECT_EQ(get("media/2.mp4").status, 404);
}

// The digest of the whole file on every answer with its bytes, computed when
// the portal started; a file changed since then gets none rather than a wrong one.
TEST_F(MediaServingTest, AnswersCarryTheWholeFilesDigest)
{
	const std::string abc = "sha-256=:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=:"; // SHA-256 of "abc"
	EXPECT_EQ(get("media/2.mp3").headers.at("Repr-Digest"), abc);
	EXPECT_EQ(get("media/2.mp3", {{"Range", "bytes=1-1"}}).headers.at("Repr-Digest"), abc);
	const Answer flv = get("media/1.flv", {{"Range", "bytes=10-"}});
	ASSERT_EQ(flv.headers.count("Repr-Digest"), 1u);
	EXPECT_EQ(flv.headers.at("Repr-Digest"), "sha-256=:" + *MediaDigests::sha256Of(Poco::Path(PortalServer::mediaFolder(dataDir()), "1.flv").toString()) + ":");
	EXPECT_NE(flv.headers.at("Repr-Digest"), abc);
	std::ofstream(Poco::Path(PortalServer::mediaFolder(dataDir()), "2.mp3").toString(), std::ios::binary) << "abcd";
	EXPECT_EQ(get("media/2.mp3").headers.count("Repr-Digest"), 0u);
	EXPECT_EQ(get("media/404.mp3").headers.count("Repr-Digest"), 0u);
}

// Beside each media file its per-piece list: one SHA-256 of each MiB, the
// last piece shorter; none for a missing file, one changed since the start,
// or a name the media handler does not serve.
TEST_F(MediaServingTest, EachMediaFileHasItsPieceList)
{
	const Answer list = get("media/1.flv.sha256pieces");
	ASSERT_EQ(list.status, 200);
	EXPECT_EQ(list.contentType, "text/plain");
	const std::uint64_t pieceSize = MediaDigests::PieceSize;
	std::string expected = "sha256-pieces 1\npiece-size " + std::to_string(pieceSize) + "\nlength " + std::to_string(_content.size()) + "\n";
	for (std::uint64_t start = 0; start < _content.size(); start += pieceSize)
	{
		Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
		engine.update(_content.substr(start, pieceSize));
		expected += Poco::DigestEngine::digestToHex(engine.digest()) + "\n";
	}
	EXPECT_EQ(list.body, expected);
	EXPECT_EQ(get("media/2.mp3.sha256pieces").body,
	          "sha256-pieces 1\npiece-size 1048576\nlength 3\nba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
	std::ofstream(Poco::Path(PortalServer::mediaFolder(dataDir()), "2.mp3").toString(), std::ios::binary) << "abcd";
	EXPECT_EQ(get("media/2.mp3.sha256pieces").status, 404);
	EXPECT_EQ(get("media/404.mp3.sha256pieces").status, 404);
	EXPECT_EQ(get("media/secret.txt.sha256pieces").status, 404);
}

// What ffprobe says of a file: its container and, for the first video
// stream, its picture size ("format_name", "duration", "width", "height").
std::map<std::string, std::string> probe(const std::string& file)
{
	Poco::Pipe out;
	auto handle = Poco::Process::launch("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
	                                                "format=format_name,duration:stream=width,height", "-of",
	                                                "default=nw=1", file},
	                                    nullptr, &out, nullptr);
	Poco::PipeInputStream in(out);
	std::map<std::string, std::string> values;
	for (std::string line; std::getline(in, line);)
		if (const auto equals = line.find('='); equals != std::string::npos)
			values.emplace(line.substr(0, equals), line.substr(equals + 1));
	handle.wait();
	return values;
}

// mpv plays the last moments of the clip without a window or sound device;
// its exit status is 0 only when the file played.
int playTail(const std::string& file)
{
	auto handle = Poco::Process::launch("mpv", {"--no-config", "--really-quiet", "--vo=null", "--ao=null",
	                                            "--start=-0.3", file}, nullptr, nullptr, nullptr);
	return handle.wait();
}

TEST(MediaGeneratorTest, EveryFormatComesOutPlayableWithAThumbnail)
{
	// Made once per build folder and kept: later runs check the same files.
	const std::string folder = KEMBO_MEDIA_CACHE;
	struct Case
	{
		const char* ext;
		const char* format;
	} cases[] = {{"flv", "flv"}, {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"mp3", "mp3"}, {"wma", "asf"}, {"wmv", "asf"}, {"rm", "rm"}};
	std::vector<MediaGenerator::Clip> clips;
	for (std::size_t i = 0; i < std::size(cases); ++i) clips.push_back({static_cast<Poco::Int64>(i + 1), cases[i].ext});
	MediaGenerator generator(folder);
	EXPECT_EQ(generator.generate(clips, 3), 0u);
	for (std::size_t i = 0; i < std::size(cases); ++i)
	{
		SCOPED_TRACE(cases[i].ext);
		const std::string media = generator.mediaFile(clips[i]);
		auto facts = probe(media);
		EXPECT_EQ(facts["format_name"], cases[i].format);
		const double seconds = std::stod("0" + facts["duration"]);
		EXPECT_GE(seconds, 20.0);
		EXPECT_LE(seconds, 30.5);
		if (!MediaGenerator::isAudioOnly(cases[i].ext))
		{
			EXPECT_EQ(facts["width"], "640");
			EXPECT_EQ(facts["height"], "360");
		}
		EXPECT_EQ(playTail(media), 0);
		facts = probe(generator.thumbnailFile(clips[i].number));
		EXPECT_EQ(facts["format_name"], "image2"); // a JPEG file
		EXPECT_EQ(facts["width"], "640");
	}
	// Nothing is left half-written (media, thumbnails and the recipe), and a
	// second run has nothing to do.
	std::vector<std::string> names;
	Poco::File(folder).list(names);
	EXPECT_EQ(names.size(), 2 * std::size(cases) + 1);
	EXPECT_EQ(MediaGenerator(folder, "/nonexistent/ffmpeg").generate(clips), 0u);
	const std::string other = folder + "-other-" + std::to_string(Poco::Process::id());
	EXPECT_EQ(MediaGenerator(other, "/nonexistent/ffmpeg").generate({{1, "flv"}}), 1u);
	Poco::File(other).remove(true);
}

TEST(MediaGeneratorTest, MediaOfAnOlderRecipeAreMadeAgain)
{
	const std::string folder = Poco::Path::temp() + "kembo-portal-recipe-" + std::to_string(Poco::Process::id());
	Poco::File(folder).createDirectories();
	std::ofstream(folder + "/1.mp3") << "a two-second clip of the first recipe";
	std::ofstream(folder + "/1.jpg") << "its thumbnail";
	// No recipe written: the old files go, and an ffmpeg that cannot start
	// leaves the clip missing (a failure) rather than the old one in place.
	EXPECT_EQ(MediaGenerator(folder, "/nonexistent/ffmpeg").generate({{1, "mp3"}}), 1u);
	EXPECT_FALSE(Poco::File(folder + "/1.mp3").exists());
	EXPECT_FALSE(Poco::File(folder + "/1.jpg").exists());
	Poco::File(folder).remove(true);
}

} // namespace
} // namespace kembo::portal::test
