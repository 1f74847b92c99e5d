#include "analytics/AnalyticsManager.h"

#include "analytics/DictionaryExtensions.h"
#include "engine/core/Log.h"
#include "persistence/UserData.h"
#include "runscene/GameManager.h"

namespace Palvane::Analytics {
namespace {

using Quarrow::User::Data::UserData;

void Report(const std::string& name, const engine::analytics::Parameters& parameters) {
    engine::Log::Info("[AnalyticsManager] Parameters:\n" + DictionaryExtensions::GetString(parameters));
    auto& client = engine::analytics::AnalyticsClient::Instance();
    client.ReportEvent(name, parameters);
    client.SendBuffer();
}

}

engine::analytics::Parameters AnalyticsManager::CommonParameters() {
    const auto& controller = Quarrow::Managers::GameManager::instance;
    const int levelCount = controller ? controller->GetLevelCount() : 0;
    const int level = UserData::CurrentLevel().Value();
    const int played = UserData::TotalPlayed().Value();
    engine::analytics::Parameters p;
    p.Add("level_number", level + 1);
    p.Add("level_name", std::to_string(level + 1) + "_level");
    p.Add("level_count", played);
    p.Add("level_diff", std::string("normal"));
    // The game needs at least one level; with none the loop is reported as the first.
    p.Add("level_loop", levelCount > 0 ? level / levelCount + 1 : 1);
    p.Add("level_random", 0);
    p.Add("level_type", std::string("normal"));
    p.Add("game_mode", std::string("classic"));
    return p;
}

void AnalyticsManager::SendLevelStartedEvent() {
    engine::Log::Info("[AnalyticsManager] SendLevelStartedEvent();");
    Report("level_start", CommonParameters());
}

void AnalyticsManager::SendLevelEndedEvent(float progress, const std::string& result, int passingTime) {
    engine::Log::Info("[AnalyticsManager] SendLevelEndedEvent();");
    engine::analytics::Parameters p = CommonParameters();
    p.Add("time", passingTime);
    p.Add("progress", progress);
    p.Add("continue", 0);
    // The outcome itself is worth having at the collector: it rides along after the table's keys.
    p.Add("result", result);
    Report("level_finish", p);
}

}
