// The content loader against the files that once made it slow: the shipped level library, a
// file of many fields in one object (the repeated-field check and the field insertion must stay
// linear), and a list at its length limit. Each is the text in memory, parsed and checked.
#include "content/LibraryFiles.h"
#include "content/detail/Json.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Shipped() {
    std::ifstream in(std::string(QUARROW_ASSET_DIR) + "/levels.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// {"Levels": [], "x": {"k0": 0, ...}}: refused at "x" once the whole object is read.
std::string ManyFields(int count) {
    std::string text = R"({"Levels": [], "x": {)";
    for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": 0";
    return text + "}}";
}

void ParseOrRefuse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(Quarrow::Content::ParseLevelLibrary(text));
        } catch (const Quarrow::Content::ContentFileError&) {
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ShippedLevels(benchmark::State& state) { ParseOrRefuse(state, Shipped()); }
BENCHMARK(BM_ShippedLevels)->Unit(benchmark::kMillisecond);

void BM_ManyFieldsInOneObject(benchmark::State& state) {
    ParseOrRefuse(state, ManyFields(int(state.range(0))));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManyFieldsInOneObject)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ListAtItsLimit(benchmark::State& state) {
    std::string text = R"({"Levels": [{"blocks": [)";
    for (std::size_t i = 0; i < Quarrow::Content::detail::kMaxListLength; ++i) text += i ? ",1" : "1";
    ParseOrRefuse(state, text + "]}]}");
}
BENCHMARK(BM_ListAtItsLimit)->Unit(benchmark::kMillisecond);

}
