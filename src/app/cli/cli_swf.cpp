#include "cli/cli_swf.h"

#include "builders/offline_playback.h"
#include "builders/swf/swf_file.h"
#include "builders/swf/tswf_player.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_writer.h"
#include "image/png_writer.h"
#include "sound/output/audio_output.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace tvx::cli {

namespace {

constexpr int TimelineSchemaVersion = 1;
constexpr int InfoSchemaVersion = 1;
// The files are whole, but they are not the whole movie.
constexpr int ExitCutShort = 3;

std::string rateText(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", rate);
    return text;
}

} // namespace

bool IsSWF(std::span<const std::uint8_t> bytes)
{
    return builders::LooksLikeSWF(bytes);
}

bool IsSWFFile(const std::filesystem::path& fileName)
{
    return builders::IsSWFFile(fileName);
}

int InfoSWF(const std::string& fileName, std::span<const std::uint8_t> bytes, bool asJson)
{
    builders::TSWFPlayer movie;
    movie.SoundAvailable = false;
    try {
        movie.LoadFromBytes(bytes);
    } catch (const std::exception& error) {
        throw core::TolvexException("Error loading " + fileName + ": " + error.what());
    }
    // Reading every frame once finds what the movie uses (and what it skips) without drawing anything.
    movie.Survey();
    const builders::SWFHeader& header = movie.Header();
    std::map<std::string, int> tagCounts;
    bool protectedMovie = false;
    for (const auto& tag : movie.Movie().Tags) {
        ++tagCounts[builders::SWFTagName(tag.Code)];
        protectedMovie = protectedMovie || tag.Code == builders::swftag::Protect;
    }
    const auto sounds = movie.Sounds();
    if (!asJson) {
        std::ostringstream out;
        out << fileName << ": SWF " << int(header.Version) << (header.Signature == "CWS" ? " (compressed)" : "") << ", "
            << movie.Width() << "x" << movie.Height() << ", " << rateText(movie.FrameRate()) << " fps, "
            << movie.FrameCount() << " frames, " << movie.TagCount() << " tags" << (protectedMovie ? ", protected" : "")
            << "\n";
        for (const auto& sound : sounds)
            out << "  sound " << sound.id << ": format " << int(sound.format) << ", " << sound.rate << " Hz, "
                << sound.channels << " channel(s), " << sound.samples << " samples\n";
        for (const auto& warning : movie.Warnings)
            out << "  warning: " << warning << "\n";
        for (const auto& what : movie.Unsupported())
            out << "  not shown: " << what << "\n";
        std::cout << out.str();
        return 0;
    }
    core::JsonWriter json;
    json.beginObject();
    json.field("schema", InfoSchemaVersion);
    json.field("file", fileName);
    json.field("format", "swf");
    json.field("signature", header.Signature);
    json.field("version", header.Version);
    json.field("compressed", header.Signature == "CWS");
    json.field("fileLength", header.FileLength);
    json.field("width", movie.Width());
    json.field("height", movie.Height());
    json.key("frameRect")
        .beginObject()
        .field("xMin", header.FrameRect.Xmin)
        .field("xMax", header.FrameRect.Xmax)
        .field("yMin", header.FrameRect.Ymin)
        .field("yMax", header.FrameRect.Ymax)
        .endObject();
    json.key("frameRate").raw(rateText(movie.FrameRate()));
    json.field("frameCountDeclared", header.FrameCount);
    json.field("frameCount", movie.FrameCount());
    json.field("tagCount", movie.TagCount());
    json.field("protected", protectedMovie);
    json.key("tags").beginObject();
    for (const auto& [name, count] : tagCounts)
        json.field(name, count);
    json.endObject();
    json.field("backgroundColorHex", [&] {
        char text[16];
        std::snprintf(text, sizeof text, "0x%06X", movie.BackgroundColor() & 0xFFFFFFu);
        return std::string(text);
    }());
    json.key("sounds").beginArray();
    for (const auto& sound : sounds) {
        json.beginObject();
        json.field("id", sound.id);
        json.field("stream", sound.id == 0);
        json.field("format", sound.format);
        json.field("kind", std::string(1, builders::SWFSoundKindLetter(sound.format)));
        json.field("rate", sound.rate);
        json.field("bits", sound.bits);
        json.field("channels", sound.channels);
        json.field("samples", sound.samples);
        json.field("playable", sound.playable);
        json.key("startFrames").beginArray();
        for (const int frame : sound.startFrames)
            json.value(frame);
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("warnings").beginArray();
    for (const auto& warning : movie.Warnings)
        json.value(warning);
    json.endArray();
    json.key("unsupported").beginArray();
    for (const auto& what : movie.Unsupported())
        json.value(what);
    json.endArray();
    json.endObject();
    std::cout << json.str() << "\n";
    return 0;
}

namespace {

struct TickRecord {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    int frame = 0;
    std::vector<builders::SWFSoundEvent> sounds;
};

} // namespace

int RenderSWF(const SWFRenderOptions& options)
{
    builders::MovieOfflinePlayback playback(
        options.input, {options.passes, options.maxTicks, std::int64_t(options.maxSeconds) * 1000});
    builders::TSWFPlayer& movie = playback.Movie();
    std::error_code failed;
    std::filesystem::create_directories(options.output, failed);
    if (!std::filesystem::is_directory(options.output))
        throw core::TolvexException("Cannot create folder " + options.output.string());

    TickRecord current;
    movie.OnSoundEvent = [&current](const builders::SWFSoundEvent& event) { current.sounds.push_back(event); };
    const sound::DeviceFormat format = playback.SoundFormat();
    const auto channels = static_cast<std::size_t>(format.channels);
    std::vector<float>& mixed = playback.SoundBuffer();
    const double rate = movie.FrameRate();
    std::vector<TickRecord> ticks;
    playback.Start();
    for (;;) {
        current = TickRecord{};
        if (!playback.Step())
            break;
        current.start = playback.Tick().start;
        current.duration = playback.Tick().duration;
        current.frame = playback.Tick().frame;
        char picture[32];
        std::snprintf(picture, sizeof picture, "%05zu.png", ticks.size());
        image::WritePngFile(options.output / picture, playback.Picture());
        ticks.push_back(std::move(current));
    }
    playback.Finish();

    std::size_t read = 0;
    sound::RenderToWavFile((options.output / "sound.wav").string(), format, mixed.size() / channels,
                           [&](float* out, std::size_t frames) {
                               const std::size_t n = std::min(frames * channels, mixed.size() - read);
                               std::copy_n(mixed.data() + read, n, out);
                               read += n;
                           });

    core::JsonWriter json;
    json.beginObject();
    json.field("schema", TimelineSchemaVersion);
    json.field("file", options.input);
    json.field("format", "swf");
    json.key("screen").beginObject().field("width", movie.Width()).field("height", movie.Height()).endObject();
    json.field("frames", movie.FrameCount());
    json.key("frameRate").raw(rateText(rate));
    json.field("loopCount", 0);
    json.field("passes", movie.Wraps());
    json.key("sound").beginObject();
    json.field("file", "sound.wav");
    json.field("sampleRate", format.frequency);
    json.field("channels", format.channels);
    json.field("bitsPerSample", format.bitsPerSample);
    json.endObject();
    json.key("sounds").beginArray();
    for (const auto& sound : movie.Sounds()) {
        json.beginObject();
        json.field("index", sound.id);
        json.field("kind", std::string(1, builders::SWFSoundKindLetter(sound.format)));
        json.field("playable", sound.playable);
        json.key("cues").beginArray();
        for (const int frame : sound.startFrames)
            json.beginObject().field("frame", frame + 1).field("mode", 1).endObject();
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("ticks").beginArray();
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        const TickRecord& tick = ticks[t];
        char picture[32];
        std::snprintf(picture, sizeof picture, "%05zu.png", t);
        json.beginObject();
        json.field("picture", picture);
        json.field("start", tick.start);
        json.field("duration", tick.duration);
        json.field("frame", tick.frame);
        json.key("effect").null();
        json.field("alpha", 255);
        json.key("rect").beginArray().value(0).value(0).value(movie.Width()).value(movie.Height()).endArray();
        json.key("sounds").beginArray();
        for (const auto& event : tick.sounds)
            json.beginObject()
                .field("event", builders::SWFSoundEventName(event.kind))
                .field("sound", event.sound)
                .field("cue", 0)
                .endObject();
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("warnings").beginArray();
    for (const auto& warning : movie.Warnings)
        json.value(warning);
    json.endArray();
    // As for animations: a safety cap that ended the render before the movie did is said.
    const char* cutBy = playback.CutBy();
    const int cutLimit = cutBy && std::string(cutBy) == "max-ticks" ? options.maxTicks : options.maxSeconds;
    if (cutBy)
        json.key("cut").beginObject().field("by", cutBy).field("limit", cutLimit).endObject();
    json.endObject();
    const std::string timeline = json.str() + "\n";
    core::WriteFileAtomically(options.output / "timeline.json",
                              std::vector<std::uint8_t>(timeline.begin(), timeline.end()));
    if (cutBy) {
        std::cerr << "tolvex-cli render: stopped at the --" << cutBy << " limit of " << cutLimit << " after "
                  << ticks.size() << " pictures, before the movie ended (--passes N plays fewer)" << std::endl;
        return ExitCutShort;
    }
    return 0;
}

} // namespace tvx::cli
