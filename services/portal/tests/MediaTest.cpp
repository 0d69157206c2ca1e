// Sample media: what ffmpeg makes of each format, and byte ranges when they are served.
#include "PortalFixture.h"

#include "MediaGenerator.h"
#include "MediaRequestHandler.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <fstream>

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
	void SetUp() override
	{
		PortalFixture::SetUp();
		for (int i = 0; i < 1000; ++i) _content += static_cast<char>(i * 7 % 251);
		const std::string folder = PortalServer::mediaFolder(dataDir());
		Poco::File(folder).createDirectories();
		std::ofstream(Poco::Path(folder, "1.flv").toString(), std::ios::binary) << _content;
		std::ofstream(Poco::Path(folder, "1.jpg").toString(), std::ios::binary) << "jpeg";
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

std::string probeFormat(const std::string& file)
{
	Poco::Pipe out;
	auto handle = Poco::Process::launch("ffprobe", {"-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", file}, nullptr, &out, nullptr);
	Poco::PipeInputStream in(out);
	std::string text;
	Poco::StreamCopier::copyToString(in, text);
	handle.wait();
	return text.substr(0, text.find('\n'));
}

TEST(MediaGeneratorTest, EveryFormatComesOutPlayableWithAThumbnail)
{
	const std::string folder = Poco::Path::temp() + "kembo-portal-media-" + std::to_string(Poco::Process::id());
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
		EXPECT_EQ(probeFormat(generator.mediaFile(clips[i])), cases[i].format);
		EXPECT_EQ(probeFormat(generator.thumbnailFile(clips[i].number)), "image2"); // a JPEG file
	}
	// Nothing is left half-written, and a second run has nothing to do.
	std::vector<std::string> names;
	Poco::File(folder).list(names);
	EXPECT_EQ(names.size(), 2 * std::size(cases));
	EXPECT_EQ(MediaGenerator(folder, "/nonexistent/ffmpeg").generate(clips), 0u);
	EXPECT_EQ(MediaGenerator(folder + "/other", "/nonexistent/ffmpeg").generate({{1, "flv"}}), 1u);
	Poco::File(folder).remove(true);
}

} // namespace
} // namespace kembo::portal::test
