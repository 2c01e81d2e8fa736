#pragma once

#include "sound/decoders/decoder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct openmpt_module;

namespace tvx::sound {

// A tracker module rendered by libopenmpt in stereo at the mixer's rate. The song positions the module
// player reports are order-list positions.
class ModuleDecoder final : public Decoder {
public:
    ModuleDecoder(const std::string& fileName, int renderRate, bool loop);
    ~ModuleDecoder() override;

    // The order being decoded, and the order that was playing at a frame decoded earlier (the output
    // lags the decoder by the mixer's ring).
    std::uint16_t currentOrder() const;
    std::uint16_t orderAtFrame(std::int64_t frame) const;
    std::uint16_t orderCount() const;
    bool setOrder(std::uint16_t order);

protected:
    std::size_t onRead(float* interleaved, std::size_t frames) override;
    void onRewind() override;

private:
    openmpt_module* m_module = nullptr;
    std::int64_t m_frame = 0;
    std::vector<std::pair<std::int64_t, std::uint16_t>> m_orderHistory; // (first frame, order)
};

} // namespace tvx::sound
