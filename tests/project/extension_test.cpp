#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/budget.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "project/archive.h"
#include "project/extension_data.h"
#include "project/gif_app_extension.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ModeBytes(const std::vector<PlayMode>& modes)
{
    Bytes bytes;
    for (const PlayMode mode : modes)
        bytes.push_back(PlayModeByte(mode));
    return bytes;
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string writeFile(const test::ScratchDir& dir, const std::string& name, const std::string& content)
{
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// A project of `frames` empty frames.
void addFrames(TTVXFile& project, int frames)
{
    for (int i = 0; i < frames; ++i)
        project.AppendImage(TTVXFile::NewImage());
}

void onFrame(TTVXFile& project, int index)
{
    project.SetItemIndex(index);
}

Bytes embeddedFiles(TTVXFile& project)
{
    core::ByteWriter stream;
    project.WriteExtensionFiles(stream);
    return stream.take();
}

// The typical project: two sounds, three effects, both window options and a background picture.
struct Sample {
    test::ScratchDir dir;
    TTVXFile project;
    std::string wave;
    std::string tune;

    Sample()
    {
        wave = writeFile(dir, "Ring.wav", "RIFF-wave-bytes");
        tune = writeFile(dir, "tune.mid", "MThd-midi");
        addFrames(project, 3);
        onFrame(project, 0);
        project.AddSound(wave, PlayMode::Once);
        project.AddEffect(0); // Fade In: tag 1, 32
        onFrame(project, 1);
        project.AddSound(tune, PlayMode::Continuous);
        onFrame(project, 2);
        project.AddSound(wave, PlayMode::RestartWithAnimation);
        project.AddEffect(4); // Appear: 32, 5, 1, 0
        project.AddEffect(9); // Split Horizontal: 32, 1
        project.FullScreen = true;
        project.CloseOnEnd = true;
        project.BackgroundData = bytesOf("JFIF-picture");
        project.BackgroundKind = 52;
        project.BackgroundDisplay = BackgroundDisplay::Centre;
        project.Author = "Ann";
        project.URL = "http://example.org/";
        project.EditorCreated = true;
    }
};

TEST(ExtensionWriter, EmbeddedFileStreamIsLaidOutFieldByField)
{
    Sample sample;
    const Bytes stream = embeddedFiles(sample.project);
    core::ByteReader reader(stream);
    EXPECT_EQ(reader.u16(), 2 + 1 + 1 + 1 + 1); // two sounds, PLAY_PROP, ESWF, CONFIG, BGIMAGE2
    // Sound 1: the WAV, on frames 1 and 3 (one-based).
    EXPECT_EQ(reader.u8(), 101);
    EXPECT_EQ(reader.u32(), 15u);
    EXPECT_EQ(reader.text(15), "RIFF-wave-bytes");
    EXPECT_EQ(reader.u16(), 2);
    EXPECT_EQ(reader.u16(), 1);
    EXPECT_EQ(reader.u16(), 3);
    // Sound 2: the MIDI tune, on frame 2.
    EXPECT_EQ(reader.u8(), 100);
    EXPECT_EQ(reader.u32(), 9u);
    reader.skip(9);
    EXPECT_EQ(reader.u16(), 1);
    EXPECT_EQ(reader.u16(), 2);
    // PLAY_PROP.DAT: per sound its number, the count and the modes.
    EXPECT_EQ(reader.u8(), 0xFF);
    EXPECT_EQ(reader.u32(), 12u);
    EXPECT_EQ(reader.copy(12), (Bytes{1, 2, 0, 1, 0, 2, 0, /* sound 2 */ 2, 1, 0, 3, 0}));
    EXPECT_EQ(reader.u8(), 13);
    EXPECT_EQ(reader.text(13), "PLAY_PROP.DAT");
    // ESWF.DAT: three effects with zero-based frame indices.
    EXPECT_EQ(reader.u8(), 0xFF);
    const std::uint32_t effectsSize = reader.u32();
    core::ByteReader effects(reader.bytes(effectsSize));
    EXPECT_EQ(reader.u8(), 8);
    EXPECT_EQ(reader.text(8), "ESWF.DAT");
    EXPECT_EQ(effects.u16(), 3);
    EXPECT_EQ(effects.u16(), 0); // frame index
    EXPECT_EQ(effects.u16(), 0); // Fade In
    EXPECT_EQ(effects.u32(), 5u);
    EXPECT_EQ(effects.copy(5), (Bytes{1, 32, 0, 0, 0}));
    EXPECT_EQ(effects.u16(), 2);
    EXPECT_EQ(effects.u16(), 4); // Appear
    EXPECT_EQ(effects.u32(), 5u + 5 + 2 + 5);
    effects.skip(17);
    EXPECT_EQ(effects.u16(), 2);
    EXPECT_EQ(effects.u16(), 9);
    effects.skip(effects.u32());
    EXPECT_TRUE(effects.atEnd());
    // CONFIG.DAT: both flags.
    EXPECT_EQ(reader.u8(), 0xFF);
    EXPECT_EQ(reader.u32(), 4u);
    EXPECT_EQ(reader.copy(4), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(reader.text(reader.u8()), "CONFIG.DAT");
    // BGIMAGE2.DAT: display, kind, size, picture.
    EXPECT_EQ(reader.u8(), 0xFF);
    EXPECT_EQ(reader.u32(), 6u + 12);
    EXPECT_EQ(reader.u8(), 3);
    EXPECT_EQ(reader.u8(), 52);
    EXPECT_EQ(reader.u32(), 12u);
    EXPECT_EQ(reader.text(12), "JFIF-picture");
    EXPECT_EQ(reader.text(reader.u8()), "BGIMAGE2.DAT");
    EXPECT_TRUE(reader.atEnd());
}

TEST(ExtensionWriter, ExtensionDataReadsBackWithEveryField)
{
    Sample sample;
    Bytes data;
    sample.project.BuildExtensionData(data);
    ASSERT_FALSE(data.empty());

    const ExtensionData read = ParseExtensionData(data);
    ASSERT_TRUE(read.error.empty()) << read.error;
    ASSERT_TRUE(read.headerValid);
    EXPECT_EQ(read.header.version, 3);
    EXPECT_EQ(read.header.reserved2, 1);
    EXPECT_EQ(read.header.archiveFlag, 1);
    EXPECT_EQ(read.header.archiveSize, data.size() - 2 - 292);
    EXPECT_EQ(read.author, "Ann" + std::string(28, ' ') + "http://example.org/");
    EXPECT_EQ(read.layout, 3);

    ASSERT_EQ(read.sounds.size(), 2u);
    EXPECT_EQ(read.sounds[0].kind, 101);
    EXPECT_EQ(read.sounds[0].data, bytesOf("RIFF-wave-bytes"));
    EXPECT_EQ(read.sounds[0].cueFrames, (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(ModeBytes(read.sounds[0].cueModes), (Bytes{1, 2}));
    EXPECT_EQ(read.sounds[1].kind, 100);
    EXPECT_EQ(read.sounds[1].data, bytesOf("MThd-midi"));
    EXPECT_EQ(read.sounds[1].cueFrames, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(ModeBytes(read.sounds[1].cueModes), (Bytes{3}));

    ASSERT_EQ(read.effects.size(), 3u);
    const auto& frames = sample.project.ImageList();
    EXPECT_EQ(read.effects[0].frameIndex, 0);
    EXPECT_EQ(read.effects[0].effectId, 0);
    EXPECT_EQ(read.effects[0].parameters, frames[0]->Effects[0]->Parameters);
    EXPECT_EQ(read.effects[1].frameIndex, 2);
    EXPECT_EQ(read.effects[1].effectId, 4);
    EXPECT_EQ(read.effects[1].parameters, frames[2]->Effects[0]->Parameters);
    EXPECT_EQ(read.effects[2].effectId, 9);
    EXPECT_EQ(read.effects[2].parameters, frames[2]->Effects[1]->Parameters);

    EXPECT_TRUE(read.hasConfig);
    EXPECT_TRUE(read.fullScreen);
    EXPECT_TRUE(read.closeOnEnd);
    EXPECT_TRUE(read.hasBackground);
    EXPECT_EQ(read.backgroundDisplay, 3);
    EXPECT_EQ(read.backgroundKind, 52);
    EXPECT_EQ(read.backgroundImage, bytesOf("JFIF-picture"));
    EXPECT_TRUE(read.warnings.empty());

    std::string json = DescribeExtensionJson(read);
    std::erase_if(json, [](char c) { return c == ' ' || c == '\n'; });
    for (const char* part : {"\"version\":3", "\"cueFrames\":[1,3]", "\"cueModes\":[1,2]", "\"type\":\"MIDI\"",
                             "\"fullScreen\":true", "{\"tag\":1,\"value\":32}", "\"error\":null"})
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
}

TEST(ExtensionWriter, WhatIsWrittenFollowsTheProject)
{
    test::ScratchDir dir;
    {
        TTVXFile project; // nothing to carry: no extension at all
        addFrames(project, 2);
        Bytes data{9};
        project.BuildExtensionData(data);
        EXPECT_TRUE(data.empty());
        EXPECT_TRUE(embeddedFiles(project).empty());
    }
    {
        TTVXFile project; // only a window option, made outside the editor
        addFrames(project, 1);
        project.CloseOnEnd = true;
        Bytes data;
        project.BuildExtensionData(data);
        const auto read = ParseExtensionData(data);
        EXPECT_EQ(read.header.version, 31);
        EXPECT_TRUE(read.sounds.empty());
        EXPECT_TRUE(read.effects.empty());
        EXPECT_FALSE(read.fullScreen);
        EXPECT_TRUE(read.closeOnEnd);
        EXPECT_FALSE(read.hasBackground);
        ASSERT_EQ(read.namedFiles.size(), 1u);
        EXPECT_EQ(read.namedFiles[0].name, "CONFIG.DAT");
    }
    {
        TTVXFile project; // a sound whose file has gone: an error, and nothing half written
        addFrames(project, 1);
        onFrame(project, 0);
        project.AddSound((dir / "gone.wav").string(), PlayMode::Once);
        core::ByteWriter stream;
        stream.u8(7);
        EXPECT_THROW(project.WriteExtensionFiles(stream), core::TolvexException);
        EXPECT_EQ(stream.size(), 0u);
    }
}

TEST(ExtensionWriter, RefusesCountsThatWouldWrap)
{
    test::ScratchDir dir;
    const std::string wave = writeFile(dir, "a.wav", "x");
    {
        TTVXFile project; // 256 sound files over two frames
        addFrames(project, 2);
        for (int i = 0; i < 255; ++i) {
            onFrame(project, i % 2);
            project.AddSound(writeFile(dir, "s" + std::to_string(i) + ".wav", "w"), PlayMode::Once);
        }
        EXPECT_NO_THROW(embeddedFiles(project));
        project.AddSound(wave, PlayMode::Once);
        try {
            embeddedFiles(project);
            ADD_FAILURE() << "256 sound files were written";
        } catch (const core::TolvexException& error) {
            EXPECT_NE(std::string(error.what()).find("255 sound files"), std::string::npos) << error.what();
        }
    }
    {
        TTVXFile project; // one file, 256 references on one frame
        addFrames(project, 2);
        onFrame(project, 1);
        for (int i = 0; i < 256; ++i)
            project.AddSound(wave, PlayMode::Once);
        try {
            embeddedFiles(project);
            ADD_FAILURE() << "256 references on a frame were written";
        } catch (const core::TolvexException& error) {
            EXPECT_NE(std::string(error.what()).find("frame 2"), std::string::npos) << error.what();
        }
    }
    {
        TTVXFile project; // a pool entry that is not a sound would desynchronise every reader
        addFrames(project, 1);
        onFrame(project, 0);
        project.AddSound(writeFile(dir, "notes.txt", "t"), PlayMode::Once);
        EXPECT_THROW(embeddedFiles(project), core::TolvexException);
    }
}

TEST(ExtensionHeader, InfoTextPadsTheAuthorAndDropsTheEmptyUrl)
{
    struct Case {
        std::string author, url, expected;
    };
    const std::string forty(40, 'a');
    const std::vector<Case> cases = {
        {"Bob12", "http://x.org", "Bob12" + std::string(26, ' ') + "http://x.org"},
        {"Bob12", "HTTP://", "Bob12" + std::string(26, ' ') + " "},
        {"Bob12", "hTtP://", "Bob12" + std::string(26, ' ') + " "},
        {forty, "http://y", forty + "http://y"},
        {"", "", std::string(31, ' ')},
        {"A", std::string(300, 'u'), "A" + std::string(30, ' ') + std::string(224, 'u')},
    };
    for (const auto& c : cases) {
        const std::string text = ExtensionInfoText(c.author, c.url);
        EXPECT_EQ(text, c.expected) << c.author << " / " << c.url;
        EXPECT_LE(text.size(), 255u);
    }
}

// The header as the byte table gives it, built by hand.
Bytes handBuiltHeader(std::uint16_t version, const std::string& info, std::uint32_t archiveSize, std::uint8_t options,
                      std::uint8_t archiveFlag)
{
    Bytes header(292, 0);
    header[0] = 0xCF; // signature 1, 0xFCCF
    header[1] = 0xFC;
    header[2] = 1; // reserved, written as 1
    header[4] = static_cast<std::uint8_t>(version);
    header[5] = static_cast<std::uint8_t>(version >> 8);
    header[6] = static_cast<std::uint8_t>(info.size()); // info text: length byte and characters
    std::copy(info.begin(), info.end(), header.begin() + 7);
    for (int i = 0; i < 4; ++i) // archive size at 268
        header[268 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(archiveSize >> (8 * i));
    header[272] = 0x8A; // signature 2, 0xA88A
    header[273] = 0xA8;
    header[274] = options;
    header[288] = archiveFlag;
    return header;
}

Bytes withLength(const Bytes& header, std::uint16_t length, const Bytes& archive = {})
{
    Bytes data{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    data.insert(data.end(), header.begin(), header.end());
    data.insert(data.end(), archive.begin(), archive.end());
    return data;
}

TEST(ExtensionHeader, MatchesTheHandBuiltByteTable)
{
    const Bytes fixture = handBuiltHeader(31, "Eve", 0x01020304, 0x02, 1);
    ExtensionHeader header;
    header.signature1 = ExtensionSignature1;
    header.reserved2 = 1;
    header.version = 31;
    header.infoText = "Eve";
    header.archiveSize = 0x01020304;
    header.signature2 = ExtensionSignature2;
    header.options = 0x02;
    header.archiveFlag = 1;
    core::ByteWriter writer;
    WriteExtensionHeader(writer, header);
    EXPECT_EQ(writer.data(), fixture);

    ExtensionData read;
    ParseExtensionHeader(withLength(fixture, 292), read);
    EXPECT_TRUE(read.headerValid);
    EXPECT_EQ(read.header.version, 31);
    EXPECT_EQ(read.header.archiveSize, 0x01020304u);
    EXPECT_EQ(read.header.options, 2);
    EXPECT_EQ(read.author, "Eve");
}

TEST(ExtensionHeader, ReaderChecksSignaturesAndHeaderLength)
{
    const Bytes good = handBuiltHeader(2, "Old", 0, 0, 0);
    Bytes badFirst = good;
    badFirst[0] ^= 1;
    Bytes badSecond = good;
    badSecond[273] ^= 1;
    Bytes longer = good;
    longer.insert(longer.end(), 8, 0xEE);
    struct Case {
        const char* what;
        Bytes data;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"version 2 reads as 3", withLength(good, 292), true},
        {"longer header keeps its first 292 bytes", withLength(longer, 300), true},
        {"wrong first signature", withLength(badFirst, 292), false},
        {"wrong second signature", withLength(badSecond, 292), false},
        {"header shorter than the second signature", withLength(Bytes(good.begin(), good.begin() + 100), 100), false},
        {"length beyond the data", withLength(good, 400), false},
        {"no length", Bytes{0x24}, false},
    };
    for (const auto& c : cases) {
        const auto read = ParseExtensionData(c.data);
        EXPECT_EQ(read.headerValid, c.valid) << c.what;
        EXPECT_TRUE(read.error.empty()) << c.what;
        if (c.valid) {
            EXPECT_EQ(read.header.version, 3) << c.what;
            EXPECT_EQ(read.author, "Old") << c.what;
        } else {
            EXPECT_TRUE(read.author.empty()) << c.what;
        }
    }
}

TEST(ExtensionReader, ReadsAnArchiveAfterALongerHeader)
{
    // Sound entry: a WAV of 2 bytes with one cue on frame 4.
    const Bytes stream{1, 0, 101, 2, 0, 0, 0, 'w', 'v', 1, 0, 4, 0};
    Bytes archive;
    ASSERT_TRUE(PackStream(stream, archive));
    Bytes header = handBuiltHeader(30, "", static_cast<std::uint32_t>(archive.size()), 0x02, 1);
    header.insert(header.end(), 5, 0xEE); // excess header bytes, skipped
    const auto read = ParseExtensionData(withLength(header, 297, archive));
    ASSERT_TRUE(read.error.empty()) << read.error;
    ASSERT_EQ(read.sounds.size(), 1u);
    EXPECT_EQ(read.sounds[0].cueFrames, (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(ModeBytes(read.sounds[0].cueModes), (Bytes{2})) << "option bit 1 makes mode 2 the default";

    // A damaged archive: the header stays, the media section is reported as not extracted.
    Bytes damaged = archive;
    damaged.resize(damaged.size() - 6);
    const auto broken = ParseExtensionData(withLength(header, 297, damaged));
    EXPECT_TRUE(broken.headerValid);
    EXPECT_FALSE(broken.error.empty());
    EXPECT_TRUE(broken.sounds.empty());

    // Without the archive flag nothing is unpacked, even when bytes follow.
    const auto flagless = ParseExtensionData(withLength(handBuiltHeader(3, "", 0, 0, 0), 292, archive));
    EXPECT_FALSE(flagless.archivePresent);
    EXPECT_TRUE(flagless.sounds.empty());
}

// Builders for hand-made embedded-file streams.
void soundEntry(core::ByteWriter& w, std::uint8_t kind, const std::string& data, std::vector<std::uint16_t> cues)
{
    w.u8(kind);
    w.u32(static_cast<std::uint32_t>(data.size()));
    w.text(data);
    w.u16(static_cast<std::uint16_t>(cues.size()));
    for (auto cue : cues)
        w.u16(cue);
}

void namedEntry(core::ByteWriter& w, const std::string& name, const Bytes& data)
{
    w.u8(0xFF);
    w.u32(static_cast<std::uint32_t>(data.size()));
    w.bytes(data);
    w.u8(static_cast<std::uint8_t>(name.size()));
    w.text(name);
}

// The archive is unpacked as its records are read. A sound that could not be held on its way to the
// mixer is refused before a byte of it is unpacked (the archive's gigabyte is never inflated), and what
// follows the records is read through without being kept; a description only counts the sound's bytes.
TEST(ExtensionReader, SoundsAreUnpackedAsTheyAreReadAndHeldOnlyWhenTheyFit)
{
    constexpr std::uint32_t SoundSize = 400000;
    Bytes stream{1, 0, 101}; // one WAV sound
    for (int i = 0; i < 4; ++i)
        stream.push_back(static_cast<std::uint8_t>(SoundSize >> (8 * i)));
    stream.resize(stream.size() + SoundSize, 0);
    stream.insert(stream.end(), {1, 0, 2, 0}); // one cue, on frame 2
    Bytes archive;
    ASSERT_TRUE(PackStream(stream, archive));
    const Bytes data =
        withLength(handBuiltHeader(3, "", static_cast<std::uint32_t>(archive.size()), 0, 1), 292, archive);

    core::SetResourceLimits({core::DefaultMaxPixels, std::uint64_t(1) << 20}); // three copies do not fit in 1 MiB
    core::ResetBudgetPeak();
    const auto before = core::CurrentBudgetCounters();
    const auto refused = ParseExtensionData(data);
    EXPECT_EQ(refused.error, "Image too large");
    EXPECT_TRUE(refused.sounds.empty());
    EXPECT_EQ(core::CurrentBudgetCounters().peak, before.claimed) << "the sound was unpacked before it was refused";

    ExtensionReadOptions describe;
    describe.keepSoundData = false;
    const auto described = ParseExtensionData(data, describe);
    core::ResetResourceLimits();
    ASSERT_TRUE(described.error.empty()) << described.error;
    ASSERT_EQ(described.sounds.size(), 1u);
    EXPECT_EQ(described.sounds[0].size, SoundSize);
    EXPECT_TRUE(described.sounds[0].data.empty());
    EXPECT_EQ(described.sounds[0].cueFrames, (std::vector<std::uint16_t>{2}));

    const auto held = ParseExtensionData(data);
    ASSERT_EQ(held.sounds.size(), 1u);
    EXPECT_EQ(held.sounds[0].data.size(), SoundSize);
}

TEST(ExtensionReader, CurrentLayoutHandlesEveryRecordKind)
{
    std::vector<std::uint16_t> manyCues;
    for (std::uint16_t i = 1; i <= 40; ++i)
        manyCues.push_back(i);
    core::ByteWriter w;
    w.u16(10);
    soundEntry(w, 104, "mod", manyCues); // sound 1: 40 cues, 32 kept
    w.u8(103);                           // 'g': kind and size, no data
    w.u32(0x7FFFFFFF);
    soundEntry(w, 102, "mp3", {5}); // sound 2
    w.u8(0x30);                     // unknown kind: skipped by its size
    w.u32(3);
    w.text("abc");
    soundEntry(w, 109, "???", {2}); // sound 3: no known kind, still a sound
    core::ByteWriter modes;         // PLAY_PROP.DAT naming sounds 1 and 2 only
    modes.u8(1);
    modes.u16(40);
    for (int i = 0; i < 40; ++i)
        modes.u16(static_cast<std::uint16_t>(1 + i % 3));
    modes.u8(2);
    modes.u16(1);
    modes.u16(0x0103); // only the low byte is a mode
    namedEntry(w, "PLAY_PROP.DAT", modes.data());
    namedEntry(w, "BGIMAGE.DAT", bytesOf("old"));
    namedEntry(w, "SWF.DAT", Bytes{1, 0, 0, 0, 7, 1, 0, 2, 0, 0, 0, 'h', 'i'});
    namedEntry(w, "BGIMAGE2.DAT", Bytes{1, 77, 1, 0, 0, 0, 'p'}); // kind 77 is no picture kind
    namedEntry(w, "play_prop.dat", Bytes{3, 1, 0, 3, 0});         // names match exactly, case included
    ExtensionData out;
    ParseEmbeddedFiles(w.data(), 31, 0, out);

    ASSERT_EQ(out.sounds.size(), 3u);
    EXPECT_EQ(out.sounds[0].kind, 104);
    EXPECT_EQ(out.sounds[0].storedCueCount, 40);
    ASSERT_EQ(out.sounds[0].cueFrames.size(), 32u);
    EXPECT_EQ(out.sounds[0].cueFrames.back(), 32);
    ASSERT_EQ(out.sounds[0].cueModes.size(), 32u);
    EXPECT_EQ(PlayModeByte(out.sounds[0].cueModes[31]), 1 + 31 % 3);
    EXPECT_EQ(out.sounds[1].kind, 102);
    EXPECT_EQ(ModeBytes(out.sounds[1].cueModes), (Bytes{3}));
    EXPECT_EQ(out.sounds[2].kind, 109);
    EXPECT_EQ(out.sounds[2].data, bytesOf("???"));
    EXPECT_EQ(ModeBytes(out.sounds[2].cueModes), (Bytes{1})) << "not named by PLAY_PROP.DAT: default mode";
    EXPECT_TRUE(out.hasBackground);
    EXPECT_EQ(out.backgroundDisplay, 1);
    EXPECT_TRUE(out.backgroundImage.empty());
    ASSERT_EQ(out.namedFiles.size(), 5u);
    EXPECT_FALSE(out.namedFiles[1].understood);
    EXPECT_TRUE(out.namedFiles[2].understood);
    EXPECT_FALSE(out.namedFiles[4].understood);
    EXPECT_EQ(out.warnings.size(), 1u) << "the dropped cues";
}

TEST(ExtensionReader, OldLayoutGivesTuneWaveAndAttachment)
{
    const auto oldStream = [](const std::string& extension, const std::string& first, std::int32_t waveSize,
                              const std::string& wave, std::vector<std::uint16_t> cues) {
        core::ByteWriter w;
        w.u8(static_cast<std::uint8_t>(extension.size()));
        w.text(extension);
        w.u32(static_cast<std::uint32_t>(first.size()));
        w.text(first);
        w.i32(waveSize);
        w.text(wave);
        if (waveSize > 0) {
            w.u16(static_cast<std::uint16_t>(cues.size()));
            for (auto cue : cues)
                w.u16(cue);
        }
        return w.take();
    };
    {
        ExtensionData out;
        ParseEmbeddedFiles(oldStream(".mid", "MThd", 4, "RIFF", {2, 5}), 1, 0x02, out);
        ASSERT_EQ(out.sounds.size(), 2u);
        EXPECT_EQ(out.sounds[0].kind, 100);
        EXPECT_EQ(out.sounds[0].cueFrames, std::vector<std::uint16_t>{1});
        EXPECT_EQ(out.sounds[1].kind, 101);
        EXPECT_EQ(out.sounds[1].data, bytesOf("RIFF"));
        EXPECT_EQ(out.sounds[1].cueFrames, (std::vector<std::uint16_t>{2, 5}));
        EXPECT_EQ(ModeBytes(out.sounds[1].cueModes), (Bytes{2, 2}));
    }
    {
        ExtensionData out;
        ParseEmbeddedFiles(oldStream(".TXT", "hello", 0, "", {}), 1, 0, out);
        EXPECT_TRUE(out.sounds.empty());
        EXPECT_EQ(out.attachmentExtension, ".TXT");
        EXPECT_EQ(out.attachment, bytesOf("hello"));
    }
    {
        ExtensionData out; // a WAV with no cues is not used
        ParseEmbeddedFiles(oldStream("", "", 4, "RIFF", {}), 1, 0, out);
        EXPECT_TRUE(out.sounds.empty());
    }
    // The stored extension names a file in the temporary folder: only a plain one is usable.
    for (const auto& [stored, safe] : std::vector<std::pair<std::string, std::string>>{
             {".TXT", ".TXT"}, {".z", ".z"}, {"/../", ""}, {"..", ""}, {".a/b", ""}, {"", ""}, {"TXT", ""}})
        EXPECT_EQ(SafeAttachmentExtension(stored), safe) << stored;
}

TEST(ExtensionReader, MalformedStreamsFailWithWhatWasReadKept)
{
    const auto stream = [](auto build) {
        core::ByteWriter w;
        build(w);
        return w.take();
    };
    struct Case {
        const char* what;
        Bytes data;
        std::size_t soundsKept;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"sound larger than the stream", stream([](auto& w) {
             w.u16(1);
             w.u8(101);
             w.u32(1000);
             w.text("abc");
         }),
         0, true},
        {"cue count beyond the stream", stream([](auto& w) {
             w.u16(2);
             soundEntry(w, 101, "a", {1});
             w.u8(100);
             w.u32(1);
             w.text("b");
             w.u16(60000);
         }),
         1, true},
        {"count larger than the entries", stream([](auto& w) {
             w.u16(3);
             soundEntry(w, 101, "a", {1});
         }),
         1, true},
        {"named entry without its name", stream([](auto& w) {
             w.u16(1);
             w.u8(0xFF);
             w.u32(0);
             w.u8(20);
             w.text("PLAY");
         }),
         0, true},
        {"empty stream", {}, 0, false},
        {"damaged data file is skipped", stream([](auto& w) {
             w.u16(3);
             soundEntry(w, 101, "a", {1});
             namedEntry(w, "ESWF.DAT", Bytes{5, 0, 1, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0x7F});
             namedEntry(w, "CONFIG.DAT", Bytes{1, 0, 0, 0});
         }),
         1, false},
        {"old layout cut inside the first file", stream([](auto& w) {
             w.u8(4);
             w.text(".MID");
             w.u32(100);
             w.text("MThd");
         }),
         0, true},
    };
    for (const auto& c : cases) {
        ExtensionData out;
        const auto version = std::string(c.what).starts_with("old") ? 1 : 3;
        bool failed = false;
        try {
            ParseEmbeddedFiles(c.data, static_cast<std::uint16_t>(version), 0, out);
        } catch (const core::FormatError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.what;
        EXPECT_EQ(out.sounds.size(), c.soundsKept) << c.what;
    }
    // The damaged ESWF.DAT leaves a warning, and CONFIG.DAT after it is still read.
    ExtensionData out;
    ParseEmbeddedFiles(cases[5].data, 3, 0, out);
    EXPECT_EQ(out.warnings.size(), 1u);
    EXPECT_TRUE(out.fullScreen);
    // An unknown version reads no media section at all.
    ExtensionData unknown;
    ParseEmbeddedFiles(cases[2].data, 7, 0, unknown);
    EXPECT_EQ(unknown.layout, 0);
    EXPECT_TRUE(unknown.sounds.empty());
}

TEST(ExtensionAppBlock, SubBlocksSplitAndJoin)
{
    for (const std::size_t size : {0u, 1u, 254u, 255u, 256u, 510u, 511u, 2000u}) {
        TGIFTolvexAppExt extension;
        for (std::size_t i = 0; i < size; ++i)
            extension.Data.push_back(static_cast<std::uint8_t>(i * 7));
        core::ByteWriter writer;
        extension.SaveBlock(writer);
        const Bytes& block = writer.data();
        ASSERT_GE(block.size(), 15u);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 14), bytesOf(std::string("\x21\xFF\x0BTOLVEX  1.0")));
        // Every sub-block holds 255 bytes but the last; the number of sub-blocks is size / 255 rounded up.
        core::ByteReader reader(block);
        reader.skip(14);
        std::size_t blocks = 0;
        std::size_t left = size;
        for (std::uint8_t count = reader.u8(); count != 0; count = reader.u8(), ++blocks) {
            EXPECT_EQ(count, std::min<std::size_t>(255, left)) << size;
            left -= count;
            reader.skip(count);
        }
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(blocks, (size + 254) / 255) << size;

        TGIFTolvexAppExt back;
        back.Data = {1, 2, 3};
        core::ByteReader again(block);
        ASSERT_TRUE(IsTolvexAppIdentifier(again.bytes(14).subspan(3)));
        EXPECT_EQ(back.LoadData(again), SubBlockEnd::Terminator);
        EXPECT_EQ(back.Data, extension.Data);
    }
}

TEST(ExtensionAppBlock, TruncationAndIdentifiers)
{
    const Bytes cutInsideBlock{3, 'a', 'b', 'c', 4, 'd'};
    const Bytes noTerminator{2, 'a', 'b'};
    for (const auto& data : {cutInsideBlock, noTerminator}) {
        TGIFTolvexAppExt extension;
        core::ByteReader reader(data);
        EXPECT_EQ(extension.LoadData(reader), SubBlockEnd::Truncated);
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(extension.Data.front(), 'a');
        EXPECT_LE(extension.Data.size(), 3u);
    }
    const std::vector<std::pair<std::string, bool>> identifiers = {
        {"TOLVEX  1.0", true},  {"TOLVEX  1x0", true},  {"TOLVEX  2.0", false}, {"TOLVEX 1.0 ", false},
        {"tolvex  1.0", false}, {"NETSCAPE2.0", false}, {"TOLVEX  1.", false}};
    for (const auto& [text, expected] : identifiers)
        EXPECT_EQ(IsTolvexAppIdentifier(bytesOf(text)), expected) << text;
}

// gifsicle as the outside judge: it must find the block in a GIF we wrote, and the sub-block bytes it
// dumps must join to exactly our extension data.
TEST(ExtensionAppBlock, GifsicleReadsTheBlockBack)
{
    if (std::system("command -v gifsicle >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gifsicle is not installed";
    Sample sample;
    TGIFTolvexAppExt extension;
    sample.project.BuildExtensionData(extension.Data);
    ASSERT_GT(extension.Data.size(), 255u); // more than one sub-block
    core::ByteWriter gif;
    gif.text("GIF89a");
    gif.u16(1); // logical screen 1 x 1, global colour table of 2
    gif.u16(1);
    gif.bytes(Bytes{0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    gif.u8(0x2C); // image descriptor, 1 x 1, then LZW minimum code size 2 and one data sub-block
    gif.bytes(Bytes{0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00});
    extension.SaveBlock(gif);
    gif.u8(0x3B);
    const auto path = sample.dir / "judge.gif";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data().data()), static_cast<std::streamsize>(gif.size()));

    FILE* pipe = ::popen(("gifsicle --info --extension-info '" + path.string() + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe))
        report.push_back(static_cast<char>(c));
    ASSERT_EQ(::pclose(pipe), 0) << report;
    ASSERT_NE(report.find("app 'TOLVEX  1.0'"), std::string::npos) << report;

    // The dump lines "    00000010: 0f10 1112 ...  ascii": the hex groups are the packetized bytes.
    Bytes packetized;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(": ");
        if (line.rfind("    0", 0) != 0 || colon == std::string::npos)
            continue;
        std::istringstream groups(line.substr(colon + 2, 40));
        for (std::string group; groups >> group;)
            for (std::size_t i = 0; i + 1 < group.size(); i += 2)
                packetized.push_back(static_cast<std::uint8_t>(std::stoi(group.substr(i, 2), nullptr, 16)));
    }
    core::ByteReader reader(packetized);
    TGIFTolvexAppExt back;
    back.LoadData(reader);
    EXPECT_EQ(back.Data, extension.Data);
    EXPECT_TRUE(ParseExtensionData(back.Data).error.empty());
}

} // namespace
} // namespace tvx::project
