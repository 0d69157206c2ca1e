#include "MediaGenerator.h"

#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/Process.h>

#include <fstream>
#include <map>

namespace kembo::portal {

namespace {

// Long enough to watch playing, seek and see a download progress; the
// picture moves and shows the clip's number and its running time.
const std::string clipSeconds = std::to_string(MediaGenerator::ClipSeconds);
constexpr const char* pictureSize = "640x360";
constexpr const char* frameRate = "25";
// The thumbnail is a frame two seconds in.
constexpr const char* thumbnailFrame = "select=gte(n\\,50)";
// Written beside the media; media made by another recipe are made again.
constexpr const char* recipeFile = "recipe";
constexpr const char* recipe = "24s 640x360 25fps testsrc2 v2";

struct Encoding
{
	const char* muxer;
	std::vector<std::string> codecs;
};

const std::map<std::string, Encoding>& encodings()
{
	static const std::map<std::string, Encoding> table = {
		{"flv", {"flv", {"-c:v", "flv", "-q:v", "5", "-c:a", "libmp3lame", "-ar", "22050"}}},
		{"mp4", {"mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"}}},
		{"mp3", {"mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}}},
		{"wma", {"asf", {"-c:a", "wmav2", "-b:a", "64k"}}},
		{"wmv", {"asf", {"-c:v", "wmv2", "-q:v", "5", "-c:a", "wmav2", "-b:a", "64k"}}},
		{"rm", {"rm", {"-c:v", "rv20", "-b:v", "900k", "-c:a", "ac3", "-ar", "44100", "-b:a", "64k"}}},
	};
	return table;
}

struct Running
{
	Poco::ProcessHandle handle;
	std::vector<MediaGenerator::Clip> clips;
};

std::string partName(const std::string& file)
{
	return file + ".part";
}

} // namespace

MediaGenerator::MediaGenerator(std::string folder, std::string ffmpeg):
	_folder(std::move(folder)),
	_ffmpeg(std::move(ffmpeg)),
	_font(fontFile())
{
	Poco::File(_folder).createDirectories();
}

bool MediaGenerator::isAudioOnly(const std::string& ext)
{
	return ext == "mp3" || ext == "wma";
}

std::string MediaGenerator::fontFile()
{
	static const char* const candidates[] = {
		"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
		"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
		"/usr/share/fonts/truetype/freefont/FreeSans.ttf",
		"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
	};
	for (const char* candidate : candidates)
		if (Poco::File(candidate).exists()) return candidate;
	return {};
}

std::string MediaGenerator::mediaFile(const Clip& clip) const
{
	return Poco::Path(_folder, std::to_string(clip.number) + "." + clip.ext).toString();
}

std::string MediaGenerator::thumbnailFile(Poco::Int64 number) const
{
	return Poco::Path(_folder, std::to_string(number) + ".jpg").toString();
}

std::vector<std::string> MediaGenerator::arguments(const std::vector<Clip>& clips) const
{
	std::vector<std::string> args = {"-nostdin", "-v", "error", "-y"};
	for (const Clip& clip : clips)
	{
		std::string video = std::string("testsrc2=size=") + pictureSize + ":rate=" + frameRate + ":duration=" + clipSeconds;
		// "\\:" reaches drawtext as an escaped colon of its time expansion.
		if (!_font.empty())
			video += ",drawtext=fontfile=" + _font + ":text=KEMBO No." + std::to_string(clip.number) +
			         "  %{pts\\\\:hms}:fontsize=36:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=(h-th)/2";
		const std::string audio = "sine=frequency=" + std::to_string(300 + clip.number % 40 * 20) +
		                          ":beep_factor=2:duration=" + clipSeconds;
		args.insert(args.end(), {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio});
	}
	// Input 2k is the picture of clip k, input 2k + 1 its tone.
	for (std::size_t k = 0; k < clips.size(); ++k)
	{
		const Clip& clip = clips[k];
		const std::string video = std::to_string(2 * k) + ":v";
		const std::string audio = std::to_string(2 * k + 1) + ":a";
		const Encoding& encoding = encodings().at(clip.ext);
		if (!isAudioOnly(clip.ext)) args.insert(args.end(), {"-map", video});
		args.insert(args.end(), {"-map", audio});
		args.insert(args.end(), encoding.codecs.begin(), encoding.codecs.end());
		args.insert(args.end(), {"-f", encoding.muxer, partName(mediaFile(clip))});
		args.insert(args.end(), {"-map", video, "-vf", thumbnailFrame, "-frames:v", "1", "-f", "mjpeg",
		                         partName(thumbnailFile(clip.number))});
	}
	return args;
}

std::size_t MediaGenerator::generate(const std::vector<Clip>& clips, unsigned parallel)
{
	Poco::Logger& logger = Poco::Logger::get("MediaGenerator");
	const bool sameRecipe = madeByThisRecipe();
	if (!sameRecipe) forget(clips);
	std::size_t failures = 0;
	std::vector<Clip> missing;
	for (const Clip& clip : clips)
	{
		if (encodings().count(clip.ext) == 0) ++failures;
		else if (!Poco::File(mediaFile(clip)).exists() || !Poco::File(thumbnailFile(clip.number)).exists()) missing.push_back(clip);
	}

	// One ffmpeg per batch: starting ffmpeg costs more than encoding a clip.
	const std::size_t batches = std::min<std::size_t>(std::max(1u, parallel), missing.size());
	std::vector<Running> running;
	for (std::size_t b = 0; b < batches; ++b)
	{
		std::vector<Clip> batch;
		for (std::size_t i = b; i < missing.size(); i += batches) batch.push_back(missing[i]);
		try
		{
			running.push_back({Poco::Process::launch(_ffmpeg, arguments(batch)), batch});
		}
		catch (const Poco::Exception& e)
		{
			failures += batch.size();
			logger.error("cannot start %s: %s", _ffmpeg, e.displayText());
		}
	}
	for (Running& job : running)
	{
		const int rc = job.handle.wait();
		for (const Clip& clip : job.clips)
		{
			const std::string files[] = {mediaFile(clip), thumbnailFile(clip.number)};
			try
			{
				for (const auto& file : files)
				{
					Poco::File part(partName(file));
					if (rc == 0) part.renameTo(file);
					else if (part.exists()) part.remove();
				}
				if (rc == 0) continue;
				logger.error("ffmpeg failed for clip %s.%s (exit %d)", std::to_string(clip.number), clip.ext, rc);
			}
			catch (const Poco::Exception& e)
			{
				logger.error("clip %s.%s: %s", std::to_string(clip.number), clip.ext, e.displayText());
			}
			++failures;
		}
	}
	if (failures == 0 && !sameRecipe) rememberRecipe();
	return failures;
}

bool MediaGenerator::madeByThisRecipe() const
{
	std::ifstream in(Poco::Path(_folder, recipeFile).toString());
	std::string line;
	return std::getline(in, line) && line == recipe;
}

void MediaGenerator::forget(const std::vector<Clip>& clips) const
{
	for (const Clip& clip : clips)
	{
		for (const auto& file : {mediaFile(clip), thumbnailFile(clip.number)})
		{
			Poco::File made(file);
			if (made.exists()) made.remove();
		}
	}
}

void MediaGenerator::rememberRecipe() const
{
	std::ofstream(Poco::Path(_folder, recipeFile).toString()) << recipe << "\n";
}

} // namespace kembo::portal
