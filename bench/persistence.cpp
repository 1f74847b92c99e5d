// Save and Load of the progress store beside the floor they stand on: a plain write of the same
// bytes to a temporary file renamed over the target, and a plain read of the same file.
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/UserPrefs.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Palvane::User::Prefs::UserPrefs;
using Quarrow::User::Data::MetaMuzzleCell;
using Quarrow::User::Data::MetaMuzzleCellPtr;

// The setup runs once per process, on the first call, because it initialises a function-local
// static. Benchmarks that use the store therefore call this before their loop, even where they
// drop the result, which keeps the setup out of the timing and lets a filter pick any of them
// alone. The process id in the name keeps concurrent runs apart.
const std::string& Folder() {
    static const std::string folder = [] {
        fs::path dir = fs::temp_directory_path() / ("quarrow-bench-persistence-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests(dir.string());
        UserPrefs::Init();
        // The handler captures nothing, since atexit takes a plain function pointer, so it asks
        // the store for its folder again and removes that folder's parent.
        std::atexit([] { fs::remove_all(fs::path(UserPrefs::folderPath()).parent_path()); });
        return UserPrefs::folderPath();
    }();
    return folder;
}

MetaMuzzleCellPtr Grid() {
    auto grid = std::make_shared<MetaMuzzleCell>();
    // Values cycle through 2, 4, 8, 16, 32, 64: i = 5 gives 2 << 5 = 64, i = 6 starts again at 2,
    // and the last, i = 14, gives 8.
    for (int i = 0; i < 15; ++i) grid->dataList.push_back({2 << (i % 6), i});
    return grid;
}

void PlainWriteRename(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces the target in one step.
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The order matters: the file is written in full and closed before the rename exposes it. A
    // short write counts as a failure, and any failure aborts the process rather than yield a
    // meaningless time.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::close(fd) != 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0)
        std::abort();
}

// One read call into a 4096-byte buffer, so the file must fit in that. A failed open or read gives
// n = -1 and an empty result.
std::vector<uint8_t> PlainRead(const std::string& path) {
    std::vector<uint8_t> bytes(4096);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(size_t(n < 0 ? 0 : n));
    return bytes;
}

void BM_SaveInt(benchmark::State& state) {
    Folder();
    int32_t v = 0;
    // The value grows on each pass, so successive saves never carry the same number.
    for (auto _ : state) UserPrefs::Save<int32_t>("coins", ++v);
}
void BM_FloorWriteRenameInt(benchmark::State& state) {
    std::string path = Folder() + "/floor-coins.int32";
    auto bytes = engine::serial::Serialize<int32_t>(10);
    for (auto _ : state) PlainWriteRename(path, bytes);
}
void BM_LoadInt(benchmark::State& state) {
    Folder();
    UserPrefs::Save<int32_t>("coins", 10);
    for (auto _ : state) benchmark::DoNotOptimize(UserPrefs::Load<int32_t>("coins", 0));
}
void BM_FloorReadInt(benchmark::State& state) {
    std::string path = Folder() + "/floor-coins.int32";
    // Writes its own input, so it does not depend on the write benchmark having run.
    PlainWriteRename(path, engine::serial::Serialize<int32_t>(10));
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead(path));
}

void BM_SaveGrid(benchmark::State& state) {
    Folder();
    auto grid = Grid();
    for (auto _ : state) UserPrefs::Save<MetaMuzzleCellPtr>("meta-cells", grid);
}
void BM_FloorWriteRenameGrid(benchmark::State& state) {
    std::string path = Folder() + "/floor-meta-cells.metamuzzlecell";
    auto bytes = engine::serial::Serialize<MetaMuzzleCellPtr>(Grid());
    for (auto _ : state) PlainWriteRename(path, bytes);
}
void BM_LoadGrid(benchmark::State& state) {
    Folder();
    UserPrefs::Save<MetaMuzzleCellPtr>("meta-cells", Grid());
    for (auto _ : state) benchmark::DoNotOptimize(UserPrefs::Load<MetaMuzzleCellPtr>("meta-cells", nullptr));
}
void BM_FloorReadGrid(benchmark::State& state) {
    std::string path = Folder() + "/floor-meta-cells.metamuzzlecell";
    PlainWriteRename(path, engine::serial::Serialize<MetaMuzzleCellPtr>(Grid()));
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead(path));
}

// The serialiser alone, without the file system.
void BM_SerializeGrid(benchmark::State& state) {
    auto grid = Grid();
    for (auto _ : state) benchmark::DoNotOptimize(engine::serial::Serialize<MetaMuzzleCellPtr>(grid));
}
void BM_DeserializeGrid(benchmark::State& state) {
    auto bytes = engine::serial::Serialize<MetaMuzzleCellPtr>(Grid());
    for (auto _ : state) benchmark::DoNotOptimize(engine::serial::Deserialize<MetaMuzzleCellPtr>(bytes));
}
// Its two halves: the bounded reader that makes a document of the bytes, and the typed binding.
void BM_ReadDocumentGrid(benchmark::State& state) {
    auto bytes = engine::serial::Serialize<MetaMuzzleCellPtr>(Grid());
    for (auto _ : state) benchmark::DoNotOptimize(engine::serial::ReadDocument(bytes));
}
void BM_FromDocumentGrid(benchmark::State& state) {
    // Parsed once ahead of the loop, which leaves only the binding to be timed.
    auto document = engine::serial::ReadDocument(engine::serial::Serialize<MetaMuzzleCellPtr>(Grid()));
    for (auto _ : state) benchmark::DoNotOptimize(engine::serial::FromDocument<MetaMuzzleCellPtr>(document));
}

// Benchmarks run in registration order, so each store operation is reported directly above its
// floor.
BENCHMARK(BM_SaveInt);
BENCHMARK(BM_FloorWriteRenameInt);
BENCHMARK(BM_LoadInt);
BENCHMARK(BM_FloorReadInt);
BENCHMARK(BM_SaveGrid);
BENCHMARK(BM_FloorWriteRenameGrid);
BENCHMARK(BM_LoadGrid);
BENCHMARK(BM_FloorReadGrid);
BENCHMARK(BM_SerializeGrid);
BENCHMARK(BM_DeserializeGrid);
BENCHMARK(BM_ReadDocumentGrid);
BENCHMARK(BM_FromDocumentGrid);

}
