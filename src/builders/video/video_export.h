#pragma once

// Video files of a playback, for sharing a musical animation where GIFs play silent: every tick of the
// playback as it is shown (effects included) becomes a video frame that starts at the tick's start, and
// the mixed sound goes beside it at its cue times. Written through FFmpeg's libraries.

#include "builders/offline_playback.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvx::builders {

enum class VideoFormat {
    Mp4,      // H.264 and AAC in MP4: what every phone and browser plays
    WebM,     // VP9 and Opus in WebM
    Lossless, // FFV1 (the pictures' RGB exactly) and FLAC in Matroska
};

// From the output name: .mp4/.m4v, .webm, .mkv (case ignored); none for another extension.
std::optional<VideoFormat> VideoFormatOfFile(const std::filesystem::path& fileName);
// "MP4", "WebM", "Matroska (lossless)".
const char* VideoFormatName(VideoFormat format);
// The usual extension, with its dot.
const char* VideoFormatExtension(VideoFormat format);

inline constexpr int DefaultVideoQuality = 85;
inline constexpr int MaxVideoSeconds = 24 * 3600;

struct VideoExportOptions {
    VideoFormat format = VideoFormat::Mp4;
    // For a file that loops for ever: how many passes (0: one, or as many as seconds holds).
    int passes = 0;
    // The longest the video may last, for any file (0: the passes, within 15 minutes).
    int seconds = 0;
    // The video's size (0 x 0: the animation's). The pictures are scaled to fit and centred, the rest
    // filled with the background colour; MP4 and WebM sizes are made even.
    int width = 0;
    int height = 0;
    // 1 (smallest) to 100 (best); the lossless form ignores it.
    int quality = DefaultVideoQuality;
    // Frames per second; 0 gives every tick a frame of its own, at its own time.
    int frameRate = 0;
};

// The limits of the playback that the options ask for.
OfflineLimits VideoPlaybackLimits(const VideoExportOptions& options);

// Where the export is: ms of the video written, of the total planned. Returns false to cancel.
using VideoProgress = std::function<bool(std::int64_t doneMs, std::int64_t totalMs)>;

struct VideoExportResult {
    bool cancelled = false;
    std::int64_t durationMs = 0;
    int frames = 0;
    int width = 0;
    int height = 0;
    bool hasSound = false;
    // What the video lacks, each a sentence: sounds that are silent in it, a playback cut short.
    std::vector<std::string> warnings;
};

// Sees each picture that goes into the video, as the stage showed it.
using VideoPictureHook = std::function<void(const image::Bitmap& stage)>;

// Plays the playback (not started yet) into a video at output, written whole or not at all: a failure
// or a cancel leaves whatever was at output as it was. Throws core::TolvexException with one clear
// line when the options, the encoder or the file refuse.
VideoExportResult ExportVideo(OfflinePlayback& playback, const std::filesystem::path& output,
                              const VideoExportOptions& options, const VideoProgress& progress = {},
                              const VideoPictureHook& onPicture = {});

// The same for a file (GIF, musical GIF, project or SWF movie).
VideoExportResult ExportVideoFile(const std::string& input, const std::filesystem::path& output,
                                  const VideoExportOptions& options, const VideoProgress& progress = {});

} // namespace tvx::builders
