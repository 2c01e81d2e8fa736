#include "image/jpeg_codec.h"

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace tvx::image {

namespace {

constexpr const char* TooLarge = "Image too large";
constexpr const char* InvalidJpeg = "Invalid JPEG file";

// A hostile progressive file can repeat scans without end; real encoders stay far below this.
constexpr int MaxScans = 500;
// Warnings are counted so that a stream of tolerated ones cannot keep the decoder busy forever.
constexpr long MaxWarnings = 1000;

// libjpeg reports fatal errors through error_exit, which must not return. We jump back to the frame
// that started the work; everything libjpeg touches lives in this context (owned by the caller's frame),
// and the frame holding setjmp keeps no object with a destructor, so nothing is skipped by the jump.
struct ErrorContext {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    long warnings = 0;
    const jpeg_decompress_struct* decompress = nullptr; // for the scan count, when decoding
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    auto* context = static_cast<ErrorContext*>(info->client_data);
    (*info->err->format_message)(info, context->message);
    std::longjmp(context->jump, 1);
}

// Corrupt-data warnings (truncation above all) would otherwise give a grey-filled picture reported as
// a success; they end the decode instead. Harmless ones (stray bytes before a marker, odd JFIF
// versions) are let through.
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    auto* context = static_cast<ErrorContext*>(info->client_data);
    const int code = info->err->msg_code;
    const bool fatal = code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC ||
                       code == JWRN_NOT_SEQUENTIAL || code == JWRN_BOGUS_PROGRESSION ||
                       ++context->warnings > MaxWarnings;
    if (fatal)
        errorExit(info);
}

struct DecodeContext {
    ErrorContext error;
    jpeg_decompress_struct info{};
    jpeg_progress_mgr progress{};
    bool tooLarge = false;
};

void progressMonitor(j_common_ptr info)
{
    auto* context = static_cast<ErrorContext*>(info->client_data);
    if (context->decompress && context->decompress->input_scan_number > MaxScans) {
        std::snprintf(context->message, sizeof(context->message), "too many scans");
        std::longjmp(context->jump, 1);
    }
}

std::uint8_t multiply255(unsigned a, unsigned b)
{
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// The picture size a JPEG of this many bytes could plausibly encode. A Huffman-coded 8 x 8 block
// needs at least a bit or two, so even a flat grey picture stays under 1024 pixels per byte;
// arithmetic coding can go much further. The slack keeps tiny legitimate files working.
std::uint64_t plausiblePixels(std::size_t bytes, bool arithmetic)
{
    return std::uint64_t(bytes) * (arithmetic ? 65536u : 1024u) + (std::uint64_t(1) << 20);
}

// Returns false after a libjpeg error (message in context.error.message) or a size refusal.
bool decodeInto(DecodeContext& context, std::span<const std::uint8_t> data, Bitmap& bitmap, std::vector<JSAMPLE>& row)
{
    auto& info = context.info;
    info.err = jpeg_std_error(&context.error.manager);
    context.error.manager.error_exit = errorExit;
    context.error.manager.emit_message = emitMessage;
    if (setjmp(context.error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.client_data = &context.error;
    context.error.decompress = &info;
    context.progress.progress_monitor = progressMonitor;
    info.progress = &context.progress;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);

    const auto pixels = std::uint64_t(info.image_width) * info.image_height;
    bool refused = pixels > MaxPixels;
    if (!refused) {
        // The picture, and for a progressive file the coefficients libjpeg holds for the whole image
        // (two bytes a sample), must fit the budget before either is allocated.
        try {
            core::CheckPicture(info.image_width, info.image_height);
            if (info.progressive_mode)
                core::CheckMemory(pixels * 4 + pixels * static_cast<std::uint64_t>(info.num_components) * 2);
        } catch (const core::ImageTooLarge&) {
            refused = true;
        }
    }
    refused = refused || pixels > plausiblePixels(data.size(), info.arith_code);
    if (refused) {
        context.tooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    try {
        bitmap.setSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
        row.resize(std::size_t(info.output_width) * static_cast<std::size_t>(info.output_components));
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    // Adobe applications write CMYK inverted (0 = full ink) and say so with their marker.
    const bool inverted = info.saw_Adobe_marker;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        const int y = static_cast<int>(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            continue;
        Argb* out = bitmap.scanLine(y);
        const int width = bitmap.width();
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            Argb r = 0, g = 0, b = 0;
            if (cmyk) {
                unsigned c = row[ux * 4], m = row[ux * 4 + 1], ye = row[ux * 4 + 2], k = row[ux * 4 + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    ye = 255 - ye;
                    k = 255 - k;
                }
                r = multiply255(c, k);
                g = multiply255(m, k);
                b = multiply255(ye, k);
            } else {
                r = row[ux * 3];
                g = row[ux * 3 + 1];
                b = row[ux * 3 + 2];
            }
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct EncodeContext {
    ErrorContext error;
    jpeg_compress_struct info{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool encodeInto(EncodeContext& context, const Bitmap& bitmap, int quality, std::vector<JSAMPLE>& row)
{
    auto& info = context.info;
    info.err = jpeg_std_error(&context.error.manager);
    context.error.manager.error_exit = errorExit;
    context.error.manager.emit_message = emitMessage;
    if (setjmp(context.error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.client_data = &context.error;
    jpeg_mem_dest(&info, &context.buffer, &context.size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const Argb* in = bitmap.scanLine(static_cast<int>(info.next_scanline));
        for (std::size_t x = 0; x < static_cast<std::size_t>(bitmap.width()); ++x) {
            row[x * 3] = static_cast<JSAMPLE>(in[x] >> 16);
            row[x * 3 + 1] = static_cast<JSAMPLE>(in[x] >> 8);
            row[x * 3 + 2] = static_cast<JSAMPLE>(in[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

Bitmap decode(std::span<const std::uint8_t> data)
{
    DecodeContext context;
    Bitmap bitmap;
    std::vector<JSAMPLE> row;
    if (!decodeInto(context, data, bitmap, row)) {
        if (context.tooLarge)
            throw core::FormatError(TooLarge);
        throw core::FormatError(std::string(InvalidJpeg) + ": " + context.error.message);
    }
    bitmap.sourceBitsPerPixel = 24;
    return bitmap;
}

} // namespace

Bitmap DecodeJpeg(std::span<const std::uint8_t> data)
{
    return decode(data);
}

Bitmap DecodeJpegFile(const std::filesystem::path& file)
{
    const auto bytes = core::ReadWholeFile(file);
    try {
        return decode(bytes);
    } catch (const core::TolvexException& error) {
        throw core::FormatError(std::string(error.what()) + ": " + file.string());
    }
}

std::optional<JpegSize> ReadJpegSize(std::span<const std::uint8_t> data)
{
    std::size_t i = 2;
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    while (i + 4 <= data.size()) {
        if (data[i] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = data[i + 1];
        if (marker == 0xFF) {
            ++i; // fill byte
            continue;
        }
        const std::size_t length = std::size_t(data[i + 2]) << 8 | data[i + 3];
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (i + 9 > data.size())
                return std::nullopt;
            JpegSize size;
            size.height = std::uint64_t(data[i + 5]) << 8 | data[i + 6];
            size.width = std::uint64_t(data[i + 7]) << 8 | data[i + 8];
            return size;
        }
        if (marker == 0xDA || length < 2)
            return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality)
{
    if (bitmap.empty())
        throw core::TolvexException("Cannot encode an empty picture");
    EncodeContext context;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(bitmap.width()) * 3);
    const bool done = encodeInto(context, bitmap, std::clamp(quality, 0, 100), row);
    std::vector<std::uint8_t> result;
    if (done)
        result.assign(context.buffer, context.buffer + context.size);
    std::free(context.buffer); // jpeg_mem_dest's buffer is the caller's, after success or failure
    if (!done)
        throw core::TolvexException(std::string("Cannot encode JPEG: ") + context.error.message);
    return result;
}

} // namespace tvx::image
