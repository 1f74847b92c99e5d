// The audio thread's work: one device buffer (512 stereo frames, about 11 ms at 48 kHz) mixed
// while a full gun starts a shot every 1/320 s, over the run's music and the odd block break.
// The mixer must finish far inside the buffer's own duration.
#include "audio/GameSounds.h"
#include "engine/audio/detail/Mixer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using Quarrow::Audio::Sfx;
using Quarrow::Audio::Sounds;

void BM_MixBufferUnderAFullGun(benchmark::State& state) {
    engine::AudioMixer mixer(48000);
    mixer.PlayMusic(Sounds::Music(Quarrow::Audio::Tune::Run));
    std::vector<float> buffer(512 * 2);
    int buffers = 0;
    for (auto _ : state) {
        // 512 frames are 10.7 ms: three or four shots start in that time.
        for (int i = 0; i < 4; ++i) mixer.Play(Sounds::Clip(Sfx::Shot), 0.7f);
        if (buffers % 8 == 0) mixer.Play(Sounds::Clip(Sfx::BlockBreak));
        mixer.Mix(buffer.data(), 512);
        benchmark::DoNotOptimize(buffer.data());
        ++buffers;
    }
    state.counters["voices"] = double(mixer.effectVoices());
    state.SetItemsProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_MixBufferUnderAFullGun);

void BM_SynthesizeEverySound(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i <= int(Sfx::Button); ++i) benchmark::DoNotOptimize(engine::Synthesize(Sounds::Patch(Sfx(i))));
    }
}
BENCHMARK(BM_SynthesizeEverySound)->Unit(benchmark::kMillisecond);

}
