// tolvex-cli info: what a project file, a GIF or musical GIF, or a musical extension's data holds, as text or
// as JSON (the JSON layout is documented in README.md under "tolvex-cli info JSON" and kept stable).

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#ifndef TVX_CLI_FRONT
#include "cli/cli_swf.h"
#endif
#include "builders/swf/swf_file.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/json_writer.h"
#include "core/text_encoding.h"
#include "player/extension_reader.h"
#include "player/ttolvex.h"
#include "project/effect_table.h"
#include "project/extension_data.h"
#include "project/project_file.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

namespace tvx::cli {
namespace {

using core::JsonWriter;
using project::TTVXFile;

constexpr int InfoSchemaVersion = 1;

using project::PlayModeName;

const char* DisplayName(project::BackgroundDisplay display)
{
    return project::BackgroundDisplayName(display);
}

// The player and the extension reader hold the display as a number.
const char* DisplayName(int display)
{
    return project::BackgroundDisplayName(project::BackgroundDisplayFromByte(static_cast<std::uint8_t>(display)));
}

const char* KindName(int kind)
{
    switch (kind) {
    case project::BitmapFrameKind:
        return "bitmap";
    case project::JpegFrameKind:
        return "jpeg";
    default:
        return "unknown";
    }
}

std::string Hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

bool KnownVersion(std::uint32_t magic)
{
    return (magic >= project::OldestProjectMagicFirst && magic <= project::OldestProjectMagicLast) ||
           magic == project::ArchivedProjectMagic || magic == project::ProjectMagic;
}

struct ReferenceInfo {
    int frame;
    project::PlayMode playMode;
};

std::vector<std::vector<ReferenceInfo>> ReferencesByPool(const TTVXFile& tvx)
{
    std::vector<std::vector<ReferenceInfo>> references(tvx.MediaPool().size());
    for (int f = 0; f < tvx.Count(); ++f) {
        for (const auto& sound : tvx.Images(f)->Sounds) {
            if (sound->MediaIndex >= 0 && static_cast<std::size_t>(sound->MediaIndex) < references.size())
                references[static_cast<std::size_t>(sound->MediaIndex)].push_back({f, sound->PlayMode});
        }
    }
    return references;
}

void WriteEffectJson(JsonWriter& json, const project::TEffectConfig& effect)
{
    const project::TPlugInCode* row = project::FindPlugInCode(effect.EffectId);
    json.beginObject();
    json.field("id", effect.EffectId);
    if (row != nullptr)
        json.field("name", row->Name);
    else
        json.key("name").null();
    json.key("parameters");
    try {
        const auto parameters = project::DecodeParameters(effect.Parameters);
        const auto labels = row != nullptr ? project::ParameterLabels(*row) : std::vector<project::ParameterLabel>{};
        json.beginArray();
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            json.beginObject();
            if (i < labels.size())
                json.field("label", labels[i].caption);
            else
                json.key("label").null();
            json.field("tag", parameters[i].tag);
            json.field("value", parameters[i].value);
            if (i < labels.size() && !labels[i].choices.empty()) {
                const auto choice = parameters[i].value;
                if (choice >= 0 && static_cast<std::size_t>(choice) < labels[i].choices.size())
                    json.field("choice", labels[i].choices[static_cast<std::size_t>(choice)]);
                else
                    json.key("choice").null();
            }
            json.endObject();
        }
        json.endArray();
    } catch (const std::exception& error) {
        json.null();
        json.field("parameterError", error.what());
    }
    json.field("parameterBytes", effect.Parameters.size());
    json.endObject();
}

std::string ProjectJson(const std::string& fileName, std::uint32_t magic, const TTVXFile& tvx,
                        const project::ProjectDescription& told)
{
    JsonWriter json;
    json.beginObject();
    json.field("schema", InfoSchemaVersion);
    json.key("file").fileName(fileName);
    json.field("format", "project");
    json.field("version", magic);
    json.field("versionHex", Hex(magic, 4));
    json.field("versionKnown", KnownVersion(magic));
    json.field("width", tvx.Width());
    json.field("height", tvx.Height());
    json.field("frameCount", tvx.Count());
    json.field("loop", tvx.Loop);
    json.field("defaultDelay", tvx.DefaultDelay);
    json.field("author", tvx.Author);
    json.field("url", tvx.URL);
    json.key("comments").beginArray();
    for (const auto& line : tvx.Comments)
        json.value(line);
    json.endArray();
    json.field("mediaFlags", tvx.MediaFlags);
    json.key("options").beginObject();
    json.field("fullScreen", tvx.FullScreen);
    json.field("closeOnEnd", tvx.CloseOnEnd);
    json.field("showBorder", tvx.ShowBorder);
    json.field("showMenu", tvx.ShowMenu);
    json.field("fitToScreen", tvx.FitToScreen);
    json.endObject();
    json.key("background").beginObject();
    json.field("style", project::BackgroundStyleByte(tvx.BackgroundStyle));
    json.field("styleName", tvx.BackgroundStyle == project::BackgroundStyle::Picture ? "picture"
                            : tvx.BackgroundStyle == project::BackgroundStyle::Color ? "color"
                                                                                     : "unknown");
    json.field("color", tvx.BackgroundColor);
    json.field("colorHex", Hex(tvx.BackgroundColor, 8));
    json.field("image", tvx.BackgroundImage);
    json.field("kind", tvx.BackgroundKind);
    json.field("display", project::BackgroundDisplayByte(tvx.BackgroundDisplay));
    json.field("displayName", DisplayName(tvx.BackgroundDisplay));
    json.field("dataSize", tvx.BackgroundData.size());
    json.endObject();
    json.key("window").beginObject();
    json.field("width", tvx.WindowWidth);
    json.field("height", tvx.WindowHeight);
    json.field("title", tvx.WindowTitle);
    json.endObject();

    json.key("frames").beginArray();
    for (int f = 0; f < tvx.Count(); ++f) {
        const auto& frame = *tvx.Images(f);
        json.beginObject();
        json.field("index", f);
        json.field("kind", frame.Kind);
        json.field("kindName", KindName(frame.Kind));
        const auto& picture = told.frames[static_cast<std::size_t>(f)];
        json.field("width", picture.width);
        json.field("height", picture.height);
        json.field("left", frame.Left);
        json.field("top", frame.Top);
        json.field("text", frame.Text);
        json.field("dataSize", picture.decodedSize);
        json.key("gif").beginObject();
        json.field("hasInfo", frame.HasGIFInfo != 0);
        json.field("transparent", frame.GIF.Transparent);
        json.field("transparentColor", frame.GIF.TransparentColor);
        json.field("disposal", frame.GIF.Disposal);
        json.field("delay", frame.GIF.Delay);
        json.field("reserved1", frame.GIF.Reserved1);
        json.field("reserved2", frame.GIF.Reserved2);
        json.endObject();
        json.key("sounds").beginArray();
        for (const auto& sound : frame.Sounds) {
            json.beginObject();
            json.field("pool", sound->MediaIndex);
            json.field("playMode", project::PlayModeByte(sound->PlayMode));
            json.field("playModeName", PlayModeName(sound->PlayMode));
            json.endObject();
        }
        json.endArray();
        json.key("effects").beginArray();
        for (const auto& effect : frame.Effects)
            WriteEffectJson(json, *effect);
        json.endArray();
        json.endObject();
    }
    json.endArray();

    const auto references = ReferencesByPool(tvx);
    json.key("sounds").beginArray();
    for (std::size_t k = 0; k < tvx.MediaPool().size(); ++k) {
        const auto& entry = *tvx.MediaPool()[k];
        json.beginObject();
        json.field("index", k);
        json.field("extension", told.sounds[k].extension);
        json.field("size", told.sounds[k].size);
        json.field("useCount", entry.UseCount);
        json.key("references").beginArray();
        for (const auto& reference : references[k]) {
            json.beginObject();
            json.field("frame", reference.frame);
            json.field("playMode", project::PlayModeByte(reference.playMode));
            json.field("playModeName", PlayModeName(reference.playMode));
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.str();
}

std::string ProjectText(const std::string& fileName, std::uint32_t magic, const TTVXFile& tvx,
                        const project::ProjectDescription& told)
{
    std::ostringstream out;
    out << fileName << ": project file, version " << Hex(magic, 4)
        << (KnownVersion(magic) ? "" : " (unknown version: nothing read)") << '\n';
    out << "canvas " << tvx.Width() << " x " << tvx.Height() << ", " << tvx.Count() << " frames, loop "
        << (tvx.Loop == 0 ? std::string("endless") : std::to_string(tvx.Loop)) << ", default delay " << tvx.DefaultDelay
        << '\n';
    out << "author \"" << tvx.Author << "\", URL \"" << tvx.URL << "\"\n";
    for (const auto& line : tvx.Comments)
        out << "comment \"" << line << "\"\n";
    out << "options:" << (tvx.FullScreen ? " fullscreen" : "") << (tvx.CloseOnEnd ? " close-on-end" : "")
        << (tvx.ShowBorder ? " border" : " no-border") << (tvx.ShowMenu ? " menu" : " no-menu")
        << (tvx.FitToScreen ? " fit" : " no-fit") << ", media flags " << Hex(tvx.MediaFlags, 2) << '\n';
    if (tvx.BackgroundStyle == project::BackgroundStyle::Picture) {
        out << "background picture \"" << tvx.BackgroundImage << "\" (kind " << int(tvx.BackgroundKind) << ", "
            << tvx.BackgroundData.size() << " bytes, " << DisplayName(tvx.BackgroundDisplay) << ")\n";
    } else {
        out << "background colour " << Hex(tvx.BackgroundColor, 8) << '\n';
    }
    out << "window " << tvx.WindowWidth << " x " << tvx.WindowHeight << ", title \"" << tvx.WindowTitle << "\"\n";
    for (int f = 0; f < tvx.Count(); ++f) {
        const auto& frame = *tvx.Images(f);
        const auto& picture = told.frames[static_cast<std::size_t>(f)];
        out << "frame " << f + 1 << ": " << KindName(frame.Kind) << ' ' << picture.width << " x " << picture.height
            << " at (" << frame.Left << ", " << frame.Top << "), delay " << frame.GIF.Delay << ", disposal "
            << int(frame.GIF.Disposal);
        if (frame.GIF.Transparent != 0)
            out << ", transparent " << Hex(frame.GIF.TransparentColor, 8);
        out << ", \"" << frame.Text << "\"\n";
        for (const auto& sound : frame.Sounds)
            out << "  sound " << sound->MediaIndex + 1 << ": " << PlayModeName(sound->PlayMode) << '\n';
        for (const auto& effect : frame.Effects) {
            const auto* row = project::FindPlugInCode(effect->EffectId);
            out << "  effect " << effect->EffectId << " " << (row != nullptr ? row->Name : "(unknown)");
            try {
                const auto parameters = project::DecodeParameters(effect->Parameters);
                const auto labels =
                    row != nullptr ? project::ParameterLabels(*row) : std::vector<project::ParameterLabel>{};
                for (std::size_t i = 0; i < parameters.size(); ++i)
                    out << (i == 0 ? ": " : ", ") << (i < labels.size() ? labels[i].caption + " " : "")
                        << parameters[i].value;
            } catch (const std::exception& error) {
                out << ": " << error.what();
            }
            out << '\n';
        }
    }
    const auto references = ReferencesByPool(tvx);
    for (std::size_t k = 0; k < tvx.MediaPool().size(); ++k) {
        const auto& entry = *tvx.MediaPool()[k];
        out << "sound " << k + 1 << ": " << told.sounds[k].extension << ", " << told.sounds[k].size << " bytes, used "
            << entry.UseCount << " times:";
        for (const auto& reference : references[k])
            out << " frame " << reference.frame + 1 << " (" << PlayModeName(reference.playMode) << ")";
        out << '\n';
    }
    return out.str();
}

std::string ExtensionText(const std::string& fileName, const project::ExtensionData& data)
{
    std::ostringstream out;
    out << fileName << ": musical extension data, version " << data.header.version << ", author \"" << data.author
        << "\"\n";
    for (std::size_t k = 0; k < data.sounds.size(); ++k) {
        const auto& sound = data.sounds[k];
        out << "sound " << k + 1 << ": kind " << int(sound.kind) << ", " << sound.size << " bytes, cues:";
        for (std::size_t c = 0; c < sound.cueFrames.size(); ++c)
            out << " frame " << sound.cueFrames[c] << " ("
                << PlayModeName(c < sound.cueModes.size() ? sound.cueModes[c] : project::PlayModeFromByte(0)) << ")";
        out << '\n';
    }
    for (const auto& effect : data.effects) {
        const auto* row = project::FindPlugInCode(effect.effectId);
        out << "effect " << effect.effectId << " " << (row != nullptr ? row->Name : "(unknown)") << " on frame "
            << effect.frameIndex + 1 << '\n';
    }
    if (data.hasConfig)
        out << "options:" << (data.fullScreen ? " fullscreen" : "") << (data.closeOnEnd ? " close-on-end" : "") << '\n';
    if (data.hasBackground)
        out << "background kind " << int(data.backgroundKind) << ", " << data.backgroundImage.size() << " bytes, "
            << DisplayName(data.backgroundDisplay) << '\n';
    for (const auto& warning : data.warnings)
        out << "warning: " << warning << '\n';
    if (!data.error.empty())
        out << "error: " << data.error << '\n';
    return out.str();
}

// GIF and musical GIF files: read by the player's own reader, so what is shown is what a viewer plays,
// extension and all. No sound objects are made; the sounds are described from their records.

std::string GifSignature(std::span<const std::uint8_t> bytes)
{
    const std::size_t at = image::gif::HeaderOffset(bytes).value_or(0);
    std::string text;
    for (std::size_t i = at; i < at + 6 && i < bytes.size(); ++i)
        text += std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '?';
    return text;
}

const char* DisposalName(int disposal)
{
    switch (disposal) {
    case 0:
        return "unspecified";
    case 1:
        return "keep";
    case 2:
        return "background";
    case 3:
        return "previous";
    default:
        return "unknown";
    }
}

std::string SoundTypeName(char kind)
{
    switch (kind) {
    case 'd':
        return "MIDI";
    case 'e':
        return "WAV";
    case 'f':
        return "MP3";
    case 'h':
        return "MOD";
    case 'i':
        return "ITZ";
    case 'j':
        return "S3M";
    case 'k':
        return "XM";
    case 'l':
        return "MPP";
    default:
        return "unknown";
    }
}

void WritePaletteJson(JsonWriter& json, const image::gif::Palette& palette)
{
    json.beginArray();
    for (int i = 0; i < palette.count(); ++i)
        json.value(Hex(palette.argb(i) & 0xFFFFFFu, 6));
    json.endArray();
}

// Texts in files written on Windows are Windows-1252; shown, they are UTF-8 either way.
std::vector<std::string> Decoded(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& line : lines)
        out.push_back(core::DecodeStoredText(line));
    return out;
}

void WriteLinesJson(JsonWriter& json, const std::vector<std::string>& lines)
{
    json.beginArray();
    for (const auto& line : lines)
        json.value(line);
    json.endArray();
}

// Frames (from 1) an animation shows for 100 ms in a browser whatever their delay says (0 or 1/100 s);
// none for a still picture.
std::vector<int> shortDelayFrames(const player::TTolvex& gif)
{
    if (gif.Frames.size() < 2)
        return {};
    std::vector<int> delays;
    for (const auto& frame : gif.Frames)
        delays.push_back(frame->HasControl ? frame->delay() : 0);
    return tools::ShortDelayFrames(delays);
}

std::string GifJson(const std::string& fileName, std::span<const std::uint8_t> bytes, const player::TTolvex& gif,
                    const project::ExtensionData& extension)
{
    JsonWriter json;
    json.beginObject();
    json.field("schema", InfoSchemaVersion);
    json.key("file").fileName(fileName);
    json.field("format", "gif");
    json.field("signature", GifSignature(bytes));
    json.field("musical", gif.HeaderValid);
    json.key("screen").beginObject();
    json.field("width", gif.ScreenWidth);
    json.field("height", gif.ScreenHeight);
    json.field("flags", gif.ScreenFlags);
    json.field("backgroundIndex", gif.BackgroundIndex);
    json.field("aspect", gif.AspectRatio);
    json.field("backgroundColorHex", Hex(gif.BackgroundColor, 8));
    json.endObject();
    json.field("globalPaletteCount", gif.GlobalPalette.count());
    json.key("globalPalette");
    WritePaletteJson(json, gif.GlobalPalette);
    json.field("loopCount", gif.LoopCount);
    json.field("frameCount", gif.Frames.size());
    json.key("comments");
    WriteLinesJson(json, Decoded(gif.Comments));
    json.key("warnings");
    WriteLinesJson(json, gif.Warnings);
    json.key("shortDelayFrames").beginArray();
    for (const int frame : shortDelayFrames(gif))
        json.value(frame - 1);
    json.endArray();

    json.key("frames").beginArray();
    for (std::size_t f = 0; f < gif.Frames.size(); ++f) {
        const auto& frame = *gif.Frames[f];
        json.beginObject();
        json.field("index", f);
        json.field("left", frame.Left);
        json.field("top", frame.Top);
        json.field("width", frame.width());
        json.field("height", frame.height());
        json.field("hasControl", frame.HasControl);
        json.field("delay", frame.delay());
        json.field("disposal", image::gif::DisposalBits(frame.disposal()));
        json.field("disposalName", DisposalName(image::gif::DisposalBits(frame.disposal())));
        json.field("transparent", frame.Transparent);
        json.field("transparentIndex", frame.Control.transparentIndex);
        json.field("interlaced", frame.Interlaced);
        json.field("localPaletteCount", frame.LocalPalette.count());
        json.key("comments");
        WriteLinesJson(json, Decoded(frame.CommentLines));
        json.key("text");
        WriteLinesJson(json, Decoded(frame.TextLines));
        json.field("otherExtensions", frame.Extensions.size());
        json.key("effects").beginArray();
        for (const auto& effect : frame.Effects)
            WriteEffectJson(json, effect);
        json.endArray();
        json.endObject();
    }
    json.endArray();

    json.field("author", core::DecodeStoredText(gif.Author));
    json.key("sounds").beginArray();
    for (std::size_t k = 0; k < gif.Media.size(); ++k) {
        const auto& media = *gif.Media[k];
        json.beginObject();
        json.field("index", k);
        json.field("kind", std::string(1, media.Kind != 0 ? media.Kind : '?'));
        json.field("type", SoundTypeName(media.Kind));
        json.key("cues").beginArray();
        for (int c = 0; c < media.CueCount; ++c) {
            json.beginObject();
            json.field("frame", media.CueFrames[c]);
            json.field("playMode", project::PlayModeByte(media.CueModes[c]));
            json.field("playModeName", PlayModeName(media.CueModes[c]));
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("options").beginObject();
    json.field("fullScreen", gif.FullScreen);
    json.field("closeOnEnd", gif.CloseOnEnd);
    json.endObject();
    json.key("background").beginObject();
    json.field("display", gif.BackgroundDisplay);
    json.field("displayName", DisplayName(gif.BackgroundDisplay));
    json.field("hasImage", gif.BackgroundImage.has_value());
    json.field("width", gif.BackgroundImage ? gif.BackgroundImage->width() : 0);
    json.field("height", gif.BackgroundImage ? gif.BackgroundImage->height() : 0);
    json.endObject();
    json.key("extension");
    if (gif.HasExtensionData())
        json.raw(project::DescribeExtensionJson(extension));
    else
        json.null();
    json.endObject();
    return json.str();
}

std::string GifText(const std::string& fileName, std::span<const std::uint8_t> bytes, const player::TTolvex& gif)
{
    std::ostringstream out;
    out << fileName << ": " << (gif.HeaderValid ? "musical GIF" : "GIF") << " (" << GifSignature(bytes) << "), screen "
        << gif.ScreenWidth << " x " << gif.ScreenHeight << ", " << gif.GlobalPalette.count()
        << " global colours, background " << Hex(gif.BackgroundColor, 8) << ", " << gif.Frames.size()
        << " frames, loop " << (gif.LoopCount == 0 ? std::string("endless") : std::to_string(gif.LoopCount)) << '\n';
    for (const auto& line : Decoded(gif.Comments))
        out << "comment: " << line << '\n';
    for (std::size_t f = 0; f < gif.Frames.size(); ++f) {
        const auto& frame = *gif.Frames[f];
        out << "frame " << f + 1 << ": " << frame.width() << " x " << frame.height() << " at " << frame.Left << ","
            << frame.Top << ", delay " << frame.delay() << ", disposal "
            << DisposalName(image::gif::DisposalBits(frame.disposal()));
        if (frame.Transparent)
            out << ", transparent index " << int(frame.Control.transparentIndex);
        if (frame.Interlaced)
            out << ", interlaced";
        if (!frame.LocalPalette.empty())
            out << ", " << frame.LocalPalette.count() << " local colours";
        out << '\n';
        for (const auto& effect : frame.Effects) {
            const auto* row = project::FindPlugInCode(effect.EffectId);
            out << "  effect " << effect.EffectId << " " << (row != nullptr ? row->Name : "(unknown)") << '\n';
        }
    }
    if (gif.HeaderValid)
        out << "author \"" << core::DecodeStoredText(gif.Author) << "\"\n";
    for (std::size_t k = 0; k < gif.Media.size(); ++k) {
        const auto& media = *gif.Media[k];
        out << "sound " << k + 1 << ": " << SoundTypeName(media.Kind) << ", cues:";
        for (int c = 0; c < media.CueCount; ++c)
            out << " frame " << media.CueFrames[c] << " (" << PlayModeName(media.CueModes[c]) << ")";
        out << '\n';
    }
    if (gif.FullScreen || gif.CloseOnEnd)
        out << "options:" << (gif.FullScreen ? " fullscreen" : "") << (gif.CloseOnEnd ? " close-on-end" : "") << '\n';
    if (gif.BackgroundImage)
        out << "background " << gif.BackgroundImage->width() << " x " << gif.BackgroundImage->height() << ", "
            << DisplayName(gif.BackgroundDisplay) << '\n';
    for (const auto& warning : gif.Warnings)
        out << "warning: " << warning << '\n';
    if (const std::string delays = tools::ShortDelayWarning(shortDelayFrames(gif)); !delays.empty())
        out << "warning: " << delays << '\n';
    return out.str();
}

bool LooksLikeProject(std::span<const std::uint8_t> bytes, const std::string& fileName, std::uint32_t& magic)
{
    if (bytes.size() < 4)
        return false;
    core::ByteReader reader(bytes);
    magic = reader.u32();
    if (KnownVersion(magic))
        return true;
    return core::FileTypeCode(fileName) == core::TvxFileCode;
}

int RunInfo(const std::vector<std::string>& arguments)
{
    std::string fileName;
    bool asJson = false;
    for (const auto& argument : arguments) {
        if (argument == "--json")
            asJson = true;
        else if (argument.size() > 1 && argument[0] == '-')
            throw UsageError{"unknown option \"" + argument + "\""};
        else if (fileName.empty())
            fileName = argument;
        else
            throw UsageError{"one FILE only"};
    }
    if (fileName.empty())
        throw UsageError{"FILE is required"};

    const auto bytes = ReadInputFile(fileName);
    if (builders::LooksLikeSWF(bytes)) {
#ifdef TVX_CLI_FRONT
        RunInFullProgram(); // movies are described by the program that can play them
#else
        return InfoSWF(fileName, bytes, asJson);
#endif
    }
    // Described, not decoded: no picture is decoded that is not reported and no sound is held, so info
    // of any file takes what its headers take.
    project::ExtensionReadOptions describe;
    describe.keepSoundData = false;
    std::uint32_t magic = 0;
    if (LooksLikeProject(bytes, fileName, magic)) {
        TTVXFile tvx;
        tvx.FileName = fileName;
        project::ProjectDescription told;
        try {
            tvx.DescribeFromFileOrThrow(bytes, told);
        } catch (const std::exception& error) {
            throw core::TolvexException("Error loading " + fileName + ": " + error.what());
        }
        std::cout << (asJson ? ProjectJson(fileName, magic, tvx, told) + "\n"
                             : ProjectText(fileName, magic, tvx, told));
        return 0;
    }
    if (image::gif::HeaderOffset(bytes)) {
        player::TTolvex gif;
        gif.DecodeImages = false;
        gif.ReadMediaSection = false;
        project::ExtensionData extension;
        try {
            gif.LoadFromBytes(bytes);
            extension = player::ExtractExtension(gif, describe);
        } catch (const std::exception& error) {
            throw core::TolvexException("Error loading " + fileName + ": " + error.what());
        }
        std::cout << (asJson ? GifJson(fileName, bytes, gif, extension) + "\n" : GifText(fileName, bytes, gif));
        return 0;
    }
    project::ExtensionData header;
    project::ParseExtensionHeader(bytes, header);
    if (header.headerValid) {
        const auto data = project::ParseExtensionData(bytes, describe);
        if (asJson) {
            JsonWriter json;
            json.beginObject();
            json.field("schema", InfoSchemaVersion);
            json.key("file").fileName(fileName);
            json.field("format", "extension");
            json.key("extension").raw(project::DescribeExtensionJson(data));
            json.endObject();
            std::cout << json.str() << '\n';
        } else {
            std::cout << ExtensionText(fileName, data);
        }
        return data.error.empty() ? 0 : 1;
    }
    throw core::TolvexException(fileName + " is neither a project file nor musical extension data, nor a GIF");
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(info_project, "info", "FILE|- [--json]", tvx::cli::RunInfo)
