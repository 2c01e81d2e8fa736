#include "core/byte_io.h"
#include "core/file_io.h"
#include "sound/pcm_convertor.h"
#include "sound/wav_stream.h"
#include "sound_fixtures.h"
#include "test_support.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace tvx::sound {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// "RIFF" header with a chunk list; sizes as given, so that wrong ones can be written on purpose.
std::vector<std::uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks,
                               bool pad = true)
{
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(0); // patched below
    w.text("WAVE");
    for (const auto& [id, body] : chunks) {
        w.text(id);
        w.u32(static_cast<std::uint32_t>(body.size()));
        w.bytes(body);
        if (pad && (body.size() & 1))
            w.u8(0xEE); // pad byte, deliberately not zero
    }
    w.patchU32(4, static_cast<std::uint32_t>(w.size() - 8));
    return w.take();
}

std::vector<std::uint8_t> FormatBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                     std::optional<std::uint16_t> extraSize)
{
    core::ByteWriter w;
    WaveFormat f = WaveFormat::Pcm(rate, channels, bits);
    f.extraSize = extraSize.value_or(0);
    f.Write(w, extraSize.has_value());
    return w.take();
}

std::string Load(TWavStream& stream, const std::vector<std::uint8_t>& bytes)
{
    try {
        stream.LoadFromBytes(bytes);
        return "";
    } catch (const EWavStreamError& e) {
        return e.what();
    }
}

TEST(WavStream, ChunksAreWalkedWithTheirPadBytes)
{
    // An odd-sized LIST chunk before fmt: without skipping its pad byte the walk loses step.
    const std::vector<std::uint8_t> samples = {1, 2, 3, 4, 5, 6};
    TWavStream stream;
    EXPECT_EQ(Load(stream, Riff({{"LIST", {'a', 'b', 'c'}}, {"fmt ", FormatBody(1, 8000, 16, {})}, {"data", samples}})),
              "");
    EXPECT_EQ(stream.Data(), samples);
    EXPECT_EQ(stream.Format(), WaveFormat::Pcm(8000, 1, 16));
    // An odd data chunk, its pad, then a second data chunk: both appended, the pad left out.
    EXPECT_EQ(
        Load(stream,
             Riff({{"fmt ", FormatBody(1, 8000, 8, {})}, {"data", {9, 8, 7}}, {"fact", {0, 0, 0, 0}}, {"data", {6}}})),
        "");
    EXPECT_EQ(stream.Data(), (std::vector<std::uint8_t>{9, 8, 7, 6}));
    // A data size far past the end of the file: the bytes that are there.
    auto huge = Riff({{"fmt ", FormatBody(2, 44100, 16, {})}, {"data", {1, 2, 3, 4, 5, 6, 7, 8}}});
    huge[huge.size() - 12] = 0xF0;
    huge[huge.size() - 9] = 0x7F;
    EXPECT_EQ(Load(stream, huge), "");
    EXPECT_EQ(stream.Data().size(), 8u);
}

TEST(WavStream, FormatChunkSizeDecidesWhatIsKept)
{
    TWavStream stream;
    ASSERT_EQ(Load(stream, Riff({{"fmt ", FormatBody(2, 44100, 16, 0x0007)}, {"data", {0, 0, 0, 0}}})), "");
    EXPECT_EQ(stream.Format().extraSize, 7);
    // A 16-byte chunk leaves the previous extra size where it was.
    ASSERT_EQ(Load(stream, Riff({{"fmt ", FormatBody(1, 22050, 8, {})}, {"data", {0}}})), "");
    EXPECT_EQ(stream.Format().extraSize, 7);
    EXPECT_EQ(stream.Format().samplesPerSec, 22050u);
}

TEST(WavStream, RefusesWhatIsNoRiffWave)
{
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {'R', 'I', 'F', 'F'},
        {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
        {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
    };
    for (const auto& bytes : bad) {
        TWavStream stream;
        EXPECT_EQ(Load(stream, bytes), "Not a valid WAV file.") << bytes.size();
    }
    // A chunk header cut short ends the walk; what came before stays.
    auto cut = Riff({{"fmt ", FormatBody(1, 8000, 8, {})}, {"data", {5, 5}}});
    cut.insert(cut.end(), {'d', 'a', 't'});
    TWavStream stream;
    EXPECT_EQ(Load(stream, cut), "");
    EXPECT_EQ(stream.Data().size(), 2u);
}

TEST(WavStream, SavedFilesHaveExactSizes)
{
    const struct {
        std::size_t dataBytes, fileBytes;
        std::uint32_t riffSize;
    } cases[] = {{100, 144, 136}, {101, 146, 138}, {0, 44, 36}};
    for (const auto& c : cases) {
        TWavStream stream;
        stream.SetFormat(WaveFormat::Pcm(22050, 1, 8));
        stream.Data().assign(c.dataBytes, 0x80);
        const auto bytes = stream.SaveToBytes();
        ASSERT_EQ(bytes.size(), c.fileBytes);
        core::ByteReader r(bytes);
        r.skip(4);
        EXPECT_EQ(r.u32(), c.riffSize);
        r.seek(16);
        EXPECT_EQ(r.u32(), 16u); // PCM: the classic 16-byte format chunk
        r.seek(40);
        EXPECT_EQ(r.u32(), c.dataBytes);
        TWavStream back;
        back.LoadFromBytes(bytes);
        EXPECT_EQ(back.Data(), stream.Data());
    }
}

TEST(WavStream, LoadedStreamKeepsItsFormat)
{
    ScratchDir dir;
    const std::string file = (dir / "a.wav").string();
    test::WriteBytes(file, test::MakePcmWav(8000, 1, {1, 2, 3}));
    TWavStream stream;
    stream.LoadFromFile(file);
    EXPECT_EQ(stream.FileName(), file);
    try {
        stream.SetFormat(WaveFormat::Pcm(44100, 2, 16));
        FAIL();
    } catch (const EWavStreamError& e) {
        EXPECT_STREQ(e.what(), "Cannot change the format of an existing file");
    }
}

TEST(WavStream, EveryWavSoxReadsComesBackIdenticalThroughSox)
{
    const fs::path corpus = test::SharedDir() / "corpus/wav";
    if (!fs::exists(corpus) || !test::HaveTool("sox"))
        GTEST_SKIP();
    ScratchDir dir;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".wav")
            continue;
        const std::string original = entry.path().string();
        const std::string expected = (dir / "expected.raw").string();
        if (!test::RunTool({"sox", "-q", original, "-t", "raw", expected}))
            continue; // sox refuses it too: not a valid file
        TWavStream stream;
        ASSERT_NO_THROW(stream.LoadFromFile(original)) << original;
        const std::string saved = (dir / "saved.wav").string();
        stream.SaveToFile(saved);
        const std::string actual = (dir / "actual.raw").string();
        ASSERT_TRUE(test::RunTool({"sox", "-q", saved, "-t", "raw", actual})) << original;
        EXPECT_EQ(core::ReadWholeFile(actual), core::ReadWholeFile(expected)) << original;
        ++checked;
    }
    EXPECT_GE(checked, 35);
}

TEST(WavStream, PropertiesOfTheDialog)
{
    const struct {
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        const char* bitsText;
        std::optional<std::string> sampleText;
    } cases[] = {{1, 8000, 8, "8 bits, Mono", "8 khz"},           {2, 11025, 16, "16 bits, Stereo", "11 khz"},
                 {1, 22050, 16, "16 bits, Mono", "22 khz"},       {2, 44100, 16, "16 bits, Stereo", "44 khz"},
                 {2, 48000, 24, "24 bits, Stereo", std::nullopt}, {1, 16000, 8, "8 bits, Mono", std::nullopt}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data(997, 0);
        const auto bytes = Riff({{"fmt ", FormatBody(c.channels, c.rate, c.bits, {})}, {"data", data}});
        const WavProperties p = DescribeWav(bytes);
        EXPECT_EQ(p.bitsText, c.bitsText);
        EXPECT_EQ(p.sampleText, c.sampleText) << c.rate;
        EXPECT_EQ(p.fileSizeText, "1,042 bytes");
    }
    auto message = [](std::vector<std::uint8_t> bytes) {
        try {
            DescribeWav(bytes);
            return std::string();
        } catch (const core::TolvexException& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(message({'R', 'I', 'F'}), "Not a RIFF format file");
    EXPECT_EQ(message({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'X'}), "Not a WAV file");
    EXPECT_EQ(message(Riff({{"data", {1, 2}}})), "Not a WAV file");
}

TEST(Conversion, DefaultEncoderGivesIntermediateFormatThatSoxHearsAsTheSame)
{
    if (!test::HaveTool("sox"))
        GTEST_SKIP();
    ScratchDir dir;
    std::vector<std::int16_t> samples(2 * 44100);
    for (std::size_t f = 0; f < 44100; ++f) {
        const double t = static_cast<double>(f) / 44100;
        samples[2 * f] = static_cast<std::int16_t>(std::lrint(9000 * std::sin(2 * M_PI * 440 * t)));
        samples[2 * f + 1] = static_cast<std::int16_t>(std::lrint(7000 * std::sin(2 * M_PI * 1250 * t)));
    }
    const std::string source = (dir / "source.wav").string();
    test::WriteBytes(source, test::MakePcmWav(44100, 2, samples));
    const auto bytes = CompressSound(source, WaveFormat::Pcm(22050, 1, 8), (dir / "target.wav").string());
    EXPECT_FALSE(fs::exists(dir / "target.wav"));
    TWavStream result;
    result.LoadFromBytes(bytes);
    EXPECT_EQ(result.Format(), WaveFormat::Pcm(22050, 1, 8));
    EXPECT_NEAR(static_cast<double>(result.Data().size()), 22050, 2);

    // sox makes its own 22050 Hz mono version; the difference of the two is measured by sox too.
    const std::string ours = (dir / "ours.wav").string();
    test::WriteBytes(ours, bytes);
    const std::string reference = (dir / "reference.wav").string();
    ASSERT_TRUE(
        test::RunTool({"sox", "-q", source, "-e", "floating-point", "-b", "32", "-r", "22050", "-c", "1", reference}));
    const std::string report = (dir / "stat.txt").string();
    ASSERT_TRUE(test::RunTool(
        {"sh", "-c", "sox -q -m -v 1 '" + ours + "' -v -1 '" + reference + "' -n stat 2>'" + report + "'"}));
    const auto text = core::ReadWholeFile(report);
    const std::string s(text.begin(), text.end());
    const std::size_t row = s.find("RMS     amplitude:");
    ASSERT_NE(row, std::string::npos) << s;
    const double rmsDifference = std::stod(s.substr(s.find(':', row) + 1));
    RecordProperty("rms_difference", std::to_string(rmsDifference));
    EXPECT_LT(rmsDifference, 0.004); // 8-bit steps alone are 0.0023
}

TEST(Conversion, ChosenFormatsAndRefusals)
{
    ScratchDir dir;
    const std::string source = (dir / "s.wav").string();
    test::WriteBytes(source, test::MakePcmWav(44100, 2, test::NoiseSamples(2 * 4410, 3)));
    TWavStream out;
    out.LoadFromBytes(CompressSound(source, WaveFormat::Pcm(11025, 2, 16), (dir / "t.wav").string()));
    EXPECT_EQ(out.Format(), WaveFormat::Pcm(11025, 2, 16));
    EXPECT_NEAR(static_cast<double>(out.Data().size()), 1102.5 * 4, 8);
    // Only PCM comes out; a non-PCM choice is refused before anything is written.
    WaveFormat adpcm = WaveFormat::Pcm(22050, 1, 4);
    adpcm.formatTag = 2;
    EXPECT_THROW(CompressSound(source, adpcm, (dir / "u.wav").string()), core::TolvexException);
    EXPECT_FALSE(fs::exists(dir / "u.wav"));
    TPcmConvertor idle;
    EXPECT_THROW(idle.Convert(), core::TolvexException);
}

} // namespace
} // namespace tvx::sound
