#include "builders/swf/tswf_player.h"

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/jpeg_codec.h"
#include "player/threaded_timer.h"
#include "sound/wav_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

namespace tvx::builders {

using image::Argb;
using raster::Affine;
using raster::ColorTransform;
using raster::PixelRect;
using raster::Segment;

const char* SWFSoundEventName(SWFSoundEvent::Kind kind)
{
    switch (kind) {
    case SWFSoundEvent::Kind::Start:
        return "start";
    case SWFSoundEvent::Kind::Stop:
        return "stop";
    case SWFSoundEvent::Kind::LoopOn:
        return "loop on";
    }
    return "start";
}

namespace {

// Bounds a crafted movie cannot pass: edges of one shape, values on the action stack, variables and
// the length of their texts.
constexpr std::size_t MaxShapeSegments = 1 << 20;
constexpr std::size_t MaxStack = 10000;
constexpr std::size_t MaxVariables = 10000;
constexpr std::size_t MaxTextLength = 1 << 16;
// The tags the gotos of one frame may run: a few passes over the whole movie. Gotos back and forth
// between frames that hold many tags would otherwise rebuild the display list without end.
constexpr std::size_t GotoPasses = 4;
constexpr std::size_t MinGotoTags = 100000;
constexpr const char* RunawayText = "The movie's actions run without end; it was stopped";
constexpr const char* ShapesTooLargeText = "The movie's shapes are too large to show whole";
constexpr const char* TooComplexText = "The movie is too complex to draw whole";
// zlib cannot expand data more than about 1032 times; a bitmap claiming more pixels than its block can
// hold is refused before anything is allocated for it.
constexpr std::size_t ZlibMaxRatio = 1032;
constexpr int CurveSegments = 8;

Affine toAffine(const TSWFMatrix& m)
{
    Affine a;
    a.a = m.ScaleX / 65536.0;
    a.d = m.ScaleY / 65536.0;
    a.b = m.RotateSkew0 / 65536.0;
    a.c = m.RotateSkew1 / 65536.0;
    a.tx = m.TranslateX;
    a.ty = m.TranslateY;
    return a;
}

ColorTransform toColorTransform(const TSWFCXForm& form)
{
    ColorTransform c;
    for (std::size_t i = 0; i < 4; ++i) {
        c.mult[i] = form.HasMultTerms ? form.MultTerms[i] : 256;
        c.add[i] = form.HasAddTerms ? form.AddTerms[i] : 0;
    }
    return c;
}

Argb rgb(SWFBitReader& r)
{
    const std::uint32_t red = r.ReadByte();
    const std::uint32_t green = r.ReadByte();
    const std::uint32_t blue = r.ReadByte();
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

Argb rgba(SWFBitReader& r)
{
    const Argb c = rgb(r) & 0x00FFFFFFu;
    return c | (std::uint32_t(r.ReadByte()) << 24);
}

// Colour stored with alpha premultiplied, as the lossless bitmaps with alpha hold it, back to straight.
Argb unpremultiply(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    if (a == 0)
        return 0;
    if (a < 255) {
        r = std::min<std::uint32_t>(255, r * 255 / a);
        g = std::min<std::uint32_t>(255, g * 255 / a);
        b = std::min<std::uint32_t>(255, b * 255 / a);
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Inflates exactly size bytes (or fewer when the block ends early).
std::vector<std::uint8_t> inflateExactly(std::span<const std::uint8_t> data, std::size_t size, bool& complete)
{
    std::vector<std::uint8_t> out(size);
    z_stream stream{};
    complete = false;
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 0x7FFFFFFF));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(size);
    const int result = inflate(&stream, Z_FINISH);
    complete = stream.avail_out == 0 && (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR);
    out.resize(size - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

// JPEG data as movies store it may start with an end-of-image and start-of-image pair, or have its
// tables and its image joined by one; the decoder wants one plain stream. Inside entropy-coded data a
// 0xFF is always followed by 0x00 or a restart marker, so the pair cannot be part of the picture.
std::vector<std::uint8_t> plainJpeg(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i + 3 < data.size() && data[i] == 0xFF && data[i + 1] == 0xD9 && data[i + 2] == 0xFF &&
            data[i + 3] == 0xD8) {
            i += 3;
            continue;
        }
        out.push_back(data[i]);
    }
    // Tables and image given separately are two streams with their own start marker; keep the first.
    if (out.size() >= 4 && out[0] == 0xFF && out[1] == 0xD8) {
        for (std::size_t i = 2; i + 1 < out.size(); ++i)
            if (out[i] == 0xFF && out[i + 1] == 0xD8) {
                // A second start marker straight after the tables' end was removed above; one without
                // an end before it is dropped alone.
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(i),
                          out.begin() + static_cast<std::ptrdiff_t>(i + 2));
                break;
            }
    }
    return out;
}

std::vector<std::uint8_t> wavFile(std::span<const std::uint8_t> pcm, int rate, int channels, int bits)
{
    sound::TWavStream wav;
    wav.SetFormat(sound::WaveFormat::Pcm(static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(channels),
                                         static_cast<std::uint16_t>(bits)));
    wav.Data().assign(pcm.begin(), pcm.end());
    return wav.SaveToBytes();
}

constexpr int SoundRates[4] = {5512, 11025, 22050, 44100};

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

// --- Characters ---

struct TSWFPlayer::Bitmap {
    std::uint16_t code = 0;
    std::size_t tag = 0;
    bool opaque = true;
    bool failed = false;
    std::optional<image::Bitmap> pixels;
    std::uint64_t lastUse = 0;
};

struct TSWFPlayer::Shape {
    struct Fill {
        std::uint8_t type = 0;
        Argb color = 0xFF000000u;
        Affine matrix; // bitmap pixels -> shape twips
        std::uint16_t bitmap = 0;
        std::vector<Segment> path;
    };
    struct Line {
        double width = 20; // twips
        Argb color = 0xFF000000u;
        std::vector<Segment> path;
    };
    std::vector<Fill> fills;
    std::vector<Line> lines;
    // The bounds of what the edges reach (twips), whatever the declared bounds say.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool hasEdges = false;
    // One fill over an axis-aligned rectangle: what can hide what lies under it.
    bool rectangle = false;
};

struct TSWFPlayer::Sound {
    std::uint8_t format = 0;
    int rate = 0;
    int bits = 16;
    int channels = 1;
    std::uint32_t samples = 0;
    char kind = 0;
    std::vector<std::uint8_t> file;
    std::size_t tag = 0;    // the definition, whose data is read when the sound first plays
    std::size_t dataAt = 0; // where the sound data starts in its body
    std::unique_ptr<player::TolvexMediaPlayer> media;
    bool opened = false;
    bool playable = false;
    std::vector<int> startFrames;
};

// --- Loading ---

TSWFPlayer::TSWFPlayer() = default;

TSWFPlayer::~TSWFPlayer()
{
    // Whoever listened may be gone already.
    OnSoundEvent = nullptr;
    StopSounds();
}

void TSWFPlayer::Clear()
{
    StopSounds();
    m_movie = SWFMovieData{};
    m_loaded = false;
    m_width = m_height = 0;
    m_frames.clear();
    m_unsupported.clear();
    Warnings.clear();
    m_bitmaps.clear();
    m_shapes.clear();
    m_sounds.clear();
    m_stream.reset();
    m_streamStartFrame = -1;
    m_jpegTables.clear();
    m_display.clear();
    m_variables.clear();
    m_current = -1;
    m_playing = true;
    m_wraps = 0;
    m_stepsThisFrame = m_tagsThisFrame = 0;
    m_shapeEdges = 0;
    m_canvas = image::Bitmap{};
    m_canvasValid = false;
    m_decodedBytes = 0;
}

void TSWFPlayer::LoadFromFile(const std::filesystem::path& fileName)
{
    LoadFromBytes(core::ReadWholeFile(fileName, MaxSWFBytes));
}

void TSWFPlayer::LoadFromBytes(std::span<const std::uint8_t> bytes)
{
    Clear();
    m_movie = ReadSWFMovie(bytes);
    Warnings = m_movie.Warnings;
    const TSWFRect& r = m_movie.Header.FrameRect;
    const std::int64_t w = (std::int64_t(r.Xmax) - r.Xmin + TwipsPerPixel - 1) / TwipsPerPixel;
    const std::int64_t h = (std::int64_t(r.Ymax) - r.Ymin + TwipsPerPixel - 1) / TwipsPerPixel;
    m_width = static_cast<int>(std::clamp<std::int64_t>(w, 1, 1 << 20));
    m_height = static_cast<int>(std::clamp<std::int64_t>(h, 1, 1 << 20));
    core::CheckPicture(static_cast<std::uint64_t>(m_width), static_cast<std::uint64_t>(m_height));
    m_rate = m_movie.Header.Rate();
    if (!(m_rate >= 0.01))
        m_rate = 1;
    m_stage.a = m_stage.d = 1.0 / TwipsPerPixel;
    m_stage.tx = -r.Xmin / double(TwipsPerPixel);
    m_stage.ty = -r.Ymin / double(TwipsPerPixel);
    index();
    m_canvas.setSize(m_width, m_height, m_background);
    m_current = -1;
    m_loaded = true;
}

void TSWFPlayer::index()
{
    Frame frame;
    bool any = false;
    for (std::size_t i = 0; i < m_movie.Tags.size(); ++i) {
        const SWFTagRecord& tag = m_movie.Tags[i];
        switch (tag.Code) {
        case swftag::ShowFrame:
            m_frames.push_back(std::move(frame));
            frame = Frame{};
            any = false;
            break;
        case swftag::DoAction:
            frame.actions.push_back(i);
            any = true;
            break;
        case swftag::FrameLabel: {
            const auto body = m_movie.Body(tag);
            const auto zero = std::find(body.begin(), body.end(), std::uint8_t(0));
            m_labels.emplace(lower(std::string(body.begin(), zero)), static_cast<int>(m_frames.size()));
            break;
        }
        case swftag::SoundStreamBlock: {
            if (!m_stream)
                break;
            auto body = m_movie.Body(tag);
            if (m_stream->format == 2)
                body = body.size() >= 4 ? body.subspan(4) : body.subspan(body.size());
            if (m_stream->file.size() + body.size() <= MaxSWFBytes)
                m_stream->file.insert(m_stream->file.end(), body.begin(), body.end());
            if (m_streamStartFrame < 0)
                m_streamStartFrame = static_cast<int>(m_frames.size());
            break;
        }
        case swftag::SoundStreamHead:
        case swftag::SoundStreamHead2:
            soundStreamHead(tag);
            break;
        case swftag::DefineSound:
            try {
                defineSound(tag);
            } catch (const core::FormatError&) {
                warn("DefineSound is damaged");
            }
            break;
        case swftag::StartSound: {
            SWFBitReader r(m_movie.Body(tag));
            try {
                const std::uint16_t id = r.ReadWord();
                frame.tags.push_back(i);
                // Known sounds note where they start; the definition comes earlier in the file.
                m_pendingStarts.emplace_back(id, static_cast<int>(m_frames.size()));
            } catch (const core::FormatError&) {
            }
            any = true;
            break;
        }
        default:
            frame.tags.push_back(i);
            any = true;
            break;
        }
    }
    // Tags after the last frame end are shown only by a movie that has no frame end at all.
    if (any && m_frames.empty())
        m_frames.push_back(std::move(frame));
    if (m_frames.empty())
        m_frames.emplace_back();
    for (const auto& [id, startFrame] : m_pendingStarts)
        if (const auto found = m_sounds.find(id); found != m_sounds.end())
            found->second->startFrames.push_back(startFrame);
    if (m_stream) {
        if (m_stream->format == 0 || m_stream->format == 3)
            m_stream->file = wavFile(m_stream->file, m_stream->rate, m_stream->channels, m_stream->bits);
        m_stream->playable = !m_stream->file.empty() && m_stream->kind != 0;
        if (m_streamStartFrame >= 0)
            m_stream->startFrames.push_back(m_streamStartFrame);
    }
}

void TSWFPlayer::unsupported(const std::string& what)
{
    if (m_unsupported.empty())
        warn(UnsupportedText);
    m_unsupported.insert(what);
}

void TSWFPlayer::warn(const std::string& text)
{
    if (std::find(Warnings.begin(), Warnings.end(), text) == Warnings.end())
        Warnings.push_back(text);
}

bool TSWFPlayer::runaway() const
{
    return m_stepsThisFrame > ActionStepBudget ||
           m_tagsThisFrame > std::max(MinGotoTags, GotoPasses * m_movie.Tags.size());
}

void TSWFPlayer::stopRunaway()
{
    m_playing = false;
    warn(RunawayText);
}

// --- Definitions ---

void TSWFPlayer::defineBitmap(const SWFTagRecord& tag)
{
    SWFBitReader r(m_movie.Body(tag));
    const std::uint16_t id = r.ReadWord();
    if (m_bitmaps.count(id) || m_shapes.count(id))
        return; // defined once; a second definition of an identifier is ignored, as players do
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->code = tag.Code;
    bitmap->tag = static_cast<std::size_t>(&tag - m_movie.Tags.data());
    bitmap->opaque =
        tag.Code == swftag::DefineBitsLossless || tag.Code == swftag::DefineBitsJPEG2 || tag.Code == swftag::DefineBits;
    m_bitmaps[id] = std::move(bitmap);
}

void TSWFPlayer::decodeBitmap(Bitmap& bitmap)
{
    const SWFTagRecord& tag = m_movie.Tags[bitmap.tag];
    SWFBitReader r(m_movie.Body(tag));
    r.ReadWord(); // identifier
    ++m_decodes;
    if (tag.Code == swftag::DefineBitsLossless || tag.Code == swftag::DefineBitsLossless2) {
        const bool alpha = tag.Code == swftag::DefineBitsLossless2;
        const int format = r.ReadByte();
        const int width = r.ReadWord();
        const int height = r.ReadWord();
        if (width == 0 || height == 0)
            throw core::FormatError("Empty bitmap");
        int colors = 0;
        if (format == 3)
            colors = r.ReadByte() + 1;
        else if (format != 5 && !(format == 4 && !alpha))
            throw core::FormatError("Unknown bitmap format");
        const std::size_t entry = alpha ? 4 : 3;
        const std::size_t rowBytes = format == 3   ? (std::size_t(width) + 3) / 4 * 4
                                     : format == 4 ? (std::size_t(width) * 2 + 3) / 4 * 4
                                                   : std::size_t(width) * 4;
        const std::size_t table = std::size_t(colors) * entry;
        const std::size_t size = table + rowBytes * std::size_t(height);
        const auto block = r.ReadBytes(r.Remaining());
        if (std::uint64_t(width) * std::uint64_t(height) > image::MaxPixels || size > block.size() * ZlibMaxRatio + 64)
            throw core::FormatError("Image too large");
        bool complete = false;
        const std::vector<std::uint8_t> data = inflateExactly(block, size, complete);
        if (!complete)
            warn("A bitmap of the movie is damaged");
        image::Bitmap picture(width, height, 0);
        if (format == 5 && complete && !alpha) {
            // The common case, without a bounds check per byte: reserved, red, green, blue.
            for (int y = 0; y < height; ++y) {
                Argb* out = picture.scanLine(y);
                const std::uint8_t* p = data.data() + rowBytes * std::size_t(y);
                for (int x = 0; x < width; ++x, p += 4)
                    out[x] = 0xFF000000u | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
            }
            bitmap.pixels = std::move(picture);
            return;
        }
        const auto at = [&](std::size_t i) -> std::uint32_t { return i < data.size() ? data[i] : 0; };
        for (int y = 0; y < height; ++y) {
            Argb* out = picture.scanLine(y);
            const std::size_t row = table + rowBytes * std::size_t(y);
            for (int x = 0; x < width; ++x) {
                if (format == 3) {
                    const std::size_t index = at(row + std::size_t(x));
                    if (index >= std::size_t(colors)) {
                        out[x] = alpha ? 0 : 0xFF000000u;
                        continue;
                    }
                    const std::size_t e = index * entry;
                    out[x] = alpha ? unpremultiply(at(e + 3), at(e), at(e + 1), at(e + 2))
                                   : 0xFF000000u | (at(e) << 16) | (at(e + 1) << 8) | at(e + 2);
                } else if (format == 4) {
                    const std::uint32_t v = (at(row + 2 * std::size_t(x)) << 8) | at(row + 2 * std::size_t(x) + 1);
                    const auto five = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
                    out[x] = 0xFF000000u | (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) | five(v & 31);
                } else {
                    const std::size_t p = row + 4 * std::size_t(x);
                    out[x] = alpha ? unpremultiply(at(p), at(p + 1), at(p + 2), at(p + 3))
                                   : 0xFF000000u | (at(p + 1) << 16) | (at(p + 2) << 8) | at(p + 3);
                }
            }
        }
        bitmap.pixels = std::move(picture);
        return;
    }
    std::vector<std::uint8_t> jpeg;
    std::span<const std::uint8_t> alphaBlock;
    if (tag.Code == swftag::DefineBitsJPEG3) {
        const std::uint32_t offset = r.ReadDWord();
        const auto data = r.ReadBytes(std::min<std::size_t>(offset, r.Remaining()));
        jpeg = plainJpeg(data);
        alphaBlock = r.ReadBytes(r.Remaining());
    } else if (tag.Code == swftag::DefineBits) {
        std::vector<std::uint8_t> joined = m_jpegTables;
        const auto data = r.ReadBytes(r.Remaining());
        joined.insert(joined.end(), data.begin(), data.end());
        jpeg = plainJpeg(joined);
    } else {
        jpeg = plainJpeg(r.ReadBytes(r.Remaining()));
    }
    image::Bitmap picture = image::DecodeJpeg(jpeg);
    if (!alphaBlock.empty()) {
        bool complete = false;
        const std::vector<std::uint8_t> alpha = inflateExactly(alphaBlock, picture.pixelCount(), complete);
        for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
            const Argb c = picture.bits()[i];
            const std::uint32_t a = i < alpha.size() ? alpha[i] : 255;
            picture.bits()[i] = unpremultiply(a, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
    }
    bitmap.pixels = std::move(picture);
}

const image::Bitmap* TSWFPlayer::bitmapOf(std::uint16_t id)
{
    const auto found = m_bitmaps.find(id);
    if (found == m_bitmaps.end() || found->second->failed)
        return nullptr;
    Bitmap& bitmap = *found->second;
    bitmap.lastUse = m_useClock;
    if (bitmap.pixels)
        return &*bitmap.pixels;
    try {
        decodeBitmap(bitmap);
    } catch (const std::exception&) {
        bitmap.failed = true;
        bitmap.pixels.reset();
        warn("A bitmap of the movie cannot be shown");
        return nullptr;
    }
    m_decodedBytes += bitmap.pixels->byteCount();
    // Over the budget, the bitmaps drawn longest ago go first; they are decoded again when drawn again.
    while (m_decodedBytes > BitmapBudgetBytes) {
        Bitmap* oldest = nullptr;
        for (auto& [key, other] : m_bitmaps)
            if (other->pixels && other.get() != &bitmap && other->lastUse < m_useClock &&
                (!oldest || other->lastUse < oldest->lastUse))
                oldest = other.get();
        if (!oldest)
            break;
        m_decodedBytes -= oldest->pixels->byteCount();
        oldest->pixels.reset();
    }
    if (m_decodedBytes > BitmapBudgetBytes) {
        m_decodedBytes -= bitmap.pixels->byteCount();
        bitmap.pixels.reset();
        bitmap.failed = true;
        warn("The movie's bitmaps are too large to show together");
        return nullptr;
    }
    return &*bitmap.pixels;
}

void TSWFPlayer::defineShape(const SWFTagRecord& tag)
{
    const int version = tag.Code == swftag::DefineShape ? 1 : tag.Code == swftag::DefineShape2 ? 2 : 3;
    SWFBitReader r(m_movie.Body(tag));
    const std::uint16_t id = r.ReadWord();
    if (m_bitmaps.count(id) || m_shapes.count(id))
        return;
    r.ReadRect();
    auto shape = std::make_unique<Shape>();
    const auto readColor = [&]() { return version >= 3 ? rgba(r) : rgb(r); };
    const auto readStyles = [&]() {
        std::size_t fills = r.ReadByte();
        if (fills == 0xFF && version >= 2)
            fills = r.ReadWord();
        for (std::size_t i = 0; i < fills; ++i) {
            Shape::Fill fill;
            fill.type = r.ReadByte();
            if (fill.type == FillSolid) {
                fill.color = readColor();
            } else if (fill.type == FillLinearGradient || fill.type == FillRadialGradient || fill.type == 0x13) {
                r.ReadMatrix();
                const int count = r.ReadByte() & 0x0F;
                std::uint32_t sum[4] = {0, 0, 0, 0};
                for (int k = 0; k < count; ++k) {
                    r.ReadByte(); // ratio
                    const Argb c = readColor();
                    for (int ch = 0; ch < 4; ++ch)
                        sum[ch] += (c >> (8 * ch)) & 0xFF;
                }
                if (fill.type == 0x13)
                    r.ReadWord(); // focal point
                // Gradients are drawn as their mean colour.
                unsupported("gradient fills");
                if (count > 0)
                    fill.color =
                        (sum[3] / count << 24) | (sum[2] / count << 16) | (sum[1] / count << 8) | sum[0] / count;
            } else if (fill.type >= FillRepeatingBitmap && fill.type <= 0x43) {
                fill.bitmap = r.ReadWord();
                fill.matrix = toAffine(r.ReadMatrix());
            } else {
                throw core::FormatError("Unknown fill style");
            }
            shape->fills.push_back(std::move(fill));
        }
        std::size_t lines = r.ReadByte();
        if (lines == 0xFF && version >= 2)
            lines = r.ReadWord();
        for (std::size_t i = 0; i < lines; ++i) {
            Shape::Line line;
            line.width = r.ReadWord();
            line.color = readColor();
            shape->lines.push_back(std::move(line));
        }
    };
    readStyles();
    int fillBits = static_cast<int>(r.ReadUBits(4));
    int lineBits = static_cast<int>(r.ReadUBits(4));
    std::size_t fillBase = 0;
    std::size_t lineBase = 0;
    std::size_t fill0 = 0, fill1 = 0, line = 0; // global 1-based, 0 none
    double x = 0, y = 0;
    std::size_t segments = 0;
    const auto style = [](std::size_t base, std::uint32_t index, std::size_t count) -> std::size_t {
        return index == 0 || base + index > count ? 0 : base + index;
    };
    struct OverBudget {};
    const auto add = [&](double x0, double y0, double x1, double y1) {
        if (++segments > MaxShapeSegments)
            throw core::FormatError("Shape too complex");
        const std::size_t kept = (fill0 ? 1u : 0u) + (fill1 && fill1 != fill0 ? 1u : 0u) + (line ? 1u : 0u);
        if (m_shapeEdges + kept > ShapeEdgeBudget)
            throw OverBudget{};
        m_shapeEdges += kept;
        const Segment s{{x0, y0}, {x1, y1}};
        if (fill0)
            shape->fills[fill0 - 1].path.push_back(s);
        if (fill1 && fill1 != fill0)
            shape->fills[fill1 - 1].path.push_back(s);
        if (line)
            shape->lines[line - 1].path.push_back(s);
        if (!shape->hasEdges) {
            shape->minX = shape->maxX = x0;
            shape->minY = shape->maxY = y0;
            shape->hasEdges = true;
        }
        shape->minX = std::min({shape->minX, x0, x1});
        shape->maxX = std::max({shape->maxX, x0, x1});
        shape->minY = std::min({shape->minY, y0, y1});
        shape->maxY = std::max({shape->maxY, y0, y1});
    };
    try {
        for (;;) {
            if (r.ReadUBits(1) == 0) {
                const std::uint32_t flags = r.ReadUBits(5);
                if (flags == 0)
                    break;
                if (flags & 0x01) {
                    const int n = static_cast<int>(r.ReadUBits(5));
                    x = r.ReadSBits(n);
                    y = r.ReadSBits(n);
                }
                if (flags & 0x02)
                    fill0 = style(fillBase, r.ReadUBits(fillBits), shape->fills.size());
                if (flags & 0x04)
                    fill1 = style(fillBase, r.ReadUBits(fillBits), shape->fills.size());
                if (flags & 0x08)
                    line = style(lineBase, r.ReadUBits(lineBits), shape->lines.size());
                if ((flags & 0x10) && version >= 2) {
                    fillBase = shape->fills.size();
                    lineBase = shape->lines.size();
                    readStyles();
                    fillBits = static_cast<int>(r.ReadUBits(4));
                    lineBits = static_cast<int>(r.ReadUBits(4));
                    fill0 = fill1 = line = 0;
                }
            } else if (r.ReadUBits(1) == 1) {
                const int n = static_cast<int>(r.ReadUBits(4)) + 2;
                double dx = 0, dy = 0;
                if (r.ReadUBits(1) == 1) {
                    dx = r.ReadSBits(n);
                    dy = r.ReadSBits(n);
                } else if (r.ReadUBits(1) == 1) {
                    dy = r.ReadSBits(n);
                } else {
                    dx = r.ReadSBits(n);
                }
                add(x, y, x + dx, y + dy);
                x += dx;
                y += dy;
            } else {
                const int n = static_cast<int>(r.ReadUBits(4)) + 2;
                const double cx = x + r.ReadSBits(n);
                const double cy = y + r.ReadSBits(n);
                const double ax = cx + r.ReadSBits(n);
                const double ay = cy + r.ReadSBits(n);
                double px = x, py = y;
                for (int k = 1; k <= CurveSegments; ++k) {
                    const double t = double(k) / CurveSegments;
                    const double u = 1 - t;
                    const double qx = u * u * x + 2 * u * t * cx + t * t * ax;
                    const double qy = u * u * y + 2 * u * t * cy + t * t * ay;
                    add(px, py, qx, qy);
                    px = qx;
                    py = qy;
                }
                x = ax;
                y = ay;
            }
        }
    } catch (const core::FormatError&) {
        // The edges read so far stay: a shape cut short shows what it has.
        warn("A shape of the movie is damaged");
    } catch (const OverBudget&) {
        warn(ShapesTooLargeText);
    }
    // One fill whose edges are the four sides of its bounds, nothing else drawn.
    if (shape->fills.size() == 1 && shape->lines.empty() && shape->fills[0].path.size() == 4) {
        bool straight = true;
        for (const Segment& s : shape->fills[0].path)
            straight = straight && (s.from.x == s.to.x || s.from.y == s.to.y);
        shape->rectangle = straight;
    }
    m_shapes[id] = std::move(shape);
}

void TSWFPlayer::defineSound(const SWFTagRecord& tag)
{
    SWFBitReader r(m_movie.Body(tag));
    const std::uint16_t id = r.ReadWord();
    if (m_sounds.count(id))
        return;
    auto sound = std::make_unique<Sound>();
    sound->format = static_cast<std::uint8_t>(r.ReadUBits(4));
    sound->rate = SoundRates[r.ReadUBits(2)];
    sound->bits = r.ReadUBits(1) ? 16 : 8;
    sound->channels = r.ReadUBits(1) ? 2 : 1;
    sound->samples = r.ReadDWord();
    sound->tag = static_cast<std::size_t>(&tag - m_movie.Tags.data());
    sound->dataAt = r.Position();
    if (sound->format == 0 || sound->format == 3)
        sound->kind = player::MediaKindWave;
    else if (sound->format == 2)
        sound->kind = player::MediaKindMp3;
    else
        unsupported("sound format " + std::to_string(sound->format));
    sound->playable = sound->kind != 0 && r.Remaining() > (sound->format == 2 ? 2u : 0u);
    m_sounds[id] = std::move(sound);
}

void TSWFPlayer::soundStreamHead(const SWFTagRecord& tag)
{
    SWFBitReader r(m_movie.Body(tag));
    try {
        r.ReadByte(); // playback format
        auto sound = std::make_unique<Sound>();
        sound->format = static_cast<std::uint8_t>(r.ReadUBits(4));
        sound->rate = SoundRates[r.ReadUBits(2)];
        sound->bits = r.ReadUBits(1) ? 16 : 8;
        sound->channels = r.ReadUBits(1) ? 2 : 1;
        if (sound->format == 0 || sound->format == 3)
            sound->kind = player::MediaKindWave;
        else if (sound->format == 2)
            sound->kind = player::MediaKindMp3;
        else
            unsupported("stream sound format " + std::to_string(sound->format));
        if (!m_stream)
            m_stream = std::move(sound);
    } catch (const core::FormatError&) {
        warn("The movie's sound stream header is damaged");
    }
}

TSWFPlayer::Sound* TSWFPlayer::soundOf(std::uint16_t id)
{
    Sound* sound = nullptr;
    if (id == 0) {
        sound = m_stream.get();
    } else {
        const auto found = m_sounds.find(id);
        sound = found == m_sounds.end() ? nullptr : found->second.get();
    }
    if (!sound || !sound->playable || !SoundAvailable || !MediaSource)
        return nullptr;
    if (!sound->opened) {
        sound->opened = true;
        if (id != 0) {
            const auto data = m_movie.Body(m_movie.Tags[sound->tag]).subspan(sound->dataAt);
            if (sound->kind == player::MediaKindWave)
                sound->file = wavFile(data, sound->rate, sound->channels, sound->bits);
            else
                sound->file.assign(data.begin() + 2, data.end()); // after the seek samples
        }
        sound->media = MediaSource->CreatePlayer();
        if (sound->media) {
            sound->media->LoadFromMemory(sound->kind, sound->file);
            if (sound->media->Kind() == 0)
                sound->media.reset();
        }
    }
    return sound->media ? sound : nullptr;
}

std::vector<SWFSoundInfo> TSWFPlayer::Sounds() const
{
    std::vector<SWFSoundInfo> result;
    const auto describe = [](std::uint16_t id, const Sound& s) {
        SWFSoundInfo info;
        info.id = id;
        info.format = s.format;
        info.rate = s.rate;
        info.bits = s.bits;
        info.channels = s.channels;
        info.samples = s.samples;
        info.playable = s.playable;
        info.startFrames = s.startFrames;
        return info;
    };
    std::vector<std::uint16_t> ids;
    for (const auto& [id, sound] : m_sounds)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (const std::uint16_t id : ids)
        result.push_back(describe(id, *m_sounds.at(id)));
    if (m_stream)
        result.push_back(describe(0, *m_stream));
    return result;
}

void TSWFPlayer::emitSoundEvent(SWFSoundEvent::Kind kind, std::uint16_t sound)
{
    if (OnSoundEvent)
        OnSoundEvent(SWFSoundEvent{kind, sound});
}

void TSWFPlayer::startSound(const SWFTagRecord& tag)
{
    SWFBitReader r(m_movie.Body(tag));
    const std::uint16_t id = r.ReadWord();
    const std::uint8_t info = r.ReadByte();
    const bool syncStop = info & 0x20;
    const bool noMultiple = info & 0x10;
    if (info & 0x01)
        r.ReadDWord();
    if (info & 0x02)
        r.ReadDWord();
    std::uint16_t loops = 1;
    if (info & 0x04)
        loops = r.ReadWord();
    if (info & 0x08)
        unsupported("sound envelopes");
    Sound* sound = soundOf(id);
    if (!sound)
        return;
    player::TolvexMediaPlayer& media = *sound->media;
    if (syncStop) {
        media.Stop();
        emitSoundEvent(SWFSoundEvent::Kind::Stop, id);
        return;
    }
    if (noMultiple && media.IsPlaying())
        return;
    const bool loop = loops > 1;
    if (loop)
        emitSoundEvent(SWFSoundEvent::Kind::LoopOn, id);
    try {
        media.Stop();
        media.SetLoop(loop);
        media.Play();
        emitSoundEvent(SWFSoundEvent::Kind::Start, id);
    } catch (const std::exception& error) {
        warn(error.what());
    }
}

void TSWFPlayer::StopSounds()
{
    for (auto& [id, sound] : m_sounds)
        if (sound->media && sound->media->IsPlaying()) {
            sound->media->Stop();
            emitSoundEvent(SWFSoundEvent::Kind::Stop, id);
        }
    if (m_stream && m_stream->media && m_stream->media->IsPlaying()) {
        m_stream->media->Stop();
        emitSoundEvent(SWFSoundEvent::Kind::Stop, 0);
    }
}

// --- The display list ---

PixelRect TSWFPlayer::boundsOf(const DisplayObject& object) const
{
    const auto found = m_shapes.find(object.character);
    if (found == m_shapes.end() || !found->second->hasEdges)
        return {};
    const Shape& shape = *found->second;
    double lineWidth = 0;
    for (const auto& line : shape.lines)
        lineWidth = std::max(lineWidth, line.width);
    const Affine m = m_stage * object.matrix;
    const double xs[2] = {shape.minX - lineWidth, shape.maxX + lineWidth};
    const double ys[2] = {shape.minY - lineWidth, shape.maxY + lineWidth};
    std::vector<Segment> corners;
    for (const double px : xs)
        for (const double py : ys)
            corners.push_back({{m.X(px, py), m.Y(px, py)}, {m.X(px, py), m.Y(px, py)}});
    PixelRect r = raster::BoundsOf(corners);
    // Smoothing and square line ends may touch one pixel more.
    r.left -= 1;
    r.top -= 1;
    r.right += 1;
    r.bottom += 1;
    return r.Intersect(PixelRect{0, 0, m_width, m_height});
}

bool TSWFPlayer::opaqueCover(const DisplayObject& object, PixelRect& cover) const
{
    const auto found = m_shapes.find(object.character);
    if (found == m_shapes.end() || !found->second->rectangle)
        return false;
    const Shape& shape = *found->second;
    const Shape::Fill& fill = shape.fills[0];
    const ColorTransform& c = object.cxform;
    if (c.mult[3] < 256 || c.add[3] < 0)
        return false;
    if (object.matrix.b != 0 || object.matrix.c != 0)
        return false;
    if (fill.type == FillSolid) {
        if ((fill.color >> 24) != 255)
            return false;
    } else if (fill.type >= FillRepeatingBitmap && fill.type <= 0x43) {
        const auto bitmap = m_bitmaps.find(fill.bitmap);
        if (bitmap == m_bitmaps.end() || !bitmap->second->opaque || bitmap->second->failed)
            return false;
    } else {
        return false;
    }
    const Affine m = m_stage * object.matrix;
    const double x0 = m.X(shape.minX, shape.minY), x1 = m.X(shape.maxX, shape.maxY);
    const double y0 = m.Y(shape.minX, shape.minY), y1 = m.Y(shape.maxX, shape.maxY);
    // Only the pixels whose centres lie inside are surely covered.
    cover = {static_cast<int>(std::ceil(std::min(x0, x1) - 0.5)), static_cast<int>(std::ceil(std::min(y0, y1) - 0.5)),
             static_cast<int>(std::ceil(std::max(x0, x1) - 0.5)), static_cast<int>(std::ceil(std::max(y0, y1) - 0.5))};
    return !cover.Empty();
}

void TSWFPlayer::dirty(const PixelRect& rect)
{
    m_dirty = m_dirty.Unite(rect);
}

void TSWFPlayer::placeObject(const SWFTagRecord& tag, bool version2)
{
    SWFBitReader r(m_movie.Body(tag));
    std::uint8_t flags = PlaceHasCharacter | PlaceHasMatrix;
    std::uint16_t depth = 0;
    std::uint16_t character = 0;
    if (version2) {
        flags = r.ReadByte();
        depth = r.ReadWord();
        if (flags & PlaceHasCharacter)
            character = r.ReadWord();
    } else {
        character = r.ReadWord();
        depth = r.ReadWord();
    }
    std::optional<Affine> matrix;
    std::optional<ColorTransform> cxform;
    if (flags & PlaceHasMatrix)
        matrix = toAffine(r.ReadMatrix());
    if (version2 && (flags & PlaceHasColorTransform))
        cxform = toColorTransform(r.ReadCXForm(true));
    else if (!version2 && r.Remaining() > 0)
        cxform = toColorTransform(r.ReadCXForm(false));
    if (version2 && (flags & 0x40))
        unsupported("masks");
    if (version2 && (flags & 0x80))
        unsupported("clip actions");

    const auto existing = m_display.find(depth);
    const bool move = version2 && (flags & PlaceMove);
    const std::uint16_t top = m_display.empty() ? 0 : m_display.rbegin()->first;
    if (character != 0 && !m_shapes.count(character)) {
        if (m_bitmaps.count(character) == 0)
            return; // nothing defined by that identifier
        unsupported("bitmaps placed without a shape");
        return;
    }
    DisplayObject object;
    if (move) {
        // Move changes (or replaces the character of) what stands at the depth; an empty depth keeps
        // nothing to change.
        if (existing == m_display.end())
            return;
        object = existing->second;
        if (character != 0)
            object.character = character;
    } else {
        if (character == 0)
            return;
        object.character = character;
    }
    if (matrix)
        object.matrix = *matrix;
    if (cxform)
        object.cxform = *cxform;
    object.bounds = boundsOf(object);
    const bool onTop = existing == m_display.end() && (m_display.empty() || depth > top);
    if (existing != m_display.end())
        dirty(existing->second.bounds);
    dirty(object.bounds);
    if (onTop)
        m_onTop.push_back(depth);
    else
        m_onlyOnTop = false;
    m_display[depth] = object;
}

void TSWFPlayer::removeObject(std::uint16_t depth)
{
    const auto existing = m_display.find(depth);
    if (existing == m_display.end())
        return;
    dirty(existing->second.bounds);
    m_onlyOnTop = false;
    m_display.erase(existing);
}

void TSWFPlayer::resetDisplay()
{
    m_display.clear();
    m_canvasValid = false;
    m_onTop.clear();
    m_onlyOnTop = true;
    m_dirty = {};
}

void TSWFPlayer::runTag(const SWFTagRecord& tag, bool withSounds)
{
    switch (tag.Code) {
    case swftag::SetBackgroundColor: {
        SWFBitReader r(m_movie.Body(tag));
        const Argb color = rgb(r);
        if (color != m_background) {
            m_background = color;
            m_canvasValid = false;
        }
        break;
    }
    case swftag::DefineBitsLossless:
    case swftag::DefineBitsLossless2:
    case swftag::DefineBitsJPEG2:
    case swftag::DefineBitsJPEG3:
    case swftag::DefineBits:
        defineBitmap(tag);
        break;
    case swftag::JPEGTables:
        if (m_jpegTables.empty()) {
            const auto body = m_movie.Body(tag);
            m_jpegTables.assign(body.begin(), body.end());
        }
        break;
    case swftag::DefineShape:
    case swftag::DefineShape2:
    case swftag::DefineShape3:
        defineShape(tag);
        break;
    case swftag::PlaceObject:
        placeObject(tag, false);
        break;
    case swftag::PlaceObject2:
        placeObject(tag, true);
        break;
    case swftag::RemoveObject: {
        SWFBitReader r(m_movie.Body(tag));
        r.ReadWord();
        removeObject(r.ReadWord());
        break;
    }
    case swftag::RemoveObject2: {
        SWFBitReader r(m_movie.Body(tag));
        removeObject(r.ReadWord());
        break;
    }
    case swftag::StartSound:
        if (withSounds)
            startSound(tag);
        break;
    case swftag::Protect:
    case swftag::FrameLabel:
    case 77: // FileAttributes
    case 78: // DefineScalingGrid
    case 86: // DefineSceneAndFrameLabelData
        break;
    default:
        unsupported(SWFTagName(tag.Code));
        break;
    }
}

void TSWFPlayer::runControlTags(int frame, bool withSounds)
{
    m_tagsThisFrame += m_frames[static_cast<std::size_t>(frame)].tags.size();
    for (const std::size_t index : m_frames[static_cast<std::size_t>(frame)].tags) {
        try {
            runTag(m_movie.Tags[index], withSounds);
        } catch (const core::FormatError&) {
            // One damaged tag is skipped; the rest of the movie plays.
            warn(SWFTagName(m_movie.Tags[index].Code) + " is damaged");
        }
    }
    if (withSounds && frame == m_streamStartFrame) {
        if (Sound* stream = soundOf(0)) {
            try {
                stream->media->Stop();
                stream->media->SetLoop(false);
                stream->media->Play();
                emitSoundEvent(SWFSoundEvent::Kind::Start, 0);
            } catch (const std::exception& error) {
                warn(error.what());
            }
        }
    }
}

// --- Actions ---

struct TSWFPlayer::Value {
    bool isNumber = false;
    double number = 0;
    std::string text;

    static Value Number(double n)
    {
        Value v;
        v.isNumber = true;
        v.number = n;
        return v;
    }
    static Value Text(std::string t)
    {
        Value v;
        v.text = std::move(t);
        return v;
    }
    // As SWF 4 converts: a text that is not a number counts as 0.
    double AsNumber() const
    {
        if (isNumber)
            return number;
        if (text.empty())
            return 0;
        char* end = nullptr;
        const double n = std::strtod(text.c_str(), &end);
        return end && *end == 0 && std::isfinite(n) ? n : 0;
    }
    std::string AsText() const
    {
        if (!isNumber)
            return text;
        if (number == std::floor(number) && std::abs(number) < 1e15)
            return std::to_string(static_cast<std::int64_t>(number));
        return std::to_string(number);
    }
};

class TSWFPlayer::Actions {
public:
    // followGotos false: gotos are read but go nowhere.
    Actions(TSWFPlayer& player, bool followGotos = true) : m_player(player), m_followGotos(followGotos) {}

    // Runs one action list; gotos go to queuedGoto and are carried out by the caller.
    void Run(std::span<const std::uint8_t> code)
    {
        std::size_t pc = 0;
        while (pc < code.size()) {
            ++m_player.m_stepsThisFrame;
            if (m_player.runaway()) {
                m_player.stopRunaway();
                m_aborted = true;
                return;
            }
            const std::uint8_t op = code[pc++];
            if (op == 0)
                return;
            std::span<const std::uint8_t> data;
            if (op >= 0x80) {
                if (pc + 2 > code.size())
                    return bad("an action runs past its list");
                const std::size_t length = code[pc] | (std::size_t(code[pc + 1]) << 8);
                pc += 2;
                if (length > code.size() - pc)
                    return bad("an action runs past its list");
                data = code.subspan(pc, length);
                pc += length;
            }
            switch (op) {
            case swfaction::NextFrame:
                goTo(m_player.m_current + 1);
                break;
            case swfaction::PreviousFrame:
                goTo(m_player.m_current - 1);
                break;
            case swfaction::Play:
                m_player.m_playing = true;
                break;
            case swfaction::Stop:
                m_player.m_playing = false;
                break;
            case 0x08: // toggle quality
                break;
            case 0x09: // stop sounds
                m_player.StopSounds();
                break;
            case swfaction::Add:
            case swfaction::Subtract:
            case swfaction::Multiply:
            case swfaction::Divide:
            case swfaction::Equals:
            case swfaction::Less:
            case swfaction::And:
            case swfaction::Or: {
                const double b = pop().AsNumber();
                const double a = pop().AsNumber();
                push(Value::Number(binary(op, a, b)));
                break;
            }
            case swfaction::Not:
                push(Value::Number(pop().AsNumber() == 0 ? 1 : 0));
                break;
            case swfaction::Pop:
                pop();
                break;
            case 0x26: // trace
                pop();
                break;
            case swfaction::GetVariable: {
                const std::string name = lower(pop().AsText());
                const auto found = m_player.m_variables.find(name);
                // SWF 4 gives an empty text for a variable never set.
                push(Value::Text(found == m_player.m_variables.end() ? "" : found->second));
                break;
            }
            case swfaction::SetVariable: {
                const Value value = pop();
                const std::string name = lower(pop().AsText());
                std::string text = value.AsText();
                if (text.size() > MaxTextLength)
                    text.resize(MaxTextLength);
                if (m_player.m_variables.size() < MaxVariables || m_player.m_variables.count(name))
                    m_player.m_variables[name] = std::move(text);
                break;
            }
            case swfaction::GetProperty: {
                const int property = static_cast<int>(pop().AsNumber());
                pop(); // target: the movie itself
                const int frames = m_player.FrameCount();
                if (property == PropertyTotalFrames || property == PropertyFramesLoaded)
                    push(Value::Number(frames));
                else if (property == 4) // current frame, from 1
                    push(Value::Number(m_player.m_current + 1));
                else {
                    m_player.unsupported("property " + std::to_string(property));
                    push(Value::Number(0));
                }
                break;
            }
            case swfaction::GotoFrame:
                if (data.size() < 2)
                    return bad("a goto is damaged");
                goTo(data[0] | (data[1] << 8));
                break;
            case 0x8C: { // go to label
                const auto zero = std::find(data.begin(), data.end(), std::uint8_t(0));
                const std::string label = lower(std::string(data.begin(), zero));
                const auto found = m_player.m_labels.find(label);
                if (found != m_player.m_labels.end())
                    goTo(found->second);
                break;
            }
            case swfaction::Push:
                if (!pushValues(data))
                    return bad("a push is damaged");
                break;
            case swfaction::Jump:
            case swfaction::If: {
                if (data.size() < 2)
                    return bad("a branch is damaged");
                const auto offset = static_cast<std::int16_t>(data[0] | (data[1] << 8));
                if (op == swfaction::If && pop().AsNumber() == 0)
                    break;
                const std::int64_t to = std::int64_t(pc) + offset;
                if (to < 0 || to > static_cast<std::int64_t>(code.size()))
                    return bad("an action jumps out of its list");
                pc = static_cast<std::size_t>(to);
                break;
            }
            default:
                m_player.unsupported("action 0x" + hex(op));
                m_aborted = true;
                return; // what the rest would do with the stack is unknown
            }
        }
    }

    bool Aborted() const { return m_aborted; }
    std::optional<int> queuedGoto;

private:
    static std::string hex(std::uint8_t op)
    {
        const char* digits = "0123456789ABCDEF";
        return {digits[op >> 4], digits[op & 15]};
    }

    void bad(const char* what)
    {
        m_player.warn(std::string("The movie's actions are damaged: ") + what);
        m_aborted = true;
    }

    void goTo(int frame)
    {
        const int to = std::clamp(frame, 0, m_player.FrameCount() - 1);
        // A goto to the frame shown changes nothing and does not run its actions again.
        if (to == m_player.m_current || !m_followGotos)
            return;
        queuedGoto = to;
        m_player.gotoFrameTags(to);
    }

    static double binary(std::uint8_t op, double a, double b)
    {
        switch (op) {
        case swfaction::Add:
            return a + b;
        case swfaction::Subtract:
            return a - b;
        case swfaction::Multiply:
            return a * b;
        case swfaction::Divide:
            return b == 0 ? 0 : a / b;
        case swfaction::Equals:
            return a == b ? 1 : 0;
        case swfaction::Less:
            return a < b ? 1 : 0;
        case swfaction::And:
            return a != 0 && b != 0 ? 1 : 0;
        default:
            return a != 0 || b != 0 ? 1 : 0;
        }
    }

    bool pushValues(std::span<const std::uint8_t> data)
    {
        std::size_t i = 0;
        while (i < data.size()) {
            const std::uint8_t type = data[i++];
            switch (type) {
            case 0: {
                const auto zero = std::find(data.begin() + static_cast<std::ptrdiff_t>(i), data.end(), std::uint8_t(0));
                if (zero == data.end())
                    return false;
                push(Value::Text(std::string(data.begin() + static_cast<std::ptrdiff_t>(i), zero)));
                i = static_cast<std::size_t>(zero - data.begin()) + 1;
                break;
            }
            case 1: { // 32-bit float
                if (i + 4 > data.size())
                    return false;
                const std::uint32_t bits =
                    data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (std::uint32_t(data[i + 3]) << 24);
                float f = 0;
                std::memcpy(&f, &bits, sizeof f);
                push(Value::Number(std::isfinite(f) ? f : 0));
                i += 4;
                break;
            }
            case 2: // null
            case 3: // undefined
                push(Value::Text(""));
                break;
            case 4: // register
            case 8: // constant pool entry
                if (i + 1 > data.size())
                    return false;
                push(Value::Text(""));
                i += 1;
                break;
            case 5: // boolean
                if (i + 1 > data.size())
                    return false;
                push(Value::Number(data[i] ? 1 : 0));
                i += 1;
                break;
            case 6: { // double, its two 32-bit halves high first
                if (i + 8 > data.size())
                    return false;
                std::uint64_t bits = 0;
                for (int k = 0; k < 4; ++k)
                    bits |= std::uint64_t(data[i + static_cast<std::size_t>(k)]) << (32 + 8 * k);
                for (int k = 0; k < 4; ++k)
                    bits |= std::uint64_t(data[i + 4 + static_cast<std::size_t>(k)]) << (8 * k);
                double d = 0;
                std::memcpy(&d, &bits, sizeof d);
                push(Value::Number(std::isfinite(d) ? d : 0));
                i += 8;
                break;
            }
            case 7: { // 32-bit integer
                if (i + 4 > data.size())
                    return false;
                const std::uint32_t bits =
                    data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (std::uint32_t(data[i + 3]) << 24);
                push(Value::Number(static_cast<std::int32_t>(bits)));
                i += 4;
                break;
            }
            case 9:
                if (i + 2 > data.size())
                    return false;
                push(Value::Text(""));
                i += 2;
                break;
            default:
                return false;
            }
        }
        return true;
    }

    void push(Value v)
    {
        if (m_stack.size() >= MaxStack)
            m_stack.erase(m_stack.begin()); // a crafted list piling values up loses the oldest
        m_stack.push_back(std::move(v));
    }

    Value pop()
    {
        if (m_stack.empty())
            return Value::Text("");
        Value v = std::move(m_stack.back());
        m_stack.pop_back();
        return v;
    }

    TSWFPlayer& m_player;
    bool m_followGotos = true;
    std::vector<Value> m_stack;
    bool m_aborted = false;
};

void TSWFPlayer::gotoFrameTags(int frame)
{
    if (frame == m_current)
        return;
    if (frame < m_current || m_current < 0) {
        resetDisplay();
        for (int f = 0; f < frame; ++f)
            runControlTags(f, false);
    } else {
        for (int f = m_current + 1; f < frame; ++f)
            runControlTags(f, false);
    }
    runControlTags(frame, true);
    m_current = frame;
}

void TSWFPlayer::runActions(int frame)
{
    // Each goto queues the actions of the frame it went to; they run after the list that asked, within
    // the same step budget.
    int at = frame;
    bool more = true;
    while (more) {
        if (runaway()) {
            stopRunaway();
            return;
        }
        more = false;
        const int running = at;
        for (const std::size_t index : m_frames[static_cast<std::size_t>(running)].actions) {
            Actions actions(*this);
            actions.Run(m_movie.Body(m_movie.Tags[index]));
            if (actions.queuedGoto) {
                at = *actions.queuedGoto;
                more = true;
            }
            if (runaway()) {
                stopRunaway();
                return;
            }
        }
    }
}

void TSWFPlayer::enterFrame(int frame)
{
    m_stepsThisFrame = 0;
    m_tagsThisFrame = 0;
    gotoFrameTags(frame);
    runActions(frame);
}

void TSWFPlayer::Step()
{
    if (!m_loaded)
        return;
    ++m_useClock;
    if (m_current < 0) {
        enterFrame(0);
        return;
    }
    if (!m_playing)
        return;
    const int count = FrameCount();
    if (count <= 1)
        return; // one frame has nothing to move to
    int next = m_current + 1;
    if (next >= count) {
        next = 0;
        ++m_wraps;
    }
    enterFrame(next);
}

void TSWFPlayer::GotoFrame(int frame)
{
    if (!m_loaded)
        return;
    enterFrame(std::clamp(frame, 0, FrameCount() - 1));
}

void TSWFPlayer::Survey()
{
    if (!m_loaded)
        return;
    Rewind();
    for (int frame = 0; frame < FrameCount(); ++frame) {
        m_stepsThisFrame = 0;
        m_tagsThisFrame = 0;
        runControlTags(frame, false);
        m_current = frame;
        for (const std::size_t index : m_frames[static_cast<std::size_t>(frame)].actions)
            Actions(*this, false).Run(m_movie.Body(m_movie.Tags[index]));
    }
}

void TSWFPlayer::Rewind()
{
    StopSounds();
    resetDisplay();
    m_variables.clear();
    m_current = -1;
    m_playing = true;
    m_wraps = 0;
}

// --- Drawing ---

void TSWFPlayer::draw(const DisplayObject& object, const PixelRect& clip)
{
    const auto found = m_shapes.find(object.character);
    if (found == m_shapes.end())
        return;
    const Shape& shape = *found->second;
    const Affine toCanvas = m_stage * object.matrix;
    // Every edge is tested on every pixel row the shape covers: a shape of many edges placed many times
    // could keep one picture from ever being finished. Past the budget the rest is left out.
    const PixelRect area = object.bounds.Intersect(clip);
    const std::size_t rows = area.Empty() ? 0 : static_cast<std::size_t>(area.bottom - area.top);
    const auto afford = [this](std::size_t cost) {
        if (m_drawWork + cost > DrawBudget) {
            m_drawWork = DrawBudget + 1; // nothing more this time
            warn(TooComplexText);
            return false;
        }
        m_drawWork += cost;
        return true;
    };
    std::vector<Segment> path;
    for (const Shape::Fill& fill : shape.fills) {
        if (fill.path.empty())
            continue;
        if (!afford(fill.path.size() * (rows + 1)))
            return;
        path.clear();
        for (const Segment& s : fill.path)
            path.push_back({{toCanvas.X(s.from.x, s.from.y), toCanvas.Y(s.from.x, s.from.y)},
                            {toCanvas.X(s.to.x, s.to.y), toCanvas.Y(s.to.x, s.to.y)}});
        raster::Paint paint;
        if (fill.type >= FillRepeatingBitmap && fill.type <= 0x43) {
            const image::Bitmap* bitmap = bitmapOf(fill.bitmap);
            if (!bitmap)
                continue;
            const Affine toPixels = toCanvas * fill.matrix;
            Affine inverse;
            if (!toPixels.Invert(inverse))
                continue;
            paint.kind = raster::Paint::Kind::Bitmap;
            paint.bitmap = bitmap;
            paint.toBitmap = inverse;
            paint.repeat = fill.type == FillRepeatingBitmap || fill.type == 0x42;
            paint.smooth = fill.type == FillRepeatingBitmap || fill.type == FillClippedBitmap;
            paint.opaque = m_bitmaps.at(fill.bitmap)->opaque;
        } else {
            paint.color = fill.color;
        }
        raster::FillPath(m_canvas, clip, path, paint, object.cxform);
    }
    for (const Shape::Line& line : shape.lines) {
        if (line.path.empty())
            continue;
        path.clear();
        const double scale = std::sqrt(std::abs(toCanvas.a * toCanvas.d - toCanvas.b * toCanvas.c));
        for (const Segment& s : line.path) {
            const Segment onCanvas{{toCanvas.X(s.from.x, s.from.y), toCanvas.Y(s.from.x, s.from.y)},
                                   {toCanvas.X(s.to.x, s.to.y), toCanvas.Y(s.to.x, s.to.y)}};
            // The four sides of the stroke over the rows it spans.
            const double span = std::abs(onCanvas.to.y - onCanvas.from.y) + line.width * scale + 2;
            if (!afford(static_cast<std::size_t>(4 * (std::min(static_cast<double>(rows), span) + 1))))
                return;
            std::vector<Segment> quad;
            raster::StrokeSegment(quad, onCanvas, line.width * scale);
            raster::Paint paint;
            paint.color = line.color;
            raster::FillPath(m_canvas, clip, quad, paint, object.cxform);
        }
    }
}

const image::Bitmap& TSWFPlayer::Render()
{
    if (!m_loaded)
        return m_canvas;
    if (m_current < 0)
        Step();
    ++m_useClock;
    m_drawWork = 0;
    const PixelRect stage{0, 0, m_width, m_height};
    PixelRect region = m_dirty;
    if (!m_canvasValid || m_canvas.width() != m_width || m_canvas.height() != m_height) {
        m_canvas.setSize(m_width, m_height, m_background);
        region = stage;
        m_onlyOnTop = false;
    }
    if (m_onlyOnTop && !m_onTop.empty() && m_canvasValid) {
        // Pictures laid on top of everything: drawn over the canvas as it is.
        for (const std::uint16_t depth : m_onTop) {
            const auto found = m_display.find(depth);
            if (found != m_display.end())
                draw(found->second, found->second.bounds);
        }
    } else if (!region.Empty()) {
        region = region.Intersect(stage);
        std::vector<const DisplayObject*> objects;
        for (const auto& [depth, object] : m_display)
            if (!object.bounds.Intersect(region).Empty())
                objects.push_back(&object);
        // Nothing under a picture that hides the whole region needs drawing.
        std::size_t start = 0;
        bool covered = false;
        for (std::size_t i = objects.size(); i-- > 0;) {
            PixelRect cover;
            if (opaqueCover(*objects[i], cover) && cover.Contains(region)) {
                start = i;
                covered = true;
                break;
            }
        }
        if (!covered)
            raster::FillRect(m_canvas, region, m_background);
        for (std::size_t i = start; i < objects.size(); ++i)
            draw(*objects[i], region);
    }
    m_canvasValid = true;
    m_onTop.clear();
    m_onlyOnTop = true;
    m_dirty = {};
    return m_canvas;
}

// --- Playback on a timer ---

TSWFPlayback::TSWFPlayback(TSWFPlayer& player) : m_player(player)
{
    m_timerFactory = [] { return std::make_unique<player::TTolvexThreadedTimer>(); };
}

TSWFPlayback::~TSWFPlayback()
{
    Stop();
}

std::int64_t TSWFPlayback::TickStartMs(std::int64_t tick) const
{
    return static_cast<std::int64_t>(std::llround(tick * 1000.0 / m_player.FrameRate()));
}

void TSWFPlayback::Play()
{
    Stop();
    m_ticks = 0;
    m_timer = m_timerFactory();
    m_timer->SetOnTimer([this](player::TickTimer& sender) {
        if (&sender == m_timer.get())
            tick();
    });
    m_timer->SetAllowZero(false);
    m_timer->SetInterval(1);
    m_timer->SetEnabled(true);
}

void TSWFPlayback::Stop()
{
    if (m_timer) {
        m_timer->SetEnabled(false);
        m_timer.reset();
    }
}

void TSWFPlayback::tick()
{
    try {
        m_player.Step();
        m_player.Render();
    } catch (const std::exception& error) {
        if (m_timer)
            m_timer->SetEnabled(false);
        if (OnTickError)
            OnTickError(error.what());
        return;
    }
    ++m_ticks;
    if (OnTargetChanged)
        OnTargetChanged();
    if (!m_player.Playing() && m_timer) {
        m_timer->SetEnabled(false);
        if (OnFinish)
            OnFinish();
        return;
    }
    // The frame boundaries fall at whole multiples of the frame time; each interval reaches the next.
    if (m_timer) {
        const std::int64_t interval = TickStartMs(m_ticks) - TickStartMs(m_ticks - 1);
        m_timer->SetInterval(static_cast<std::uint32_t>(std::max<std::int64_t>(1, interval)));
    }
}

} // namespace tvx::builders
