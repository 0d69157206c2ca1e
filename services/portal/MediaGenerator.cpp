#include "MediaGenerator.h"

#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/Process.h>

#include <map>

namespace kembo::portal {

namespace {

constexpr const char* clipSeconds = "2";

struct Encoding
{
	const char* muxer;
	std::vector<std::string> codecs;
};

const std::map<std::string, Encoding>& encodings()
{
	static const std::map<std::string, Encoding> table = {
		{"flv", {"flv", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "22050"}}},
		{"mp4", {"mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"}}},
		{"mp3", {"mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}}},
		{"wma", {"asf", {"-c:a", "wmav2", "-b:a", "64k"}}},
		{"wmv", {"asf", {"-c:v", "wmv2", "-c:a", "wmav2", "-b:a", "64k"}}},
		{"rm", {"rm", {"-c:v", "rv20", "-c:a", "ac3", "-ar", "44100", "-b:a", "64k"}}},
	};
	return table;
}

struct Running
{
	Poco::ProcessHandle handle;
	MediaGenerator::Clip clip;
	std::string mediaPart;
	std::string thumbnailPart;
};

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

std::vector<std::string> MediaGenerator::arguments(const Clip& clip, const std::string& mediaPart, const std::string& thumbnailPart) const
{
	std::string video = std::string("testsrc=size=160x120:rate=8:duration=") + clipSeconds;
	if (!_font.empty())
		video += ",drawtext=fontfile=" + _font + ":text=KEMBO No." + std::to_string(clip.number) +
		         ":fontsize=18:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=(h-th)/2";
	const std::string audio = "sine=frequency=" + std::to_string(300 + clip.number % 40 * 20) + ":duration=" + clipSeconds;
	const Encoding& encoding = encodings().at(clip.ext);

	std::vector<std::string> args = {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio};
	if (!isAudioOnly(clip.ext)) args.insert(args.end(), {"-map", "0:v"});
	args.insert(args.end(), {"-map", "1:a"});
	args.insert(args.end(), encoding.codecs.begin(), encoding.codecs.end());
	args.insert(args.end(), {"-f", encoding.muxer, mediaPart});
	args.insert(args.end(), {"-map", "0:v", "-frames:v", "1", "-f", "mjpeg", thumbnailPart});
	return args;
}

std::size_t MediaGenerator::generate(const std::vector<Clip>& clips, unsigned parallel)
{
	Poco::Logger& logger = Poco::Logger::get("MediaGenerator");
	std::size_t failures = 0;
	std::vector<Running> running;
	auto finishOne = [&] {
		Running job = std::move(running.front());
		running.erase(running.begin());
		const int rc = job.handle.wait();
		try
		{
			if (rc == 0)
			{
				Poco::File(job.mediaPart).renameTo(mediaFile(job.clip));
				Poco::File(job.thumbnailPart).renameTo(thumbnailFile(job.clip.number));
				return;
			}
			logger.error("ffmpeg failed for clip %s.%s (exit %d)", std::to_string(job.clip.number), job.clip.ext, rc);
			for (const auto& part : {job.mediaPart, job.thumbnailPart})
				if (Poco::File(part).exists()) Poco::File(part).remove();
		}
		catch (const Poco::Exception& e)
		{
			logger.error("clip %s.%s: %s", std::to_string(job.clip.number), job.clip.ext, e.displayText());
		}
		++failures;
	};

	for (const Clip& clip : clips)
	{
		if (encodings().count(clip.ext) == 0)
		{
			++failures;
			continue;
		}
		if (Poco::File(mediaFile(clip)).exists() && Poco::File(thumbnailFile(clip.number)).exists()) continue;
		while (running.size() >= std::max(1u, parallel)) finishOne();
		const std::string mediaPart = mediaFile(clip) + ".part";
		const std::string thumbnailPart = thumbnailFile(clip.number) + ".part";
		try
		{
			running.push_back({Poco::Process::launch(_ffmpeg, arguments(clip, mediaPart, thumbnailPart)), clip, mediaPart, thumbnailPart});
		}
		catch (const Poco::Exception& e)
		{
			++failures;
			logger.error("cannot start %s: %s", _ffmpeg, e.displayText());
		}
	}
	while (!running.empty()) finishOne();
	return failures;
}

} // namespace kembo::portal
