// Sound: sixteen WAV channels mixed at once (the share of one core they take), the time from Play to the
// first sample leaving the mixer, and decoding MP3, module and MIDI to PCM. scripts/bench-sound runs the
// reference decoders (mpg123, openmpt123, fluidsynth) on the same files beside these.
#include <benchmark/benchmark.h>

#include "core/file_io.h"
#include "sound/decoders/decoder.h"
#include "sound/ds_mixer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tvx::sound;

std::string CorpusFile(const std::string& name)
{
    const char* corpus = std::getenv("TVX_BENCH_CORPUS");
    const std::filesystem::path path =
        std::filesystem::path(corpus ? corpus : "/tmp/tvx-bench-corpus") / "audio" / name;
    return std::filesystem::exists(path) ? path.string() : std::string();
}

void BM_SoundMixSixteenWavChannels(benchmark::State& state)
{
    const std::string wav = CorpusFile("tone-30s.wav");
    if (wav.empty()) {
        state.SkipWithError("benchmark corpus missing (TVX_BENCH_CORPUS)");
        return;
    }
    TDSMixer mixer(MixerMode::Offline);
    for (int i = 0; i < 16; ++i) {
        TDSMixerChannel* channel = mixer.CreateChannel(wav);
        channel->SetLoop(true);
        channel->SetVolume(-1200);
        channel->Play();
    }
    constexpr std::size_t Block = 512;
    std::vector<float> out(2 * Block);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // One second of sound, decoding and refills included, in device-sized blocks.
        for (std::size_t done = 0; done < 44100; done += Block) {
            std::fill(out.begin(), out.end(), 0.0f);
            mixer.Render(out.data(), Block);
        }
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Seconds of work per second of sound, as a share of one core.
    state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SoundMixSixteenWavChannels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoundPlayToFirstSample(benchmark::State& state)
{
    // The device thread pulls as a real device would; dummy unless a driver was chosen.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string wav = CorpusFile("tone-30s.wav");
    if (wav.empty()) {
        state.SkipWithError("benchmark corpus missing (TVX_BENCH_CORPUS)");
        return;
    }
    TDSMixer mixer(MixerMode::Device);
    TDSMixerChannel* warm = mixer.CreateChannel(wav);
    warm->SetVolume(-10000);
    warm->Play(); // the device is opened by the first play of a run, as in the program
    TDSMixerChannel* channel = mixer.CreateChannel(wav);
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        channel->Play();
        while (channel->FramesPlayed() == 0)
            std::this_thread::yield();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        channel->Stop();
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_SoundPlayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void DecodeWhole(benchmark::State& state, const std::string& name, std::unique_ptr<Decoder> (*open)(const std::string&))
{
    const std::string file = CorpusFile(name);
    if (file.empty()) {
        state.SkipWithError("benchmark corpus missing (TVX_BENCH_CORPUS)");
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto decoder = open(file);
        std::vector<float> block(4096 * static_cast<std::size_t>(decoder->format().channels));
        frames = 0;
        while (const std::size_t got = decoder->read(block.data(), 4096))
            frames += static_cast<std::int64_t>(got);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["audio_seconds"] = static_cast<double>(frames) / 44100;
}

void BM_SoundDecodeMp3(benchmark::State& state)
{
    DecodeWhole(state, "tone-30s.mp3", [](const std::string& f) { return OpenMp3Decoder(f); });
}
void BM_SoundDecodeModule(benchmark::State& state)
{
    DecodeWhole(state, "tune.mod", [](const std::string& f) { return OpenModuleDecoder(f, 44100, false); });
}
void BM_SoundDecodeMidi(benchmark::State& state)
{
    DecodeWhole(state, "tune.mid", [](const std::string& f) { return OpenMidiDecoder(f, 44100); });
}
BENCHMARK(BM_SoundDecodeMp3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoundDecodeModule)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoundDecodeMidi)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
