#include "builders/projector/build_exe.h"
#include "builders/projector/icon_section.h"
#include "builders/projector/load_from_executable.h"
#include "builders/projector/projector_data.h"
#include "builders/projector/projector_window_logic.h"
#include "builders/projector/screen_saver_install.h"
#include "builders/projector/stub_trailer.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "project/project_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

// This test program carries an icon section of its own, so that its file is a real, linker-made ELF
// file to build projectors from.
[[gnu::section(".MAINICON"), gnu::used]] const tvx::builders::IconImage TestProgramIcon =
    tvx::builders::DefaultIconImage();

namespace tvx::builders {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes U32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes U16(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

void Write(const fs::path& file, std::span<const std::uint8_t> data)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::set<std::string> TemporaryFolderContents()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(core::TemporaryFolderSetting())) {
        const auto name = entry.path().filename().string();
        if (name.front() != '.')
            names.insert(name);
    }
    return names;
}

std::string Transcript()
{
    std::string text;
    for (const auto& line : core::DefaultTerminalInteraction().transcript())
        text += line + "\n";
    core::DefaultTerminalInteraction().clearTranscript();
    return text;
}

// A minimal ELF64 file: header, each section's bytes, the section-name table, the section headers
// (a null one, the given sections, the name table last).
Bytes MiniElf(const std::vector<std::pair<std::string, Bytes>>& sections)
{
    core::ByteWriter names;
    names.u8(0);
    std::vector<std::uint32_t> nameOffsets;
    for (const auto& [name, bytes] : sections) {
        nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.text(name);
        names.u8(0);
    }
    const std::uint32_t tableName = static_cast<std::uint32_t>(names.size());
    names.text(".shstrtab");
    names.u8(0);

    core::ByteWriter body;
    std::vector<std::uint64_t> offsets;
    for (const auto& [name, bytes] : sections) {
        offsets.push_back(64 + body.size());
        body.bytes(bytes);
    }
    const std::uint64_t namesOffset = 64 + body.size();
    body.bytes(names.data());
    const std::uint64_t tableOffset = 64 + body.size();
    const auto count = static_cast<std::uint16_t>(sections.size() + 2);

    core::ByteWriter elf;
    elf.text("\x7F"
             "ELF");
    elf.u8(2); // 64-bit
    elf.u8(1); // little-endian
    elf.u8(1); // version
    elf.zeros(9);
    elf.u16(2);    // e_type: executable
    elf.u16(0x3E); // e_machine: x86-64
    elf.u32(1);    // e_version
    elf.zeros(8);  // e_entry
    elf.zeros(8);  // e_phoff
    elf.u32(static_cast<std::uint32_t>(tableOffset));
    elf.u32(0);     // e_shoff, high half
    elf.u32(0);     // e_flags
    elf.u16(64);    // e_ehsize
    elf.u16(56);    // e_phentsize
    elf.u16(0);     // e_phnum
    elf.u16(64);    // e_shentsize
    elf.u16(count); // e_shnum
    elf.u16(static_cast<std::uint16_t>(count - 1));
    elf.bytes(body.data());
    const auto header = [&elf](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
        elf.u32(name);
        elf.u32(type);
        elf.zeros(16); // sh_flags, sh_addr
        elf.u32(static_cast<std::uint32_t>(offset));
        elf.u32(static_cast<std::uint32_t>(offset >> 32));
        elf.u32(static_cast<std::uint32_t>(size));
        elf.u32(static_cast<std::uint32_t>(size >> 32));
        elf.zeros(24); // sh_link, sh_info, sh_addralign, sh_entsize
    };
    header(0, 0, 0, 0);
    for (std::size_t i = 0; i < sections.size(); ++i)
        header(nameOffsets[i], 1, offsets[i], sections[i].second.size());
    header(tableName, 3, namesOffset, names.size());
    return elf.take();
}

Bytes DefaultIcon()
{
    const IconImage icon = DefaultIconImage();
    return Bytes(icon.begin(), icon.end());
}

// The real test program as a projector stub: its own file and a trailer.
Bytes ProgramStub(StubKind kind = StubKind::Projector)
{
    return Concat({core::ReadWholeFile("/proc/self/exe"),
                   StubTrailerBytes(kind == StubKind::Projector ? ProjectorStubName : ScreenSaverStubName, kind)});
}

image::Bitmap Picture(int width, int height, std::uint32_t seed)
{
    image::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y,
                            0xFF000000u | ((seed + static_cast<std::uint32_t>(x * 37 + y * 11)) * 2654435761u >> 8));
    return bitmap;
}

void AddFrame(project::TTVXFile& project, int width, int height, std::uint32_t seed)
{
    auto frame = project::TTVXFile::NewImage();
    frame->Bitmap = Picture(width, height, seed);
    frame->HasGIFInfo = 1;
    frame->GIF.Delay = 7;
    project.AppendImage(std::move(frame));
}

// A tiny but valid WAV file.
Bytes Wav()
{
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(36 + 8);
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(1);
    w.u16(1);
    w.u32(22050);
    w.u32(44100);
    w.u16(2);
    w.u16(16);
    w.text("data");
    w.u32(8);
    w.zeros(8);
    return w.take();
}

// --- Trailer and catalogue ---

TEST(StubTrailer, ProjectorTrailerBytesAndMalformedTrailers)
{
    // 0x01, the 21 name bytes, 0x00, kind 0, L = 24.
    const Bytes trailer = StubTrailerBytes(ProjectorStubName, StubKind::Projector);
    EXPECT_EQ(trailer, Concat({{0x01}, Text("Tolvex Executable 1.2"), {0x00, 0x00, 0x18, 0x00}}));
    const Bytes program = Text("\x7F"
                               "ELF and the rest of a program");
    const auto read = ReadStubTrailer(Concat({program, trailer}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->DisplayName, ProjectorStubName);
    EXPECT_EQ(read->Kind, 0);
    EXPECT_EQ(read->Start, program.size());

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case bad[] = {
        {"marker byte not 1", Concat({program, {0x02}, Text("Stub"), {0x00, 0x00, 0x07, 0x00}})},
        {"length past the start of the file", Concat({{0x01}, Text("Stub"), {0x00, 0x00, 0x40, 0x00}})},
        {"no zero after the name", Concat({program, {0x01}, Text("Stubby"), {0x07, 0x00}})},
        {"bytes between kind and length", Concat({program, {0x01}, Text("St"), {0x00, 0x00, 0x09, 0x07, 0x00}})},
        {"length too small for any trailer", Concat({program, {0x01, 0x00, 0x02, 0x00}})},
        {"too short for a length", {0x18}},
    };
    for (const Case& c : bad)
        EXPECT_FALSE(ReadStubTrailer(c.file)) << c.name;
}

TEST(StubTrailer, CatalogueListsStubsOfTheWantedKind)
{
    test::ScratchDir folder;
    const Bytes program = Text("program bytes");
    Write(folder / "Tolvex.VXL", Concat({program, StubTrailerBytes(ProjectorStubName, StubKind::Projector)}));
    Write(folder / "TolvexSCR.vxl", Concat({program, StubTrailerBytes(ScreenSaverStubName, StubKind::ScreenSaver)}));
    Write(folder / "Another.VXL", Concat({program, StubTrailerBytes("Another Player", StubKind::Projector)}));
    Write(folder / "Broken.VXL", Concat({program, {0x02}, Text("Broken"), {0x00, 0x00, 0x09, 0x00}}));
    Write(folder / "Notes.txt", Concat({program, StubTrailerBytes("Not a stub file", StubKind::Projector)}));
    Write(folder / "Empty.VXL", {});
    fs::create_directory(folder / "Folder.VXL");

    EXPECT_EQ(StubCatalogue(folder.path(), StubKind::Projector),
              (std::vector<StubCatalogueEntry>{{"Another Player", StubKind::Projector, folder / "Another.VXL"},
                                               {ProjectorStubName, StubKind::Projector, folder / "Tolvex.VXL"}}));
    EXPECT_EQ(
        StubCatalogue(folder.path(), StubKind::ScreenSaver),
        (std::vector<StubCatalogueEntry>{{ScreenSaverStubName, StubKind::ScreenSaver, folder / "TolvexSCR.vxl"}}));
    EXPECT_TRUE(StubCatalogue(folder / "missing", StubKind::Projector).empty());
}

// --- Data block ---

TEST(ProjectorData, BlocksAsTheyAreStored)
{
    const Bytes body = Text("BODY");
    struct Case {
        const char* name;
        ProjectorData data;
        Bytes stored;
    };
    FlashRecord silent;
    silent.Movie = Text("FWS!");
    silent.Flags = FlashShowBorder | FlashFitToScreen;
    silent.Width = 320;
    silent.Height = 200;
    silent.Author = "Ann";
    silent.URL = "http://a.example";
    silent.WindowTitle = "Show";
    FlashRecord loud = silent;
    loud.SoundKind = 'f';
    loud.SoundLoop = 1;
    loud.Sound = Text("ID3");
    const Bytes flashFields = Concat({{'5'},
                                      U32(4),
                                      Text("FWS!"),
                                      U32(5),
                                      U16(320),
                                      U16(200),
                                      Text("Ann"),
                                      {0},
                                      Text("http://a.example"),
                                      {0},
                                      Text("Show"),
                                      {0}});
    const Case cases[] = {
        // The body record followed directly by the end tag.
        {"project without MP3 or modules", ProjectorData{body, {}, {}, 0}, Concat({U32(4), body, {0}})},
        {"project with both libraries", ProjectorData{body, {}, {{'m', Text("MP3LIB")}, {'n', Text("MODLIB")}}, 0},
         Concat({U32(4), body, {'m'}, U32(6), Text("MP3LIB"), {'n'}, U32(6), Text("MODLIB"), {0}})},
        // No body, the movie, the sound kind 0 and the end tag: two zero bytes at the end.
        {"movie without sound", ProjectorData{{}, silent, {}, 0}, Concat({U32(0), flashFields, {0}, {0}})},
        {"movie with an MP3 sound and its library", ProjectorData{{}, loud, {{'m', Text("LIB")}}, 0},
         Concat({U32(0), flashFields, {'f', 1}, U32(3), Text("ID3"), {'m'}, U32(3), Text("LIB"), {0}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteDataBlock(c.data), c.stored) << c.name;
        ProjectorData expected = c.data;
        expected.Libraries.clear(); // skipped by the reader, never kept
        EXPECT_EQ(ReadDataBlock(c.stored), expected) << c.name;
    }
}

TEST(ProjectorData, ReaderSkipsLibrariesAndUnknownTagsAndStopsAtAQuietMovie)
{
    // An MP3 library, a byte of no meaning, then the movie: everything after the library still counts.
    const Bytes block = Concat({U32(0),
                                {'m'},
                                U32(3),
                                Text("LIB"),
                                {'x'},
                                {'5'},
                                U32(1),
                                Text("F"),
                                U32(0),
                                U16(1),
                                U16(2),
                                {0, 0, 0},
                                {0},
                                // After a silent movie reading ends: this is never looked at.
                                Text("garbage")});
    const ProjectorData data = ReadDataBlock(block);
    ASSERT_TRUE(data.Flash);
    EXPECT_EQ(data.Flash->Movie, Text("F"));
    EXPECT_EQ(data.Flash->Width, 1);
    EXPECT_EQ(data.Flash->Height, 2);
    EXPECT_EQ(data.UnknownTags, 1u);
    EXPECT_TRUE(data.Libraries.empty());
}

TEST(ProjectorData, DamagedBlocksThrow)
{
    FlashRecord flash;
    flash.Movie = Text("movie");
    flash.SoundKind = 'e';
    flash.Sound = Wav();
    const Bytes good = WriteDataBlock(ProjectorData{Text("body"), flash, {{'m', Text("lib")}}, 0});
    // Every cut of a good block runs out somewhere.
    for (std::size_t size = 0; size < good.size(); ++size)
        EXPECT_THROW(ReadDataBlock(std::span(good).first(size)), core::FormatError) << "cut at " << size;

    const std::pair<const char*, Bytes> bad[] = {
        {"body longer than the block", Concat({U32(100), Text("body"), {0}})},
        {"library longer than the block", Concat({U32(0), {'n'}, U32(0xFFFFFFF0u), {0}})},
        {"movie longer than the block", Concat({U32(0), {'5'}, U32(0x7FFFFFFF), Text("x")})},
        {"unknown sound kind",
         Concat({U32(0), {'5'}, U32(0), U32(0), U16(0), U16(0), {0, 0, 0}, {'z', 0}, U32(0), {0}})},
        {"caption without its zero", Concat({U32(0), {'5'}, U32(0), U32(0), U16(0), U16(0), {0, 0}, Text("Title")})},
    };
    for (const auto& [name, block] : bad)
        EXPECT_THROW(ReadDataBlock(block), core::FormatError) << name;
}

TEST(ProjectorData, BuiltFileLayout)
{
    const Bytes stubProgram = Text("the stub's program bytes");
    const Bytes stub = Concat({stubProgram, StubTrailerBytes(ProjectorStubName, StubKind::Projector)});
    const Bytes block = WriteDataBlock(ProjectorData{Text("body"), {}, {}, 0});
    const Bytes built = AppendDataBlock(stub, stubProgram.size(), block);

    // S bytes of stub, C, the zlib stream, S; the old trailer is gone.
    const std::size_t s = stubProgram.size();
    ASSERT_GT(built.size(), s + 8);
    EXPECT_TRUE(std::equal(stubProgram.begin(), stubProgram.end(), built.begin()));
    core::ByteReader reader(built);
    reader.seek(s);
    const std::uint32_t c = reader.u32();
    EXPECT_EQ(s + 4 + c + 4, built.size());
    const auto stream = reader.bytes(c);
    EXPECT_EQ(stream[0] & 0x0F, 8) << "deflate";
    EXPECT_EQ((stream[0] << 8 | stream[1]) % 31, 0) << "zlib header check";
    EXPECT_EQ(stream[1] & 0xC0, 0x80) << "default level";
    EXPECT_EQ(reader.u32(), s);
    Bytes inflated;
    project::InflateInto(stream, inflated, 1 << 20, project::InflateLimit::Fail);
    EXPECT_EQ(inflated, block);
    EXPECT_EQ(InflateDataBlock(built), block);

    // The stub on its own: its last four bytes point at no block.
    EXPECT_FALSE(FindCompressedBlock(stub));
    EXPECT_THROW(InflateDataBlock(stub), core::FormatError);
    // A block that does not inflate.
    Bytes damaged = built;
    damaged[s + 6] ^= 0xFF;
    damaged[s + 7] ^= 0xFF;
    EXPECT_THROW(InflateDataBlock(damaged), core::FormatError);
}

// --- Icon ---

TEST(ProjectorIcon, FoundThroughTheSectionHeadersAndRepainted)
{
    const Bytes stub = ProgramStub();
    const auto trailer = ReadStubTrailer(stub);
    ASSERT_TRUE(trailer);
    const auto icon = FindIconImage(stub, trailer->Start);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Bytes(stub.begin() + static_cast<std::ptrdiff_t>(icon->Offset),
                    stub.begin() + static_cast<std::ptrdiff_t>(icon->Offset + IconImageSize)),
              DefaultIcon());

    // Left half black, right half red: with transparency the black half is masked.
    image::Bitmap picture(32, 32, 0xFF000000u);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            picture.setPixel(x, y, 0xFFFF0000u);
    Bytes patched = stub;
    ASSERT_TRUE(PatchIcon(patched, trailer->Start, picture, IconTransparency::Black));
    for (std::size_t i = 0; i < stub.size(); ++i) {
        if (i >= icon->Offset + IconHeaderSize && i < icon->Offset + IconImageSize)
            continue;
        ASSERT_EQ(patched[i], stub[i]) << "byte " << i << " outside the pixels changed";
    }
    const auto image = std::span(patched).subspan(icon->Offset, IconImageSize);
    // Bottom row first: pixel (31, 31) is the last of the first row, blue-green-red.
    const std::size_t lastOfBottomRow = IconHeaderSize + 31 * 3;
    EXPECT_EQ(image[lastOfBottomRow + 2], 0xFF);
    EXPECT_EQ(image[lastOfBottomRow + 1], 0x00);
    // Each mask row: the 16 black pixels on the left set, the leftmost in the top bit.
    for (int row = 0; row < 32; ++row) {
        const std::size_t at = IconHeaderSize + IconPixelsSize + static_cast<std::size_t>(row) * 4;
        EXPECT_EQ(U32(0x0000FFFF), Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                                         image.begin() + static_cast<std::ptrdiff_t>(at + 4)))
            << "row " << row;
    }
    const image::Bitmap decoded = DecodeIconImage(image);
    EXPECT_EQ(decoded.pixel(0, 0), 0u);
    EXPECT_EQ(decoded.pixel(31, 0), 0xFFFF0000u);

    // Without transparency no bit of the mask is set.
    Bytes opaque = stub;
    ASSERT_TRUE(PatchIcon(opaque, trailer->Start, picture, IconTransparency::None));
    const auto mask = std::span(opaque).subspan(icon->Offset + IconHeaderSize + IconPixelsSize, IconMaskSize);
    EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ProjectorIcon, FilesWithoutAUsableIconStayUnchanged)
{
    Bytes smallIcon = DefaultIcon();
    smallIcon[4] = 16; // a 16 x 16 image
    Bytes eightBits = DefaultIcon();
    eightBits[14] = 8;
    Bytes farSection = MiniElf({{".MAINICON", DefaultIcon()}});
    // The icon section's offset (in the second section header) pointing past the end.
    const std::size_t headers = farSection.size() - 3 * 64;
    farSection[headers + 64 + 24 + 3] = 0x7F;
    Bytes farTable = MiniElf({{".MAINICON", DefaultIcon()}});
    farTable[0x28 + 3] = 0x7F; // e_shoff
    Bytes badNames = MiniElf({{".MAINICON", DefaultIcon()}});
    badNames[0x3E] = 9; // e_shstrndx beyond e_shnum

    const std::pair<const char*, Bytes> cases[] = {
        {"no icon section", MiniElf({{".text", Bytes(100, 0x90)}})},
        {"section shorter than an image", MiniElf({{".MAINICON", Bytes(100, 0)}})},
        {"image of another size", MiniElf({{".MAINICON", smallIcon}})},
        {"image of another depth", MiniElf({{".MAINICON", eightBits}})},
        {"section outside the file", farSection},
        {"section table outside the file", farTable},
        {"no section-name table", badNames},
        {"not an ELF file", Bytes(4096, 0x41)},
    };
    EXPECT_TRUE(FindIconImage(MiniElf({{".MAINICON", DefaultIcon()}}), std::size_t(-1)));
    for (const auto& [name, file] : cases) {
        Bytes copy = file;
        EXPECT_FALSE(FindIconImage(file, file.size())) << name;
        EXPECT_FALSE(PatchIcon(copy, copy.size(), Picture(8, 8, 1), IconTransparency::None)) << name;
        EXPECT_EQ(copy, file) << name;
    }
    // An icon that lies in the part a built file does not keep is not the stub's.
    const Bytes good = MiniElf({{".MAINICON", DefaultIcon()}});
    EXPECT_FALSE(FindIconImage(good, 200));
}

// --- BuildEXE and LoadFromExecutable ---

class ProjectorBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::DefaultTerminalInteraction().clearTranscript();
        // A small ELF stub keeps the builds quick; the real, linker-made one is the icon tests'.
        Write(m_dir / "Tolvex.VXL", Concat({MiniElf({{".text", Bytes(256, 0x90)}, {".MAINICON", DefaultIcon()}}),
                                            StubTrailerBytes(ProjectorStubName, StubKind::Projector)}));
        Write(m_dir / "sound.wav", Wav());
    }

    BuildEXEOptions Options(const std::string& output) const
    {
        BuildEXEOptions options;
        options.Output = (m_dir / output).string();
        options.Stub = (m_dir / "Tolvex.VXL").string();
        options.LibraryFolder = m_dir / "libraries";
        return options;
    }

    void MakeProject(project::TTVXFile& project)
    {
        project.SetWidth(40);
        project.SetHeight(30);
        AddFrame(project, 40, 30, 1);
        AddFrame(project, 20, 10, 2);
        project.Select(1);
        project.AddSound((m_dir / "sound.wav").string(), project::PlayMode::Once);
        project.Loop = 2;
        project.CloseOnEnd = true;
        project.WindowTitle = "My Show";
        project.WindowWidth = 400;
        project.WindowHeight = 300;
        project.ShowMenu = false;
    }

    test::ScratchDir m_dir;
};

TEST_F(ProjectorBuild, ProjectRoundTripsThroughTheBuiltFile)
{
    project::TTVXFile project;
    MakeProject(project);
    BuildEXEOptions options = Options("show.exe");
    options.ReportSuccess = true;
    ASSERT_TRUE(BuildEXE(project, options)) << Transcript();
    EXPECT_EQ(Transcript(), std::string(BuildEXESuccessText) + options.Output + "\n");
    EXPECT_EQ(fs::status(options.Output).permissions() & fs::perms::all, fs::perms(0755));

    const Bytes built = core::ReadWholeFile(options.Output);
    const Bytes stub = core::ReadWholeFile(options.Stub);
    const std::size_t s = ReadStubTrailer(stub)->Start;
    EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(s), built.begin()));
    // No MP3 or module sound: the body and the end tag, nothing else.
    const ProjectorData data = ReadDataBlock(InflateDataBlock(built));
    EXPECT_FALSE(data.Flash);
    EXPECT_EQ(data.UnknownTags, 0u);
    const Bytes block = InflateDataBlock(built);
    EXPECT_EQ(block.size(), 4 + data.Body.size() + 1);

    const auto before = TemporaryFolderContents();
    project::TTVXFile loaded;
    const ExecutableContent content = LoadFromExecutable(loaded, fs::path(options.Output));
    EXPECT_EQ(content.Kind, ExecutableContentKind::Project);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Images(1)->Bitmap.pixel(3, 4), project.Images(1)->Bitmap.pixel(3, 4));
    EXPECT_EQ(loaded.Images(1)->GIF.Delay, 7);
    ASSERT_EQ(loaded.MediaPool().size(), 1u);
    EXPECT_EQ(core::ReadWholeFile(loaded.MediaPool()[0]->FileName), Wav());
    EXPECT_EQ(loaded.Images(1)->Sounds.size(), 1u);
    EXPECT_EQ(loaded.Loop, 2);
    EXPECT_TRUE(loaded.CloseOnEnd);
    EXPECT_FALSE(loaded.ShowMenu);
    EXPECT_TRUE(loaded.ShowBorder);
    EXPECT_EQ(loaded.WindowTitle, "My Show");
    EXPECT_EQ(loaded.WindowWidth, 400);
    EXPECT_EQ(loaded.WindowHeight, 300);
    loaded.Clear();
    EXPECT_EQ(TemporaryFolderContents(), before) << "the extracted sound went with Clear";
}

TEST_F(ProjectorBuild, LibraryRecordsOnlyForLibrariesThatExist)
{
    fs::create_directory(m_dir / "libraries");
    Write(m_dir / "tune.mp3", Text("ID3 not really an mp3"));
    project::TTVXFile project;
    MakeProject(project);
    project.AddSound((m_dir / "tune.mp3").string(), project::PlayMode::Once);

    const BuildEXEOptions options = Options("a.exe");
    // Without the library the build goes on: the player decodes MP3 itself.
    ASSERT_TRUE(BuildEXE(project, options)) << Transcript();
    Bytes block = InflateDataBlock(core::ReadWholeFile(options.Output));
    EXPECT_EQ(block.back(), 0);
    EXPECT_EQ(block.size(), 4 + ReadDataBlock(block).Body.size() + 1);

    Write(m_dir / "libraries" / Mp3LibraryFile, Text("MP3 engine"));
    Write(m_dir / "libraries" / ModuleLibraryFile, Text("module player"));
    ASSERT_TRUE(BuildEXE(project, options)) << Transcript();
    block = InflateDataBlock(core::ReadWholeFile(options.Output));
    const std::size_t bodyEnd = 4 + ReadDataBlock(block).Body.size();
    // Only the MP3 library: the project has no module.
    EXPECT_EQ(Bytes(block.begin() + static_cast<std::ptrdiff_t>(bodyEnd), block.end()),
              Concat({{'m'}, U32(10), Text("MP3 engine"), {0}}));
}

TEST_F(ProjectorBuild, FlashProjectorCarriesMovieSettingsAndSound)
{
    Write(m_dir / "clip.swf", Text("FWS\x04 a movie"));
    project::TTVXFile project;
    project.WindowTitle = "Tolvex PRO Flash Viewer";
    project.WindowWidth = 550;
    project.WindowHeight = 400;
    project.ShowBorder = false;
    project.Author = "Ann";
    project.URL = "http://ann.example";
    project.FlashSound = (m_dir / "sound.wav").string();
    project.FlashSoundMode = 1;
    BuildEXEOptions options = Options("clip.exe");
    options.SWFSource = (m_dir / "clip.swf").string();
    ASSERT_TRUE(BuildEXE(project, options)) << Transcript();

    project::TTVXFile loaded;
    const ExecutableContent content = LoadFromExecutable(loaded, fs::path(options.Output));
    ASSERT_EQ(content.Kind, ExecutableContentKind::Flash) << content.Message;
    EXPECT_EQ(core::UpperExtension(content.FlashMovie), ".SWF");
    EXPECT_EQ(core::ReadWholeFile(content.FlashMovie), Text("FWS\x04 a movie"));
    EXPECT_EQ(core::UpperExtension(loaded.FlashSound), ".WAV");
    EXPECT_EQ(core::ReadWholeFile(loaded.FlashSound), Wav());
    EXPECT_EQ(loaded.FlashSoundMode, 1);
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.WindowTitle, "Tolvex PRO Flash Viewer");
    EXPECT_EQ(loaded.WindowWidth, 550);
    EXPECT_EQ(loaded.WindowHeight, 400);
    EXPECT_FALSE(loaded.ShowBorder);
    EXPECT_TRUE(loaded.ShowMenu);
    EXPECT_TRUE(loaded.FitToScreen);
    EXPECT_EQ(loaded.Author, "Ann");
    EXPECT_EQ(loaded.URL, "http://ann.example");
    const std::string movie = content.FlashMovie;
    const std::string sound = loaded.FlashSound;
    loaded.Clear();
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_FALSE(fs::exists(sound));

    // A sound the player cannot play stops the build with its reason rather than losing the sound.
    Write(m_dir / "notes.txt", Text("text"));
    project.FlashSound = (m_dir / "notes.txt").string();
    EXPECT_FALSE(BuildEXE(project, options));
    EXPECT_NE(Transcript().find("is not a MIDI, WAV, MP3 or module file"), std::string::npos);
}

TEST_F(ProjectorBuild, OutputThatMayNotBeReplacedIsLeftAlone)
{
    project::TTVXFile project;
    MakeProject(project);
    const BuildEXEOptions options = Options("locked.exe");
    Write(options.Output, Text("keep me"));
    fs::permissions(options.Output, fs::perms::owner_read);
    EXPECT_FALSE(BuildEXE(project, options));
    EXPECT_EQ(Transcript(), "Error: " + CannotCreateText(options.Output) + "\n");
    EXPECT_EQ(core::ReadWholeFile(options.Output), Text("keep me"));

    // A writable file is replaced whole, with the projector's mode.
    fs::permissions(options.Output, fs::perms(0600));
    EXPECT_TRUE(BuildEXE(project, options));
    EXPECT_EQ(fs::status(options.Output).permissions() & fs::perms::all, fs::perms(0755));

    // Failures are reported once and leave nothing.
    BuildEXEOptions noStub = Options("nostub.exe");
    noStub.Stub = (m_dir / "missing.VXL").string();
    EXPECT_FALSE(BuildEXE(project, noStub));
    EXPECT_NE(Transcript().find("missing.VXL"), std::string::npos);
    EXPECT_FALSE(fs::exists(noStub.Output));
    Write(m_dir / "plain.VXL", Text("no trailer here"));
    noStub.Stub = (m_dir / "plain.VXL").string();
    EXPECT_FALSE(BuildEXE(project, noStub));
    EXPECT_NE(Transcript().find("is not a player stub"), std::string::npos);
}

TEST_F(ProjectorBuild, DamagedDataGivesAnEmptyProjectAndOneMessage)
{
    project::TTVXFile project;
    MakeProject(project);
    const BuildEXEOptions options = Options("good.exe");
    ASSERT_TRUE(BuildEXE(project, options));
    const Bytes good = core::ReadWholeFile(options.Output);
    const Bytes stub = core::ReadWholeFile(options.Stub);
    const std::size_t s = ReadStubTrailer(stub)->Start;

    // A block whose body is damaged after the sound record's start.
    ProjectorData data = ReadDataBlock(InflateDataBlock(good));
    data.Body.resize(data.Body.size() - 3);
    Bytes unknownSound = WriteDataBlock(ProjectorData{{}, FlashRecord{}, {}, 0});
    unknownSound[unknownSound.size() - 2] = 'z';

    Bytes badStream = good;
    badStream[s + 10] ^= 0x55;
    Bytes badOffset = good;
    badOffset[badOffset.size() - 4] ^= 0x01;
    const std::pair<const char*, Bytes> cases[] = {
        {"zlib stream damaged", badStream},
        {"offset off by one", badOffset},
        {"body cut short", AppendDataBlock(stub, s, WriteDataBlock(data))},
        {"unknown sound kind", AppendDataBlock(stub, s, unknownSound)},
        {"file cut short", Bytes(good.begin(), good.end() - 1)},
    };
    const auto before = TemporaryFolderContents();
    for (const auto& [name, file] : cases) {
        project::TTVXFile loaded;
        const ExecutableContent content = LoadFromExecutable(loaded, file);
        EXPECT_EQ(content.Kind, ExecutableContentKind::Damaged) << name;
        EXPECT_EQ(content.Message.rfind(DamagedProjectorText, 0), 0u) << name << ": " << content.Message;
        EXPECT_EQ(loaded.Count(), 0) << name;
        EXPECT_TRUE(loaded.MediaPool().empty()) << name;
        EXPECT_TRUE(content.FlashMovie.empty()) << name;
        EXPECT_EQ(TemporaryFolderContents(), before) << name << ": a file stayed behind";
    }
    // The stub run on its own: nothing to play and nothing to say.
    project::TTVXFile bare;
    const ExecutableContent content = LoadFromExecutable(bare, stub);
    EXPECT_EQ(content.Kind, ExecutableContentKind::None);
    EXPECT_TRUE(content.Message.empty());
    EXPECT_EQ(Transcript(), "");
}

TEST_F(ProjectorBuild, IconIsPaintedIntoTheCopyOnly)
{
    project::TTVXFile project;
    MakeProject(project);
    BuildEXEOptions options = Options("icon.exe");
    options.Icon = image::Bitmap(10, 10, 0xFF00FF00u);
    ASSERT_TRUE(BuildEXE(project, options));
    const Bytes built = core::ReadWholeFile(options.Output);
    const Bytes stub = core::ReadWholeFile(options.Stub);
    const auto icon = FindIconImage(built, ReadStubTrailer(stub)->Start);
    ASSERT_TRUE(icon);
    EXPECT_EQ(DecodeIconImage(std::span(built).subspan(icon->Offset)).pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(core::ReadWholeFile(options.Stub), stub);
}

// --- Screen saver installation ---

TEST(ScreenSaverInstall, RegistersInTheXScreenSaverList)
{
    const std::string config = "# XScreenSaver Preferences File\n"
                               "mode:\t\trandom\n"
                               "selected:\t3\n"
                               "programs:\t\t\t\t\t\t\t\t      \\\n"
                               "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                               "- GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
                               "\n"
                               "pointerPollTime: 0:00:05\n";
    const std::string once = RegisterInXScreenSaverConfig(config, "/home/ann/My Show's.scr");
    EXPECT_EQ(once, "# XScreenSaver Preferences File\n"
                    "mode:\t\tone\n"
                    "selected:\t\t2\n"
                    "programs:\t\t\t\t\t\t\t\t      \\\n"
                    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                    "\t\t\t\t- GL: \t\t\t\tsuperquadrics -root\t\t\t\t    \\n\\\n"
                    "\t\t\t\t'/home/ann/My Show'\\''s.scr' -root\t\t\t\t    \\n\\\n"
                    "\n"
                    "pointerPollTime: 0:00:05\n");
    // Registering again reuses the entry.
    EXPECT_EQ(RegisterInXScreenSaverConfig(once, "/home/ann/My Show's.scr"), once);
    // A switched-off entry for the same saver is switched on and chosen.
    const std::string off = "programs: \\\n  maze -root \\n\\\n- '/s/a.scr' -root \\n\n";
    const std::string on = RegisterInXScreenSaverConfig(off, "/s/a.scr");
    EXPECT_NE(on.find("\t\t\t\t'/s/a.scr' -root"), std::string::npos) << on;
    EXPECT_NE(on.find("selected:\t\t1\n"), std::string::npos) << on;
    // A file without a list gets one.
    EXPECT_NE(RegisterInXScreenSaverConfig("timeout: 0:10:00\n", "/s/a.scr").find("programs:"), std::string::npos);
}

TEST_F(ProjectorBuild, InstallsOnlyWhatIsNamedAsAScreenSaver)
{
    // The user's xscreensaver file, in a home of the test's own.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", m_dir.path().c_str(), 1);
    Write(m_dir / ".xscreensaver", Text("mode: off\n"));
    project::TTVXFile project;
    MakeProject(project);
    for (const char* name : {"waves.exe", "waves.scr", "WAVES.SCR"}) {
        BuildEXEOptions options = Options(name);
        options.InstallAsScreenSaver = true;
        ASSERT_TRUE(BuildEXE(project, options)) << name;
    }
    const Bytes config = core::ReadWholeFile(m_dir / ".xscreensaver");
    const std::string text(config.begin(), config.end());
    EXPECT_EQ(text.find("waves.exe"), std::string::npos) << "an .exe is no screen saver: " << text;
    EXPECT_NE(text.find("waves.scr' -root"), std::string::npos) << text;
    EXPECT_NE(text.find("WAVES.SCR' -root"), std::string::npos) << text;
    EXPECT_NE(text.find("selected:\t\t1\n"), std::string::npos) << "the last one built is chosen: " << text;
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(ScreenSaverInstall, WithoutASettingsFileSaysHowToUseIt)
{
    test::ScratchDir dir;
    const auto missing = InstallScreenSaver("/s/a.scr", dir / ".xscreensaver");
    EXPECT_FALSE(missing.Registered);
    EXPECT_NE(missing.Advice.find("'/s/a.scr' -root"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / ".xscreensaver"));

    Write(dir / ".xscreensaver", Text("mode: off\n"));
    const auto present = InstallScreenSaver("/s/a.scr", dir / ".xscreensaver");
    EXPECT_TRUE(present.Registered);
    EXPECT_TRUE(present.Advice.empty());
    const Bytes written = core::ReadWholeFile(dir / ".xscreensaver");
    EXPECT_NE(std::string(written.begin(), written.end()).find("mode:\t\tone"), std::string::npos);
}

// --- Window rules ---

TEST(ProjectorWindowLogic, ScreenSaverArguments)
{
    using Run = ScreenSaverRun;
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
        ScreenSaverStart expected;
    };
    const Case cases[] = {
        {{}, "", {Run::FullScreen, 0, ""}},
        {{"-root"}, "", {Run::FullScreen, 0, ""}},
        {{"/S"}, "", {Run::FullScreen, 0, ""}},
        // Under xscreensaver -root means the window it made.
        {{"-root"}, "0x1a00007", {Run::InWindow, 0x1a00007, ""}},
        // As xscreensaver 6 passes them.
        {{"--root"}, "0x1a00007", {Run::InWindow, 0x1a00007, ""}},
        {{"--window-id", "0x20"}, "", {Run::InWindow, 0x20, ""}},
        {{"-window-id", "4711"}, "", {Run::InWindow, 4711, ""}},
        {{"-window-id", "0x20"}, "0x1a00007", {Run::InWindow, 0x20, ""}},
        {{"/p", "1234"}, "", {Run::Preview, 1234, ""}},
        {{"/P:1234"}, "", {Run::Preview, 1234, ""}},
        {{"/c"}, "", {Run::Settings, 0, ""}},
        {{"/c:99"}, "", {Run::Settings, 0, ""}},
        {{"-window-id"}, "", {Run::FullScreen, 0, "-window-id"}},
        {{"/p", "window"}, "", {Run::FullScreen, 0, "/p window"}},
        {{"-root", "--fast"}, "", {Run::FullScreen, 0, "--fast"}},
        {{"-root"}, "not a window", {Run::FullScreen, 0, ""}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& a : c.arguments)
            name += a + " ";
        EXPECT_EQ(ParseScreenSaverArguments(c.arguments, c.environment), c.expected) << name << c.environment;
    }
}

TEST(ProjectorWindowLogic, HomePagesAndPointerMoves)
{
    for (const char* url : {"http://ann.example", "HTTPS://ann.example/page"})
        EXPECT_TRUE(MayOpenHomePage(url)) << url;
    for (const char* url : {"http://", "file:///etc/passwd", "javascript:alert(1)", "ann.example", ""})
        EXPECT_FALSE(MayOpenHomePage(url)) << url;
    EXPECT_FALSE(PointerMoveEndsScreenSaver(100, 100, 104, 96));
    EXPECT_TRUE(PointerMoveEndsScreenSaver(100, 100, 105, 100));
    EXPECT_TRUE(PointerMoveEndsScreenSaver(100, 100, 100, 90));
}

TEST(ProjectorWindowLogic, SizesFallBackToWhatIsShown)
{
    project::TTVXFile project;
    project.SetWidth(64);
    project.SetHeight(48);
    // A project that never set its window: the canvas; a movie: its own frame.
    ProjectorWindowPlan plan = PlanProjectorWindow(project, ExecutableContentKind::Project);
    EXPECT_EQ(plan.ClientWidth, 64);
    EXPECT_EQ(plan.ClientHeight, 48);
    EXPECT_EQ(plan.Caption, ProjectorDefaultCaption);
    plan = PlanProjectorWindow(project, ExecutableContentKind::Flash, 550, 400);
    EXPECT_EQ(plan.ClientWidth, 550);
    EXPECT_TRUE(plan.FixedFrame);
    EXPECT_FALSE(plan.RestartEnabled);
    // Full screen, and any screen saver, has neither menu nor border.
    project.FullScreen = true;
    project.CloseOnEnd = true;
    plan = PlanProjectorWindow(project, ExecutableContentKind::Project);
    EXPECT_TRUE(plan.FullScreen && !plan.Menu && !plan.Border && plan.CloseOnEnd);
    project.FullScreen = false;
    plan = PlanProjectorWindow(project, ExecutableContentKind::Flash, 1, 1, true);
    EXPECT_TRUE(plan.FullScreen && !plan.Menu && !plan.Border && !plan.FixedFrame);
    // Nothing to show keeps the designed window.
    EXPECT_EQ(PlanProjectorWindow(project, ExecutableContentKind::Damaged), ProjectorWindowPlan{});
}

} // namespace
} // namespace tvx::builders
