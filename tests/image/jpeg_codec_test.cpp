#include "image/jpeg_codec.h"

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/pillow.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tvx::image {
namespace {

// Smooth gradients with a little texture: what photographs look like to a JPEG encoder.
Bitmap photo(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto r = Argb(x * 255 / (width - 1));
            const auto g = Argb(y * 255 / (height - 1));
            const auto b = Argb(128 + 60 * std::sin(x * 0.3) * std::cos(y * 0.2));
            bitmap.setPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
        }
    return bitmap;
}

struct Error {
    double mean = 0;
    int max = 0;
};

Error compare(const Bitmap& a, const Bitmap& b)
{
    Error error;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixelCount(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(int((a.bits()[i] >> shift) & 0xFF) - int((b.bits()[i] >> shift) & 0xFF));
            sum += d;
            error.max = std::max(error.max, d);
        }
    error.mean = sum / double(a.pixelCount() * 3);
    return error;
}

std::string decodeError(const std::vector<std::uint8_t>& bytes)
{
    try {
        DecodeJpeg(bytes);
    } catch (const core::FormatError& error) {
        return error.what();
    }
    return "decoded";
}

TEST(JpegCodec, RoundTripStaysCloseAndQualityTradesSizeForFidelity)
{
    const auto picture = photo(64, 48);
    std::size_t previousSize = 0;
    double previousError = 1e9;
    for (int quality : {10, 50, 90, 100}) {
        SCOPED_TRACE(quality);
        const auto bytes = EncodeJpeg(picture, quality);
        const auto decoded = DecodeJpeg(bytes);
        ASSERT_EQ(decoded.width(), 64);
        ASSERT_EQ(decoded.height(), 48);
        EXPECT_EQ(decoded.bits()[0] >> 24, 255u);
        const auto error = compare(decoded, picture);
        EXPECT_GT(bytes.size(), previousSize);
        EXPECT_LT(error.mean, previousError);
        previousSize = bytes.size();
        previousError = error.mean;
        if (quality >= 90) {
            EXPECT_LT(error.mean, 2.0);
            EXPECT_LT(error.max, 24);
        }
    }
    // Out-of-range qualities are clamped, not refused.
    EXPECT_EQ(EncodeJpeg(picture, 250), EncodeJpeg(picture, 100));
    EXPECT_EQ(EncodeJpeg(picture, -5), EncodeJpeg(picture, 0));
    EXPECT_THROW(EncodeJpeg(Bitmap(), 75), core::TolvexException);
}

TEST(JpegCodec, TruncatedOrGarbageDataGivesOneError)
{
    const auto bytes = EncodeJpeg(photo(64, 48), 80);
    for (std::size_t keep : {std::size_t(0), std::size_t(2), std::size_t(100), bytes.size() / 2, bytes.size() - 2}) {
        SCOPED_TRACE(keep);
        const auto message =
            decodeError(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)));
        EXPECT_EQ(message.rfind("Invalid JPEG file: ", 0), 0u) << message;
    }
    auto garbage = bytes;
    for (std::size_t i = bytes.size() / 3; i < bytes.size() - 2; i += 7)
        garbage[i] = 0xFF; // stray markers all through the entropy-coded data
    EXPECT_EQ(decodeError(garbage).rfind("Invalid JPEG file: ", 0), 0u);
    EXPECT_EQ(decodeError({'G', 'I', 'F', '8', '9', 'a'}).rfind("Invalid JPEG file: ", 0), 0u);
}

// A frame header claiming a huge picture is refused before libjpeg decodes or we allocate anything: beyond
// any picture we take, beyond the pixel budget (its observer sees the claim), and within the budget
// because 600 bytes cannot hold it.
TEST(JpegCodec, HugeFrameSizesAreRefusedBeforeDecoding)
{
    auto bytes = EncodeJpeg(photo(16, 16), 50);
    // SOF0: FF C0, length (2), precision (1), height (2, big-endian), width (2)
    std::size_t sof = 0;
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    std::vector<core::BudgetCheck> refused;
    core::SetBudgetObserver([&](const core::BudgetCheck& check) {
        if (check.refused)
            refused.push_back(check);
    });
    for (const auto& [side, byBudget] : {std::pair{60000, false}, std::pair{12000, true}, std::pair{8000, false}}) {
        SCOPED_TRACE(side);
        auto patched = bytes;
        patched[sof + 5] = patched[sof + 7] = std::uint8_t(side >> 8);
        patched[sof + 6] = patched[sof + 8] = std::uint8_t(side);
        refused.clear();
        core::ResetBudgetPeak();
        const auto claimed = core::CurrentBudgetCounters().claimed;
        EXPECT_EQ(decodeError(patched), "Image too large");
        EXPECT_EQ(core::CurrentBudgetCounters().peak, claimed) << "memory was claimed before the refusal";
        EXPECT_EQ(refused.empty(), !byBudget);
    }
    core::SetBudgetObserver({});
}

TEST(JpegCodec, AgreesWithPillowOnColourGreyAndCmykFiles)
{
    test::ScratchDir scratch;
    const auto ours = scratch / "ours.jpg";
    core::WriteFileAtomically(ours, EncodeJpeg(photo(40, 30), 85));
    const auto pillow = test::ReadWithPillow(ours);
    if (!pillow)
        GTEST_SKIP() << "Pillow is not available";
    // What we write reads back the same in Pillow as in our decoder (both inverse DCTs are exact
    // enough to agree within one step).
    EXPECT_LE(compare(DecodeJpegFile(ours), *pillow).max, 1);
    const auto reference = test::SharedDir() / "corpus" / "bmp" / "reference" / "rgb24.jpg";
    if (std::filesystem::exists(reference)) {
        EXPECT_LE(compare(DecodeJpegFile(reference), *test::ReadWithPillow(reference)).max, 1);
    }

    // Grey and CMYK files as another encoder writes them. Pillow writes CMYK with the Adobe marker
    // and inverted samples, as Adobe applications do.
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "Image.new('L', (24, 16), 100).save(sys.argv[1] + '/grey.jpg', quality=95)\n"
        "Image.new('CMYK', (24, 16), (0, 255, 255, 0)).save(sys.argv[1] + '/red.jpg', quality=95)\n"
        "Image.new('CMYK', (24, 16), (0, 0, 0, 128)).save(sys.argv[1] + '/halfk.jpg', quality=95)\n";
    ASSERT_TRUE(test::RunPython(script, {scratch.path().string()}).has_value());
    struct Case {
        const char* file;
        Argb colour;
    };
    for (const Case c : {Case{"grey.jpg", 0xFF646464u}, Case{"red.jpg", 0xFFFF0000u}, Case{"halfk.jpg", 0xFF7F7F7Fu}}) {
        SCOPED_TRACE(c.file);
        const auto bitmap = DecodeJpegFile(scratch / c.file);
        ASSERT_EQ(bitmap.width(), 24);
        ASSERT_EQ(bitmap.height(), 16);
        EXPECT_LE(compare(bitmap, Bitmap(24, 16, c.colour)).max, 3);
    }
}

TEST(JpegCodec, FileErrorsNameTheFile)
{
    test::ScratchDir scratch;
    const auto file = scratch / "broken.jpg";
    core::WriteFileAtomically(file, std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF});
    try {
        DecodeJpegFile(file);
        FAIL() << "decoded";
    } catch (const core::FormatError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("Invalid JPEG file: ", 0), 0u);
        EXPECT_NE(message.find(file.string()), std::string::npos);
    }
}

} // namespace
} // namespace tvx::image

namespace tvx::image {
namespace {

TEST(JpegHeader, PeekFindsTheFrameSizeOrNothing)
{
    const auto jpeg = EncodeJpeg(Bitmap(37, 19, 0xFF336699u), 80);
    const auto size = ReadJpegSize(jpeg);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 37u);
    EXPECT_EQ(size->height, 19u);
    // Fill bytes before a marker are passed over.
    std::vector<std::uint8_t> filled(jpeg.begin(), jpeg.begin() + 2);
    filled.insert(filled.end(), {0xFF, 0xFF});
    filled.insert(filled.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_EQ(ReadJpegSize(filled)->width, 37u);
    // No start of image, or the data ends before any frame header: nothing to tell.
    EXPECT_FALSE(ReadJpegSize(std::vector<std::uint8_t>{'G', 'I', 'F', '8'}));
    EXPECT_FALSE(ReadJpegSize(std::span(jpeg).first(6)));
}

} // namespace
} // namespace tvx::image
