#include "tools/optimizer/frame_writer.h"

#include "image/gif/gif_blocks.h"
#include "image/gif/lzw.h"
#include "player/ttolvex.h"
#include "tools/optimizer/gif_optimizer.h"

#include <algorithm>
#include <mutex>

namespace tvx::tools {

using image::Argb;
using image::Bitmap;
using player::TTolvex;
using player::TTolvexFrame;
namespace gif = image::gif;

namespace {

// Measured on the bench corpus, each wins on some kind of picture, and no smaller set came within
// 0.3 % of the size all of them reach together: colour kept in short gaps between changed pixels at two
// gap lengths, with and without flexible parsing (test cards, sprites), and the longest start with a
// later clear (fractals, noise).
constexpr LzwChoicePolicy Variants[] = {
    {.flexible = true, .clearThreshold = 1.1, .gapColour = 8},
    {.flexible = true, .clearThreshold = 1.3, .longestStart = true},
    {.flexible = false, .clearThreshold = 1.3, .gapColour = 8},
    {.flexible = true, .clearThreshold = 1.7, .gapColour = 12},
    {.flexible = false, .clearThreshold = 1.3, .gapColour = 12},
    {.flexible = true, .clearThreshold = 1.3, .fixSecond = true},
    {.flexible = false, .clearThreshold = 1.3, .fixSecond = true},
};

bool coversUnchanged(const ColourTable& t, const Bitmap& now, const ScreenRect& r)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (t.find(now.scanLine(y)[x]) == NoIndex)
                return false;
    return true;
}

} // namespace

FrameWriter::FrameWriter(TTolvex& input, const GifOptimizeSettings& settings, bool loopBlock)
    : m_input(input), m_loopBlock(loopBlock)
{
    const unsigned o = settings.options;
    m_crop = (o & OptimizeCrop) != 0;
    m_lossy = std::max(0, settings.lossy);
    // Merging and clean-up both let an unchanged pixel go transparent; each frame then tries every
    // transparent pixel against a choice pixel by pixel, and keeps the smaller.
    m_unchanged = (o & (OptimizeMerge | OptimizeCleanup)) ? Unchanged::Either : Unchanged::Keep;
}

void FrameWriter::chooseGlobalTable(const ColourSet* all, Argb background, bool inputHadGlobal,
                                    std::uint8_t inputBackgroundIndex)
{
    if (all && !all->overflow()) {
        ColourTable t;
        std::vector<Argb> order = all->coloursInBestOrder();
        // The input's own table, when it holds every colour and codes no frame in more bits, keeps the
        // indices of the input's frames, so that a frame kept in place may keep its image data as well.
        if (inputHadGlobal) {
            const ColourTable own = TableFromPalette(m_input.GlobalPalette);
            const bool holdsAll =
                std::all_of(order.begin(), order.end(), [&](Argb c) { return own.find(c) != NoIndex; });
            if (holdsAll && own.entries.size() <= 256 && all->orderCost(own.entries) <= all->orderCost(order))
                order = own.entries;
        }
        for (const Argb c : order) {
            if (t.find(c) == NoIndex)
                t.add(c);
            else
                t.entries.push_back(c); // a repeated entry keeps its place; lookups give the first
        }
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
        m_global = TableFromPalette(m_input.GlobalPalette);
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
    ColourTable t;
    if (background != 0xFF000000u)
        m_backgroundIndex = static_cast<std::uint8_t>(t.add(background));
    else
        m_backgroundIndex = 0;
    m_global = std::move(t);
    m_hasGlobal = !m_global.entries.empty();
}

void FrameWriter::writeHeader()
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

void FrameWriter::planFrame(FrameJob& job) const
{
    const TTolvexFrame& source = *m_input.Frames[job.index];
    const Bitmap& before = *job.before;
    const Bitmap& now = *job.now;
    const OutputFrame& frame = job.frame;
    ScreenRect r = frame.rect;
    if (r.empty())
        r = {0, 0, 1, 1}; // nothing changes; a frame still has to be there for its delay
    const auto w = static_cast<std::size_t>(r.width());
    const std::size_t n = w * static_cast<std::size_t>(r.height());

    // Which table: the shared global one when it holds the frame, else a table of the frame's own.
    const bool inputLocal = !source.LocalPalette.empty();
    const ColourTable* table = nullptr;
    ColourTable local;
    int t = NoIndex;
    const int globalEntries =
        gif::TableEntries(gif::TableSizeBits(std::max<int>(1, static_cast<int>(m_global.entries.size()))));
    if (m_hasGlobal && (m_globalShared || !inputLocal) &&
        fits(m_global, globalEntries, before, now, r, frame.declareTransparent, t)) {
        table = &m_global;
    } else {
        local = localTable(before, now, r, frame.declareTransparent);
        table = &local;
        t = local.transparent;
    }

    std::vector<std::uint8_t>& first = job.first;
    std::vector<std::int16_t>& second = job.second;
    first.resize(n);
    second.assign(m_unchanged == Unchanged::Either ? n : 0, NoIndex);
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
                first[k] = static_cast<std::uint8_t>(i);
                continue;
            }
            if (IsTransparent(c)) {
                if (t == NoIndex)
                    throw Unrepresentable{};
                first[k] = static_cast<std::uint8_t>(t);
                usesTransparent = true;
                continue;
            }
            int own = table->find(c);
            if (own == t)
                own = NoIndex; // the entry is this frame's transparent one; an unchanged pixel may be
            if (own != NoIndex && (m_unchanged == Unchanged::Keep || t == NoIndex)) {
                first[k] = static_cast<std::uint8_t>(own);
            } else if (t == NoIndex) {
                throw Unrepresentable{};
            } else if (own == NoIndex) {
                first[k] = static_cast<std::uint8_t>(t);
                usesTransparent = true;
            } else {
                first[k] = static_cast<std::uint8_t>(own);
                second[k] = static_cast<std::int16_t>(t);
            }
        }
    }

    // The frame's blocks wait in front of its image data, which is encoded on another thread.
    core::ByteWriter header;
    for (const auto& extension : source.Extensions)
        gif::WriteRawExtension(header, extension);
    if (source.HasComment && !source.CommentLines.empty())
        gif::WriteCommentExtension(header, source.CommentLines);

    // Choices may still pick the transparent index; declare it whenever it could be used.
    const bool declareTransparent = t != NoIndex && (usesTransparent || !second.empty() || frame.declareTransparent);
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
    const int tableBits =
        table == &local ? sizeBits : gif::TableSizeBits(std::max<int>(1, static_cast<int>(m_global.entries.size())));
    // Codes need only cover the indices the frame uses, which may be far fewer than its table holds.
    int highest = 0;
    for (const std::uint8_t i : first)
        highest = std::max<int>(highest, i);
    for (const std::int16_t i : second)
        highest = std::max<int>(highest, i);
    job.codeSize = std::max(2, std::min(tableBits + 1, gif::TableSizeBits(highest + 1) + 1));
    job.rowWidth = w;
    job.header = header.take();
    job.data.clear();
    job.original.reset();
    if (!source.Interlaced && !source.ImageData.empty() && r.x0 == source.Descriptor.left &&
        r.y0 == source.Descriptor.top && r.width() == source.width() && r.height() == source.height())
        job.original = source.ImageData;
    job.lossy = m_lossy;
    if (m_lossy > 0) {
        job.palette = table->entries;
        job.transparent = t;
        // A transparent index past the colours (in the table's padding) still needs a place.
        if (t >= static_cast<int>(job.palette.size()))
            job.palette.resize(static_cast<std::size_t>(t) + 1, 0xFF000000u);
    }
}

void FrameWriter::append(const FrameJob& job)
{
    m_out.bytes(job.header);
    m_out.bytes(job.data);
}

std::vector<std::uint8_t> FrameWriter::finish(std::span<const std::uint8_t> extensionData)
{
    for (const auto& extension : m_input.TrailingExtensions)
        gif::WriteRawExtension(m_out, extension);
    if (!extensionData.empty())
        gif::WriteApplicationExtension(m_out, "TOLVEX  1.0", extensionData);
    m_out.u8(gif::Trailer);
    return m_out.take();
}

bool FrameWriter::placeBackground(ColourTable& t, Argb background)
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
// unchanged ones by their colour or a transparent index. transparent receives the index this frame
// may use as transparent: the table's own, else any entry that no changed pixel needs (a full
// shared table still serves frames that leave one of its colours out).
bool FrameWriter::fits(const ColourTable& table, int tableEntries, const Bitmap& before, const Bitmap& now,
                       const ScreenRect& r, bool declare, int& transparent) const
{
    bool needTransparent = declare;
    std::array<bool, 256> used{};
    for (int y = r.y0; y < r.y1; ++y) {
        const Argb* pb = before.scanLine(y);
        const Argb* pn = now.scanLine(y);
        Argb last = 1; // no pixel of ours: transparent pixels are 0
        for (int x = r.x0; x < r.x1; ++x) {
            const Argb c = pn[x];
            if (IsTransparent(c)) {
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
    // The lowest entry that no changed pixel needs serves as this frame's transparent index (the table's
    // own transparent entry is one such): a frame that draws with the first entries of a large table then
    // codes its pixels in fewer bits.
    transparent = NoIndex;
    for (int i = 0; i < tableEntries; ++i) {
        if (!used[static_cast<std::size_t>(i)]) {
            transparent = i;
            break;
        }
    }
    return !needTransparent || transparent != NoIndex;
}

ColourTable FrameWriter::localTable(const Bitmap& before, const Bitmap& now, const ScreenRect& r, bool declare) const
{
    ColourTable t;
    bool transparentPixels = declare;
    bool unchangedOpaque = false;
    for (int y = r.y0; y < r.y1; ++y) {
        const Argb* pb = before.scanLine(y);
        const Argb* pn = now.scanLine(y);
        for (int x = r.x0; x < r.x1; ++x) {
            const Argb c = pn[x];
            if (IsTransparent(c))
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
        ColourTable full = t;
        const std::size_t room = transparentPixels ? 255 : 256;
        bool fitsAll = true;
        for (int y = r.y0; y < r.y1 && fitsAll; ++y) {
            const Argb* pn = now.scanLine(y);
            for (int x = r.x0; x < r.x1 && fitsAll; ++x) {
                const Argb c = pn[x];
                if (IsTransparent(c) || full.find(c) != NoIndex)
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

LzwTablePool::LzwTablePool() = default;
LzwTablePool::~LzwTablePool() = default;

std::unique_ptr<LzwChoiceTable> LzwTablePool::take()
{
    const std::lock_guard lock(m_mutex);
    if (m_free.empty())
        return std::make_unique<LzwChoiceTable>();
    auto table = std::move(m_free.back());
    m_free.pop_back();
    return table;
}

void LzwTablePool::give(std::unique_ptr<LzwChoiceTable> table)
{
    const std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(table));
}

namespace {

// Whether the input's image data shows what the job's pixels may show: only data that describes every
// pixel, as where it ends early readers fill the rest by rules that depend on the frame's transparency,
// which may be another here.
bool OriginalEncodes(const FrameJob& job)
{
    const auto data = job.original.view();
    const std::size_t n = job.first.size();
    if (data.size() < 2 || !gif::IsValidMinimumCodeSize(data[0]))
        return false;
    std::vector<std::uint8_t> payload, indices(n);
    try {
        core::ByteReader reader(data.subspan(1));
        gif::ReadSubBlockData(reader, payload);
        if (gif::LzwDecode(data[0], payload, indices).pixels != n)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (indices[i] != job.first[i] && (job.second.empty() || indices[i] != job.second[i]))
            return false;
    return true;
}

} // namespace

void EncodeFrameJob(FrameJob& job, LzwTablePool& pool)
{
    std::vector<std::uint8_t> lossy;
    if (job.lossy > 0)
        LzwEncodeLossy(job.codeSize, job.first, job.second, job.palette, job.transparent, job.lossy, lossy);
    // A few ways to spend the free choices and to clear the table, one after the other on two string
    // tables: the best so far and the one being tried (frames in flight keep the cores busy). The
    // smallest wins, the first of equals, so the result never depends on timing or the number of threads.
    auto best = pool.take();
    auto trying = pool.take();
    std::array<LzwChoicePolicy, std::size(Variants)> policies;
    for (std::size_t v = 0; v < policies.size(); ++v) {
        policies[v] = Variants[v];
        policies[v].optimalFull = false;
        policies[v].keepFull = true;
        policies[v].rowWidth = job.rowWidth;
    }
    LzwEncodeShortest(job.codeSize, job.first, job.second, policies, *best, *trying, job.data);
    // The shortest parse of a full table's stretches costs a search from every pixel: only the winner
    // takes it, whose parse it can only shorten.
    LzwShortenFullStretches(job.first, job.second, *best, job.data);
    // Decoding the input's data costs as much as checking it, so only data that would win is checked.
    if (!job.original.empty() && job.original.size() < job.data.size() && OriginalEncodes(job))
        job.data.assign(job.original.view().begin(), job.original.view().end());
    // A small distance may not pay for the lossy encoder's plainer parse: it is never larger than lossless.
    if (!lossy.empty() && lossy.size() < job.data.size())
        job.data.swap(lossy);
    pool.give(std::move(best));
    pool.give(std::move(trying));
}

} // namespace tvx::tools
