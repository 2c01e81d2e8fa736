#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/errors.h"

namespace tvx::core {

// One pixel and memory budget for the whole process, so that what a file claims (a 16000 x 16000 screen
// in a 1 MB GIF, a frame that inflates to a gigabyte) is refused before anything is allocated for it.
//
// Two limits: no single picture may have more than maxPixels pixels, and the memory the budget accounts
// (every Bitmap's pixels, the buffers readers inflate into) may not pass maxBytes at any moment. Both are
// refused with "Image too large", the message readers have always given for pictures they cannot hold.
// The defaults follow the memory policy image tools ship with on Debian: 128 megapixels, 1 GiB.

inline constexpr std::uint64_t DefaultMaxPixels = std::uint64_t(128) << 20;
inline constexpr std::uint64_t DefaultMaxBytes = std::uint64_t(1) << 30;
inline constexpr char ImageTooLargeText[] = "Image too large";

struct ResourceLimits {
    std::uint64_t maxPixels = DefaultMaxPixels;
    std::uint64_t maxBytes = DefaultMaxBytes;
};

// Thrown for every refusal of the budget. A FormatError, since a file that claims more than it can be
// held in is refused like any other malformed file.
class ImageTooLarge : public FormatError {
public:
    ImageTooLarge() : FormatError(ImageTooLargeText) {}
};

// The limits in force: set by SetResourceLimits, else read once from the settings "MaxPixels" (pixels) and
// "MaxMemory" (MiB), else the defaults. A setting of 0 or less keeps the default.
ResourceLimits CurrentResourceLimits();
void SetResourceLimits(const ResourceLimits& limits);
// Forgets limits set or read, so the next use reads the settings again (tests).
void ResetResourceLimits();

// Throws ImageTooLarge when a picture of width x height passes the pixel limit or could not be held
// beside what is already claimed (4 bytes a pixel).
void CheckPicture(std::uint64_t width, std::uint64_t height);
// Throws ImageTooLarge when bytes more could not be claimed now. Nothing is claimed; a command calls it
// with the peak it is about to reach, before it starts.
void CheckMemory(std::uint64_t bytes);

// A claim on the memory budget, held as long as the memory it stands for. Copies claim again.
class MemoryClaim {
public:
    MemoryClaim() = default;
    // Throws ImageTooLarge when the claim would take the accounted total past the limit.
    explicit MemoryClaim(std::uint64_t bytes);
    MemoryClaim(const MemoryClaim& other);
    MemoryClaim(MemoryClaim&& other) noexcept;
    MemoryClaim& operator=(const MemoryClaim& other);
    MemoryClaim& operator=(MemoryClaim&& other) noexcept;
    ~MemoryClaim();

    // Grows (checked, throws) or shrinks the claim.
    void resize(std::uint64_t bytes);
    std::uint64_t bytes() const { return m_bytes; }

private:
    std::uint64_t m_bytes = 0;
};

// What the budget did, for tests and for the figures in the benchmarks.
struct BudgetCounters {
    std::uint64_t claimed = 0;  // bytes claimed now
    std::uint64_t peak = 0;     // most claimed at once since the last ResetBudgetPeak
    std::uint64_t refusals = 0; // refusals since the start
};
BudgetCounters CurrentBudgetCounters();
void ResetBudgetPeak();

// Told of every check just before it is decided: what was asked (pixels of one picture, or bytes) and
// whether it is refused. Tests install one to prove that a refusal came before the work.
struct BudgetCheck {
    enum class Kind { Pixels, Bytes } kind;
    std::uint64_t amount;
    bool refused;
};
using BudgetObserver = std::function<void(const BudgetCheck&)>;
// Installs an observer (an empty one removes it); returns the one it replaces.
BudgetObserver SetBudgetObserver(BudgetObserver observer);

// "N MiB" or "N GiB" for messages.
std::string DescribeBytes(std::uint64_t bytes);

} // namespace tvx::core
