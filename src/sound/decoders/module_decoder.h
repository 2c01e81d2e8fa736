#pragma once

#include "sound/decoders/decoder.h"

#include <cstdint>
#include <string>

struct openmpt_module;

namespace tvx::sound {

// A tracker module rendered by libopenmpt in stereo at the mixer's rate. The song positions the module
// player reports are order-list positions.
class ModuleDecoder final : public Decoder {
public:
    ModuleDecoder(const std::string& fileName, int renderRate, bool loop);
    ~ModuleDecoder() override;

    std::uint16_t currentOrder() const;
    std::uint16_t orderCount() const;
    bool setOrder(std::uint16_t order);

protected:
    std::size_t onRead(float* interleaved, std::size_t frames) override;
    void onRewind() override;

private:
    openmpt_module* m_module = nullptr;
};

} // namespace tvx::sound
