#pragma once

#include <Poco/Types.h>

#include <string>
#include <vector>

namespace kembo::portal {

// Makes the sample media of the catalogue with ffmpeg: a 24-second 640x360
// clip per video (a moving test pattern with the video's number and running
// time drawn in, and a beeping tone) in the video's container, plus a JPEG
// thumbnail from a frame of the clip. The folder remembers the recipe its
// media were made by; media of an older recipe are made again. Files are written under a
// temporary name and renamed when ffmpeg succeeds, so a file that exists is
// complete.
//
// Supported extensions: flv, mp4, mp3, wma, wmv, rm. Used by one thread at a
// time; generate() blocks until every ffmpeg it started has ended and
// throws nothing (failures are counted and logged).
class MediaGenerator
{
public:
	struct Clip
	{
		Poco::Int64 number = 0;
		std::string ext;
	};

	// How long every sample clip plays; the catalogue gives it as each
	// video's playing time.
	static constexpr int ClipSeconds = 24;

	explicit MediaGenerator(std::string folder, std::string ffmpeg = "ffmpeg");

	// Generates the clips whose media or thumbnail file is missing, split into
	// at most `parallel` ffmpeg processes that run at once. Returns the number
	// of clips that failed (a failing ffmpeg fails its whole batch).
	std::size_t generate(const std::vector<Clip>& clips, unsigned parallel = 2);

	std::string mediaFile(const Clip& clip) const;
	std::string thumbnailFile(Poco::Int64 number) const;

	static bool isAudioOnly(const std::string& ext);

	// A TrueType font for the number; empty when none is installed (the clips
	// then show the bare test pattern).
	static std::string fontFile();

private:
	std::vector<std::string> arguments(const std::vector<Clip>& clips) const;
	bool madeByThisRecipe() const;
	void forget(const std::vector<Clip>& clips) const;
	void rememberRecipe() const;

	std::string _folder;
	std::string _ffmpeg;
	std::string _font;
};

} // namespace kembo::portal
