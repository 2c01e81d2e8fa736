#include "sound/decoders/module_decoder.h"

#include "core/errors.h"
#include "core/file_io.h"

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.h>

namespace tvx::sound {
namespace {

// Larger than any module people attach to an animation; a bigger file is refused before it is read.
constexpr std::uintmax_t MaxModuleBytes = std::uintmax_t(64) << 20;
constexpr std::size_t MaxOrderHistory = 4096;

} // namespace

ModuleDecoder::ModuleDecoder(const std::string& fileName, int renderRate, bool loop)
{
    const auto bytes = core::ReadWholeFile(fileName, MaxModuleBytes);
    int error = 0;
    const char* message = nullptr;
    m_module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                                  openmpt_error_func_ignore, nullptr, &error, &message, nullptr);
    if (!m_module) {
        std::string why = message ? message : "not a module";
        openmpt_free_string(message);
        throw core::TolvexException("Cannot decode module file " + fileName + ": " + why);
    }
    openmpt_free_string(message);
    openmpt_module_set_repeat_count(m_module, loop ? -1 : 0);
    m_format.sampleRate = renderRate;
    m_format.channels = 2;
    m_format.bitsPerSample = 16;
    m_format.formatTag = 1;
    m_format.blockAlign = 4;
    const double seconds = openmpt_module_get_duration_seconds(m_module);
    m_lengthFrames = loop || !std::isfinite(seconds) ? -1 : static_cast<std::int64_t>(seconds * renderRate);
}

ModuleDecoder::~ModuleDecoder()
{
    openmpt_module_destroy(m_module);
}

std::size_t ModuleDecoder::onRead(float* interleaved, std::size_t frames)
{
    const std::uint16_t order = currentOrder();
    if (m_orderHistory.empty() || (m_orderHistory.back().second != order && m_orderHistory.back().first != m_frame)) {
        // Bounded: an endlessly looping song keeps only its recent history.
        if (m_orderHistory.size() >= MaxOrderHistory)
            m_orderHistory.erase(m_orderHistory.begin(), m_orderHistory.begin() + MaxOrderHistory / 2);
        m_orderHistory.emplace_back(m_frame, order);
    }
    const std::size_t got =
        openmpt_module_read_interleaved_float_stereo(m_module, m_format.sampleRate, frames, interleaved);
    m_frame += static_cast<std::int64_t>(got);
    return got;
}

void ModuleDecoder::onRewind()
{
    openmpt_module_set_position_seconds(m_module, 0.0);
    m_frame = 0;
    m_orderHistory.clear();
}

std::uint16_t ModuleDecoder::orderAtFrame(std::int64_t frame) const
{
    for (auto it = m_orderHistory.rbegin(); it != m_orderHistory.rend(); ++it)
        if (it->first <= frame)
            return it->second;
    return currentOrder();
}

std::uint16_t ModuleDecoder::currentOrder() const
{
    return static_cast<std::uint16_t>(std::max<std::int32_t>(0, openmpt_module_get_current_order(m_module)));
}

std::uint16_t ModuleDecoder::orderCount() const
{
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(openmpt_module_get_num_orders(m_module), 0, 65535));
}

bool ModuleDecoder::setOrder(std::uint16_t order)
{
    if (order >= orderCount())
        return false;
    openmpt_module_set_position_order_row(m_module, order, 0);
    m_frame = 0;
    // libopenmpt reports the new order only once it renders from there.
    m_orderHistory.assign(1, {0, order});
    return true;
}

std::unique_ptr<Decoder> OpenModuleDecoder(const std::string& fileName, int renderRate, bool loop)
{
    return std::make_unique<ModuleDecoder>(fileName, renderRate, loop);
}

} // namespace tvx::sound
