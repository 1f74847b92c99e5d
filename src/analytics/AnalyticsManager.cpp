#include "analytics/AnalyticsManager.h"

#include "analytics/DictionaryExtensions.h"
#include "engine/core/Log.h"
#include "persistence/GameSettings.h"
#include "persistence/UserData.h"
#include "runflow/RunFlow.h"

#include <cstdio>
#include <string_view>

namespace Palvane::Analytics {
namespace {

using Quarrow::User::Data::UserData;

// The map of the event being reported and its log line: kept from event to event, so that a
// level's end asks nothing of the heap once the first has been reported.
engine::analytics::Parameters& KeptParameters() {
    static engine::analytics::Parameters parameters;
    return parameters;
}

// The player's switch; on where there are no settings (tools, tests without a start-up).
bool Allowed() {
    using Quarrow::User::Data::GameSettings;
    return !GameSettings::initialized() || GameSettings::Analytics().Value();
}

void Report(std::string_view name, const engine::analytics::Parameters& parameters) {
    AnalyticsManager::ApplySwitch();
    if (!Allowed()) return;
    static std::string line;
    line.assign("[AnalyticsManager] Parameters:\n");
    DictionaryExtensions::AppendString(line, parameters);
    engine::Log::Info(line);
    auto& client = engine::analytics::AnalyticsClient::Instance();
    client.ReportEvent(name, parameters);
    client.SendBuffer();
}

}

void AnalyticsManager::ApplySwitch() { engine::analytics::AnalyticsClient::Instance().SetEnabled(Allowed()); }

void AnalyticsManager::CommonParameters(engine::analytics::Parameters& p) {
    const auto& controller = Quarrow::Managers::RunFlow::active;
    const int levelCount = controller ? controller->GetLevelCount() : 0;
    const int level = UserData::CurrentLevel().Value();
    const int played = UserData::TotalPlayed().Value();
    // "{0}_level" of the level's number
    char name[24];
    const int nameLength = std::snprintf(name, sizeof name, "%d_level", level + 1);
    p.Clear();
    p.Add("level_number", level + 1);
    p.Add("level_name", std::string_view(name, size_t(nameLength)));
    p.Add("level_count", played);
    p.Add("level_diff", "normal");
    // The game needs at least one level; with none the loop is reported as the first.
    p.Add("level_loop", levelCount > 0 ? level / levelCount + 1 : 1);
    p.Add("level_random", 0);
    p.Add("level_type", "normal");
    p.Add("game_mode", "classic");
}

void AnalyticsManager::SendLevelStartedEvent() {
    engine::Log::Info("[AnalyticsManager] SendLevelStartedEvent();");
    auto& p = KeptParameters();
    CommonParameters(p);
    Report("level_start", p);
}

void AnalyticsManager::SendLevelEndedEvent(float progress, std::string_view result, int passingTime) {
    engine::Log::Info("[AnalyticsManager] SendLevelEndedEvent();");
    auto& p = KeptParameters();
    CommonParameters(p);
    p.Add("time", passingTime);
    p.Add("progress", progress);
    p.Add("continue", 0);
    // The outcome itself is worth having at the collector: it rides along after the table's keys.
    p.Add("result", result);
    Report("level_finish", p);
}

}
