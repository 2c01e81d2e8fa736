#include "core/budget.h"

#include "core/settings.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace tvx::core {
namespace {

std::mutex& LimitsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<ResourceLimits> g_limits;
std::atomic<std::uint64_t> g_claimed{0};
std::atomic<std::uint64_t> g_peak{0};
std::atomic<std::uint64_t> g_refusals{0};
std::atomic<bool> g_observed{false};

std::mutex& ObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

BudgetObserver& Observer()
{
    static BudgetObserver observer;
    return observer;
}

ResourceLimits LimitsFromSettings()
{
    ResourceLimits limits;
    try {
        if (const std::int32_t pixels = GetInteger("MaxPixels", 0); pixels > 0)
            limits.maxPixels = static_cast<std::uint64_t>(pixels);
        if (const std::int32_t mebibytes = GetInteger("MaxMemory", 0); mebibytes > 0)
            limits.maxBytes = static_cast<std::uint64_t>(mebibytes) << 20;
    } catch (const std::exception&) {
        // An unreadable store keeps the defaults; the store reports itself where it is used.
    }
    return limits;
}

void tell(BudgetCheck::Kind kind, std::uint64_t amount, bool refused)
{
    if (refused)
        ++g_refusals;
    if (!g_observed.load(std::memory_order_relaxed))
        return;
    BudgetObserver observer;
    {
        std::lock_guard lock(ObserverMutex());
        observer = Observer();
    }
    if (observer)
        observer(BudgetCheck{kind, amount, refused});
}

bool fits(std::uint64_t bytes, const ResourceLimits& limits)
{
    const std::uint64_t claimed = g_claimed.load(std::memory_order_relaxed);
    return bytes <= limits.maxBytes && claimed <= limits.maxBytes - bytes;
}

void claim(std::uint64_t bytes)
{
    if (bytes == 0)
        return;
    const ResourceLimits limits = CurrentResourceLimits();
    std::uint64_t claimed = g_claimed.load(std::memory_order_relaxed);
    for (;;) {
        const bool refused = bytes > limits.maxBytes || claimed > limits.maxBytes - bytes;
        if (refused) {
            tell(BudgetCheck::Kind::Bytes, bytes, true);
            throw ImageTooLarge();
        }
        if (g_claimed.compare_exchange_weak(claimed, claimed + bytes, std::memory_order_relaxed))
            break;
    }
    tell(BudgetCheck::Kind::Bytes, bytes, false);
    const std::uint64_t now = claimed + bytes;
    std::uint64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void release(std::uint64_t bytes)
{
    if (bytes != 0)
        g_claimed.fetch_sub(bytes, std::memory_order_relaxed);
}

} // namespace

ResourceLimits CurrentResourceLimits()
{
    std::lock_guard lock(LimitsMutex());
    if (!g_limits)
        g_limits = LimitsFromSettings();
    return *g_limits;
}

void SetResourceLimits(const ResourceLimits& limits)
{
    std::lock_guard lock(LimitsMutex());
    g_limits = limits;
}

void ResetResourceLimits()
{
    std::lock_guard lock(LimitsMutex());
    g_limits.reset();
}

void CheckPicture(std::uint64_t width, std::uint64_t height)
{
    const ResourceLimits limits = CurrentResourceLimits();
    // Each side fits in 32 bits wherever a picture comes from, so the product cannot wrap.
    const std::uint64_t pixels = width * height;
    const bool refused =
        width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || pixels > limits.maxPixels || !fits(pixels * 4, limits);
    tell(BudgetCheck::Kind::Pixels, pixels, refused);
    if (refused)
        throw ImageTooLarge();
}

void CheckMemory(std::uint64_t bytes)
{
    const bool refused = !fits(bytes, CurrentResourceLimits());
    tell(BudgetCheck::Kind::Bytes, bytes, refused);
    if (refused)
        throw ImageTooLarge();
}

MemoryClaim::MemoryClaim(std::uint64_t bytes)
{
    claim(bytes);
    m_bytes = bytes;
}

MemoryClaim::MemoryClaim(const MemoryClaim& other) : MemoryClaim(other.m_bytes) {}

MemoryClaim::MemoryClaim(MemoryClaim&& other) noexcept : m_bytes(other.m_bytes)
{
    other.m_bytes = 0;
}

MemoryClaim& MemoryClaim::operator=(const MemoryClaim& other)
{
    if (this != &other)
        resize(other.m_bytes);
    return *this;
}

MemoryClaim& MemoryClaim::operator=(MemoryClaim&& other) noexcept
{
    if (this != &other) {
        release(m_bytes);
        m_bytes = other.m_bytes;
        other.m_bytes = 0;
    }
    return *this;
}

MemoryClaim::~MemoryClaim()
{
    release(m_bytes);
}

void MemoryClaim::resize(std::uint64_t bytes)
{
    if (bytes > m_bytes) {
        claim(bytes - m_bytes);
    } else {
        release(m_bytes - bytes);
    }
    m_bytes = bytes;
}

BudgetCounters CurrentBudgetCounters()
{
    return BudgetCounters{g_claimed.load(), g_peak.load(), g_refusals.load()};
}

void ResetBudgetPeak()
{
    g_peak.store(g_claimed.load());
}

BudgetObserver SetBudgetObserver(BudgetObserver observer)
{
    std::lock_guard lock(ObserverMutex());
    BudgetObserver previous = std::move(Observer());
    Observer() = std::move(observer);
    g_observed.store(static_cast<bool>(Observer()));
    return previous;
}

std::string DescribeBytes(std::uint64_t bytes)
{
    if (bytes >= (std::uint64_t(1) << 30) && bytes % (std::uint64_t(1) << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    return std::to_string((bytes + (std::uint64_t(1) << 20) - 1) >> 20) + " MiB";
}

} // namespace tvx::core
