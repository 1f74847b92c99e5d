// Headless play at full strength: the bot plays one shipped level with a main row of five
// muzzles of 64 (every muzzle on), from the scene's load to the result. Reports the frames per
// second of wall time and the 99th percentile of the frame's wall time, and, per level, whether
// it was won and how long it took in game time. Every run plays in a data folder of its own,
// so two benchmarks at once do not share progress.
//   bench_headless_run --benchmark_filter=Heaviest    the heaviest level (most block hit points)
//   bench_headless_run --benchmark_filter=Level/      every level, one run each
//   bench_headless_run --benchmark_filter=FirstGun/   every level with a new player's gun
// Measure pinned to one core: taskset -c 3 bench_headless_run --benchmark_filter=Heaviest
// Also reports `allocs_per_frame`: heap allocations (every malloc of the process, counted by
// this program's own malloc) per frame from frame 120 of each run, when the level has started,
// to its result, over all runs, and `allocs_per_frame_last` for the last run alone (the cuts
// of the block shapes that the first run makes are kept for the next); `allocs_result_frame`
// is how many of the last run's were made in its result frame (the level-end event and the
// result panel), which the two averages include. `hull_pairs_per_frame`: the pairs with a debris
// hull on one side that Bullet's narrow phase met (its costliest tests), per frame over the same
// frames; `solid_pairs_per_frame` every pair of solids it met (debris on the road, the runner
// among the pieces), hulls or boxes.
// HEADLESS_TRACE_FRAME=N (or N-M, frames N to M) prints where each allocation of those frames
// of the last run (or of run K with HEADLESS_TRACE_RUN=K) comes from, to stderr, each after a
// line "---- allocation in frame N" (the program is linked with -rdynamic, so the stacks have
// names).
#include "app/Game.h"
#include "bench/support/AllocationCounter.h"
#include "bot/PlaySession.h"
#include "content/ShippedLibraries.h"
#include "engine/analytics/Analytics.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>


namespace {

namespace fs = std::filesystem;
constexpr uint64_t kSteadyFrom = 120;   // the level has started by this frame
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

// The main rows a level is played with: five 64s, or the first run's row (the default gun).
struct MainRow {
    std::vector<int32_t> muzzles;
    std::vector<bool> canShoot;
};
const MainRow kFullRow{{64, 64, 64, 64, 64}, {true, true, true, true, true}};
const MainRow kFirstRunRow{{0, 2, 4, 2, 0}, {false, true, true, true, false}};

// A data folder whose progress is `row` as the main row and `level` to play.
void WithMainRow(const fs::path& dir, int level, const MainRow& main) {
    engine::Application::SetDataPathForTests(dir.string());
    Palvane::User::Prefs::UserPrefs::Init();
    UserData::Init();
    auto row = std::make_shared<Quarrow::User::Data::MetaMuzzleMainCell>();
    row->metaMuzzles = main.muzzles;
    row->canShoot = main.canShoot;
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

void PlayLevel(benchmark::State& state, int level, const MainRow& row = kFullRow) {
    engine::Log::SetEchoToStderr(false);
    Quarrow::App::InstallGame();
    uint64_t frames = 0;
    Quarrow::App::RunReport last;
    std::vector<double> frameTimes;   // microseconds of wall time, every frame of every run
    frameTimes.reserve(size_t(1) << 16);
    const char* traceEnv = std::getenv("HEADLESS_TRACE_FRAME");
    long long traceFirst = -1, traceLast = -1;
    if (traceEnv) {
        traceFirst = traceLast = std::atoll(traceEnv);
        if (const char* dash = std::strchr(traceEnv, '-')) traceLast = std::atoll(dash + 1);
    }
    int64_t run = 0;
    // HEADLESS_TRACE_RUN=K traces the K-th run (from 1) instead of the last.
    const char* runEnv = std::getenv("HEADLESS_TRACE_RUN");
    const int64_t traceRun = runEnv ? std::atoll(runEnv) : int64_t(state.max_iterations);
    uint64_t steadyAllocs = 0, steadyFrames = 0, steadyHullPairs = 0, steadySolidPairs = 0;
    double lastRunAllocs = 0.0;   // the last run's alone: the block cuts made by the first are kept
    double resultFrameAllocs = 0.0;   // the last run's result frame alone
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = OwnFolder(level);
        WithMainRow(dir, level, row);
        state.ResumeTiming();
        {
            engine::Engine engine;
            Quarrow::App::SessionSettings settings;
            settings.seed = 1;
            auto mark = std::chrono::steady_clock::now();
            uint64_t frame = 0, allocsAtSteady = 0, allocsNow = 0, allocsBefore = 0, hullsAtSteady = 0, hullsNow = 0, solidsAtSteady = 0, solidsNow = 0;
            settings.onFrame = [&] {
                const auto now = std::chrono::steady_clock::now();
                frameTimes.push_back(std::chrono::duration<double, std::micro>(now - mark).count());
                mark = now;
                allocsBefore = allocsNow;
                allocsNow = bench_support::Allocations();
                if (const auto* physics = engine.FindService<engine::PhysicsWorld>()) {
                    hullsNow = physics->hullPairsMet();
                    solidsNow = physics->solidPairsMet();
                }
                if (frame == kSteadyFrom) {
                    allocsAtSteady = allocsNow;
                    hullsAtSteady = hullsNow;
                    solidsAtSteady = solidsNow;
                }
                ++frame;   // the frame that comes next
                if (traceFirst >= 0 && run + 1 == traceRun) {
                    const auto next = (long long)frame;
                    bench_support::TraceAllocations(next >= traceFirst && next <= traceLast, next);
                }
            };
            const auto session = Quarrow::App::PlaySession(engine, settings);
            bench_support::TraceAllocations(false);
            ++run;
            if (!session.runs.empty()) last = session.runs.back();
            frames += last.frames;
            if (frame > kSteadyFrom + 1) {
                steadyAllocs += allocsNow - allocsAtSteady;
                steadyFrames += frame - 1 - kSteadyFrom;
                steadyHullPairs += hullsNow - hullsAtSteady;
                steadySolidPairs += solidsNow - solidsAtSteady;
                lastRunAllocs = double(allocsNow - allocsAtSteady) / double(frame - 1 - kSteadyFrom);
                resultFrameAllocs = double(allocsNow - allocsBefore);
            }
        }
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    // The analytics client stays with the data folder of the process's first run and makes its
    // outbox there again when that run's folder has gone: that folder is ours too.
    const fs::path outboxFolder = fs::path(engine::analytics::AnalyticsClient::Instance().settings().outboxPath).parent_path();
    if (outboxFolder.parent_path().filename().string().rfind("quarrow-bench-headless-", 0) == 0) {
        std::error_code ignored;
        fs::remove_all(outboxFolder.parent_path(), ignored);
    }
    state.counters["level"] = level + 1;
    state.counters["won"] = last.result == "win" ? 1 : 0;
    state.counters["game_s"] = last.seconds;
    state.counters["frames"] = double(last.frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = Quantile(frameTimes, 0.50);
    state.counters["p99_us"] = Quantile(frameTimes, 0.99);
    state.counters["allocs_per_frame"] = steadyFrames ? double(steadyAllocs) / double(steadyFrames) : 0.0;
    state.counters["allocs_per_frame_last"] = lastRunAllocs;
    state.counters["allocs_result_frame"] = resultFrameAllocs;
    state.counters["hull_pairs_per_frame"] = steadyFrames ? double(steadyHullPairs) / double(steadyFrames) : 0.0;
    state.counters["solid_pairs_per_frame"] = steadyFrames ? double(steadySolidPairs) / double(steadyFrames) : 0.0;
    state.counters["max_us"] = frameTimes.empty() ? 0.0 : *std::max_element(frameTimes.begin(), frameTimes.end());
    state.SetLabel(last.result);
}

void BM_HeaviestLevel(benchmark::State& state) { PlayLevel(state, HeaviestLevel()); }
BENCHMARK(BM_HeaviestLevel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Room for every shipped level (60 today); indices past the library are skipped.
bool ShippedLevel(benchmark::State& state, int level) {
    if (size_t(level) < Quarrow::Content::ShippedLevelLibrary()->Levels.size()) return true;
    state.SkipWithError("no such level in the shipped library");
    for (auto _ : state) {
    }
    return false;
}

void BM_Level(benchmark::State& state) {
    if (ShippedLevel(state, int(state.range(0)))) PlayLevel(state, int(state.range(0)));
}
BENCHMARK(BM_Level)->DenseRange(0, 79)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every level with the gun a new player starts with: where the merge grid becomes a must.
void BM_LevelFirstGun(benchmark::State& state) {
    if (ShippedLevel(state, int(state.range(0)))) PlayLevel(state, int(state.range(0)), kFirstRunRow);
}
BENCHMARK(BM_LevelFirstGun)->DenseRange(0, 79)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
