// Headless play at full strength: the bot plays one shipped level with a main row of five
// muzzles of 64 (every muzzle on), from the scene's load to the result. Reports the frames per
// second of wall time, and, per level, whether it was won and how long it took in game time.
//   bench_headless_run --benchmark_filter=Heaviest    the heaviest level (most block hit points)
//   bench_headless_run --benchmark_filter=Level/      every level, one run each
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

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Quarrow::User::Data::UserData;

// A fresh data folder whose progress is a full-strength main row and `level` to play.
void FullStrength(const fs::path& dir, int level) {
    fs::remove_all(dir);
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
    const fs::path dir = fs::temp_directory_path() / ("quarrow-bench-headless-" + std::to_string(level));
    uint64_t frames = 0;
    Quarrow::App::RunReport last;
    for (auto _ : state) {
        state.PauseTiming();
        FullStrength(dir, level);
        state.ResumeTiming();
        engine::Engine engine;
        Quarrow::App::SessionSettings settings;
        settings.seed = 1;
        const auto session = Quarrow::App::PlaySession(engine, settings);
        if (!session.runs.empty()) last = session.runs.back();
        frames += last.frames;
    }
    fs::remove_all(dir);
    state.counters["level"] = level + 1;
    state.counters["won"] = last.result == "win" ? 1 : 0;
    state.counters["game_s"] = last.seconds;
    state.counters["frames"] = double(last.frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.SetLabel(last.result);
}

void BM_HeaviestLevel(benchmark::State& state) { PlayLevel(state, HeaviestLevel()); }
BENCHMARK(BM_HeaviestLevel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Level(benchmark::State& state) { PlayLevel(state, int(state.range(0))); }
BENCHMARK(BM_Level)->DenseRange(0, 29)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
