#include "builders/swf/build_swf.h"

#include "builders/swf/tswf.h"
#include "core/check_wave.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/rounding.h"
#include "core/settings.h"
#include "image/jpeg_codec.h"
#include "image/picture_helpers.h"
#include "player/effects.h"
#include "player/extension_reader.h"
#include "player/ttolvex.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

namespace tvx::builders {

SWFFrameFormat SWFFrameFormatFromIndex(int index)
{
    switch (index) {
    case 1:
        return SWFFrameFormat::TrueColor;
    case 2:
        return SWFFrameFormat::Jpeg;
    default:
        return SWFFrameFormat::Colors256;
    }
}

// --- The cache ---

namespace {

std::uint64_t mix(std::uint64_t x)
{
    // The finaliser of splitmix64: every input bit reaches every output bit.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

} // namespace

TSWFEncodedCache::Key TSWFEncodedCache::KeyOf(const image::Bitmap& picture, int format, bool alpha,
                                              image::TColor transparentColor)
{
    Key key;
    key.width = picture.width();
    key.height = picture.height();
    key.format = format;
    key.alpha = alpha;
    key.transparentColor = alpha ? transparentColor : 0;
    // Two lanes of multiply-and-rotate over the colour bits (the blocks never hold the pixels' alpha):
    // 128 bits that an edit of any pixel changes.
    std::uint64_t a = 0x9E3779B97F4A7C15ull ^ std::uint64_t(key.width) << 32 ^ std::uint64_t(key.height);
    std::uint64_t b = 0xC2B2AE3D27D4EB4Full ^ std::uint64_t(format) << 8 ^ (alpha ? 1u : 0u) ^
                      std::uint64_t(key.transparentColor) << 16;
    const image::Argb* p = picture.bits();
    const std::size_t n = picture.pixelCount();
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        const std::uint64_t v = (std::uint64_t(p[i] & 0xFFFFFFu) << 32) | (p[i + 1] & 0xFFFFFFu);
        a = ((a ^ v) * 0x9FB21C651E98DF25ull);
        a = (a << 29) | (a >> 35);
        b = ((b + v) * 0xD6E8FEB86659FD93ull);
        b = (b << 37) | (b >> 27);
    }
    if (i < n) {
        a = (a ^ (p[i] & 0xFFFFFFu)) * 0x9FB21C651E98DF25ull;
        b = (b + (p[i] & 0xFFFFFFu)) * 0xD6E8FEB86659FD93ull;
    }
    key.digest[0] = mix(a ^ n);
    key.digest[1] = mix(b + n);
    return key;
}

const TSWFEncodedCache::Entry* TSWFEncodedCache::Find(const Key& key)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        ++m_misses;
        return nullptr;
    }
    ++m_hits;
    found->second.used = m_export;
    return &found->second.entry;
}

void TSWFEncodedCache::Store(const Key& key, Entry entry)
{
    const std::lock_guard lock(m_lock);
    // A block kept already (two frames alike) stays: a worker may be holding on to it.
    const auto [slot, added] = m_entries.try_emplace(key, Slot{std::move(entry), m_export});
    slot->second.used = m_export;
}

void TSWFEncodedCache::BeginExport()
{
    const std::lock_guard lock(m_lock);
    ++m_export;
}

void TSWFEncodedCache::EndExport()
{
    const std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [this](const auto& item) { return item.second.used != m_export; });
}

void TSWFEncodedCache::Clear()
{
    const std::lock_guard lock(m_lock);
    m_entries.clear();
}

// --- The export ---

namespace {

using image::Bitmap;
using project::TTVXFile;
using project::TTVXImage;

constexpr int DelayPerSWFFrame = 5; // 1/100 s: a delay of 10 is two frames at 18 per second
constexpr int LoadingCentre = 3;
constexpr int ZoomSteps = 16;

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// Closes the progress window on every way out.
struct ProgressGuard {
    ProgressGuard(int maximum) { core::ProgressStart(maximum); }
    ~ProgressGuard() { core::ProgressClose(); }
    ProgressGuard(const ProgressGuard&) = delete;
    ProgressGuard& operator=(const ProgressGuard&) = delete;
};

std::int32_t fixed16(double value)
{
    return static_cast<std::int32_t>(core::RoundHalfEven(value * 65536.0));
}

std::uint8_t alphaByte(std::int64_t value)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// Where a frame's sound file is: the pool keeps the name in the case it was first used, which the
// upper-cased reference may not match on a case-sensitive file system.
std::string soundPath(const TTVXFile& project, const project::TTVXMedia& media)
{
    const auto& pool = project.MediaPool();
    if (media.MediaIndex >= 0 && static_cast<std::size_t>(media.MediaIndex) < pool.size() &&
        core::AsciiUpper(pool[static_cast<std::size_t>(media.MediaIndex)]->FileName) ==
            core::AsciiUpper(media.FileName))
        return pool[static_cast<std::size_t>(media.MediaIndex)]->FileName;
    for (const auto& entry : pool)
        if (core::AsciiUpper(entry->FileName) == core::AsciiUpper(media.FileName))
            return entry->FileName;
    return media.FileName;
}

class Exporter {
public:
    Exporter(TTVXFile& project, const SWFExportOptions& options, TSWFEncodedCache* cache)
        : m_project(project), m_options(options), m_cache(cache)
    {
    }

    bool Run(std::vector<std::uint8_t>& out);

private:
    struct Defined {
        std::uint16_t id = 0;
        Area area;
    };

    // What a frame's bitmap is to be, worked out (and, for a lossless one not kept from before, encoded)
    // on a worker while the tags of the frames before it are written.
    struct Prepared {
        Area area;
        enum class Kind { None, Jpeg, Lossless } kind = Kind::None;
        std::vector<std::uint8_t> jpeg;
        int width = 0;
        int height = 0;
        bool alpha = false;
        TSWFEncodedCache::Key key;
        const TSWFEncodedCache::Entry* kept = nullptr;
        LosslessBlock block;
        bool encoded = false;
    };

    void loadingScreen();
    void backgroundPicture();
    Prepared prepareFrame(const TTVXImage& frame, bool transparent, image::TColor transparentColor) const;
    Prepared prepareLossless(const Bitmap& picture, int format, bool alpha, image::TColor transparentColor) const;
    Defined defineFrame(Prepared prepared);
    std::uint16_t lossless(const Bitmap& picture, int format, bool alpha, image::TColor transparentColor);
    void restoreArea(const Area& area);
    void addSounds(const TTVXImage& frame);
    void runEffects(const TTVXImage& frame, const Defined& defined);
    void effect(const project::TEffectConfig& config, int k, const Defined& defined);
    void show(const Defined& defined, int left, int top, int right, int bottom, int x, int y, std::uint16_t depth,
              std::uint8_t alpha);
    void placeMove(std::uint16_t depth, std::optional<TSWFMatrix> matrix, std::optional<TSWFCXForm> cxform,
                   std::uint16_t character = 0);
    // A frame end written by an effect; the frame's sounds go just before or just after the first one.
    enum class SoundsAt { Before, After };
    void effectFrameEnd(SoundsAt at);
    void loopStop();
    // Depths are 16-bit; a movie that would need more stops with a message instead of wrapping over the
    // first pictures.
    void nextDepth()
    {
        if (m_depth >= 0xFFFE)
            throw core::TolvexException("Too many frames for an SWF movie");
        ++m_depth;
    }

    TTVXFile& m_project;
    SWFExportOptions m_options;
    TSWFEncodedCache* m_cache;
    TSWF m_movie;
    std::uint16_t m_depth = 1;
    int m_previousDisposal = 0;
    Area m_previous;
    bool m_warnSounds = true;
    std::uint16_t m_backgroundBitmap = 0;
    const TTVXImage* m_soundsPending = nullptr;
};

void Exporter::placeMove(std::uint16_t depth, std::optional<TSWFMatrix> matrix, std::optional<TSWFCXForm> cxform,
                         std::uint16_t character)
{
    if (character != 0) {
        // A new character at a depth that holds one replaces it; without Move it would be refused there.
        m_movie.placeCharacter(depth, character, cxform, matrix);
        return;
    }
    m_movie.Append(std::make_unique<TSWFPlaceObject2>(PlaceMove, depth, character, matrix, cxform));
}

std::uint16_t Exporter::lossless(const Bitmap& picture, int format, bool alpha, image::TColor transparentColor)
{
    return defineFrame(prepareLossless(picture, format, alpha, transparentColor)).id;
}

void Exporter::show(const Defined& defined, int left, int top, int right, int bottom, int x, int y, std::uint16_t depth,
                    std::uint8_t alpha)
{
    if (defined.id == 0)
        return;
    // A step whose part of the picture is empty shows nothing of it.
    if (right < left || bottom < top) {
        if (m_movie.DepthTable[depth] != 0)
            m_movie.RemoveObject(depth);
        return;
    }
    m_movie.AddBitmapShape(left, top, right, bottom, x, y, defined.id, depth, alpha);
}

void Exporter::loadingScreen()
{
    const int width = m_project.Width();
    const int height = m_project.Height();
    auto check = std::make_unique<TSWFAction>();
    check->GetProperty(PropertyFramesLoaded);
    check->GetProperty(PropertyTotalFrames);
    check->Less();
    check->Not();
    check->Not();
    check->If(6); // while frames are missing, past GotoFrame (5 bytes) and Play (1 byte)
    check->GotoFrame(2);
    check->Play();
    m_movie.Append(std::move(check));

    if (m_project.SWFLoadingMode == 1) {
        const std::string& file = m_project.SWFLoadingText;
        const auto code = core::FileTypeCode(file);
        std::uint16_t id = 0;
        int w = 0;
        int h = 0;
        if (code == core::BmpFileCode) {
            const Bitmap picture = image::DecodeBmpOrJpeg(core::ReadWholeFile(file), code);
            w = picture.width();
            h = picture.height();
            id = lossless(picture, LosslessTrueColor, false, 0);
        } else if (code == core::JpgFileCode) {
            const auto jpeg = core::ReadWholeFile(file);
            const Bitmap picture = image::DecodeJpeg(jpeg);
            w = picture.width();
            h = picture.height();
            id = m_movie.AddJPEGFromStream(jpeg);
        }
        if (id != 0) {
            int x = 0;
            int y = 0;
            if (m_project.SWFLoadingPosition == LoadingCentre) {
                x = std::max(0, (width - w) / 2);
                y = std::max(0, (height - h) / 2);
            }
            m_movie.AddBitmapShape(0, 0, w - 1, h - 1, x, y, id, m_depth, 255);
            nextDepth();
        }
    } else if (m_project.Count() > 0 && !m_project.Images(0)->Bitmap.empty()) {
        const Bitmap& first = m_project.Images(0)->Bitmap;
        const std::uint16_t id = m_movie.AddJPEGFromStream(image::EncodeJpeg(first, 80));
        m_movie.AddBitmapShape(0, 0, first.width() - 1, first.height() - 1, 0, 0, id, m_depth, 255);
        nextDepth();
    }
    m_movie.ShowFrame();
    m_movie.RemoveObject(1);
    auto back = std::make_unique<TSWFAction>();
    back->GotoFrame(0);
    back->Play();
    m_movie.Append(std::move(back));
}

void Exporter::backgroundPicture()
{
    const auto decoded = player::DecodeBackgroundPicture(m_project.BackgroundKind, m_project.BackgroundData);
    if (!decoded || decoded->empty())
        throw core::TolvexException("Cannot read the background picture");
    // The player's own composition lays the picture out (tile, stretch, centre), so the movie shows
    // the background the animation shows; the space it leaves is black.
    player::TTolvex layout;
    layout.ScreenWidth = m_project.Width();
    layout.ScreenHeight = m_project.Height();
    layout.BackgroundColor = 0xFF000000u;
    layout.BackgroundImage = *decoded;
    layout.BackgroundDisplay = project::BackgroundDisplayByte(m_project.BackgroundDisplay);
    layout.PrepareComposition();
    m_backgroundBitmap = lossless(layout.BackgroundLayer, LosslessTrueColor, false, 0);
    if (m_backgroundBitmap == 0)
        throw core::TolvexException("Cannot read the background picture");
    m_movie.AddBitmapShape(0, 0, m_project.Width() - 1, m_project.Height() - 1, 0, 0, m_backgroundBitmap, m_depth, 255);
    nextDepth();
}

Exporter::Prepared Exporter::prepareLossless(const Bitmap& picture, int format, bool alpha,
                                             image::TColor transparentColor) const
{
    Prepared prepared;
    if (picture.empty())
        return prepared;
    prepared.kind = Prepared::Kind::Lossless;
    prepared.width = picture.width();
    prepared.height = picture.height();
    prepared.alpha = alpha;
    if (m_cache) {
        prepared.key = TSWFEncodedCache::KeyOf(picture, format, alpha, transparentColor);
        prepared.kept = m_cache->Find(prepared.key);
        if (prepared.kept)
            return prepared;
    }
    try {
        prepared.block = EncodeLosslessBlock(picture, alpha, format, transparentColor);
        prepared.encoded = true;
    } catch (const core::TolvexException&) {
        prepared.kind = Prepared::Kind::None; // a picture that cannot be a bitmap shows nothing
    }
    return prepared;
}

Exporter::Prepared Exporter::prepareFrame(const TTVXImage& frame, bool transparent,
                                          image::TColor transparentColor) const
{
    const Bitmap& picture = frame.Bitmap;
    const int w = picture.width();
    const int h = picture.height();
    const bool inside =
        frame.Left >= 0 && frame.Top >= 0 && frame.Left + w <= m_project.Width() && frame.Top + h <= m_project.Height();
    if (inside) {
        Prepared prepared;
        if (m_options.frameFormat == SWFFrameFormat::Jpeg || frame.Kind == project::JpegFrameKind) {
            if (frame.Kind == project::JpegFrameKind)
                prepared.jpeg = !frame.JPEG.empty() ? frame.JPEG : frame.Data;
            if (prepared.jpeg.empty() && !picture.empty())
                prepared.jpeg =
                    image::EncodeJpeg(picture, frame.Kind == project::JpegFrameKind ? 100 : m_options.quality);
            if (!prepared.jpeg.empty())
                prepared.kind = Prepared::Kind::Jpeg;
        } else {
            const int format =
                m_options.frameFormat == SWFFrameFormat::TrueColor ? LosslessTrueColor : LosslessColorMapped;
            prepared = prepareLossless(picture, format, transparent, transparentColor);
        }
        prepared.area = {frame.Left, frame.Top, w, h};
        return prepared;
    }
    // A frame reaching outside the canvas is cut to it, as a 32-bit bitmap whatever the format.
    const auto visible = image::PlaceOnCanvas(picture, frame.Left, frame.Top, m_project.Width(), m_project.Height());
    Prepared prepared;
    if (visible && !visible->empty())
        prepared = prepareLossless(*visible, LosslessTrueColor, transparent, transparentColor);
    prepared.area = {std::max(frame.Left, 0), std::max(frame.Top, 0), visible ? visible->width() : 0,
                     visible ? visible->height() : 0};
    return prepared;
}

Exporter::Defined Exporter::defineFrame(Prepared prepared)
{
    Defined defined;
    defined.area = prepared.area;
    if (prepared.kind == Prepared::Kind::Jpeg) {
        defined.id = m_movie.AddJPEGFromStream(std::move(prepared.jpeg));
    } else if (prepared.kind == Prepared::Kind::Lossless && prepared.kept) {
        defined.id = m_movie.AddLosslessFromData(prepared.width, prepared.height, prepared.kept->Format, prepared.alpha,
                                                 prepared.kept->Block, prepared.kept->Colors);
    } else if (prepared.kind == Prepared::Kind::Lossless) {
        auto block = std::make_shared<const std::vector<std::uint8_t>>(std::move(prepared.block.Data));
        defined.id = m_movie.AddLosslessFromData(prepared.width, prepared.height, prepared.block.Format, prepared.alpha,
                                                 block, prepared.block.Colors);
        if (m_cache)
            m_cache->Store(prepared.key, {prepared.block.Format, prepared.block.Colors, std::move(block)});
    }
    return defined;
}

void Exporter::restoreArea(const Area& area)
{
    if (area.w <= 0 || area.h <= 0)
        return;
    // The area goes back to the background above everything shown so far, at a depth of its own, so
    // that the next picture is drawn over the background and not over what the area held.
    if (m_project.BackgroundStyle == project::BackgroundStyle::Picture && m_backgroundBitmap != 0)
        m_movie.AddBitmapShape(area.x, area.y, area.x + area.w - 1, area.y + area.h - 1, area.x, area.y,
                               m_backgroundBitmap, m_depth, 255);
    else
        // Without the one-pixel border, centred on the outline, that would wipe half a pixel around the
        // area (and its round corners would leave the area's corners partly uncovered).
        m_movie.AddColorRect(TwipsPerPixel * area.x, TwipsPerPixel * area.y, TwipsPerPixel * (area.x + area.w),
                             TwipsPerPixel * (area.y + area.h), m_depth, m_project.BackgroundColor,
                             TSWF::RectBorder::None);
    nextDepth();
}

void Exporter::addSounds(const TTVXImage& frame)
{
    for (const auto& media : frame.Sounds) {
        const std::string file = soundPath(m_project, *media);
        const auto code = core::FileTypeCode(file);
        bool supported = code == core::Mp3FileCode;
        if (code == core::WavFileCode)
            supported = core::CheckWave(file) == 0;
        if (supported) {
            m_movie.AddSound(file, project::PlayModeByte(media->PlayMode));
        } else if (m_warnSounds) {
            if (!core::ShowWarning(2))
                throw core::TolvexException(SWFProcessCanceledText);
            m_warnSounds = false;
        }
    }
}

void Exporter::effectFrameEnd(SoundsAt at)
{
    if (m_soundsPending && at == SoundsAt::Before) {
        addSounds(*m_soundsPending);
        m_soundsPending = nullptr;
    }
    m_movie.ShowFrame();
    if (m_soundsPending && at == SoundsAt::After) {
        addSounds(*m_soundsPending);
        m_soundsPending = nullptr;
    }
}

void Exporter::effect(const project::TEffectConfig& config, int k, const Defined& defined)
{
    // The parameters as the stream holds them, in order; N as the player counts it.
    std::array<std::int32_t, 5> p{};
    const auto parameters = project::DecodeParameters(config.Parameters);
    for (std::size_t i = 0; i < parameters.size() && i < p.size(); ++i)
        p[i] = parameters[i].value;
    project::TEffectConfig counted;
    counted.EffectId = config.EffectId;
    counted.Values = p;
    const int n = player::EffectStepCount(counted);
    const int x = defined.area.x;
    const int y = defined.area.y;
    const int w = defined.area.w;
    const int h = defined.area.h;
    const std::uint16_t d = m_depth;
    const auto share = [](double total, int count) { return core::RoundHalfEven(total / count); };

    switch (config.EffectId) {
    case player::EffectFadeIn:
    case player::EffectFadeOut: {
        const bool in = config.EffectId == player::EffectFadeIn;
        if (k == 0) {
            show(defined, 0, 0, w - 1, h - 1, x, y, d, 0);
            effectFrameEnd(SoundsAt::After);
        }
        const std::int64_t step = share(256.0, n);
        for (int i = 1; i <= n + 1; ++i) {
            TSWFCXForm form;
            form.HasMultTerms = true;
            form.MultTerms[3] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                in ? i * step : 256 - i * step, -1024, 1024)); // the encoder holds it to 0..255
            placeMove(d, std::nullopt, form);
            effectFrameEnd(SoundsAt::After);
        }
        break;
    }
    case player::EffectPause:
        for (int i = 0; i < n; ++i)
            effectFrameEnd(SoundsAt::Before);
        break;
    case player::EffectAppear:
    case player::EffectDisappear: {
        const bool appear = config.EffectId == player::EffectAppear;
        const bool fade = p[2] == 1;
        const int direction = p[3];
        const int repeats = std::max(1, p[1] / DelayPerSWFFrame);
        for (int m = n; m >= 0; --m) {
            const int dd = appear ? m : n - m;
            if (dd == 0) {
                show(defined, 0, 0, w - 1, h - 1, x, y, d, 255);
            } else if (dd < n) {
                const std::uint8_t alpha = fade ? alphaByte((n - dd) * share(256.0, n)) : 255;
                switch (direction) {
                case 0: // top: the rows from the cut down
                    show(defined, 0, static_cast<int>(dd * share(h, n)), w - 1, h - 1, x, y, d, alpha);
                    break;
                case 1: // right
                    show(defined, 0, 0, w - 1, h - 1, x + static_cast<int>(core::RoundHalfEven(double(w) / n * dd)), y,
                         d, alpha);
                    break;
                case 2: // bottom
                    show(defined, 0, 0, w - 1, h - 1, x, y + static_cast<int>(dd * share(h, n)), d, alpha);
                    break;
                case 3: // left: the columns from the cut to the right edge
                    show(defined, static_cast<int>(core::RoundHalfEven(double(w) / n * dd)), 0, w - 1, h - 1, x, y, d,
                         alpha);
                    break;
                default:
                    break;
                }
            } else if (!appear) {
                m_movie.RemoveObject(d);
            }
            for (int r = 0; r < repeats; ++r)
                effectFrameEnd(SoundsAt::Before);
        }
        break;
    }
    case player::EffectZoomIn:
    case player::EffectZoomOut: {
        const bool zoomIn = config.EffectId == player::EffectZoomIn;
        const bool fade = p[1] == 1;
        const bool reverse = p[2] == 1;
        const std::int32_t halfW = TwipsPerPixel * w / 2;
        const std::int32_t halfH = TwipsPerPixel * h / 2;
        std::uint16_t shapeId = 0;
        if (defined.id != 0) {
            shapeId = m_movie.NextCharacterID();
            auto shape = std::make_unique<TSWFShape>(-halfW, -halfH, halfW, halfH, shapeId);
            TSWFFillStyle fill;
            fill.Type = FillClippedBitmap;
            fill.BitmapID = defined.id;
            fill.Matrix.TranslateX = -halfW;
            fill.Matrix.TranslateY = -halfH;
            shape->FillStyles.push_back(fill);
            shape->MoveTo(halfW, halfH, 1);
            shape->Rectangle(-halfW, -halfH, halfW, halfH);
            m_movie.EffectShapes.push_back(shape.get());
            m_movie.Append(std::move(shape));
        }
        const int repeats = std::max(1, p[0] / DelayPerSWFFrame);
        for (int i = 0; i <= ZoomSteps; ++i) {
            double scale = 1.0;
            if (zoomIn)
                scale =
                    !reverse ? (i == 0 ? 1.0 : 1.0 + (i + 1) / 17.0) : (i < ZoomSteps ? 1.0 + (17 - i) / 17.0 : 1.0);
            else
                scale = !reverse ? (i == 0 ? 1.0 : (16 - i) / 16.0) : (i < ZoomSteps ? i / 16.0 : 1.0);
            TSWFMatrix matrix;
            matrix.HasScale = scale != 1.0;
            matrix.ScaleX = matrix.ScaleY = fixed16(scale);
            matrix.TranslateX = TwipsPerPixel * (x + w / 2);
            matrix.TranslateY = TwipsPerPixel * (y + h / 2);
            std::optional<TSWFCXForm> form;
            if (fade && (reverse || i >= 1)) {
                form.emplace();
                form->HasMultTerms = true;
                form->MultTerms[3] = static_cast<std::int32_t>(reverse ? core::RoundHalfEven(16.0 * i)
                                                                       : 255 - core::RoundHalfEven(16.0 * i));
            }
            if (shapeId != 0)
                placeMove(d, matrix, form, i == 0 ? shapeId : 0);
            for (int r = 0; r < repeats; ++r)
                effectFrameEnd(SoundsAt::After);
        }
        break;
    }
    case player::EffectClearScreen: {
        const int width = m_project.Width();
        const int height = m_project.Height();
        if (m_project.BackgroundStyle == project::BackgroundStyle::Picture && m_backgroundBitmap != 0)
            m_movie.AddBitmapShape(0, 0, width - 1, height - 1, 0, 0, m_backgroundBitmap, d, 255);
        else
            m_movie.AddColorRect(0, 0, TwipsPerPixel * width, TwipsPerPixel * height, d, m_project.BackgroundColor);
        effectFrameEnd(SoundsAt::After);
        break;
    }
    case player::EffectSplitHorizontal:
    case player::EffectSplitVertical: {
        const bool rows = config.EffectId == player::EffectSplitHorizontal;
        const int size = rows ? h : w;
        const int g = size / n;
        const int t = size / 2;
        const std::uint16_t lower = static_cast<std::uint16_t>(d + 1);
        for (int c = 0; c < n; ++c) {
            const std::uint8_t alpha = p[1] >= 1 ? alphaByte(256 - c * share(256.0, n)) : 255;
            if (c * g < t) {
                if (rows)
                    show(defined, 0, c * g, w - 1, t - 1, x, y, d, alpha);
                else
                    show(defined, c * g, 0, t - 1, h - 1, x, y, d, alpha);
            } else {
                m_movie.RemoveObject(d);
            }
            if (t + c * g < size) {
                if (rows)
                    show(defined, 0, t, w - 1, h - 1, x, y + t + c * g, lower, alpha);
                else
                    show(defined, t, 0, w - 1, h - 1, x + t + c * g, y, lower, alpha);
            } else {
                m_movie.RemoveObject(lower);
            }
            effectFrameEnd(SoundsAt::Before);
        }
        break;
    }
    default:
        break;
    }
}

void Exporter::runEffects(const TTVXImage& frame, const Defined& defined)
{
    m_soundsPending = &frame;
    for (std::size_t k = 0; k < frame.Effects.size(); ++k)
        effect(*frame.Effects[k], static_cast<int>(k), defined);
    // Effects that wrote no frame end (a pause of 0) still start the frame's sounds, with the next one.
    if (m_soundsPending) {
        addSounds(frame);
        m_soundsPending = nullptr;
    }
}

void Exporter::loopStop()
{
    // Runs each time the last frame is shown: stops once `a` has counted Loop - 1 passes, then counts.
    auto it = std::find_if(m_movie.Tags.rbegin(), m_movie.Tags.rend(),
                           [](const auto& tag) { return tag->TagCode == swftag::ShowFrame; });
    if (it == m_movie.Tags.rend())
        return;
    auto action = std::make_unique<TSWFAction>();
    action->PushString("a");
    action->GetVariable();
    action->PushString(std::to_string(m_project.Loop - 1));
    action->Less();
    action->Not();
    action->Not();
    action->If(1); // past the Stop
    action->Stop();
    action->PushString("a");
    action->PushString("a");
    action->GetVariable();
    action->PushString("1");
    action->Add();
    action->SetVariable();
    m_movie.Tags.insert(std::prev(it.base()), std::move(action));
}

bool Exporter::Run(std::vector<std::uint8_t>& out)
{
    m_options.quality &= 0xFF;
    if (m_options.quality == 0 || m_options.quality > 100)
        m_options.quality = 80;
    if ((m_project.MediaFlags & (project::MediaMidi | project::MediaModule)) && !core::ShowWarning(1))
        return false;

    m_movie.FrameRect = {0, 0, TwipsPerPixel * m_project.Width(), TwipsPerPixel * m_project.Height()};
    m_movie.SetBackgroundColor(m_project.BackgroundColor);
    m_movie.Protect = m_options.protect;
    m_movie.FrameRate = 18;
    if (m_cache)
        m_cache->BeginExport();

    if (m_project.SWFLoadingMode < 2 || !m_project.SWFLoadingText.empty())
        loadingScreen();
    if (m_project.BackgroundStyle == project::BackgroundStyle::Picture && !m_project.BackgroundData.empty())
        backgroundPicture();

    const int count = m_project.Count();
    // Frames are encoded a few ahead on other cores (colour reduction and compression are most of the
    // work); the tags are written in order on this thread.
    const int ahead = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::future<Prepared>> pending(static_cast<std::size_t>(count));
    const auto start = [&](int i) {
        if (i >= count)
            return;
        const TTVXImage& frame = *m_project.Images(i);
        const bool transparent = frame.HasGIFInfo != 0 && frame.GIF.Transparent != 0;
        pending[static_cast<std::size_t>(i)] = std::async(std::launch::async, [this, &frame, transparent] {
            return prepareFrame(frame, transparent, frame.GIF.TransparentColor);
        });
    };
    // Whatever ends the export early waits for the workers, which read the project.
    struct Drain {
        std::vector<std::future<Prepared>>& futures;
        ~Drain()
        {
            for (auto& f : futures)
                if (f.valid())
                    f.wait();
        }
    } drain{pending};
    for (int i = 0; i < std::min(ahead, count); ++i)
        start(i);
    {
        ProgressGuard progress(count);
        for (int i = 0; i < count; ++i) {
            core::ProgressStep("Processing frame " + std::to_string(i + 1) + " of " + std::to_string(count));
            if (core::ProgressCancelled())
                throw core::TolvexException(SWFProcessCanceledText);
            start(i + ahead);
            const TTVXImage& frame = *m_project.Images(i);
            const bool gifInfo = frame.HasGIFInfo != 0;
            const int repeats = gifInfo ? std::max(1, project::ClampDelay(frame.GIF.Delay) / DelayPerSWFFrame) : 1;
            const Defined defined = defineFrame(pending[static_cast<std::size_t>(i)].get());
            if (m_previousDisposal == 2)
                restoreArea(m_previous);

            if (!frame.Effects.empty()) {
                m_previousDisposal = frame.GIF.Disposal;
                runEffects(frame, defined);
                nextDepth();
            } else {
                show(defined, 0, 0, defined.area.w - 1, defined.area.h - 1, defined.area.x, defined.area.y, m_depth,
                     255);
                // Restore-previous: the next picture takes this one's depth and so replaces it, which
                // shows again what was under it.
                if (!(gifInfo && frame.GIF.Disposal == 3))
                    nextDepth();
                m_previousDisposal = gifInfo ? frame.GIF.Disposal : 0;
            }
            if (frame.Effects.empty()) {
                m_movie.ShowFrame();
                addSounds(frame);
            }
            for (int r = 1; r < repeats; ++r)
                m_movie.ShowFrame();
            m_previous = defined.area;
        }
    }
    if (m_project.Loop != 0)
        loopStop();
    if (m_cache)
        m_cache->EndExport();
    m_movie.Build();
    out = m_movie.Body.take();
    return true;
}

} // namespace

bool BuildSWFOrThrow(project::TTVXFile& project, std::vector<std::uint8_t>& out, const SWFExportOptions& options,
                     TSWFEncodedCache* cache)
{
    out.clear();
    Exporter exporter(project, options, cache);
    return exporter.Run(out);
}

bool BuildSWF(project::TTVXFile& project, const std::string& fileName, bool protect, int quality, int frameFormat,
              TSWFEncodedCache* cache)
{
    try {
        std::vector<std::uint8_t> bytes;
        SWFExportOptions options;
        options.protect = protect;
        options.quality = quality;
        options.frameFormat = SWFFrameFormatFromIndex(frameFormat);
        if (!BuildSWFOrThrow(project, bytes, options, cache))
            return false;
        core::WriteFileAtomically(fileName, bytes);
        return true;
    } catch (const std::exception& error) {
        core::ShowMessage(std::string(SWFExportErrorText) + "\r" + error.what(), core::MessageKind::Error);
        return false;
    }
}

bool BuildSWFPreview(project::TTVXFile& project, const std::string& fileName, TSWFEncodedCache* cache)
{
    project.SWFLoadingText.clear();
    project.SWFLoadingMode = 2;
    try {
        SWFExportOptions options;
        options.quality = 2;
        options.frameFormat = SWFFrameFormat::TrueColor;
        std::vector<std::uint8_t> bytes;
        if (!BuildSWFOrThrow(project, bytes, options, cache))
            return false;
        core::WriteFileAtomically(fileName, bytes);
        return true;
    } catch (const std::exception& error) {
        core::ShowErrorText(error.what(), SWFPreviewFailedText);
        return false;
    }
}

} // namespace tvx::builders
