#include "builders/video/video_export.h"

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/rounding.h"
#include "core/temporary_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tvx::builders {

namespace {

using core::TolvexException;

constexpr std::int64_t DefaultLimitMs = 900'000;
// Every codec here takes timestamps in milliseconds, the unit of the ticks, so no tick start is rounded.
constexpr AVRational Milliseconds{1, 1000};

// The libraries' own explanation of the last thing that failed on this thread, for our error lines;
// nothing of theirs goes to the terminal.
thread_local std::string t_libraryMessage;

void captureLibraryMessage(void* object, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int prefix = 1;
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line(object, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (!text.empty())
        t_libraryMessage = text;
}

void quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(captureLibraryMessage); });
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One line: what failed, the libraries' reason where they gave one.
[[noreturn]] void fail(const std::string& what, int code)
{
    std::string line = what + ": " + errorText(code);
    if (!t_libraryMessage.empty() && t_libraryMessage.find(errorText(code)) == std::string::npos)
        line += " (" + t_libraryMessage + ")";
    throw TolvexException(line);
}

void check(int code, const std::string& what)
{
    if (code < 0)
        fail(what, code);
}

struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResamplerFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct OutputFree {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct FormatSpec {
    const char* muxer;
    const char* videoEncoder;
    AVPixelFormat pixels;
    const char* audioEncoder;
    int audioRate; // 0: the mixer's
    bool evenSizes;
};

FormatSpec specOf(VideoFormat format)
{
    switch (format) {
    case VideoFormat::Mp4:
        return {"mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", 0, true};
    case VideoFormat::WebM:
        // Opus runs at 48 kHz only.
        return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", 48000, true};
    case VideoFormat::Lossless:
        // The pictures' own RGB bytes (B, G, R and an unused byte, as our bitmaps hold them).
        return {"matroska", "ffv1", AV_PIX_FMT_0RGB32, "flac", 0, false};
    }
    return specOf(VideoFormat::Mp4);
}

// Quality 1..100 onto a codec's constant-quality scale, where lower is better: 100 gives best, 1 worst.
int qualityScale(int quality, int best, int worst)
{
    const int q = std::clamp(quality, 1, 100);
    return static_cast<int>(core::RoundHalfEven(best + (worst - best) * (100.0 - q) / 99.0));
}

// Where the stage goes in the video picture.
struct Layout {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

Layout planLayout(int stageWidth, int stageHeight, const VideoExportOptions& options, bool evenSizes)
{
    Layout layout;
    const bool sized = options.width > 0 && options.height > 0;
    layout.width = sized ? options.width : stageWidth;
    layout.height = sized ? options.height : stageHeight;
    // 4:2:0 pictures cover pixels in pairs: an odd side gets one more row or column of background.
    if (evenSizes) {
        layout.width += layout.width & 1;
        layout.height += layout.height & 1;
    }
    if (!sized) {
        layout.pictureWidth = stageWidth;
        layout.pictureHeight = stageHeight;
        return layout;
    }
    const double scale =
        std::min(static_cast<double>(layout.width) / stageWidth, static_cast<double>(layout.height) / stageHeight);
    layout.pictureWidth =
        static_cast<int>(std::clamp<std::int64_t>(core::RoundHalfEven(stageWidth * scale), 1, layout.width));
    layout.pictureHeight =
        static_cast<int>(std::clamp<std::int64_t>(core::RoundHalfEven(stageHeight * scale), 1, layout.height));
    // For 4:2:0 the picture's edges fall between colour pairs, so that no pair mixes picture and border.
    if (evenSizes) {
        layout.pictureWidth = std::max(2, layout.pictureWidth & ~1);
        layout.pictureHeight = std::max(2, layout.pictureHeight & ~1);
    }
    layout.left = (layout.width - layout.pictureWidth) / 2;
    layout.top = (layout.height - layout.pictureHeight) / 2;
    if (evenSizes) {
        layout.left &= ~1;
        layout.top &= ~1;
    }
    return layout;
}

std::string soundName(const OfflineSound& sound)
{
    switch (sound.kind) {
    case 'd':
        return "MIDI";
    case 'e':
        return "WAV";
    case 'f':
        return "MP3";
    case 'h':
    case 'i':
    case 'j':
    case 'k':
    case 'l':
        return "module";
    default:
        return "sound";
    }
}

std::string clockText(std::int64_t ms)
{
    char text[32];
    const std::int64_t seconds = ms / 1000;
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(ms % 1000));
    return text;
}

// The temporary file the muxer writes (MP4 and Matroska go back to fill in their indexes), removed
// with this object.
class ScratchFile {
public:
    explicit ScratchFile(const char* extension)
    {
        m_path = core::TemporaryFiles().CreateFile(extension, {});
        if (m_path.empty())
            throw TolvexException("Cannot make a temporary file for the video in " + core::TemporaryFolderSetting());
    }
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// One video file being written: the encoders, the muxer, the picture and sound converters.
class VideoWriter {
public:
    VideoWriter(const std::string& path, const FormatSpec& spec, const Layout& layout,
                const VideoExportOptions& options, image::Argb background, bool withSound,
                const sound::DeviceFormat& soundFormat)
        : m_spec(spec), m_layout(layout), m_options(options), m_withSound(withSound), m_soundFormat(soundFormat)
    {
        AVFormatContext* output = nullptr;
        check(avformat_alloc_output_context2(&output, nullptr, spec.muxer, path.c_str()),
              "Cannot start the video file");
        m_output.reset(output);
        openVideo();
        if (withSound)
            openSound();
        check(avio_open(&m_output->pb, path.c_str(), AVIO_FLAG_WRITE), "Cannot write the video file " + path);
        AVDictionary* muxerOptions = nullptr;
        if (spec.muxer != std::string("mp4"))
            av_dict_set(&muxerOptions, "avoid_negative_ts", "disabled", 0);
        // The index at the front, so that a browser or phone starts playing before the whole file is in.
        if (spec.muxer == std::string("mp4"))
            av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
        const int written = avformat_write_header(m_output.get(), &muxerOptions);
        av_dict_free(&muxerOptions);
        check(written, "Cannot start the video file");

        // The video picture outside the stage keeps the background colour; the stage is copied in.
        m_canvas.assign(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height),
                        background | 0xFF000000u);
        m_packet.reset(av_packet_alloc());
        if (!m_packet)
            throw std::bad_alloc();
    }

    // The stage as one tick showed it, from start for duration ms.
    void picture(const image::Bitmap& stage, std::int64_t start, std::int64_t duration)
    {
        if (m_options.frameRate <= 0) {
            convert(stage);
            m_durations[start] = duration;
            encodeVideo(start);
            return;
        }
        // At a fixed rate, frame k shows what is on the stage at k / rate seconds.
        const std::int64_t end = start + duration;
        bool converted = false;
        while (frameTime(m_nextFrame) < end) {
            // The first tick comes a moment after the playback starts; its picture opens the video.
            if (frameTime(m_nextFrame) >= start || m_frames == 0) {
                if (!converted)
                    convert(stage);
                converted = true;
                m_durations[m_nextFrame] = 1;
                encodeVideo(m_nextFrame);
            }
            ++m_nextFrame;
        }
    }

    // Interleaved float frames in the mixer's format.
    void sound(const float* samples, std::size_t frames)
    {
        if (!m_withSound || frames == 0)
            return;
        resample(reinterpret_cast<const std::uint8_t*>(samples), static_cast<int>(frames));
        drainSound(false);
    }

    void finish()
    {
        if (m_withSound) {
            resample(nullptr, 0);
            drainSound(true);
            flush(m_audio.get(), m_audioStream);
        }
        flush(m_video.get(), m_videoStream);
        check(av_write_trailer(m_output.get()), "Cannot finish the video file");
        check(avio_closep(&m_output->pb), "Cannot finish the video file");
    }

    int frames() const { return m_frames; }

private:
    std::int64_t frameTime(std::int64_t k) const { return k * 1000 / m_options.frameRate; }

    void openVideo()
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(m_spec.videoEncoder);
        if (!codec)
            throw TolvexException(std::string("This FFmpeg has no ") + m_spec.videoEncoder + " encoder");
        m_video.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *m_video;
        c.width = m_layout.width;
        c.height = m_layout.height;
        c.pix_fmt = m_spec.pixels;
        c.time_base = m_options.frameRate > 0 ? AVRational{1, m_options.frameRate} : Milliseconds;
        // No animation changes faster than every 10 ms; the encoders size their levels and buffers by it.
        c.framerate = m_options.frameRate > 0 ? AVRational{m_options.frameRate, 1} : AVRational{100, 1};
        // More threads buy little at these sizes and each holds pictures of its own.
        c.thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        if (m_spec.pixels == AV_PIX_FMT_YUV420P) {
            // BT.601 colours at video levels, said in the stream: what decoders assume of a stream that
            // says nothing, so that tools and players that read the tags and those that do not agree.
            c.color_range = AVCOL_RANGE_MPEG;
            c.colorspace = AVCOL_SPC_SMPTE170M;
            c.color_primaries = AVCOL_PRI_BT709;
            c.color_trc = AVCOL_TRC_IEC61966_2_1;
        } else {
            c.color_range = AVCOL_RANGE_JPEG;
            c.colorspace = AVCOL_SPC_RGB;
            c.color_primaries = AVCOL_PRI_BT709;
            c.color_trc = AVCOL_TRC_IEC61966_2_1;
        }
        const std::string name = m_spec.videoEncoder;
        if (name == "libx264") {
            c.gop_size = 250;
            // MP4 reckons a track's length in decoding order: with frames reordered, the last frame's own
            // duration would be lost, and with it the animation's last delay.
            c.max_b_frames = 0;
            av_opt_set(c.priv_data, "preset", "medium", 0);
            av_opt_set(c.priv_data, "profile", "high", 0);
            av_opt_set_double(c.priv_data, "crf", qualityScale(m_options.quality, 10, 40), 0);
        } else if (name == "libvpx-vp9") {
            c.gop_size = 250;
            c.bit_rate = 0;
            av_opt_set_int(c.priv_data, "crf", qualityScale(m_options.quality, 12, 52), 0);
            av_opt_set(c.priv_data, "deadline", "good", 0);
            av_opt_set_int(c.priv_data, "cpu-used", 4, 0);
            av_opt_set_int(c.priv_data, "row-mt", 1, 0);
        } else if (name == "ffv1") {
            // Every frame on its own, so that any moment can be cut out or sought exactly.
            c.gop_size = 1;
            av_opt_set_int(c.priv_data, "level", 3, 0);
            av_opt_set_int(c.priv_data, "slicecrc", 1, 0);
        }
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        openEncoder(c, codec, "video");
        m_videoStream = newStream(c);

        m_frame.reset(av_frame_alloc());
        m_frame->format = c.pix_fmt;
        m_frame->width = c.width;
        m_frame->height = c.height;
        check(av_frame_get_buffer(m_frame.get(), 0), "Cannot hold a video picture");

        const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP;
        m_toVideo.reset(sws_getContext(c.width, c.height, AV_PIX_FMT_BGR0, c.width, c.height, c.pix_fmt, flags, nullptr,
                                       nullptr, nullptr));
        if (!m_toVideo)
            throw TolvexException("Cannot convert pictures for the " + name + " encoder");
        if (c.pix_fmt == AV_PIX_FMT_YUV420P)
            sws_setColorspaceDetails(m_toVideo.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     sws_getCoefficients(SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);
    }

    void openSound()
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(m_spec.audioEncoder);
        if (!codec)
            throw TolvexException(std::string("This FFmpeg has no ") + m_spec.audioEncoder + " encoder");
        m_audio.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *m_audio;
        c.sample_rate = m_spec.audioRate ? m_spec.audioRate : m_soundFormat.frequency;
        av_channel_layout_default(&c.ch_layout, std::min(m_soundFormat.channels, 2));
        c.sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        // Prefer what keeps the most of the mixer's float sound.
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) {
                c.sample_fmt = *f;
                break;
            }
        if (m_spec.audioEncoder == std::string("flac"))
            c.sample_fmt = AV_SAMPLE_FMT_S16;
        c.time_base = AVRational{1, c.sample_rate};
        if (m_spec.audioEncoder == std::string("aac"))
            c.bit_rate = 192000;
        else if (m_spec.audioEncoder == std::string("libopus"))
            c.bit_rate = 160000;
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        openEncoder(c, codec, "sound");
        m_audioStream = newStream(c);

        AVChannelLayout input{};
        av_channel_layout_default(&input, m_soundFormat.channels);
        SwrContext* resampler = nullptr;
        check(swr_alloc_set_opts2(&resampler, &c.ch_layout, c.sample_fmt, c.sample_rate, &input, AV_SAMPLE_FMT_FLT,
                                  m_soundFormat.frequency, 0, nullptr),
              "Cannot convert the sound");
        m_resampler.reset(resampler);
        av_channel_layout_uninit(&input);
        check(swr_init(m_resampler.get()), "Cannot convert the sound");
        m_fifo.reset(av_audio_fifo_alloc(c.sample_fmt, c.ch_layout.nb_channels, 4096));
        m_soundFrame.reset(av_frame_alloc());
        m_frameSize = c.frame_size > 0 ? c.frame_size : 4096;
        // Matroska keeps an encoder's lead-in as the track's codec delay, which players take off the block
        // times: the blocks start at 0, so that the first sample heard is the mix's first, at time 0.
        if (m_spec.muxer != std::string("mp4"))
            m_soundPts = c.initial_padding;
    }

    void openEncoder(AVCodecContext& c, const AVCodec* codec, const char* what)
    {
        t_libraryMessage.clear();
        const int opened = avcodec_open2(&c, codec, nullptr);
        if (opened < 0)
            fail(std::string("The ") + codec->name + " encoder refuses this " + what +
                     (std::string(what) == "video"
                          ? " (" + std::to_string(c.width) + " x " + std::to_string(c.height) + ")"
                          : std::string()),
                 opened);
    }

    AVStream* newStream(const AVCodecContext& c)
    {
        AVStream* stream = avformat_new_stream(m_output.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        check(avcodec_parameters_from_context(stream->codecpar, &c), "Cannot describe the video's streams");
        stream->time_base = c.time_base;
        return stream;
    }

    void convert(const image::Bitmap& stage)
    {
        check(av_frame_make_writable(m_frame.get()), "Cannot hold a video picture");
        const Layout& l = m_layout;
        const image::Bitmap* source = &stage;
        if (stage.width() != l.pictureWidth || stage.height() != l.pictureHeight) {
            scaleStage(stage);
            source = &m_scaled;
        }
        const auto width = static_cast<std::size_t>(l.width);
        const int rows = std::min(source->height(), l.height - l.top);
        const auto columns = static_cast<std::size_t>(std::min(source->width(), l.width - l.left));
        for (int y = 0; y < rows; ++y)
            std::memcpy(m_canvas.data() + static_cast<std::size_t>(l.top + y) * width +
                            static_cast<std::size_t>(l.left),
                        source->scanLine(y), columns * sizeof(image::Argb));
        // The column or row that only makes a side even repeats the picture's edge: 4:2:0 colour covers
        // pixels in pairs, and the background there would tint the edge it is paired with.
        if (l.left == 0 && l.top == 0 && rows > 0 && columns > 0) {
            for (int y = 0; y < rows; ++y) {
                image::Argb* row = m_canvas.data() + static_cast<std::size_t>(y) * width;
                for (std::size_t x = columns; x < width; ++x)
                    row[x] = row[columns - 1];
            }
            for (int y = rows; y < l.height; ++y)
                std::memcpy(m_canvas.data() + static_cast<std::size_t>(y) * width,
                            m_canvas.data() + static_cast<std::size_t>(rows - 1) * width, width * sizeof(image::Argb));
        }
        const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(m_canvas.data())};
        const int strides[1] = {static_cast<int>(width * sizeof(image::Argb))};
        sws_scale(m_toVideo.get(), planes, strides, 0, l.height, m_frame->data, m_frame->linesize);
    }

    void scaleStage(const image::Bitmap& stage)
    {
        const Layout& l = m_layout;
        if (!m_scaler || m_scaledFrom != std::pair(stage.width(), stage.height())) {
            const int flags = (l.pictureWidth < stage.width() ? SWS_AREA : SWS_BICUBIC) | SWS_ACCURATE_RND;
            m_scaler.reset(sws_getContext(stage.width(), stage.height(), AV_PIX_FMT_BGR0, l.pictureWidth,
                                          l.pictureHeight, AV_PIX_FMT_BGR0, flags, nullptr, nullptr, nullptr));
            if (!m_scaler)
                throw TolvexException("Cannot scale the pictures to " + std::to_string(l.pictureWidth) + " x " +
                                      std::to_string(l.pictureHeight));
            m_scaledFrom = {stage.width(), stage.height()};
            m_scaled.setSize(l.pictureWidth, l.pictureHeight);
        }
        const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(stage.bits())};
        const int inStride[1] = {static_cast<int>(static_cast<std::size_t>(stage.width()) * sizeof(image::Argb))};
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(m_scaled.bits())};
        const int outStride[1] = {static_cast<int>(static_cast<std::size_t>(l.pictureWidth) * sizeof(image::Argb))};
        sws_scale(m_scaler.get(), in, inStride, 0, stage.height(), out, outStride);
    }

    void encodeVideo(std::int64_t pts)
    {
        m_frame->pts = pts;
        check(avcodec_send_frame(m_video.get(), m_frame.get()), "The video encoder failed");
        ++m_frames;
        receive(m_video.get(), m_videoStream);
    }

    void resample(const std::uint8_t* samples, int frames)
    {
        const std::uint8_t* in[1] = {samples};
        const int room = swr_get_out_samples(m_resampler.get(), frames);
        if (room <= 0)
            return;
        if (!m_soundFrame->data[0] || m_soundRoom < room) {
            av_frame_unref(m_soundFrame.get());
            m_soundFrame->format = m_audio->sample_fmt;
            check(av_channel_layout_copy(&m_soundFrame->ch_layout, &m_audio->ch_layout), "Cannot convert the sound");
            m_soundFrame->sample_rate = m_audio->sample_rate;
            m_soundFrame->nb_samples = room;
            check(av_frame_get_buffer(m_soundFrame.get(), 0), "Cannot convert the sound");
            m_soundRoom = room;
        }
        const int made =
            swr_convert(m_resampler.get(), m_soundFrame->data, room, samples ? in : nullptr, samples ? frames : 0);
        check(made, "Cannot convert the sound");
        if (made > 0)
            check(av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_soundFrame->data), made),
                  "Cannot convert the sound");
    }

    // Encodes the sound in the encoder's frame size; at the end also the short rest, padded with silence
    // for encoders that take only whole frames.
    void drainSound(bool last)
    {
        const bool shortLast =
            m_audio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize || (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int available = av_audio_fifo_size(m_fifo.get());
            const int n = std::min(available, m_frameSize);
            FramePtr frame(av_frame_alloc());
            frame->format = m_audio->sample_fmt;
            check(av_channel_layout_copy(&frame->ch_layout, &m_audio->ch_layout), "Cannot encode the sound");
            frame->sample_rate = m_audio->sample_rate;
            frame->nb_samples = (n < m_frameSize && !shortLast) ? m_frameSize : n;
            check(av_frame_get_buffer(frame.get(), 0), "Cannot encode the sound");
            if (frame->nb_samples > n)
                av_samples_set_silence(frame->data, n, frame->nb_samples - n, frame->ch_layout.nb_channels,
                                       m_audio->sample_fmt);
            check(av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), n),
                  "Cannot encode the sound");
            frame->pts = m_soundPts;
            m_soundPts += frame->nb_samples;
            check(avcodec_send_frame(m_audio.get(), frame.get()), "The sound encoder failed");
            receive(m_audio.get(), m_audioStream);
        }
    }

    void flush(AVCodecContext* codec, AVStream* stream)
    {
        check(avcodec_send_frame(codec, nullptr), "The encoder failed at the end");
        receive(codec, stream);
    }

    void receive(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec, m_packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            check(got, "The encoder failed");
            if (codec == m_video.get()) {
                // Encoders that hold frames back do not always carry a frame's duration to its packet.
                const auto found = m_durations.find(m_packet->pts);
                if (found != m_durations.end()) {
                    m_packet->duration = found->second;
                    m_durations.erase(found);
                }
            }
            av_packet_rescale_ts(m_packet.get(), codec->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            check(av_interleaved_write_frame(m_output.get(), m_packet.get()), "Cannot write the video file");
        }
    }

    FormatSpec m_spec;
    Layout m_layout;
    VideoExportOptions m_options;
    bool m_withSound;
    sound::DeviceFormat m_soundFormat;

    std::unique_ptr<AVFormatContext, OutputFree> m_output;
    CodecPtr m_video;
    CodecPtr m_audio;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    FramePtr m_frame;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    std::unique_ptr<SwsContext, ScalerFree> m_toVideo;
    std::unique_ptr<SwsContext, ScalerFree> m_scaler;
    std::pair<int, int> m_scaledFrom{0, 0};
    image::Bitmap m_scaled;
    std::vector<image::Argb> m_canvas;
    std::map<std::int64_t, std::int64_t> m_durations; // pts -> duration, until the packet is out
    std::int64_t m_nextFrame = 0;
    int m_frames = 0;

    std::unique_ptr<SwrContext, ResamplerFree> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoFree> m_fifo;
    FramePtr m_soundFrame;
    int m_soundRoom = 0;
    int m_frameSize = 1024;
    std::int64_t m_soundPts = 0;
};

void copyInto(const std::string& from, core::AtomicFile& out)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        throw TolvexException("Cannot read the video back from " + from);
    std::vector<std::uint8_t> block(std::size_t(1) << 20);
    while (in) {
        in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        out.Write(std::span<const std::uint8_t>(block.data(), got));
    }
    if (in.bad())
        throw TolvexException("Cannot read the video back from " + from);
    out.Commit();
}

} // namespace

std::optional<VideoFormat> VideoFormatOfFile(const std::filesystem::path& fileName)
{
    std::string extension = fileName.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4" || extension == ".m4v")
        return VideoFormat::Mp4;
    if (extension == ".webm")
        return VideoFormat::WebM;
    if (extension == ".mkv")
        return VideoFormat::Lossless;
    return std::nullopt;
}

const char* VideoFormatName(VideoFormat format)
{
    switch (format) {
    case VideoFormat::Mp4:
        return "MP4";
    case VideoFormat::WebM:
        return "WebM";
    case VideoFormat::Lossless:
        return "Matroska (lossless)";
    }
    return "MP4";
}

const char* VideoFormatExtension(VideoFormat format)
{
    switch (format) {
    case VideoFormat::Mp4:
        return ".mp4";
    case VideoFormat::WebM:
        return ".webm";
    case VideoFormat::Lossless:
        return ".mkv";
    }
    return ".mp4";
}

OfflineLimits VideoPlaybackLimits(const VideoExportOptions& options)
{
    OfflineLimits limits;
    // Ticks last 10 ms at least, so time bounds their number; the count is no limit of its own.
    limits.maxTicks = INT_MAX;
    limits.maxMs = options.seconds > 0 ? std::int64_t(options.seconds) * 1000 : DefaultLimitMs;
    limits.passes = options.passes > 0 ? options.passes : (options.seconds > 0 ? INT_MAX : 1);
    return limits;
}

VideoExportResult ExportVideo(OfflinePlayback& playback, const std::filesystem::path& output,
                              const VideoExportOptions& options, const VideoProgress& progress,
                              const VideoPictureHook& onPicture)
{
    quietLibraries();
    if (options.seconds < 0 || options.seconds > MaxVideoSeconds)
        throw TolvexException("A video lasts 1 to " + std::to_string(MaxVideoSeconds) + " seconds");
    if (options.width < 0 || options.height < 0 || (options.width == 0) != (options.height == 0))
        throw TolvexException("A video size needs a width and a height of 1 or more");
    if (options.frameRate < 0 || options.frameRate > 1000)
        throw TolvexException("A frame rate is 1 to 1000 frames a second");
    if (playback.Width() <= 0 || playback.Height() <= 0)
        throw TolvexException("No picture to export in " + playback.FileName());

    const FormatSpec spec = specOf(options.format);
    const Layout layout = planLayout(playback.Width(), playback.Height(), options, spec.evenSizes);
    // The canvas, the converted picture and the encoders' own copies all follow the video's size.
    try {
        const auto pixels = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
        core::CheckPicture(static_cast<std::uint64_t>(layout.width), static_cast<std::uint64_t>(layout.height));
        // Our canvas and scaled stage at 4 bytes a pixel, and what the encoder holds for its look-ahead,
        // references and threads (measured with four threads: H.264 about 220 bytes a pixel, VP9 200).
        const std::uint64_t encoderBytes = options.format == VideoFormat::Lossless ? pixels * 16
                                           : options.format == VideoFormat::WebM   ? pixels * 200
                                                                                   : pixels * 224;
        core::CheckMemory(pixels * 8 + encoderBytes);
    } catch (const core::ImageTooLarge& error) {
        throw TolvexException("A video of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                              " is too large: " + error.what());
    }
    // A folder that cannot take the file says so now, not after the whole playback was encoded.
    core::AtomicFile target(output);

    VideoExportResult result;
    result.width = layout.width;
    result.height = layout.height;
    for (const OfflineSound& silent : playback.SilenceUnplayable())
        result.warnings.push_back("Sound " + std::to_string(silent.index + 1) + " (" + soundName(silent) +
                                  ") cannot be played: it is silent in the video");
    result.hasSound = !playback.Sounds().empty();

    const std::int64_t limitMs = playback.Limits().maxMs;
    ScratchFile scratch(VideoFormatExtension(options.format));
    VideoWriter writer(scratch.path(), spec, layout, options, playback.BackgroundColor(), result.hasSound,
                       playback.SoundFormat());
    const auto takeSound = [&] {
        std::vector<float>& mixed = playback.SoundBuffer();
        const auto channels = static_cast<std::size_t>(playback.SoundFormat().channels);
        writer.sound(mixed.data(), mixed.size() / channels);
        mixed.clear();
    };

    playback.Start();
    const std::int64_t planned = playback.PlannedMs();
    bool cut = false;
    std::int64_t end = 0;
    while (playback.Step()) {
        takeSound();
        const OfflineTick& tick = playback.Tick();
        if (tick.start >= limitMs) {
            cut = true;
            break;
        }
        const std::int64_t duration = std::min(tick.duration, limitMs - tick.start);
        cut = cut || duration < tick.duration;
        writer.picture(playback.Picture(), tick.start, duration);
        if (onPicture)
            onPicture(playback.Picture());
        end = tick.start + duration;
        if (progress && !progress(end, std::max(planned, end))) {
            result.cancelled = true;
            return result;
        }
    }
    if (!playback.TickError().empty())
        throw TolvexException(std::string(player::TolvexPlayback::TickErrorText) + playback.TickError());
    if (playback.TicksRun() == 0)
        throw TolvexException("No picture to export in " + playback.FileName());
    cut = cut || playback.CutBy() != nullptr;
    playback.Finish();
    takeSound();
    writer.finish();
    copyInto(scratch.path(), target);

    result.durationMs = end;
    result.frames = writer.frames();
    if (cut)
        result.warnings.push_back("The video stops at " + clockText(end) + "; the animation plays on");
    return result;
}

VideoExportResult ExportVideoFile(const std::string& input, const std::filesystem::path& output,
                                  const VideoExportOptions& options, const VideoProgress& progress)
{
    const auto playback = OfflinePlayback::Open(input, VideoPlaybackLimits(options));
    return ExportVideo(*playback, output, options, progress);
}

} // namespace tvx::builders
