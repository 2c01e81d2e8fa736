#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "gif_test_util.h"
#include "image/bmp_codec.h"
#include "player/extension_reader.h"
#include "player/ttolvex.h"
#include "project/archive.h"
#include "project/extension_data.h"
#include "project/gif_app_extension.h"
#include "project/tvx_file.h"
#include "sound_cues_fake.h"
#include "test_support.h"

namespace tvx::player {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using tvx::test::GifBytes;

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A 4 x 4 GIF of `frames` 2 x 2 frames, followed by the musical extension block when data is not empty.
Bytes musicalGif(int frames, const Bytes& extensionData)
{
    GifBytes gif;
    gif.screen(4, 4, {0x000000, 0xFFFFFF});
    for (int i = 0; i < frames; ++i)
        gif.control(1, 10).image(0, 0, 2, 2, {0, 1, 1, 0});
    core::ByteWriter block;
    if (!extensionData.empty()) {
        project::TGIFTolvexAppExt extension;
        extension.Data = extensionData;
        extension.SaveBlock(block);
    }
    gif.append(block.data()).raw({0x3B});
    return gif.bytes();
}

struct HeaderFields {
    std::uint16_t signature1 = project::ExtensionSignature1;
    std::uint16_t signature2 = project::ExtensionSignature2;
    std::uint16_t version = 3;
    std::uint8_t options = 0;
    std::uint8_t archiveFlag = project::ExtensionArchiveFollows;
    std::string info = "Ann";
    std::size_t storedLength = project::ExtensionHeaderSize; // above 292: zero bytes follow the header
};

// The extension data around an embedded-file stream: length, header, archive.
Bytes extensionAround(const Bytes& stream, const HeaderFields& fields = {})
{
    Bytes archive;
    if (!stream.empty()) {
        EXPECT_TRUE(project::PackStream(stream, archive));
    }
    project::ExtensionHeader header;
    header.signature1 = fields.signature1;
    header.signature2 = fields.signature2;
    header.version = fields.version;
    header.options = fields.options;
    header.archiveFlag = fields.archiveFlag;
    header.infoText = fields.info;
    header.archiveSize = static_cast<std::uint32_t>(archive.size());
    core::ByteWriter writer;
    writer.u16(static_cast<std::uint16_t>(fields.storedLength));
    project::WriteExtensionHeader(writer, header);
    writer.zeros(fields.storedLength - project::ExtensionHeaderSize);
    writer.bytes(archive);
    return writer.take();
}

// Embedded-file stream records, built field by field.
struct Stream {
    core::ByteWriter body;
    std::uint16_t count = 0;

    Stream& sound(std::uint8_t kind, const std::string& data, std::vector<std::uint16_t> cues)
    {
        ++count;
        body.u8(kind);
        body.u32(static_cast<std::uint32_t>(data.size()));
        body.text(data);
        body.u16(static_cast<std::uint16_t>(cues.size()));
        for (const auto cue : cues)
            body.u16(cue);
        return *this;
    }
    Stream& named(const std::string& name, const Bytes& content)
    {
        ++count;
        body.u8(project::NamedEntryMarker);
        body.u32(static_cast<std::uint32_t>(content.size()));
        body.bytes(content);
        body.u8(static_cast<std::uint8_t>(name.size()));
        body.text(name);
        return *this;
    }
    Stream& raw(std::uint8_t kind, std::uint32_t size, const Bytes& following = {})
    {
        ++count;
        body.u8(kind);
        body.u32(size);
        body.bytes(following);
        return *this;
    }
    Bytes bytes() const
    {
        core::ByteWriter out;
        out.u16(count);
        out.bytes(body.data());
        return out.take();
    }
};

Bytes effectsFile(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, Bytes>> effects)
{
    core::ByteWriter writer;
    writer.u16(static_cast<std::uint16_t>(effects.size()));
    for (const auto& [frame, id, parameters] : effects) {
        writer.u16(frame);
        writer.u16(id);
        writer.u32(static_cast<std::uint32_t>(parameters.size()));
        writer.bytes(parameters);
    }
    return writer.take();
}

std::vector<std::uint16_t> cueFrames(const TTolvexMedia& media)
{
    return {media.CueFrames, media.CueFrames + media.CueCount};
}

std::vector<int> cueModes(const TTolvexMedia& media)
{
    std::vector<int> modes;
    for (int i = 0; i < media.CueCount; ++i)
        modes.push_back(project::PlayModeByte(media.CueModes[i]));
    return modes;
}

struct Loaded {
    std::shared_ptr<test::FakeMediaSource> source = std::make_shared<test::FakeMediaSource>();
    TTolvex player;

    explicit Loaded(const Bytes& gif, bool soundAvailable = true)
    {
        source->available = soundAvailable;
        player.MediaSource = source;
        player.SoundAvailable = soundAvailable;
        player.LoadFromBytes(gif);
    }
};

bool sawMessage(const std::string& text)
{
    for (const auto& line : core::DefaultTerminalInteraction().transcript())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// What the editor writes is what the player reads: every sound with its cues and modes, every effect with
// its values, both window options, the background picture and the author text.
TEST(ExtensionReader, ReadsBackEverythingTheProjectWrites)
{
    tvx::test::ScratchDir dir;
    const auto writeFile = [&](const std::string& name, const Bytes& content) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path.string();
    };
    const std::string wave = writeFile("Ring.wav", bytesOf("RIFF-wave-bytes"));
    const std::string tune = writeFile("tune.mid", bytesOf("MThd-midi"));
    project::TTVXFile project;
    for (int i = 0; i < 3; ++i)
        project.AppendImage(project::TTVXFile::NewImage());
    project.SetItemIndex(0);
    project.AddSound(wave, project::PlayMode::Once);
    project.AddEffect(0); // Fade In: 32 steps
    project.SetItemIndex(1);
    project.AddSound(tune, project::PlayMode::Continuous);
    project.SetItemIndex(2);
    project.AddSound(wave, project::PlayMode::RestartWithAnimation);
    project.AddEffect(4); // Appear: step 32, delay 5, transparent 1, from 0
    project.FullScreen = true;
    project.CloseOnEnd = true;
    image::Bitmap picture(3, 2, 0xFF102030u);
    project.BackgroundData = image::WriteBmp(picture);
    project.BackgroundKind = 51;
    project.BackgroundDisplay = project::BackgroundDisplay::Centre;
    project.Author = "Ann";
    project.URL = "http://example.org/";
    project.EditorCreated = true;
    Bytes data;
    project.BuildExtensionData(data);
    ASSERT_FALSE(data.empty());

    const auto check = [&](Loaded& loaded) {
        const TTolvex& p = loaded.player;
        ASSERT_EQ(p.Frames.size(), 3u);
        EXPECT_TRUE(p.HeaderValid);
        EXPECT_EQ(p.ExtensionHeader.version, 3);
        EXPECT_EQ(p.Author, "Ann" + std::string(28, ' ') + "http://example.org/");
        ASSERT_EQ(p.Media.size(), 2u);
        EXPECT_EQ(p.Media[0]->Kind, 'e');
        EXPECT_EQ(cueFrames(*p.Media[0]), (std::vector<std::uint16_t>{1, 3}));
        EXPECT_EQ(cueModes(*p.Media[0]), (std::vector<int>{1, 2}));
        EXPECT_EQ(p.Media[1]->Kind, 'd');
        EXPECT_EQ(cueFrames(*p.Media[1]), (std::vector<std::uint16_t>{2}));
        EXPECT_EQ(cueModes(*p.Media[1]), (std::vector<int>{3}));
        for (const auto& media : p.Media) {
            ASSERT_NE(media->Player, nullptr);
            EXPECT_EQ(media->Player->Kind(), media->Kind); // handed its bytes with its kind
            EXPECT_FALSE(media->DeleteFile);
        }
        ASSERT_EQ(p.Frames[0]->Effects.size(), 1u);
        EXPECT_EQ(p.Frames[0]->Effects[0].EffectId, 0);
        EXPECT_EQ(p.Frames[0]->Effects[0].Values[0], 32);
        EXPECT_TRUE(p.Frames[1]->Effects.empty());
        ASSERT_EQ(p.Frames[2]->Effects.size(), 1u);
        EXPECT_EQ(p.Frames[2]->Effects[0].EffectId, 4);
        EXPECT_EQ((std::vector<int>(p.Frames[2]->Effects[0].Values.begin(), p.Frames[2]->Effects[0].Values.end())),
                  (std::vector<int>{32, 5, 1, 0, 0}));
        EXPECT_TRUE(p.FullScreen);
        EXPECT_TRUE(p.CloseOnEnd);
        EXPECT_EQ(p.BackgroundDisplay, 3);
        ASSERT_TRUE(p.BackgroundImage.has_value());
        EXPECT_EQ(p.BackgroundImage->width(), 3);
        EXPECT_EQ(p.BackgroundImage->scanLine(1)[2], 0xFF102030u);
        EXPECT_TRUE(p.Warnings.empty()) << p.Warnings.front();
        EXPECT_EQ(*loaded.source->log, (test::CallLog{"0:load", "1:load"}));
    };
    Loaded first(musicalGif(3, data));
    check(first);
    // The GIF writer keeps the extension data, so a saved copy plays the same.
    Loaded second(first.player.SaveToBytes());
    check(second);
}

// The header decides whether anything beyond the frames is read.
TEST(ExtensionReader, HeaderChecksAndPlayModeDefault)
{
    const Bytes stream = Stream().sound(101, "wave", {2}).bytes();
    struct Case {
        const char* name;
        HeaderFields header;
        bool valid;
        std::size_t sounds;
        int mode;
        std::uint16_t version;
    };
    const auto with = [](auto change) {
        HeaderFields fields;
        change(fields);
        return fields;
    };
    const Case cases[] = {
        {"current", {}, true, 1, 1, 3},
        {"version 2 is 3", with([](HeaderFields& f) { f.version = 2; }), true, 1, 1, 3},
        {"version 31", with([](HeaderFields& f) { f.version = 31; }), true, 1, 1, 31},
        {"restart default", with([](HeaderFields& f) { f.options = 0x02; }), true, 1, 2, 3},
        {"longer header", with([](HeaderFields& f) { f.storedLength = 300; }), true, 1, 1, 3},
        {"unknown version", with([](HeaderFields& f) { f.version = 7; }), true, 0, 0, 7},
        {"no archive flag", with([](HeaderFields& f) { f.archiveFlag = 0; }), true, 0, 0, 3},
        {"first signature", with([](HeaderFields& f) { f.signature1 = 0xFCCE; }), false, 0, 0, 0},
        {"second signature", with([](HeaderFields& f) { f.signature2 = 0x8AA8; }), false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(musicalGif(2, extensionAround(stream, c.header)));
        const TTolvex& p = loaded.player;
        EXPECT_EQ(p.Frames.size(), 2u);
        EXPECT_EQ(p.HeaderValid, c.valid);
        EXPECT_EQ(p.Author, c.valid ? "Ann" : "");
        EXPECT_EQ(p.ExtensionHeader.version, c.version);
        ASSERT_EQ(p.Media.size(), c.sounds);
        if (c.sounds > 0) {
            EXPECT_EQ(cueModes(*p.Media[0]), (std::vector<int>{c.mode}));
        }
        EXPECT_TRUE(p.Warnings.empty());
    }
}

// Record kinds and named files of the current layout, including the corners the writer never produces.
TEST(ExtensionReader, CurrentLayoutRecordsAndDataFiles)
{
    std::vector<std::uint16_t> forty;
    for (std::uint16_t i = 1; i <= 40; ++i)
        forty.push_back(i);
    core::ByteWriter playProp; // names sound 1 (two modes) and sound 3 only; sound 2's byte does not match
    playProp.u8(1);
    playProp.u16(2);
    playProp.u16(0x0103); // only the low byte is a mode
    playProp.u16(2);
    playProp.u8(9);
    playProp.u8(3);
    playProp.u16(1);
    playProp.u16(3);
    const Bytes stream =
        Stream()
            .sound(101, "wave", {1, 2})
            .sound(104, "mod", {})        // no cues: kept, never plays
            .sound(109, "unknown", {2})   // no engine: kept, no media object
            .raw(103, 1000)               // counted, nothing behind its size
            .raw(0x41, 3, bytesOf("abc")) // unknown kind: skipped by its size
            .sound(107, "xm", forty)      // 40 cues: the first 32 stay
            .named(project::PlayPropName, playProp.data())
            .named(project::EffectsName, effectsFile({{1, 6, {1, 10, 0, 0, 0, 1, 7, 0, 0, 0, 4, 1, 5, 2, 0, 0, 0}},
                                                      {2, 8, {}}})) // frame 3 of 2: ignored
            .named(project::ConfigName, {0x02, 0x00, 0xEE, 0xEE})
            .named(project::BackgroundName, {1, 99, 2, 0, 0, 0, 'x', 'y'}) // unknown kind
            .named("BGIMAGE.DAT", bytesOf("ignored"))
            .bytes();
    Loaded loaded(musicalGif(2, extensionAround(stream)));
    const TTolvex& p = loaded.player;
    ASSERT_EQ(p.Media.size(), 4u);
    EXPECT_EQ(cueModes(*p.Media[0]), (std::vector<int>{3, 2}));
    EXPECT_EQ(p.Media[1]->CueCount, 0);
    EXPECT_NE(p.Media[1]->Player, nullptr);
    EXPECT_EQ(p.Media[2]->Kind, 'm');
    EXPECT_EQ(p.Media[2]->Player, nullptr);
    EXPECT_EQ(cueFrames(*p.Media[2]), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(p.Media[3]->Kind, 'k');
    ASSERT_EQ(p.Media[3]->CueCount, 32);
    EXPECT_EQ(p.Media[3]->CueFrames[31], 32);
    EXPECT_EQ(cueModes(*p.Media[3]), std::vector<int>(32, 1)); // PLAY_PROP's 9 is not sound 3's number
    ASSERT_EQ(p.Frames[1]->Effects.size(), 1u);
    const auto& zoom = p.Frames[1]->Effects[0];
    EXPECT_EQ(zoom.EffectId, 6);
    EXPECT_EQ(zoom.Parameters.size(), 17u);
    EXPECT_EQ((std::vector<int>(zoom.Values.begin(), zoom.Values.end())), (std::vector<int>{10, 7, 1, 2, 0}));
    EXPECT_TRUE(p.Frames[0]->Effects.empty());
    EXPECT_FALSE(p.FullScreen);
    EXPECT_TRUE(p.CloseOnEnd);
    EXPECT_EQ(p.BackgroundDisplay, 1);
    EXPECT_FALSE(p.BackgroundImage.has_value());
    ASSERT_EQ(p.Warnings.size(), 1u); // the cues beyond 32
    EXPECT_NE(p.Warnings[0].find("40 cues"), std::string::npos);
}

TEST(ExtensionReader, SoundObjectsStopAtTheFormatsLimit)
{
    Stream many;
    for (int i = 0; i < 300; ++i)
        many.sound(100, "MThd", {1});
    Loaded loaded(musicalGif(1, extensionAround(many.bytes())));
    ASSERT_EQ(loaded.player.Media.size(), 300u);
    EXPECT_EQ(loaded.source->made.size(), 255u);
    EXPECT_NE(loaded.player.Media[254]->Player, nullptr);
    EXPECT_EQ(loaded.player.Media[255]->Player, nullptr);
    EXPECT_EQ(loaded.player.Warnings, (std::vector<std::string>{"The file has 300 sounds; the first 255 are played"}));
}

TEST(ExtensionReader, WithoutSoundDeviceSoundsAreReadButGetNoObject)
{
    const Bytes stream =
        Stream().sound(101, "wave", {1}).sound(100, "midi", {2}).named(project::ConfigName, {1, 0, 0, 0}).bytes();
    Loaded loaded(musicalGif(2, extensionAround(stream)), false);
    ASSERT_EQ(loaded.player.Media.size(), 2u);
    for (const auto& media : loaded.player.Media)
        EXPECT_EQ(media->Player, nullptr);
    EXPECT_TRUE(loaded.player.FullScreen); // what follows the sounds was still found
    EXPECT_TRUE(loaded.source->made.empty());
}

// The old layout: a background MIDI tune or an attachment, then a WAV sound with its cues.
TEST(ExtensionReader, OldLayoutTuneAttachmentAndWave)
{
    const auto oldStream = [](const std::string& extension, const std::string& first, const std::string& wave,
                              std::vector<std::uint16_t> cues) {
        core::ByteWriter w;
        w.u8(static_cast<std::uint8_t>(extension.size()));
        w.text(extension);
        w.u32(static_cast<std::uint32_t>(first.size()));
        w.text(first);
        w.u32(static_cast<std::uint32_t>(wave.size()));
        w.text(wave);
        w.u16(static_cast<std::uint16_t>(cues.size()));
        for (const auto cue : cues)
            w.u16(cue);
        return w.take();
    };
    HeaderFields old;
    old.version = 1;
    old.archiveFlag = 0; // the old layout always has its archive
    old.options = 0x02;

    std::string tunePath;
    {
        Loaded loaded(musicalGif(3, extensionAround(oldStream(".mid", "MThd-tune", "RIFF", {2, 3}), old)));
        const TTolvex& p = loaded.player;
        ASSERT_EQ(p.Media.size(), 2u);
        const auto& tune = *p.Media[0];
        EXPECT_EQ(tune.Kind, 'd');
        EXPECT_EQ(cueFrames(tune), (std::vector<std::uint16_t>{1}));
        EXPECT_EQ(cueModes(tune), (std::vector<int>{2}));
        tunePath = tune.FileName;
        EXPECT_TRUE(tune.DeleteFile);
        EXPECT_TRUE(core::IsInsideTemporaryFolder(tunePath)) << tunePath;
        std::ifstream in(tunePath, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "MThd-tune");
        ASSERT_NE(tune.Player, nullptr); // opened by file name
        const auto& wave = *p.Media[1];
        EXPECT_EQ(wave.Kind, 'e');
        EXPECT_EQ(cueFrames(wave), (std::vector<std::uint16_t>{2, 3}));
        EXPECT_EQ(cueModes(wave), (std::vector<int>{2, 2}));
        EXPECT_EQ(*loaded.source->log, (test::CallLog{"0:open", "1:load"}));
        EXPECT_TRUE(p.AttachmentFile.empty());
    }
    EXPECT_FALSE(fs::exists(tunePath)); // the player's own copy goes with it

    struct Case {
        std::string extension;
        std::string suffix;
    };
    // A stored extension never steers the name: only a dot and up to three letters or digits are kept.
    for (const auto& c : std::vector<Case>{{".txt", ".txt"}, {"/../", ".dat"}, {".a/b", ".dat"}, {"", ".dat"}}) {
        SCOPED_TRACE(c.extension);
        Loaded loaded(musicalGif(1, extensionAround(oldStream(c.extension, "attached", "RIFF", {}), old)));
        const TTolvex& p = loaded.player;
        EXPECT_TRUE(p.Media.empty()); // a WAV part with no cues is not used
        const std::string path = p.AttachmentFile;
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(core::IsInsideTemporaryFolder(path)) << path;
        EXPECT_EQ(fs::path(path).extension().string(), c.suffix);
        loaded.player.Clear();
        EXPECT_FALSE(fs::exists(path));
    }
}

// Sounds read from a file reach the cues: a restart cue fires on every pass, a play-once cue on the first.
TEST(ExtensionReader, SoundsFromTheFilePlayOnTheirCues)
{
    core::ByteWriter modes;
    modes.u8(1);
    modes.u16(1);
    modes.u16(2);
    const Bytes stream =
        Stream().sound(101, "wave", {2}).sound(102, "mp3", {1}).named(project::PlayPropName, modes.data()).bytes();
    Loaded loaded(musicalGif(3, extensionAround(stream)));
    test::VirtualPlayback run(loaded.player);
    std::vector<SoundEvent> events;
    ConnectSounds(run.playback, loaded.player, [&](const SoundEvent& event) { events.push_back(event); });
    run.playback.Play();
    ASSERT_EQ(run.Run(6), 6); // two passes of three frames
    using enum SoundEventKind;
    EXPECT_EQ(events, (std::vector<SoundEvent>{{Start, 1, 1}, {Start, 0, 1}, {Restart, 0, 1}}));
}

// The values an effect runs with, walked from its parameter stream.
TEST(ExtensionReader, AddEffectTakesTheValuesInStreamOrder)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"tags 1, 1, 4, 5", {1, 32, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 4, 200, 5, 7, 0, 0, 0}, {32, -1, 200, 7, 0}},
        // Tags 2 and 3 carry a value too; reading none would take their value bytes for tags.
        {"tag 3 between", {3, 1, 4, 9}, {1, 9, 0, 0, 0}},
        {"tag 2 between", {2, 5, 0, 0, 0, 4, 9}, {5, 9, 0, 0, 0}},
        {"six values, five slots", {4, 1, 4, 2, 4, 3, 4, 4, 4, 5, 4, 6}, {1, 2, 3, 4, 5}},
        {"unknown tag ends the walk", {4, 1, 9, 4, 2}, {1, 0, 0, 0, 0}},
        {"value cut short", {4, 1, 1, 2, 0}, {1, 0, 0, 0, 0}},
        {"empty", {}, {0, 0, 0, 0, 0}},
    };
    TTolvex player;
    player.LoadFromBytes(musicalGif(1, {}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player.Frames[0]->Effects.clear();
        player.AddEffect(0, 6, c.stream);
        player.AddEffect(1, 6, c.stream); // no such frame
        ASSERT_EQ(player.Frames[0]->Effects.size(), 1u);
        const auto& effect = player.Frames[0]->Effects[0];
        EXPECT_EQ(effect.Parameters, c.stream);
        EXPECT_EQ(std::vector<int>(effect.Values.begin(), effect.Values.end()), c.values);
    }
}

// A damaged extension costs the extras, never the frames; the person is told once.
TEST(ExtensionReader, DamagedSectionsKeepTheAnimationPlayable)
{
    const Bytes good = Stream().sound(101, "wave", {1}).named(project::ConfigName, {3, 0, 0, 0}).bytes();
    Bytes corruptArchive = extensionAround(good);
    corruptArchive.back() ^= 0x5A;
    Bytes cutStream = good;
    cutStream.resize(cutStream.size() - 8); // inside CONFIG.DAT's name
    Bytes hugeCount = Stream().sound(101, "w", {1}).bytes();
    hugeCount[0] = 0xFF; // 65535 records announced, one present
    hugeCount[1] = 0xFF;
    const Bytes hugeSize = Stream().raw(101, 0xFFFFFFF0u).bytes();
    const Bytes hugeCues = Stream().raw(101, 1, {'x', 0xFF, 0xFF}).bytes();
    const Bytes shortEffects = Stream().sound(101, "wave", {1}).named(project::EffectsName, {5, 0, 1, 0}).bytes();

    struct Case {
        const char* name;
        Bytes extension;
        std::size_t sounds;
        bool extractFailed;
    };
    const Case cases[] = {
        {"archive", corruptArchive, 0, true},
        {"stream cut short", extensionAround(cutStream), 1, true},
        {"record count beyond data", extensionAround(hugeCount), 1, true},
        {"sound size beyond data", extensionAround(hugeSize), 0, true},
        {"cue count beyond data", extensionAround(hugeCues), 0, true},
        {"data file cut short", extensionAround(shortEffects), 1, false},
        {"header cut short", Bytes{0x24, 0x01, 0xCF, 0xFC, 1}, 0, false},
        {"flag without archive", extensionAround({}), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::DefaultTerminalInteraction().clearTranscript();
        Loaded loaded(musicalGif(2, c.extension));
        const TTolvex& p = loaded.player;
        EXPECT_TRUE(p.Loaded);
        EXPECT_EQ(p.Frames.size(), 2u);
        EXPECT_EQ(p.Media.size(), c.sounds);
        const bool warned =
            std::find(p.Warnings.begin(), p.Warnings.end(), project::ExtractFailedMessage) != p.Warnings.end();
        EXPECT_EQ(warned, c.extractFailed);
        EXPECT_EQ(sawMessage(project::ExtractFailedMessage), c.extractFailed);
    }
}

// Header values and sounds belong to the file they came from.
TEST(ExtensionReader, NextLoadAndProgressiveReading)
{
    const Bytes stream = Stream()
                             .sound(101, "wave", {1})
                             .named(project::ConfigName, {3, 0, 0, 0})
                             .named(project::BackgroundName, {1, 51, 0, 0, 0, 0})
                             .bytes();
    const Bytes gif = musicalGif(2, extensionAround(stream));
    Loaded loaded(gif);
    ASSERT_EQ(loaded.player.Media.size(), 1u);
    EXPECT_EQ(loaded.player.BackgroundDisplay, 1);
    loaded.player.LoadFromBytes(musicalGif(1, {}));
    const TTolvex& p = loaded.player;
    EXPECT_TRUE(p.Media.empty());
    EXPECT_FALSE(p.HeaderValid);
    EXPECT_EQ(p.Author, "");
    EXPECT_EQ(p.ExtensionHeader.version, 0);
    EXPECT_FALSE(p.FullScreen);
    EXPECT_EQ(p.BackgroundDisplay, 2);

    // Progressive reading keeps the header (the browser shows the author) but leaves the sounds alone.
    tvx::test::ScratchDir dir;
    const auto path = dir / "musical.gif";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    TTolvex progressive;
    progressive.MediaSource = loaded.source;
    progressive.OpenProgressive(path);
    while (progressive.ProgressiveOpen())
        progressive.ReadNextFrame();
    EXPECT_EQ(progressive.Frames.size(), 2u);
    EXPECT_EQ(progressive.Author, "Ann");
    EXPECT_TRUE(progressive.Media.empty());
    EXPECT_FALSE(progressive.FullScreen);
}

// tolvex-cli info reads a musical GIF through the player and says what plays: judged through Python's
// JSON parser, so the output is also checked to be valid JSON.
TEST(ExtensionReader, CliInfoDescribesMusicalGifs)
{
    const fs::path cli = tvx::test::BinaryDir() / "src/app/tolvex-cli";
    if (!fs::exists(cli) || !tvx::test::HaveTool("python3"))
        GTEST_SKIP() << "tolvex-cli or python3 missing";
    core::ByteWriter modes;
    modes.u8(1);
    modes.u16(2);
    modes.u16(1);
    modes.u16(3);
    const Bytes stream = Stream()
                             .sound(101, "RIFF-wave", {1, 2})
                             .named(project::PlayPropName, modes.data())
                             .named(project::EffectsName, effectsFile({{0, 0, {1, 32, 0, 0, 0}}}))
                             .named(project::ConfigName, {3, 0, 0, 0})
                             .bytes();
    const auto gifWith = [](const Bytes& extension) {
        GifBytes gif;
        gif.screen(4, 4, {0x102030, 0xFFFFFF});
        gif.raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({3, 1}).u16(3).raw({0});
        gif.raw({0x21, 0xFE, 5}).text("hello").raw({0});
        gif.control(1, 10).image(0, 0, 4, 4, std::vector<std::uint8_t>(16, 1));
        gif.control(2, 25, 0).image(1, 2, 2, 2, {0, 1, 1, 0});
        project::TGIFTolvexAppExt block;
        block.Data = extension;
        core::ByteWriter w;
        block.SaveBlock(w);
        return gif.append(w.data()).raw({0x3B}).bytes();
    };
    Bytes damaged = extensionAround(stream);
    damaged.back() ^= 0x5A;

    const std::string summary =
        "python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print(d[\"format\"], d[\"musical\"], d[\"screen\"][\"width\"], d[\"globalPalette\"][0], d[\"loopCount\"], "
        "d[\"comments\"], d[\"author\"], d[\"options\"][\"fullScreen\"], d[\"options\"][\"closeOnEnd\"], "
        "d[\"warnings\"]); "
        "[print(f[\"left\"], f[\"top\"], f[\"width\"], f[\"height\"], f[\"delay\"], f[\"disposal\"], "
        "f[\"transparent\"], "
        "[e[\"name\"] for e in f[\"effects\"]]) for f in d[\"frames\"]]; "
        "[print(s[\"type\"], [(c[\"frame\"], c[\"playMode\"]) for c in s[\"cues\"]]) for s in d[\"sounds\"]]; "
        "x=d[\"extension\"]; print(x and (x[\"header\"][\"version\"], len(x[\"sounds\"]), x[\"error\"] is None))'";
    struct Case {
        const char* name;
        Bytes extension;
        std::string expected;
    };
    const std::string frames = "0 0 4 4 10 1 False ['Fade In']\n1 2 2 2 25 2 True []\n";
    const Case cases[] = {
        {"musical", extensionAround(stream),
         "gif True 4 0x102030 3 ['hello'] Ann True True []\n" + frames + "WAV [(1, 1), (2, 3)]\n(3, 1, True)\n"},
        {"damaged", damaged,
         "gif True 4 0x102030 3 ['hello'] Ann False False ['Cannot extract Tolvex Extension']\n"
         "0 0 4 4 10 1 False []\n1 2 2 2 25 2 True []\n(3, 0, False)\n"},
        {"plain",
         {},
         "gif False 4 0x102030 3 ['hello']  False False []\n0 0 4 4 10 1 False []\n1 2 2 2 25 2 True []\nNone\n"},
    };
    tvx::test::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".gif");
        const Bytes gif = gifWith(c.extension);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
        int status = -1;
        const auto out = tvx::test::RunCapture(
            "'" + cli.string() + "' info --json '" + path.string() + "' 2>/dev/null | " + summary, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
        // The text form names the same things.
        const auto text = tvx::test::RunCapture("'" + cli.string() + "' info '" + path.string() + "' 2>/dev/null");
        const std::string said(text.begin(), text.end());
        EXPECT_NE(said.find("2 frames, loop 3"), std::string::npos) << said;
        EXPECT_EQ(said.find("sound 1: WAV, cues: frame 1 (Play once) frame 2 (Continous Play)") != std::string::npos,
                  c.expected.find("WAV") != std::string::npos)
            << said;
    }
}

} // namespace
} // namespace tvx::player
