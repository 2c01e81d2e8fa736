#pragma once

#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvx::project {
class TTVXFile;
}

// The SWF export: a project as a Flash movie. Frames become bitmap characters drawn by rectangle shapes,
// delays become repeated frames at 18 per second, effects become placements with colour transforms and
// scaling matrices, WAV and MP3 sounds become sound definitions with start tags, and a loading screen
// and a loop counter are small action scripts.
namespace tvx::builders {

// The frame formats of the export window's list, in its order.
enum class SWFFrameFormat { Colors256 = 0, TrueColor = 1, Jpeg = 2 };
// Any value outside the list behaves as the first entry.
SWFFrameFormat SWFFrameFormatFromIndex(int index);

// What the export reuses from one export to the next: the compressed lossless block of every picture it
// encoded, found again by the picture's content and the encoding asked for, so that an unchanged frame
// is not compressed twice and a changed one (or one moved so that its crop differs) never reuses a stale
// block. Whoever keeps the project between exports keeps one of these beside it; an export drops the
// blocks it did not use, so the cache holds at most one movie's worth.
class TSWFEncodedCache {
public:
    struct Key {
        std::uint64_t digest[2] = {0, 0};
        int width = 0;
        int height = 0;
        int format = 0;
        bool alpha = false;
        image::TColor transparentColor = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        int Format = 0; // 3 colour-mapped, 5 true colour
        int Colors = 0; // colour count of a colour-mapped block
        std::shared_ptr<const std::vector<std::uint8_t>> Block;
    };

    static Key KeyOf(const image::Bitmap& picture, int format, bool alpha, image::TColor transparentColor);

    // The entry stays where it is until EndExport or Clear; any thread may ask.
    const Entry* Find(const Key& key);
    void Store(const Key& key, Entry entry);
    // Marks the start and end of one export: entries not found or stored in between are dropped.
    void BeginExport();
    void EndExport();
    void Clear();

    std::size_t Count() const
    {
        const std::lock_guard lock(m_lock);
        return m_entries.size();
    }
    std::size_t Hits() const
    {
        const std::lock_guard lock(m_lock);
        return m_hits;
    }
    std::size_t Misses() const
    {
        const std::lock_guard lock(m_lock);
        return m_misses;
    }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return static_cast<std::size_t>(key.digest[0]); }
    };
    struct Slot {
        Entry entry;
        std::uint64_t used = 0;
    };
    // Workers of one export look blocks up while it stores others.
    mutable std::mutex m_lock;
    std::unordered_map<Key, Slot, KeyHash> m_entries;
    std::uint64_t m_export = 0;
    std::size_t m_hits = 0;
    std::size_t m_misses = 0;
};

struct SWFExportOptions {
    bool protect = false;
    // JPEG quality 1..100; its low 8 bits count, and 0 or above 100 means 80.
    int quality = 0;
    SWFFrameFormat frameFormat = SWFFrameFormat::Colors256;
};

// Builds the movie's bytes into out. Returns false, with out empty and nothing shown, when the person
// declined the warning about MIDI and tracker sounds; throws core::TolvexException for anything else
// ("Process canceled" when the warning about unsupported WAV rates was declined).
bool BuildSWFOrThrow(project::TTVXFile& project, std::vector<std::uint8_t>& out, const SWFExportOptions& options,
                     TSWFEncodedCache* cache = nullptr);

// The export to a file (whole or not at all). Failures other than the declined first warning show
// "Export to SWF error or canceled : " and the reason; both return false.
bool BuildSWF(project::TTVXFile& project, const std::string& fileName, bool protect, int quality, int frameFormat,
              TSWFEncodedCache* cache = nullptr);

// The editor's SWF preview: the project as a movie at fileName (a temporary file of the caller's) without a
// loading screen, unprotected, in true colour; the project keeps "nothing" as its loading choice, as the
// preview leaves it. A failure shows "Preview failed" with the reason; false then.
bool BuildSWFPreview(project::TTVXFile& project, const std::string& fileName, TSWFEncodedCache* cache = nullptr);

inline constexpr const char* SWFExportErrorText = "Export to SWF error or canceled : ";
inline constexpr const char* SWFPreviewFailedText = "Preview failed";
inline constexpr const char* SWFProcessCanceledText = "Process canceled";

} // namespace tvx::builders
