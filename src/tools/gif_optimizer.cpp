// The GIF size optimiser. Rather than patching the frames of the input, it composes them as the player
// shows them and writes new frames that reproduce every shown picture: that makes cropping, merging and
// colour-table folding one procedure, whatever disposals and tables the input used.

#include "tools/gif_optimizer.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/number_format.h"
#include "player/gif/gif_blocks.h"
#include "player/ttolvex.h"
#include "tools/optimizer/lzw_choices.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <future>
#include <optional>

namespace tvx::tools {

using image::Argb;
using image::Bitmap;
using player::TTolvex;
using player::TTolvexFrame;
namespace gif = player::gif;

namespace {

constexpr Argb TransparentPixel = 0;
constexpr std::size_t OptimizerBitmapBudget = std::size_t(384) << 20;
constexpr int NoIndex = -1;

bool isTransparent(Argb p)
{
    return (p >> 24) == 0;
}

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    Rect united(const Rect& o) const
    {
        if (empty())
            return o;
        if (o.empty())
            return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

// A frame that cannot be written losslessly with the tables at hand (more than 256 colours would be
// needed in one frame); the optimiser then keeps the input as it is.
struct Unrepresentable {};

// --- Reading and composing ---------------------------------------------------------------------------

// What the reader does not report: whether the file had a loop block at all (a missing one means "play
// once" to other viewers, while the player's LoopCount reads 0 either way).
bool hasLoopBlock(std::span<const std::uint8_t> data)
{
    try {
        core::ByteReader r(data);
        if (data.size() >= 3 && std::toupper(data[0]) != 'G')
            r.skip(4); // the reader also takes a GIF behind a 4-byte prefix
        r.skip(gif::HeaderSize);
        r.skip(4);
        const std::uint8_t flags = r.u8();
        r.skip(2);
        if (flags & 0x80)
            r.skip(std::size_t(gif::TableEntries(flags & 7)) * 3);
        while (!r.atEnd()) {
            const std::uint8_t b = r.u8();
            if (b == gif::Trailer)
                return false;
            if (b == gif::ImageSeparator) {
                r.skip(8);
                const std::uint8_t packed = r.u8();
                if (packed & 0x80)
                    r.skip(std::size_t(gif::TableEntries(packed & 7)) * 3);
                r.skip(1);
                gif::SkipSubBlocks(r);
            } else if (b == gif::ExtensionIntroducer) {
                const std::uint8_t label = r.u8();
                if (label == gif::ApplicationLabel) {
                    const std::uint8_t size = r.u8();
                    const auto id = r.bytes(size);
                    if (size >= 11 &&
                        (std::memcmp(id.data(), "NETSCAPE", 8) == 0 || std::memcmp(id.data(), "ANIMEXTS", 8) == 0))
                        return true;
                }
                gif::SkipSubBlocks(r);
            } else if (b != 0) {
                return false;
            }
        }
    } catch (const std::exception&) {
    }
    return false;
}

void loadChecked(TTolvex& player, std::span<const std::uint8_t> data)
{
    try {
        player.LoadFromBytes(data);
    } catch (const std::exception& e) {
        throw core::TolvexException(std::string(DamagedGifMessage) + ": " + e.what());
    }
    // The reader keeps what it can of a damaged file; the optimiser must not make that the new file.
    for (const auto& warning : player.Warnings)
        if (warning != "Unknown Extension")
            throw core::TolvexException(std::string(DamagedGifMessage) + ": " + warning);
    if (player.Frames.empty())
        throw core::TolvexException(std::string(DamagedGifMessage) + ": it has no frames");
    if (player.ScreenWidth == 0 || player.ScreenHeight == 0)
        throw core::TolvexException(std::string(DamagedGifMessage) + ": it has no screen size");
    // Composing takes a few screen-sized pictures at once; a 20-byte file may claim a screen of 4 billion
    // pixels, so the screen is bounded before anything of its size is allocated.
    if (std::uint64_t(player.ScreenWidth) * player.ScreenHeight > MaxScreenPixels)
        throw core::TolvexException("The GIF's screen is too large to optimise");
}

// Composes the frames one after the other on a transparent screen, so that every pixel of a shown
// picture is either a colour a frame drew or "nothing drawn here", whatever background a viewer adds.
class Composer {
public:
    explicit Composer(TTolvex& player) : m_player(player)
    {
        m_player.BackgroundImage.reset();
        m_player.BackgroundColor = TransparentPixel;
        m_player.PrepareComposition();
    }
    bool done() const { return m_next >= m_player.Frames.size(); }
    const Bitmap& next()
    {
        m_player.ShowPicture(*m_player.Frames[m_next++]);
        return m_player.Target;
    }

private:
    TTolvex& m_player;
    std::size_t m_next = 0;
};

Rect changedRect(const Bitmap& a, const Bitmap& b)
{
    Rect r{a.width(), a.height(), 0, 0};
    const auto rowBytes = std::size_t(a.width()) * sizeof(Argb);
    for (int y = 0; y < a.height(); ++y) {
        const Argb* pa = a.scanLine(y);
        const Argb* pb = b.scanLine(y);
        if (std::memcmp(pa, pb, rowBytes) == 0)
            continue;
        int x = 0;
        while (pa[x] == pb[x])
            ++x;
        int e = a.width() - 1;
        while (pa[e] == pb[e])
            --e;
        r.x0 = std::min(r.x0, x);
        r.x1 = std::max(r.x1, e + 1);
        r.y0 = std::min(r.y0, y);
        r.y1 = y + 1;
    }
    return r.empty() ? Rect{} : r;
}

// Pixels that are transparent now but were drawn before: only a "restore to background" disposal of
// the previous frame can take them back.
Rect clearedRect(const Bitmap& now, const Bitmap& before)
{
    // Cleared pixels are changed pixels: only the changed rectangle needs a look.
    const Rect changed = changedRect(now, before);
    Rect r{now.width(), now.height(), 0, 0};
    for (int y = changed.y0; y < changed.y1; ++y) {
        const Argb* pn = now.scanLine(y);
        const Argb* pb = before.scanLine(y);
        for (int x = changed.x0; x < changed.x1; ++x) {
            if (isTransparent(pn[x]) && !isTransparent(pb[x])) {
                r.x0 = std::min(r.x0, x);
                r.x1 = std::max(r.x1, x + 1);
                r.y0 = std::min(r.y0, y);
                r.y1 = y + 1;
            }
        }
    }
    return r.empty() ? Rect{} : r;
}

void clearRect(Bitmap& b, const Rect& r)
{
    for (int y = r.y0; y < r.y1; ++y)
        std::fill(b.scanLine(y) + r.x0, b.scanLine(y) + r.x1, TransparentPixel);
}

// --- Colours -----------------------------------------------------------------------------------------

// The distinct opaque colours of a set of pictures, up to a limit: a 2^24-bit set for the test and a
// list in first-seen order.
class ColourSet {
public:
    explicit ColourSet(std::size_t limit) : m_seen(std::size_t(1) << 18), m_limit(limit) {}
    // The pixels of a rectangle of the picture; false once more than the limit were seen.
    bool addRect(const Bitmap& picture, const Rect& r)
    {
        Argb last = 1; // no ARGB pixel of ours has alpha 0 with a colour
        for (int y = r.y0; y < r.y1 && !overflow(); ++y) {
            const Argb* p = picture.scanLine(y);
            for (int x = r.x0; x < r.x1; ++x) {
                const Argb c = p[x];
                if (c == last)
                    continue;
                last = c;
                if (isTransparent(c)) {
                    m_anyTransparent = true;
                    continue;
                }
                add(c);
            }
        }
        return !overflow();
    }
    void add(Argb c)
    {
        const std::uint32_t rgb = c & 0xFFFFFFu;
        auto& word = m_seen[rgb >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (rgb & 63);
        if (word & bit)
            return;
        word |= bit;
        m_colours.push_back(c | 0xFF000000u);
    }
    bool overflow() const { return m_colours.size() > m_limit; }
    bool anyTransparent() const { return m_anyTransparent; }
    const std::vector<Argb>& colours() const { return m_colours; }

private:
    std::vector<std::uint64_t> m_seen;
    std::vector<Argb> m_colours;
    std::size_t m_limit;
    bool m_anyTransparent = false;
};

// Colour -> index for at most 256 colours, looked up for every pixel of every frame: open addressing
// in a small array (a node-based map took 5 % of the optimiser's time).
class ColourIndex {
public:
    ColourIndex() { m_values.fill(-1); }
    int find(Argb c) const
    {
        for (std::size_t s = slot(c);; s = (s + 1) & (Slots - 1)) {
            if (m_values[s] < 0)
                return NoIndex;
            if (m_keys[s] == c)
                return m_values[s];
        }
    }
    // Keeps the first index of a colour added twice. Tables stop at 256 colours, so slots never run out.
    void emplace(Argb c, int index)
    {
        for (std::size_t s = slot(c);; s = (s + 1) & (Slots - 1)) {
            if (m_values[s] < 0) {
                m_keys[s] = c;
                m_values[s] = static_cast<std::int16_t>(index);
                return;
            }
            if (m_keys[s] == c)
                return;
        }
    }

private:
    static constexpr std::size_t Slots = 1024; // four times the 256 colours a table holds
    static std::size_t slot(Argb c) { return (c * 0x9E3779B1u) >> 22; }
    std::array<Argb, Slots> m_keys{};
    std::array<std::int16_t, Slots> m_values;
};

// A colour table under construction: colour -> index, and the transparent index when it has one.
struct Table {
    std::vector<Argb> entries;
    ColourIndex index;
    int transparent = NoIndex;

    int find(Argb c) const { return index.find(c); }
    int add(Argb c)
    {
        const int i = static_cast<int>(entries.size());
        entries.push_back(c);
        index.emplace(c, i);
        return i;
    }
    int addTransparent()
    {
        transparent = static_cast<int>(entries.size());
        entries.push_back(0xFF000000u); // the colour of the transparent entry is never shown
        return transparent;
    }
    gif::Palette palette() const
    {
        gif::Palette p;
        for (const Argb c : entries)
            p.rgb.insert(p.rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
        return p;
    }
};

Table tableFromPalette(const gif::Palette& palette)
{
    Table t;
    for (int i = 0; i < palette.count(); ++i) {
        const Argb c = palette.argb(i);
        t.entries.push_back(c);
        t.index.emplace(c, i); // the first of equal entries wins
    }
    return t;
}

// --- Writing -----------------------------------------------------------------------------------------

enum class Unchanged { Keep, Either };

struct OutputFrame {
    Rect rect;
    int disposal = 1;
};

class Writer {
public:
    Writer(TTolvex& input, const GifOptimizeSettings& settings, bool loopBlock) : m_input(input), m_loopBlock(loopBlock)
    {
        const unsigned o = settings.options;
        m_crop = (o & OptimizeCrop) != 0;
        // Merging and clean-up both let an unchanged pixel go transparent; each frame then tries every
        // transparent pixel against a choice pixel by pixel, and keeps the smaller.
        m_unchanged = (o & (OptimizeMerge | OptimizeCleanup)) ? Unchanged::Either : Unchanged::Keep;
    }

    // Global table: every colour of every frame when they fit (with the colour-map option), the input's
    // own table without it. The background colour the player derives from the table stays the same.
    void chooseGlobalTable(const ColourSet* all, Argb background, bool inputHadGlobal,
                           std::uint8_t inputBackgroundIndex)
    {
        if (all && !all->overflow()) {
            Table t;
            for (const Argb c : all->colours())
                t.add(c);
            // Unchanged pixels only exist from the second frame on.
            const bool wantTransparent =
                all->anyTransparent() || (m_unchanged != Unchanged::Keep && m_input.Frames.size() > 1);
            if (wantTransparent && t.entries.size() < 256)
                t.addTransparent();
            // Without room for a transparent entry, frames borrow an entry they do not use. The
            // background colour only shows where no frame drew; when every pixel is drawn it is free.
            if (!all->anyTransparent()) {
                m_backgroundIndex = 0;
                m_hasGlobal = true;
                m_global = std::move(t);
                m_globalShared = true;
                return;
            }
            if (placeBackground(t, background)) {
                m_global = std::move(t);
                m_globalShared = true;
                return;
            }
        }
        if (!all && inputHadGlobal) {
            m_global = tableFromPalette(m_input.GlobalPalette);
            // An entry that no colour maps to (a repeated colour) can serve as the transparent one.
            std::vector<bool> taken(m_global.entries.size(), false);
            for (const Argb c : m_global.entries)
                taken[static_cast<std::size_t>(m_global.find(c))] = true;
            const auto spare = std::find(taken.begin(), taken.end(), false);
            if (spare != taken.end())
                m_global.transparent = static_cast<int>(spare - taken.begin());
            m_backgroundIndex = inputBackgroundIndex;
            m_hasGlobal = true;
            return;
        }
        // Only the background colour needs a global table; a black one needs none (the player's default).
        Table t;
        if (background != 0xFF000000u)
            m_backgroundIndex = static_cast<std::uint8_t>(t.add(background));
        else
            m_backgroundIndex = 0;
        m_global = std::move(t);
        m_hasGlobal = !m_global.entries.empty();
    }

    void writeHeader()
    {
        m_out.text("GIF89a");
        m_out.u16(m_input.ScreenWidth);
        m_out.u16(m_input.ScreenHeight);
        std::uint8_t flags = m_input.ScreenFlags & 0x70; // colour resolution
        int bits = 0;
        if (m_hasGlobal) {
            bits = gif::TableSizeBits(std::max<int>(1, static_cast<int>(m_global.entries.size())));
            flags = static_cast<std::uint8_t>(flags | 0x80 | bits);
        }
        m_out.u8(flags);
        m_out.u8(m_backgroundIndex);
        m_out.u8(m_input.AspectRatio);
        if (m_hasGlobal)
            gif::WritePalette(m_out, m_global.palette(), bits);
        if (m_loopBlock)
            gif::WriteLoopExtension(m_out, m_input.LoopCount);
    }

    // Writes frame `index` of the input as the picture `now` over the canvas `before`, covering `rect`.
    void writeFrame(std::size_t index, const Bitmap& before, const Bitmap& now, const OutputFrame& frame)
    {
        const TTolvexFrame& source = *m_input.Frames[index];
        Rect r = frame.rect;
        if (r.empty())
            r = {0, 0, 1, 1}; // nothing changes; a frame still has to be there for its delay
        const auto w = static_cast<std::size_t>(r.width());
        const std::size_t n = w * static_cast<std::size_t>(r.height());

        // Which table: the shared global one when it holds the frame, else a table of the frame's own.
        const bool inputLocal = !source.LocalPalette.empty();
        const Table* table = nullptr;
        Table local;
        int t = NoIndex;
        const int globalEntries =
            gif::TableEntries(gif::TableSizeBits(std::max<int>(1, static_cast<int>(m_global.entries.size()))));
        if (m_hasGlobal && (m_globalShared || !inputLocal) && fits(m_global, globalEntries, before, now, r, t)) {
            table = &m_global;
        } else {
            local = localTable(before, now, r);
            table = &local;
            t = local.transparent;
        }

        m_first.resize(n);
        m_second.assign(m_unchanged == Unchanged::Either ? n : 0, NoIndex);
        bool usesTransparent = false;
        std::size_t k = 0;
        for (int y = r.y0; y < r.y1; ++y) {
            const Argb* pb = before.scanLine(y);
            const Argb* pn = now.scanLine(y);
            for (int x = r.x0; x < r.x1; ++x, ++k) {
                const Argb c = pn[x];
                if (c != pb[x]) {
                    const int i = table->find(c);
                    if (i == NoIndex)
                        throw Unrepresentable{};
                    m_first[k] = static_cast<std::uint8_t>(i);
                    continue;
                }
                if (isTransparent(c)) {
                    if (t == NoIndex)
                        throw Unrepresentable{};
                    m_first[k] = static_cast<std::uint8_t>(t);
                    usesTransparent = true;
                    continue;
                }
                int own = table->find(c);
                if (own == t)
                    own = NoIndex; // the entry is this frame's transparent one; an unchanged pixel may be
                if (own != NoIndex && (m_unchanged == Unchanged::Keep || t == NoIndex)) {
                    m_first[k] = static_cast<std::uint8_t>(own);
                } else if (t == NoIndex) {
                    throw Unrepresentable{};
                } else if (own == NoIndex) {
                    m_first[k] = static_cast<std::uint8_t>(t);
                    usesTransparent = true;
                } else {
                    m_first[k] = static_cast<std::uint8_t>(own);
                    m_second[k] = static_cast<std::int16_t>(t);
                }
            }
        }

        // The frame's blocks wait in front of its image data, which is finished in the background.
        core::ByteWriter header;
        for (const auto& extension : source.Extensions)
            gif::WriteRawExtension(header, extension);
        if (source.HasComment && !source.CommentLines.empty())
            gif::WriteCommentExtension(header, source.CommentLines);

        // Choices may still pick the transparent index; declare it whenever it could be used.
        const bool declareTransparent = t != NoIndex && (usesTransparent || !m_second.empty());
        const int delay = source.HasControl ? source.delay() : 0;
        if (declareTransparent || delay != 0 || frame.disposal >= 2) {
            gif::GraphicControl control;
            control.packed = static_cast<std::uint8_t>((frame.disposal << 2) | (declareTransparent ? 1 : 0));
            control.delay = static_cast<std::uint16_t>(delay);
            control.transparentIndex = static_cast<std::uint8_t>(declareTransparent ? t : 0);
            gif::WriteGraphicControl(header, control);
        }

        gif::ImageDescriptor d;
        d.left = static_cast<std::uint16_t>(r.x0);
        d.top = static_cast<std::uint16_t>(r.y0);
        d.width = static_cast<std::uint16_t>(r.width());
        d.height = static_cast<std::uint16_t>(r.height());
        const int entries = std::max<int>(1, static_cast<int>(table->entries.size()));
        const int sizeBits = gif::TableSizeBits(entries);
        if (table == &local)
            d.packed = static_cast<std::uint8_t>(0x80 | sizeBits);
        gif::WriteImageDescriptor(header, d);
        if (table == &local)
            gif::WritePalette(header, local.palette(), sizeBits);
        const int tableBits = table == &local
                                  ? sizeBits
                                  : gif::TableSizeBits(std::max<int>(1, static_cast<int>(m_global.entries.size())));
        const int codeSize = std::max(2, tableBits + 1);
        // A few ways to spend the free choices and to clear the table, run side by side on their own
        // string tables; the smallest wins (the first of equals, so the result never depends on timing).
        auto trial = [&](std::size_t v) {
            LzwChoicePolicy policy = Variants[v];
            policy.optimalFull = false;
            policy.keepFull = true;
            policy.rowWidth = static_cast<std::size_t>(r.width());
            m_trials[v].clear();
            LzwEncodeChoices(codeSize, m_first, m_second, policy, m_tables[v], m_trials[v]);
        };
        constexpr std::size_t VariantCount = std::size(Variants);
        std::vector<std::future<void>> running;
        for (std::size_t v = 1; v < VariantCount; ++v)
            running.push_back(std::async(std::launch::async, trial, v));
        trial(0);
        for (auto& job : running)
            job.get();
        std::size_t best = 0;
        for (std::size_t v = 1; v < VariantCount; ++v)
            if (m_trials[v].size() < m_trials[best].size())
                best = v;
        // The shortest parse of a full table's stretches costs a search from every pixel: it is run on
        // the winner only, whose parse it can only shorten, and beside the next frame's encodings.
        flushPending();
        m_pendingHeader = header.take();
        std::swap(m_tables[best], m_pendingTable);
        m_pendingFirst.swap(m_first);
        m_pendingSecond.swap(m_second);
        m_pendingData.swap(m_trials[best]);
        m_pending = std::async(std::launch::async, [this] {
            LzwShortenFullStretches(m_pendingFirst, m_pendingSecond, m_pendingTable, m_pendingData);
        });
    }

    std::vector<std::uint8_t> finish(std::span<const std::uint8_t> extensionData)
    {
        flushPending();
        for (const auto& extension : m_input.TrailingExtensions)
            gif::WriteRawExtension(m_out, extension);
        if (!extensionData.empty())
            gif::WriteApplicationExtension(m_out, "TOLVEX  1.0", extensionData);
        m_out.u8(gif::Trailer);
        return m_out.take();
    }

    bool cropping() const { return m_crop; }

private:
    // Waits for the previous frame's image data and writes that frame out.
    void flushPending()
    {
        if (!m_pending.valid())
            return;
        m_pending.get();
        m_out.bytes(m_pendingHeader);
        m_out.bytes(m_pendingData);
    }

    bool placeBackground(Table& t, Argb background)
    {
        int i = t.find(background);
        // An index past the colours reads as black: the table is padded with black, and an index past
        // the table gives the player's default black.
        if (i == NoIndex && background == 0xFF000000u && t.entries.size() < 256)
            i = static_cast<int>(t.entries.size());
        else if (i == NoIndex && t.entries.size() < 256)
            i = t.add(background);
        if (i == NoIndex)
            return false;
        m_backgroundIndex = static_cast<std::uint8_t>(i);
        m_hasGlobal = true;
        return true;
    }

    // Whether every pixel of the rectangle can be written with the table: changed pixels by their colour,
    // unchanged ones by their colour or the transparent index.
    // Whether every pixel of the rectangle can be written with the table: changed pixels by their colour,
    // unchanged ones by their colour or a transparent index. transparent receives the index this frame
    // may use as transparent: the table's own, else any entry that no changed pixel needs (a full
    // shared table still serves frames that leave one of its colours out).
    bool fits(const Table& table, int tableEntries, const Bitmap& before, const Bitmap& now, const Rect& r,
              int& transparent) const
    {
        bool needTransparent = false;
        std::array<bool, 256> used{};
        for (int y = r.y0; y < r.y1; ++y) {
            const Argb* pb = before.scanLine(y);
            const Argb* pn = now.scanLine(y);
            Argb last = 1; // no pixel of ours: transparent pixels are 0
            for (int x = r.x0; x < r.x1; ++x) {
                const Argb c = pn[x];
                if (isTransparent(c)) {
                    needTransparent = true;
                    continue;
                }
                const bool changed = c != pb[x];
                if (c == last && !changed)
                    continue;
                const int i = table.find(c);
                if (i != NoIndex) {
                    if (changed) {
                        used[static_cast<std::size_t>(i)] = true;
                        last = 1; // only unchanged repeats may skip the lookup
                    } else {
                        last = c;
                    }
                    continue;
                }
                if (changed)
                    return false;
                needTransparent = true;
            }
        }
        transparent = table.transparent;
        if (transparent == NoIndex) {
            for (int i = 0; i < tableEntries; ++i) {
                if (!used[static_cast<std::size_t>(i)]) {
                    transparent = i;
                    break;
                }
            }
        }
        return !needTransparent || transparent != NoIndex;
    }

    Table localTable(const Bitmap& before, const Bitmap& now, const Rect& r) const
    {
        Table t;
        bool transparentPixels = false;
        bool unchangedOpaque = false;
        for (int y = r.y0; y < r.y1; ++y) {
            const Argb* pb = before.scanLine(y);
            const Argb* pn = now.scanLine(y);
            for (int x = r.x0; x < r.x1; ++x) {
                const Argb c = pn[x];
                if (isTransparent(c))
                    transparentPixels = true;
                else if (c != pb[x]) {
                    if (t.find(c) == NoIndex) {
                        if (t.entries.size() == 256)
                            throw Unrepresentable{};
                        t.add(c);
                    }
                } else
                    unchangedOpaque = true;
            }
        }
        if (m_unchanged == Unchanged::Keep && unchangedOpaque) {
            // Unchanged pixels keep their colour while the table has room.
            Table full = t;
            const std::size_t room = transparentPixels ? 255 : 256;
            bool fitsAll = true;
            for (int y = r.y0; y < r.y1 && fitsAll; ++y) {
                const Argb* pn = now.scanLine(y);
                for (int x = r.x0; x < r.x1 && fitsAll; ++x) {
                    const Argb c = pn[x];
                    if (isTransparent(c) || full.find(c) != NoIndex)
                        continue;
                    if (full.entries.size() >= room)
                        fitsAll = false;
                    else
                        full.add(c);
                }
            }
            if (fitsAll) {
                if (transparentPixels)
                    full.addTransparent();
                return full;
            }
        }
        // Unchanged pixels may be transparent from here on.
        if (transparentPixels || unchangedOpaque) {
            if (t.entries.size() < 256) {
                t.addTransparent();
                return t;
            }
            // 256 colours change and there is no room for transparency: only a frame whose unchanged
            // pixels all share those colours can be written.
            if (transparentPixels || !coversUnchanged(t, now, r))
                throw Unrepresentable{};
        }
        if (t.entries.empty())
            t.add(0xFF000000u);
        return t;
    }

    static bool coversUnchanged(const Table& t, const Bitmap& now, const Rect& r)
    {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                if (t.find(now.scanLine(y)[x]) == NoIndex)
                    return false;
        return true;
    }

    TTolvex& m_input;
    bool m_loopBlock = false;
    bool m_crop = true;
    Unchanged m_unchanged = Unchanged::Either;
    Table m_global;
    bool m_hasGlobal = false;
    bool m_globalShared = false; // built from the colours of all frames (else the input's own table)
    std::uint8_t m_backgroundIndex = 0;
    // Measured on the bench corpus, each wins on some kind of picture, and no smaller set came within
    // 0.3 % of the size all of them reach together: colour kept in short gaps between changed pixels at two
    // gap lengths, with and without flexible parsing (test cards, sprites), and the longest start with a
    // later clear (fractals, noise).
    static constexpr LzwChoicePolicy Variants[] = {
        {.flexible = true, .clearThreshold = 1.1, .gapColour = 8},
        {.flexible = true, .clearThreshold = 1.3, .longestStart = true},
        {.flexible = false, .clearThreshold = 1.3, .gapColour = 8},
        {.flexible = true, .clearThreshold = 1.7, .gapColour = 12},
        {.flexible = false, .clearThreshold = 1.3, .gapColour = 12},
    };
    core::ByteWriter m_out;
    std::array<std::vector<std::uint8_t>, std::size(Variants)> m_trials;
    std::array<LzwChoiceTable, std::size(Variants)> m_tables;
    std::vector<std::uint8_t> m_first;
    std::vector<std::int16_t> m_second;
    // The frame being finished in the background. The job uses the members above, so it is declared
    // last: destroying it waits for the job before they go.
    std::vector<std::uint8_t> m_pendingHeader;
    std::vector<std::uint8_t> m_pendingData;
    std::vector<std::uint8_t> m_pendingFirst;
    std::vector<std::int16_t> m_pendingSecond;
    LzwChoiceTable m_pendingTable;
    std::future<void> m_pending;
};

// --- Colour reduction --------------------------------------------------------------------------------

// One palette for the whole animation, so that unchanged areas stay unchanged after reduction: made
// from rows sampled evenly from every frame.
std::vector<Argb> reductionPalette(TTolvex& player, const image::ReductionChoice& choice)
{
    constexpr std::size_t SampleBudget = std::size_t(1) << 20;
    const std::size_t frames = player.Frames.size();
    const std::size_t perFrame = std::max<std::size_t>(1, SampleBudget / frames / player.ScreenWidth);
    const std::size_t step = std::max<std::size_t>(1, player.ScreenHeight / perFrame);
    std::vector<Argb> rows;
    Composer composer(player);
    while (!composer.done()) {
        const Bitmap& shown = composer.next();
        for (int y = 0; y < shown.height(); y += static_cast<int>(step))
            rows.insert(rows.end(), shown.scanLine(y), shown.scanLine(y) + shown.width());
    }
    // The frames written from this palette keep a transparent entry for the pixels that stay, so the
    // reduction leaves room for it even when no shown picture is transparent: a row of transparent
    // pixels makes it reserve one.
    rows.insert(rows.end(), player.ScreenWidth, TransparentPixel);
    const int height = static_cast<int>(rows.size() / player.ScreenWidth);
    Bitmap sample(player.ScreenWidth, std::max(1, height));
    std::copy(rows.begin(), rows.end(), sample.bits());
    auto reduced = image::ReducePicture(sample, choice.mode, image::DitherMode::Nearest, choice.paletteBits,
                                        image::TransparentEntry::Reserve);
    if (!reduced)
        throw core::TolvexException("Colour reduction failed");
    std::vector<Argb> palette;
    for (std::size_t i = 0; i < reduced->palette.size(); ++i)
        if (static_cast<int>(i) != reduced->transparentIndex)
            palette.push_back(reduced->palette[i]);
    if (palette.empty())
        palette.push_back(0xFF000000u);
    return palette;
}

Bitmap reduceShown(const Bitmap& shown, const std::vector<Argb>& palette, image::DitherMode dither)
{
    std::vector<Argb> withTransparent = palette;
    withTransparent.push_back(0);
    const auto indexed = image::MapToPalette(shown, withTransparent, dither, static_cast<int>(palette.size()));
    return indexed.toBitmap();
}

std::vector<std::uint8_t> optimizeLoaded(TTolvex& player, std::span<const std::uint8_t> gif,
                                         const GifOptimizeSettings& settings)
{
    const Argb background = player.BackgroundColor;
    const bool inputHadGlobal = (player.ScreenFlags & 0x80) != 0;
    const std::uint8_t inputBackgroundIndex = player.BackgroundIndex;

    std::optional<std::vector<Argb>> palette;
    const bool reduce =
        (settings.options & OptimizeReduceColors) && settings.reduction.mode != image::ReductionMode::None;
    if (reduce)
        palette = reductionPalette(player, settings.reduction);
    auto shownAt = [&](const Bitmap& shown) {
        return palette ? reduceShown(shown, *palette, settings.reduction.dither) : shown;
    };

    Writer writer(player, settings, hasLoopBlock(gif));
    std::optional<ColourSet> colours;
    if (settings.options & OptimizeColorMap) {
        // One global table needs every colour; stop counting as soon as there are too many.
        colours.emplace(256);
        Composer composer(player);
        Bitmap previous;
        while (!composer.done()) {
            Bitmap shown = shownAt(composer.next());
            const Rect r = previous.empty() ? Rect{0, 0, shown.width(), shown.height()} : changedRect(shown, previous);
            if (!colours->addRect(shown, r))
                break;
            previous = std::move(shown);
        }
    }
    writer.chooseGlobalTable(colours ? &*colours : nullptr, background, inputHadGlobal, inputBackgroundIndex);
    writer.writeHeader();

    const Rect full{0, 0, player.ScreenWidth, player.ScreenHeight};
    Bitmap before(player.ScreenWidth, player.ScreenHeight, TransparentPixel); // the canvas before the pending frame
    Bitmap pending;                                                           // the picture the pending frame shows
    OutputFrame pendingFrame;
    std::size_t index = 0;
    Composer composer(player);
    while (!composer.done()) {
        Bitmap now = shownAt(composer.next());
        if (index > 0) {
            const Rect cleared = clearedRect(now, pending);
            if (!cleared.empty()) {
                pendingFrame.rect = pendingFrame.rect.united(cleared);
                pendingFrame.disposal = 2;
            }
            writer.writeFrame(index - 1, before, pending, pendingFrame);
            before = std::move(pending);
            if (pendingFrame.disposal == 2)
                clearRect(before, pendingFrame.rect.empty() ? Rect{0, 0, 1, 1} : pendingFrame.rect);
        }
        pendingFrame = OutputFrame{writer.cropping() ? changedRect(now, before) : full, 1};
        pending = std::move(now);
        ++index;
    }
    // The last frame's disposal shows nowhere (a new pass starts from an empty screen); the input's is kept.
    const int lastDisposal = player.Frames.back()->disposal();
    pendingFrame.disposal = lastDisposal == 2 ? 2 : 1;
    writer.writeFrame(index - 1, before, pending, pendingFrame);

    return writer.finish(settings.replaceExtensionData ? std::span<const std::uint8_t>(settings.extensionData)
                                                       : std::span<const std::uint8_t>(player.ExtensionData));
}

} // namespace

std::vector<std::uint8_t> OptimizeGif(std::span<const std::uint8_t> gif, const GifOptimizeSettings& settings)
{
    TTolvex player;
    // The frames are composed twice (colours first, then the frames); keeping their pictures between the
    // passes saves decoding them again, within a bound.
    player.BitmapBudgetBytes = OptimizerBitmapBudget;
    loadChecked(player, gif);
    std::vector<std::uint8_t> result;
    try {
        result = optimizeLoaded(player, gif, settings);
    } catch (const Unrepresentable&) {
        // Some frame needs more colours than one table holds once re-cut: keep the file as it is.
        result.assign(gif.begin(), gif.end());
        if (!settings.replaceExtensionData)
            return result;
        if (!player.ExtensionData.empty() || result.empty() || result.back() != gif::Trailer)
            throw core::TolvexException("The GIF cannot be optimised");
        // The new data still belongs after the last frame, in front of the trailer.
        result.pop_back();
        core::ByteWriter block;
        if (!settings.extensionData.empty())
            gif::WriteApplicationExtension(block, "TOLVEX  1.0", settings.extensionData);
        block.u8(gif::Trailer);
        result.insert(result.end(), block.data().begin(), block.data().end());
        return result;
    }
    if (settings.verify) {
        const bool lossless =
            !(settings.options & OptimizeReduceColors) || settings.reduction.mode == image::ReductionMode::None;
        if (lossless) {
            const std::string difference = CompareComposition(gif, result, !settings.replaceExtensionData);
            if (!difference.empty())
                throw core::TolvexException(std::string(NotIdenticalMessage) + ": " + difference);
        }
    }
    return result;
}

std::string CompareComposition(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, bool compareExtension)
{
    TTolvex first;
    TTolvex second;
    try {
        first.LoadFromBytes(a);
    } catch (const std::exception& e) {
        return std::string("the first GIF cannot be read: ") + e.what();
    }
    try {
        second.LoadFromBytes(b);
    } catch (const std::exception& e) {
        return std::string("the second GIF cannot be read: ") + e.what();
    }
    if (first.Frames.size() != second.Frames.size())
        return "frame count " + std::to_string(first.Frames.size()) + " against " +
               std::to_string(second.Frames.size());
    if (first.ScreenWidth != second.ScreenWidth || first.ScreenHeight != second.ScreenHeight)
        return "screen size differs";
    const Argb background1 = first.BackgroundColor;
    const Argb background2 = second.BackgroundColor;
    if (first.LoopCount != second.LoopCount)
        return "loop count differs";
    if (compareExtension && first.ExtensionData != second.ExtensionData)
        return "musical extension data differs";
    for (std::size_t i = 0; i < first.Frames.size(); ++i) {
        const int d1 = first.Frames[i]->HasControl ? first.Frames[i]->delay() : 0;
        const int d2 = second.Frames[i]->HasControl ? second.Frames[i]->delay() : 0;
        if (d1 != d2)
            return "delay of frame " + std::to_string(i + 1) + " differs";
    }
    Composer ca(first);
    Composer cb(second);
    bool backgroundShows = false;
    for (std::size_t i = 0; !ca.done(); ++i) {
        const Bitmap& pa = ca.next();
        const Bitmap& pb = cb.next();
        if (pa.width() != pb.width() || pa.height() != pb.height() ||
            std::memcmp(pa.bits(), pb.bits(), pa.byteCount()) != 0)
            return "picture of frame " + std::to_string(i + 1) + " differs";
        backgroundShows = backgroundShows || std::any_of(pa.bits(), pa.bits() + pa.pixelCount(), isTransparent);
    }
    // The background colour shows only where no frame drew.
    if (backgroundShows && background1 != background2)
        return "background colour differs";
    return {};
}

image::ReductionMode OptimizerListReduction(int index)
{
    switch (index) {
    case 1:
        return image::ReductionMode::Quantize;
    case 2:
        return image::ReductionMode::Netscape;
    case 3:
        return image::ReductionMode::QuantizeWindows;
    default:
        return image::ReductionMode::None;
    }
}

void SetTwoPass(OptimizerChoice& choice, bool checked)
{
    choice.twoPass = checked;
    if (checked)
        choice.crop = choice.merge = choice.cleanup = choice.colorMap = true;
}

OptimizerRun RunOptimizer(std::span<const std::uint8_t> gif, const OptimizerChoice& choice)
{
    OptimizerRun run;
    run.oldSize = gif.size();
    TTolvex probe;
    loadChecked(probe, gif);
    const bool twoPass = choice.twoPass && probe.Frames.size() > 1;

    GifOptimizeSettings settings;
    settings.verify = choice.verify;
    settings.reduction = {choice.reduction, choice.dither, image::MaxPaletteBits};
    std::vector<std::uint8_t> a;
    if (twoPass) {
        settings.options = OptimizeCrop | OptimizeCleanup | OptimizeColorMap | OptimizeReduceColors;
        run.passOptions[0] = settings.options;
        a = OptimizeGif(gif, settings);
    }
    if (choice.twoPass) {
        settings.options = OptimizeAll;
    } else {
        settings.options = (choice.crop ? OptimizeCrop : 0u) | (choice.merge ? OptimizeMerge : 0u) |
                           (choice.cleanup ? OptimizeCleanup : 0u) | (choice.colorMap ? OptimizeColorMap : 0u);
    }
    run.passOptions[twoPass ? 1 : 0] = settings.options;
    std::vector<std::uint8_t> result = OptimizeGif(gif, settings);
    if (twoPass && a.size() < result.size())
        result = std::move(a);

    run.newSize = result.size();
    if (result.size() < run.oldSize) {
        run.improved = true;
        run.message = "Old size : " + std::to_string(run.oldSize) + " -> New size : " + std::to_string(run.newSize);
        run.result = std::move(result);
    } else {
        run.message = "File is already optimized";
    }
    return run;
}

} // namespace tvx::tools
