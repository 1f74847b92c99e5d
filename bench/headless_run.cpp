// Headless play at full strength: the bot plays one shipped level with a main row of five
// muzzles of 64 (every muzzle on), from the scene's load to the result. Reports the frames per
// second of wall time and the 99th percentile of the frame's wall time, and, per level, whether
// it was won and how long it took in game time. Every run plays in a data folder of its own,
// so two benchmarks at once do not share progress.
//   bench_headless_run --benchmark_filter=Heaviest    the heaviest level (most block hit points)
//   bench_headless_run --benchmark_filter=Level/      every level, one run each
// Measure pinned to one core: taskset -c 3 bench_headless_run --benchmark_filter=Heaviest
#include "app/Game.h"
#include "app/Headless.h"
#include "content/ShippedLibraries.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Quarrow::User::Data::UserData;

// A new, empty folder of this run's own under the temporary folder.
fs::path OwnFolder(int level) {
    std::string pattern = (fs::temp_directory_path() / ("quarrow-bench-headless-" + std::to_string(level) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("bench_headless_run: cannot make a data folder like " + pattern);
    return pattern;
}

// The `q` quantile (0..1) of the frame times, microseconds.
double Quantile(std::vector<double> times, double q) {
    if (times.empty()) return 0.0;
    const size_t k = std::min(times.size() - 1, size_t(q * double(times.size())));
    std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(k), times.end());
    return times[k];
}

// A data folder whose progress is a full-strength main row and `level` to play.
void FullStrength(const fs::path& dir, int level) {
    engine::Application::SetDataPathForTests(dir.string());
    Palvane::User::Prefs::UserPrefs::Init();
    UserData::Init();
    auto row = std::make_shared<Quarrow::User::Data::MetaMuzzleMainCell>();
    row->metaMuzzles = {64, 64, 64, 64, 64};
    row->canShoot = {true, true, true, true, true};
    UserData::MetaMuzzles().SetValue(row);
    UserData::FirstTime().SetValue(false);
    UserData::CurrentLevel().SetValue(level);
    engine::Application::ResetHooksForTests();  // the session's start-up reads this folder
}

int HeaviestLevel() {
    const auto library = Quarrow::Content::ShippedLevelLibrary();
    int best = 0;
    long bestHp = -1;
    for (size_t i = 0; i < library->Levels.size(); ++i) {
        long hp = 0;
        for (const auto& block : library->Levels[i].blocks) hp += block.hp;
        if (hp > bestHp) {
            bestHp = hp;
            best = int(i);
        }
    }
    return best;
}

void PlayLevel(benchmark::State& state, int level) {
    engine::Log::SetEchoToStderr(false);
    Quarrow::App::InstallGame();
    uint64_t frames = 0;
    Quarrow::App::RunReport last;
    std::vector<double> frameTimes;   // microseconds of wall time, every frame of every run
    frameTimes.reserve(size_t(1) << 16);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = OwnFolder(level);
        FullStrength(dir, level);
        state.ResumeTiming();
        {
            engine::Engine engine;
            Quarrow::App::SessionSettings settings;
            settings.seed = 1;
            auto mark = std::chrono::steady_clock::now();
            settings.onFrame = [&] {
                const auto now = std::chrono::steady_clock::now();
                frameTimes.push_back(std::chrono::duration<double, std::micro>(now - mark).count());
                mark = now;
            };
            const auto session = Quarrow::App::PlaySession(engine, settings);
            if (!session.runs.empty()) last = session.runs.back();
            frames += last.frames;
        }
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["level"] = level + 1;
    state.counters["won"] = last.result == "win" ? 1 : 0;
    state.counters["game_s"] = last.seconds;
    state.counters["frames"] = double(last.frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = Quantile(frameTimes, 0.50);
    state.counters["p99_us"] = Quantile(frameTimes, 0.99);
    state.counters["max_us"] = frameTimes.empty() ? 0.0 : *std::max_element(frameTimes.begin(), frameTimes.end());
    state.SetLabel(last.result);
}

void BM_HeaviestLevel(benchmark::State& state) { PlayLevel(state, HeaviestLevel()); }
BENCHMARK(BM_HeaviestLevel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Level(benchmark::State& state) { PlayLevel(state, int(state.range(0))); }
BENCHMARK(BM_Level)->DenseRange(0, 29)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
