#include "sound/output/audio_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tvx::sound {
namespace {

class NullOutput final : public AudioOutput {
public:
    ~NullOutput() override { onClose(); }

protected:
    bool onOpen(const DeviceFormat& wanted, PullFunction pull) override
    {
        onClose();
        m_format = wanted;
        m_pull = std::move(pull);
        m_running = true;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void onClose() override
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const std::size_t block = static_cast<std::size_t>(std::max(1, m_format.frequency / 100));
        std::vector<float> mix(block * static_cast<std::size_t>(m_format.channels));
        auto next = Clock::now();
        while (m_running) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            m_pull(mix.data(), block);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    PullFunction m_pull;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<AudioOutput> MakeNullOutput()
{
    return std::make_unique<NullOutput>();
}

} // namespace tvx::sound
