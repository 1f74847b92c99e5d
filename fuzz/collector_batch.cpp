// Feeds any bytes to the collector's batch check: it must answer 200 with events or a 4xx with a
// one-line reason, never crash or throw; an accepted batch must be accepted again, the same, when
// its events are written back as the uploader would send them.
#include "collector/EventBatch.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Quarrow::Collector;
    const ParsedBatch batch = ParseBatch(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!batch.ok()) {
        if (batch.status < 400 || batch.status > 499 || batch.reason.empty() || batch.reason.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    nlohmann::json events = nlohmann::json::array();
    for (const auto& e : batch.events)
        events.push_back({{"id", e.id},
                          {"event", e.event},
                          {"player", e.player},
                          {"session", e.session},
                          {"time", e.time},
                          {"params", nlohmann::json::parse(e.params)}});
    const ParsedBatch again = ParseBatch(nlohmann::json{{"events", events}}.dump());
    if (!again.ok() || again.events.size() != batch.events.size()) std::abort();
    for (size_t i = 0; i < batch.events.size(); ++i)
        if (again.events[i].id != batch.events[i].id || again.events[i].timeMs != batch.events[i].timeMs ||
            again.events[i].levelNumber != batch.events[i].levelNumber || again.events[i].result != batch.events[i].result)
            std::abort();
    return 0;
}
