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
    return openmpt_module_read_interleaved_float_stereo(m_module, m_format.sampleRate, frames, interleaved);
}

void ModuleDecoder::onRewind()
{
    openmpt_module_set_position_seconds(m_module, 0.0);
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
    return true;
}

std::unique_ptr<Decoder> OpenModuleDecoder(const std::string& fileName, int renderRate, bool loop)
{
    return std::make_unique<ModuleDecoder>(fileName, renderRate, loop);
}

} // namespace tvx::sound
