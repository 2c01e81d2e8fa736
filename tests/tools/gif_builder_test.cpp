#include "tools/build_gif_dialog_logic.h"
#include "tools/gif_builder.h"

#include "core/errors.h"
#include "core/interaction.h"
#include "player/ttolvex.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"
#include "test_support.h"
#include "tools/optimizer/gif_optimizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tvx::tools {
namespace {

using image::Argb;
using image::Bitmap;

// A small project: a 96-colour background with a square moving over it, 4 frames, canvas 48 x 32.
std::unique_ptr<project::TTVXFile> makeProject(int frames = 4)
{
    auto p = std::make_unique<project::TTVXFile>();
    p->SetWidth(48);
    p->SetHeight(32);
    p->Loop = 2;
    for (int f = 0; f < frames; ++f) {
        auto image = project::TTVXFile::NewImage();
        Bitmap b(48, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                b.setPixel(x, y, 0xFF000000u | static_cast<Argb>((x / 4 * 20) << 16 | (y / 4 * 30) << 8 | 0x40));
        for (int y = 8; y < 16; ++y)
            for (int x = 4 * f; x < 4 * f + 8; ++x)
                b.setPixel(x, y, 0xFFFF0000u);
        image->Bitmap = b;
        image->GIF.Delay = static_cast<std::int16_t>(10 + f);
        p->AppendImage(std::move(image));
    }
    return p;
}

void addEffect(project::TTVXFile& p)
{
    p.SetItemIndex(0);
    p.AddEffect(project::PlugInCodes().front().Id);
}

// Where the musical block starts, or npos; checks that it is the last block before the trailer.
std::size_t musicalBlockAt(const std::vector<std::uint8_t>& gif)
{
    const std::string id = "TOLVEX  1.0";
    const auto it = std::search(gif.begin(), gif.end(), id.begin(), id.end());
    if (it == gif.end())
        return std::string::npos;
    return static_cast<std::size_t>(it - gif.begin()) - 3;
}

std::size_t lastImageAt(const std::vector<std::uint8_t>& gif)
{
    // Walk the blocks: the last image separator before the musical block.
    core::ByteReader r(gif);
    r.skip(10);
    const std::uint8_t flags = r.u8();
    r.skip(2);
    if (flags & 0x80)
        r.skip(std::size_t(3) << ((flags & 7) + 1));
    std::size_t last = std::string::npos;
    for (;;) {
        const std::size_t at = r.position();
        const std::uint8_t b = r.u8();
        if (b == 0x3B)
            return last;
        if (b == 0x2C) {
            last = at;
            r.skip(8);
            const std::uint8_t packed = r.u8();
            if (packed & 0x80)
                r.skip(std::size_t(3) << ((packed & 7) + 1));
            r.skip(1);
        } else {
            r.skip(1); // label
        }
        for (std::uint8_t n = r.u8(); n != 0; n = r.u8())
            r.skip(n);
    }
}

TEST(GifBuilder, ExtensionFollowsTheLastFrameAtEveryLevel)
{
    auto p = makeProject();
    addEffect(*p);
    std::vector<std::uint8_t> expected;
    p->BuildExtensionData(expected);
    ASSERT_FALSE(expected.empty());

    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(BuildGIF(*p, plain, true, GifOptimizeLevel::None, 8));
    for (const GifOptimizeLevel level : GifOptimizeLevels) {
        SCOPED_TRACE(static_cast<int>(level));
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(BuildGIF(*p, out, true, level, 8));
        const std::size_t block = musicalBlockAt(out);
        ASSERT_NE(block, std::string::npos);
        EXPECT_LT(lastImageAt(out), block);
        player::TTolvex reader;
        reader.LoadFromBytes(out);
        EXPECT_EQ(reader.ExtensionData, expected);
        EXPECT_EQ(reader.Frames.size(), 4u);
        EXPECT_EQ(reader.LoopCount, 2);
        // 8 bits: optimising loses nothing.
        EXPECT_EQ(tools::CompareComposition(plain, out), "");
        if (level != GifOptimizeLevel::None) {
            EXPECT_LT(out.size(), plain.size());
        }
    }

    // Without the extension, no block at all, whatever else the project holds.
    p->FullScreen = true;
    for (const GifOptimizeLevel level : {GifOptimizeLevel::None, GifOptimizeLevel::VeryHigh}) {
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(BuildGIF(*p, out, false, level, 8));
        EXPECT_EQ(musicalBlockAt(out), std::string::npos);
    }
}

// The progress dialog counts every step it is given against the maximum it was opened with.
class ProgressRecorder : public core::TerminalInteraction {
public:
    int maximum = -1;
    int closed = 0;
    std::vector<std::string> steps;

protected:
    void onProgressStart(int m) override { maximum = m; }
    void onProgressStep(const std::string& text) override { steps.push_back(text); }
    void onProgressClose() override { ++closed; }
};

TEST(GifBuilder, ProgressStepsNeverPassTheMaximum)
{
    auto p = makeProject(3);
    addEffect(*p);
    for (const bool include : {false, true}) {
        SCOPED_TRACE(include);
        ProgressRecorder progress;
        core::SetInteraction(&progress);
        std::vector<std::uint8_t> out;
        const bool built = BuildGIF(*p, out, include, GifOptimizeLevel::None, 8);
        core::SetInteraction(nullptr);
        ASSERT_TRUE(built);
        ASSERT_EQ(static_cast<int>(progress.steps.size()), progress.maximum);
        EXPECT_EQ(progress.closed, 1);
        EXPECT_EQ(progress.steps.front(), include ? "Create Tolvex Extension" : "Creating frame 1 of 3");
        EXPECT_EQ(progress.steps.back(), "Creating frame 3 of 3");
    }
}

TEST(GifBuilder, ReductionBits)
{
    auto p = makeProject();
    for (int bits : {2, 9, -1}) {
        std::vector<std::uint8_t> out = {1, 2, 3};
        core::DefaultTerminalInteraction().clearTranscript();
        core::DefaultTerminalInteraction().setQuiet(true);
        EXPECT_FALSE(BuildGIF(*p, out, false, GifOptimizeLevel::Standard, bits));
        EXPECT_TRUE(out.empty());
        std::vector<std::uint8_t> thrown;
        try {
            BuildGIFOrThrow(*p, thrown, false, GifOptimizeLevel::Standard, bits);
            ADD_FAILURE() << bits;
        } catch (const core::TolvexException& e) {
            EXPECT_STREQ(e.what(), "Invalid Bits Per Pixel value");
        }
    }
    // "8 Colors" with "Standard": every frame shows at most 8 colours.
    for (int bits : {3, 5}) {
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(BuildGIF(*p, out, false, GifOptimizeLevel::Standard, bits));
        player::TTolvex reader;
        reader.LoadFromBytes(out);
        reader.PrepareComposition();
        std::set<Argb> colours;
        for (auto& frame : reader.Frames) {
            reader.ShowPicture(*frame);
            colours.insert(reader.Target.bits(), reader.Target.bits() + reader.Target.pixelCount());
        }
        EXPECT_LE(colours.size(), std::size_t(1) << bits);
        EXPECT_GE(colours.size(), 2u);
    }
}

TEST(GifBuilder, TooManySoundsStopTheBuildWithAMessage)
{
    auto p = makeProject(1);
    p->SetItemIndex(0);
    for (int i = 0; i < 256; ++i)
        p->AddSound("/nonexistent/sound" + std::to_string(i) + ".wav", project::PlayMode::Once);
    std::vector<std::uint8_t> out;
    try {
        BuildGIFOrThrow(*p, out, true, GifOptimizeLevel::None, 8);
        ADD_FAILURE();
    } catch (const core::TolvexException& e) {
        EXPECT_NE(std::string(e.what()).find("255"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(out.empty());
}

struct Call {
    bool include;
    GifOptimizeLevel level;
    int bits;
};

TEST(BuildGifDialog, BuildsOnceOnOpenAndAgainOnlyAfterAChange)
{
    std::vector<Call> calls;
    bool fail = false;
    BuildGifDialogLogic dialog(
        [&](project::TTVXFile&, std::vector<std::uint8_t>& out, bool include, GifOptimizeLevel level, int bits) {
            calls.push_back({include, level, bits});
            if (fail)
                return false;
            out.assign(static_cast<std::size_t>(100000 - 1000 * static_cast<int>(level) - bits), 0);
            return true;
        });
    auto p = makeProject(1);
    dialog.Prepare(*p, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].include);
    EXPECT_EQ(calls[0].level, GifOptimizeLevel::None);
    EXPECT_EQ(calls[0].bits, 8);
    EXPECT_EQ(dialog.ModemSpeed(), 56000);
    EXPECT_EQ(dialog.OrgSizeText(), "99,992");
    EXPECT_EQ(dialog.DownloadTime1Text(), "14");
    EXPECT_EQ(dialog.CompressedSizeText(), "99,992");
    EXPECT_FALSE(dialog.PreviewOptimizeEnabled());

    // OK straight away saves the build made on opening.
    dialog.Ok();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(dialog.ResultGIF(), dialog.OriginalGIF());

    dialog.SelectColors(0);
    dialog.SelectOptimizeLevel(1);
    EXPECT_TRUE(dialog.PreviewOptimizeEnabled());
    EXPECT_TRUE(dialog.ResultGIF().empty());
    dialog.PreviewOptimize();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].level, GifOptimizeLevel::Standard);
    EXPECT_EQ(calls[1].bits, 3);
    EXPECT_EQ(dialog.CompressedSizeText(), "98,997");
    dialog.Ok();
    EXPECT_EQ(calls.size(), 2u);

    dialog.SetIncludeExtension(false);
    dialog.Ok();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[2].include);

    dialog.SelectModemSpeed(0);
    EXPECT_EQ(dialog.ModemSpeed(), 9600);
    EXPECT_EQ(dialog.DownloadTime1Text(), "83"); // 99992 / 1200

    fail = true;
    dialog.SelectOptimizeLevel(3);
    dialog.PreviewOptimize();
    EXPECT_TRUE(dialog.ResultGIF().empty());
    EXPECT_EQ(dialog.CompressedSizeText(), "N/A");
    EXPECT_EQ(dialog.DownloadTime2Text(), "N/A");
}

TEST(BuildGifDialog, LabelsAndOffers)
{
    struct Case {
        std::size_t size;
        int speed;
        const char* text;
    };
    for (const Case& c : {Case{100000, 56000, "14"}, Case{6999, 56000, "0"}, Case{1234567890, 9600, "1,028,806"},
                          Case{0, 128000, "0"}}) {
        EXPECT_EQ(BuildGifDialogLogic::DownloadTimeText(c.size, c.speed), c.text);
    }
    auto p = makeProject(2);
    p->FullScreen = true; // window options alone are not media
    EXPECT_FALSE(BuildGifDialogLogic::ExtensionOffered(*p));
    addEffect(*p);
    EXPECT_TRUE(BuildGifDialogLogic::ExtensionOffered(*p));
}

} // namespace
} // namespace tvx::tools
