#include "core/byte_io.h"
#include "core/check_wave.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_list.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/number_format.h"
#include "core/text_encoding.h"
#include "core/version.h"
#include "support/test_support.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

TEST(FileTypeCodes, ComeFromTheLastExtensionWithoutRegardToCase)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"a.gif", 50},
        {"B.BMP", 51},
        {"c.Jpg", 52},
        {"movie.swf", 53},
        {"SONG.Mid", 100},
        {"x.wav", 101},
        {"x.mp3", 102},
        {"x.mod", 104},
        {"x.itz", 105},
        {"x.s3m", 106},
        {"x.xm", 107},
        {"x.mpp", 108},
        {"a.tvx", 111},
        {"photo.jpeg", 0},
        {"x.it", 0},
        {"noextension", 0},
        {"archive.tar.gif", 50},
        {"/dir.gif/file", 0},
        {"/tmp/0_5..XM", 107},
        {".gif", 50},
        {"x.gif.", 0},
        {"", 0},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(FileTypeCode(name), code) << name;
    // In the file formats the codes are single characters.
    EXPECT_EQ(static_cast<char>(FileTypeCode("a.gif")), '2');
    EXPECT_EQ(static_cast<char>(FileTypeCode("a.mpp")), 'l');
    EXPECT_EQ(static_cast<char>(FileTypeCode("a.tvx")), 'o');
}

TEST(NumberFormats, ThousandsAndSizes)
{
    const std::vector<std::pair<std::int64_t, std::string>> thousands = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-999, "-999"},
        {1234567, "1,234,567"},
        {-1234567, "-1,234,567"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {INT32_MAX, "2,147,483,647"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [n, text] : thousands)
        EXPECT_EQ(FormatThousands(n), text) << n;

    const std::vector<std::pair<std::int64_t, std::string>> sizes = {
        {0, "0"},
        {1000, "1,000"},
        {1001, "1 kb"},
        {999999, "999 kb"},
        {1000000, "1000 kb"},
        {1000001, "1.000 mb"},
        {1050000, "1.050 mb"},
        {12345678, "12.345 mb"},
        {1000000000, "1000.000 mb"},
        {1000000001, "1 gb"},
        {2000000000, "2 gb"},
        {-5000, "-5,000"},
        {5000000000000, "5000 gb"},
    };
    for (const auto& [n, text] : sizes)
        EXPECT_EQ(FormatSize(n), text) << n;
}

TEST(NumberFormats, ParsingAcceptsOnlyPlainDecimals)
{
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"-15", -15},
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"12a", 0},
        {"1-2", 0},
        {"-", 0},
        {"", 0},
        {"+5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"--5", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"99999999999999999999", 0},
        {"0x10", 0},
        {"1e3", 0},
        {"\xd9\xa3", 0}, // Arabic-Indic digit three
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseNumber(text), value) << text;
        EXPECT_EQ(ParseNumberStrict(text), value) << text;
    }
    const std::vector<std::pair<std::string, std::string>> digits = {{"123", "123"}, {"007", "007"}, {"12a", "0"},
                                                                     {"-1", "0"},    {"", "0"},      {" 1", "0"}};
    for (const auto& [text, result] : digits)
        EXPECT_EQ(DigitsOrZero(text), result) << text;
}

TEST(StoredText, ValidUtf8StaysAndOtherBytesAreWindows1252)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain ascii", "plain ascii"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                                   // UTF-8 kept
        {"caf\xe9", "caf\xc3\xa9"},                                       // 1252 e-acute
        {"\x80 \x99 \x9f", "\xe2\x82\xac \xe2\x84\xa2 \xc5\xb8"},         // euro, trade mark, Y diaeresis
        {"\x81\x8d", "\xc2\x81\xc2\x8d"},                                 // undefined in the code page
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                                 // overlong "/" is not UTF-8
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},                 // a surrogate is not UTF-8
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"}, // past U+10FFFF
        {"\xe2\x82", "\xc3\xa2\xe2\x80\x9a"},                             // cut short
        {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},                         // a four-byte character
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [bytes, utf8] : cases) {
        const std::string decoded = DecodeStoredText(bytes);
        EXPECT_EQ(decoded, utf8);
        EXPECT_TRUE(IsValidUtf8(decoded));
    }
    EXPECT_EQ(EncodeStoredText("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(Version, ComesFromTheProject)
{
    const auto version = VersionText();
    EXPECT_FALSE(version.text.empty());
    EXPECT_NE(version.text.find('.'), std::string::npos);
    EXPECT_FALSE(version.build.empty());
    EXPECT_EQ(WithBackslash("/a/b"), "/a/b/");
    EXPECT_EQ(WithBackslash("/a/b/"), "/a/b/");
    EXPECT_EQ(WithBackslash(""), "");
}

// A RIFF file: "RIFF", size, form type, then chunks (id, size, body).
std::vector<std::uint8_t> Riff(const std::string& form, std::uint32_t rate, bool junkFirst = false,
                               std::uint32_t formatSize = 16)
{
    ByteWriter out;
    out.text("RIFF");
    out.u32(0); // size, patched below
    out.text(form);
    if (junkFirst) {
        out.text("LIST");
        out.u32(3); // odd body: one pad byte follows
        out.text("abc");
        out.u8(0);
    }
    out.text("fmt ");
    out.u32(formatSize);
    out.u16(1);    // PCM
    out.u16(2);    // channels
    out.u32(rate); // samples per second
    out.u32(rate * 4);
    out.u16(4);
    out.u16(16);
    out.text("data");
    out.u32(0);
    out.patchU32(4, static_cast<std::uint32_t>(out.size() - 8));
    return out.take();
}

// Nobody is at a terminal to click: every kind of box is printed and answered at once. The program's
// lone carriage returns would draw a second line over the first, so the terminal gets line feeds.
TEST(TerminalInteraction, PrintsEveryBoxWithLineFeedsAndAnswersAtOnce)
{
    TerminalInteraction terminal;
    ::testing::internal::CaptureStderr();
    terminal.message(MessageKind::Information, "Parameter\r  TOLVEX");
    terminal.error({"Bad\r\nthing", "Context"});
    EXPECT_TRUE(terminal.warning(9, "No sound card").confirmed);
    EXPECT_EQ(terminal.message(MessageKind::Question, "Save?", Buttons::YesNoCancel), Answer::Yes);
    terminal.setDefaultAnswer(Answer::No);
    EXPECT_EQ(terminal.message(MessageKind::Question, "Save?", Buttons::OkCancel), Answer::Cancel);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Parameter\n  TOLVEX\n"
                                                        "Error: Bad\nthing: Context\n"
                                                        "Warning 9: No sound card\n"
                                                        "Save?\nSave?\n");
    // What was said stays as the program said it.
    EXPECT_EQ(terminal.transcript().front(), "Parameter\r  TOLVEX");
}

TEST(CheckWaveRates, TellRatesAnSwfCanPlayAndRejectOtherFiles)
{
    test::ScratchDir scratch;
    auto check = [&](const std::vector<std::uint8_t>& bytes) {
        const auto file = scratch / "sound.wav";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return CheckWave(file.string());
    };
    const std::vector<std::pair<std::uint32_t, int>> rates = {
        {22050, 0}, {11025, 0}, {44100, 0}, {5500, 0},  {10000, 0}, {14999, 0},
        {48000, 2}, {8000, 2},  {5512, 2},  {32000, 2}, {0, 2},
    };
    auto& said = DefaultTerminalInteraction();
    said.clearTranscript();
    for (const auto& [rate, result] : rates)
        EXPECT_EQ(check(Riff("WAVE", rate)), result) << rate;
    EXPECT_EQ(check(Riff("WAVE", 22050, true)), 0);
    EXPECT_TRUE(said.transcript().empty());

    struct Bad {
        std::vector<std::uint8_t> bytes;
        int result;
        std::string message;
    };
    auto truncated = Riff("WAVE", 22050);
    truncated.resize(26); // fmt chunk cut inside the rate
    auto noFormat = Riff("WAVE", 22050);
    noFormat[12] = 'x';
    const std::vector<Bad> bad = {
        {{}, 1, "Not a RIFF format file"},
        {{'R', 'I', 'F'}, 1, "Not a RIFF format file"},
        {{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 1, "Not a RIFF format file"},
        {Riff("AVI ", 22050), 255, "Not a WAV file"},
        {{'R', 'I', 'F', 'F', 0, 0}, 255, "Not a WAV file"},
        {truncated, 255, "Not a WAV file"},
        {noFormat, 255, "Not a WAV file"},
        {Riff("WAVE", 22050, false, 4), 255, "Not a WAV file"},
    };
    for (const auto& [bytes, result, message] : bad) {
        said.clearTranscript();
        EXPECT_EQ(check(bytes), result);
        ASSERT_EQ(said.transcript().size(), 1u);
        EXPECT_EQ(said.transcript()[0], "Error: " + message);
    }
    EXPECT_THROW(CheckWave((scratch / "missing.wav").string()), TolvexException);
}

TEST(FolderListing, FoldersFirstThenAcceptedFilesByName)
{
    test::ScratchDir scratch;
    for (const char* name : {"A.gif", "b.GIF", "c.bmp", ".hidden.gif", "readme"})
        std::ofstream(scratch / name) << "12345";
    fs::create_directory(scratch / "Z");
    fs::create_directory(scratch / "a");
    fs::create_directory(scratch / ".cache");
    fs::create_directory(scratch / "!first");
    fs::create_symlink(scratch / "nowhere.gif", scratch / "broken.gif");

    TFileList list;
    list.Filter = ".GIF";
    EXPECT_EQ(list.Load(scratch.path().string() + "/"), 7);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        names.push_back(list.Names(i));
    EXPECT_EQ(names, (std::vector<std::string>{"..", "!first", "a", "Z", "A.gif", "b.GIF", "broken.gif"}));
    EXPECT_EQ(list.Folder, scratch.path().string());
    EXPECT_EQ(list.FolderCount, 4);
    EXPECT_EQ(list.FileCount, 3);
    EXPECT_EQ(list.SkippedCount, 2);
    EXPECT_EQ(list.TotalSize, 10);
    EXPECT_EQ(list.IsFolders(1), 1);
    EXPECT_EQ(list.Sizes(1), 0);
    EXPECT_EQ(list.IsFolders(4), 0);
    EXPECT_EQ(list.Sizes(4), 5);
    EXPECT_EQ(list.Kinds(4), GifFileCode);
    EXPECT_EQ(list.Kinds(6), GifFileCode);
    EXPECT_EQ(list.Sizes(6), 0);
    EXPECT_EQ(list.Names(7), "");
    EXPECT_EQ(list.Sizes(-1), -1);
    EXPECT_EQ(list.IsFolders(99), -1);
    EXPECT_EQ(list.Kinds(7), -1);

    list.Filter = "";
    EXPECT_EQ(list.Load(scratch.path().string()), 9);
    EXPECT_EQ(list.SkippedCount, 0);
    list.Filter = ".bmp|.Gif";
    list.Load(scratch.path().string());
    EXPECT_EQ(list.FileCount, 4);
    EXPECT_EQ(list.SkippedCount, 1);
}

TEST(FolderListing, AnUnreadableFolderIsReportedAndThrown)
{
    auto& said = DefaultTerminalInteraction();
    said.clearTranscript();
    TFileList list;
    list.Filter = ".GIF";
    EXPECT_THROW(list.Load("/no/such/folder/"), TolvexException);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Names(0), "");
    ASSERT_EQ(said.transcript().size(), 1u);
    EXPECT_NE(said.transcript()[0].find("/no/such/folder"), std::string::npos);
    // The root keeps its separator and lists.
    EXPECT_GT(list.Load("/"), 0);
    EXPECT_EQ(list.Folder, "/");
}

} // namespace
} // namespace tvx::core
