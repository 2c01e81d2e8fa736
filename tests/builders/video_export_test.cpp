// The video export, read back through FFmpeg's demuxers and decoders: frames at the ticks' starts, the
// length of the playback, the sound at its cue, pictures exact in the lossless form, refusals that leave
// the output alone. The programs' own check (ffprobe, ffmpeg, Chromium) is scripts/check-video-export.
#include "builders/offline_playback.h"
#include "builders/video/video_export.h"
#include "builders/video/web_page.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "swf_test_util.h"
#include "test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::builders {
namespace {

using swftest::AddFrame;
using swftest::Flat;
using swftest::Pattern;

// What a video file holds, as FFmpeg reads it back.
struct ReadBack {
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    double durationMs = 0;
    std::vector<std::int64_t> framesMs;         // presentation times of the video frames
    std::vector<std::vector<std::uint8_t>> rgb; // decoded frames (lossless only), B G R x bytes
    std::int64_t firstLoudMs = -1;              // first audio sample above a tenth of full scale
};

ReadBack Read(const std::filesystem::path& file, bool decodePictures)
{
    ReadBack back;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) < 0)
        throw core::TolvexException("FFmpeg cannot open " + file.string());
    avformat_find_stream_info(input, nullptr);
    back.durationMs = static_cast<double>(input->duration) / 1000.0;
    AVCodecContext* decoders[8] = {};
    for (unsigned i = 0; i < input->nb_streams && i < 8; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            back.videoCodec = avcodec_get_name(par->codec_id);
            back.width = par->width;
            back.height = par->height;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            back.audioCodec = avcodec_get_name(par->codec_id);
        }
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], par);
        decoders[i]->pkt_timebase = input->streams[i]->time_base;
        avcodec_open2(decoders[i], codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&](unsigned index) {
        AVCodecContext* c = decoders[index];
        const AVRational base = input->streams[index]->time_base;
        while (avcodec_receive_frame(c, frame) == 0) {
            const std::int64_t ms = av_rescale_q(frame->best_effort_timestamp, base, AVRational{1, 1000});
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                back.framesMs.push_back(ms);
                if (decodePictures) {
                    std::vector<std::uint8_t> bytes;
                    for (int y = 0; y < frame->height; ++y)
                        bytes.insert(bytes.end(), frame->data[0] + y * frame->linesize[0],
                                     frame->data[0] + y * frame->linesize[0] + frame->width * 4);
                    back.rgb.push_back(std::move(bytes));
                }
            } else if (back.firstLoudMs < 0 && c->sample_fmt == AV_SAMPLE_FMT_FLTP) {
                const auto* left = reinterpret_cast<const float*>(frame->data[0]);
                for (int s = 0; s < frame->nb_samples; ++s)
                    if (std::fabs(left[s]) > 0.1f) {
                        back.firstLoudMs = av_rescale_q(frame->best_effort_timestamp, base, AVRational{1, 1000}) +
                                           s * 1000 / frame->sample_rate;
                        break;
                    }
            } else if (back.firstLoudMs < 0 && c->sample_fmt == AV_SAMPLE_FMT_S16) {
                const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                for (int s = 0; s < frame->nb_samples; ++s)
                    if (std::abs(samples[s * frame->ch_layout.nb_channels]) > 3276) {
                        back.firstLoudMs = av_rescale_q(frame->best_effort_timestamp, base, AVRational{1, 1000}) +
                                           s * 1000 / frame->sample_rate;
                        break;
                    }
            }
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        const auto index = static_cast<unsigned>(packet->stream_index);
        if (index < 8 && decoders[index]) {
            avcodec_send_packet(decoders[index], packet);
            drain(index);
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < input->nb_streams && i < 8; ++i) {
        avcodec_send_packet(decoders[i], nullptr);
        drain(i);
        avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&input);
    std::sort(back.framesMs.begin(), back.framesMs.end());
    return back;
}

// Three frames of 7 x 5 (odd, so MP4 and WebM pad): 100 ms, 200 ms, then a fade-in of 50 ms steps whose
// last lasts 300 ms; played twice, with a loud tone cued on the second frame (at 101 ms).
std::unique_ptr<project::TTVXFile> Animation(const tvx::test::ScratchDir& dir)
{
    auto project = swftest::Project(7, 5);
    project->BackgroundColor = 0x00FF0000; // blue
    AddFrame(*project, Pattern(7, 5, 1), 0, 0, 10);
    AddFrame(*project, Pattern(7, 5, 2), 0, 0, 20);
    AddFrame(*project, Flat(7, 5, 0x20C040), 0, 0, 30);
    project->Loop = 2;
    project->SetItemIndex(1);
    project->AddSound((dir / "tone.wav").string(), project::PlayMode::Once);
    project->SetItemIndex(2);
    project->AddEffect(0);
    return project;
}

// Half a second of a square wave at half scale, stereo 16-bit at 44.1 kHz.
std::vector<std::uint8_t> Tone()
{
    std::vector<std::uint8_t> wav = swftest::Wav(44100, 2, 16, 22050);
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(((i - 44) / 200) % 2 ? 16000 : -16000);
        wav[i] = static_cast<std::uint8_t>(sample & 0xFF);
        wav[i + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
    }
    return wav;
}

// The ticks the playback runs, as render would list them.
std::vector<OfflineTick> Ticks(const project::TTVXFile& project)
{
    AnimationOfflinePlayback playback(project, {});
    playback.Start();
    std::vector<OfflineTick> ticks;
    while (playback.Step())
        ticks.push_back(playback.Tick());
    return ticks;
}

class VideoExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::ResetSettingsStore();
        core::WriteFileAtomically(dir / "tone.wav", Tone());
    }
    tvx::test::ScratchDir dir;
};

TEST_F(VideoExport, EachFormatShowsEveryTickAtItsStartWithTheSoundAtItsCue)
{
    struct Case {
        VideoFormat format;
        const char* file;
        const char* video;
        const char* audio;
        int width, height;
    };
    const Case cases[] = {
        {VideoFormat::Mp4, "a.mp4", "h264", "aac", 8, 6},
        {VideoFormat::WebM, "a.webm", "vp9", "opus", 8, 6},
        {VideoFormat::Lossless, "a.mkv", "ffv1", "flac", 7, 5},
    };
    const auto project = Animation(dir);
    const std::vector<OfflineTick> ticks = Ticks(*project);
    ASSERT_GT(ticks.size(), 6u);
    const std::int64_t end = ticks.back().start + ticks.back().duration;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AnimationOfflinePlayback playback(*project, VideoPlaybackLimits({}));
        VideoExportOptions options;
        options.format = c.format;
        const VideoExportResult result = ExportVideo(playback, dir / c.file, options);
        EXPECT_EQ(result.durationMs, end);
        EXPECT_EQ(result.frames, static_cast<int>(ticks.size()));
        EXPECT_TRUE(result.warnings.empty());

        const ReadBack back = Read(dir / c.file, false);
        EXPECT_EQ(back.videoCodec, c.video);
        EXPECT_EQ(back.audioCodec, c.audio);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        ASSERT_EQ(back.framesMs.size(), ticks.size());
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(back.framesMs[i], ticks[i].start) << "frame " << i;
        // Opus ends on 20 ms packets; the others within a millisecond.
        EXPECT_NEAR(back.durationMs, static_cast<double>(end), 10.0);
        EXPECT_NEAR(static_cast<double>(back.firstLoudMs), static_cast<double>(ticks[1].start), 2.0);
    }
}

TEST_F(VideoExport, LosslessPicturesAreTheStageAndAskedSizesScaleOntoTheBackground)
{
    const auto project = Animation(dir);
    std::vector<std::vector<std::uint8_t>> shown;
    {
        AnimationOfflinePlayback playback(*project, {});
        playback.Start();
        while (playback.Step()) {
            const image::Bitmap& picture = playback.Picture();
            std::vector<std::uint8_t> bytes;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const image::Argb p = picture.pixel(x, y);
                    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                               static_cast<std::uint8_t>(p >> 16), 0});
                }
            shown.push_back(std::move(bytes));
        }
    }
    VideoExportOptions options;
    options.format = VideoFormat::Lossless;
    AnimationOfflinePlayback exact(*project, VideoPlaybackLimits(options));
    ExportVideo(exact, dir / "exact.mkv", options);
    const ReadBack back = Read(dir / "exact.mkv", true);
    ASSERT_EQ(back.rgb.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(back.rgb[i], shown[i]) << "tick " << i;

    // 7 x 5 into 28 x 10: scaled twice to 14 x 10 and centred, blue on either side.
    options.width = 28;
    options.height = 10;
    AnimationOfflinePlayback scaled(*project, VideoPlaybackLimits(options));
    const VideoExportResult result = ExportVideo(scaled, dir / "scaled.mkv", options);
    EXPECT_EQ(result.width, 28);
    const ReadBack big = Read(dir / "scaled.mkv", true);
    ASSERT_FALSE(big.rgb.empty());
    const std::vector<std::uint8_t>& last = big.rgb.back(); // the flat green frame
    const auto at = [&](int x, int y) {
        return std::vector<std::uint8_t>(last.begin() + (y * 28 + x) * 4, last.begin() + (y * 28 + x) * 4 + 3);
    };
    EXPECT_EQ(at(0, 5), (std::vector<std::uint8_t>{0xFF, 0, 0}));
    EXPECT_EQ(at(27, 5), (std::vector<std::uint8_t>{0xFF, 0, 0}));
    EXPECT_EQ(at(14, 5), (std::vector<std::uint8_t>{0x40, 0xC0, 0x20}));
}

TEST_F(VideoExport, EndlessFilesPlayTheirPassesOrSecondsAndAFixedRateSamplesTheTicks)
{
    auto project = Animation(dir);
    project->Loop = 0;
    const std::vector<OfflineTick> once = Ticks(*project);
    const std::int64_t pass = once.back().start + once.back().duration - 1;
    struct Case {
        int passes, seconds, rate;
        std::int64_t durationMs;
        bool cut;
    };
    const Case cases[] = {
        {0, 0, 0, 1 + pass, false},
        {3, 0, 0, 1 + 3 * pass, false},
        {0, 2, 0, 2000, true},
        {1, 0, 10, 1 + pass, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.passes) + " " + std::to_string(c.seconds) + " " + std::to_string(c.rate));
        VideoExportOptions options;
        options.format = VideoFormat::Lossless;
        options.passes = c.passes;
        options.seconds = c.seconds;
        options.frameRate = c.rate;
        AnimationOfflinePlayback playback(*project, VideoPlaybackLimits(options));
        const VideoExportResult result = ExportVideo(playback, dir / "e.mkv", options);
        EXPECT_EQ(result.durationMs, c.durationMs);
        EXPECT_EQ(!result.warnings.empty(), c.cut);
        const ReadBack back = Read(dir / "e.mkv", false);
        EXPECT_NEAR(back.durationMs, static_cast<double>(c.durationMs), c.rate ? 100.0 : 1.0);
        if (c.rate) {
            ASSERT_EQ(back.framesMs.size(), static_cast<std::size_t>((1 + pass + 99) / 100)); // 0, 100, 200 ms ...
            for (std::size_t k = 0; k < back.framesMs.size(); ++k)
                EXPECT_EQ(back.framesMs[k], static_cast<std::int64_t>(k) * 100);
        }
    }
}

TEST_F(VideoExport, RefusalsAndACancelLeaveTheOutputAsItWas)
{
    const auto project = Animation(dir);
    const std::vector<std::uint8_t> before{'o', 'l', 'd'};
    core::WriteFileAtomically(dir / "keep.mp4", before);
    const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator());
    };
    const auto count = entries();

    VideoExportOptions huge;
    huge.width = 16000;
    huge.height = 16000;
    AnimationOfflinePlayback first(*project, VideoPlaybackLimits(huge));
    EXPECT_THROW(ExportVideo(first, dir / "keep.mp4", huge), core::TolvexException);

    AnimationOfflinePlayback second(*project, {});
    EXPECT_THROW(ExportVideo(second, dir / "missing" / "x.mp4", {}), core::TolvexException);

    AnimationOfflinePlayback third(*project, {});
    int calls = 0;
    const VideoExportResult cancelled =
        ExportVideo(third, dir / "keep.mp4", {}, [&calls](std::int64_t, std::int64_t) { return ++calls < 3; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(calls, 3);

    EXPECT_EQ(core::ReadWholeFile(dir / "keep.mp4"), before);
    EXPECT_EQ(entries(), count);
}

TEST_F(VideoExport, ASoundThatCannotBeDecodedIsNamedAndThePicturesStillGo)
{
    core::WriteFileAtomically(dir / "tone.wav", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3});
    const auto project = Animation(dir);
    AnimationOfflinePlayback playback(*project, {});
    const VideoExportResult result = ExportVideo(playback, dir / "s.mp4", {});
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], "Sound 1 (WAV) cannot be played: it is silent in the video");
    EXPECT_EQ(static_cast<std::size_t>(result.frames), Ticks(*project).size());
    EXPECT_EQ(Read(dir / "s.mp4", false).framesMs.size(), Ticks(*project).size());
}

TEST(WebPage, NamesAreEscapedWhereverTheyGo)
{
    WebPageContent content;
    content.title = "a <b> & \"c\".tvx";
    content.videoFile = "my \"clip\" #1.mp4";
    content.posterFile = "x'><script>.gif";
    content.videoType = "video/mp4";
    content.width = 320;
    content.height = 240;
    content.background = 0xFF102030u;
    const std::string page = WebPageText(content);
    EXPECT_NE(page.find("<title>a &lt;b&gt; &amp; &quot;c&quot;.tvx</title>"), std::string::npos);
    EXPECT_NE(page.find("src=\"my%20%22clip%22%20%231.mp4\""), std::string::npos);
    EXPECT_NE(page.find("src=\"x%27%3E%3Cscript%3E.gif\""), std::string::npos);
    EXPECT_NE(page.find("width=\"320\" height=\"240\""), std::string::npos);
    EXPECT_NE(page.find("background: #102030"), std::string::npos);
    EXPECT_EQ(page.find("<script>."), std::string::npos);
    EXPECT_EQ(page.find('@'), std::string::npos);
}

TEST_F(VideoExport, WebPageWritesVideoPosterAndPageOrNothing)
{
    const auto project = Animation(dir);
    const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a'};
    AnimationOfflinePlayback cancelled(*project, {});
    const WebExportResult none =
        ExportWebPage(cancelled, dir / "site", "card", gif, {}, [](std::int64_t, std::int64_t) { return false; });
    EXPECT_TRUE(none.videoResult.cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "site"));

    AnimationOfflinePlayback playback(*project, {});
    const WebExportResult result = ExportWebPage(playback, dir / "site", "card", gif, {});
    EXPECT_EQ(result.video, dir / "site" / "card.mp4");
    EXPECT_EQ(core::ReadWholeFile(dir / "site" / "card.gif"), gif);
    const std::string page = tvx::test::ReadTextFile(dir / "site" / "index.html");
    EXPECT_NE(page.find("src=\"card.mp4\""), std::string::npos);
    EXPECT_NE(page.find("src=\"card.gif\""), std::string::npos);
    EXPECT_FALSE(Read(result.video, false).framesMs.empty());
}

} // namespace
} // namespace tvx::builders
