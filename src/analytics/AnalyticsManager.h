#pragma once
// Level start and level end, reported to the analytics client with their parameter maps.
#include "engine/analytics/Analytics.h"

#include <string>
#include <string_view>

namespace Palvane::Analytics {

class AnalyticsManager {
public:
    static constexpr const char* WinResult = "win";
    static constexpr const char* LoseResult = "lose";
    static constexpr const char* LeaveResult = "leave";

    static void SendLevelStartedEvent();
    static void SendLevelEndedEvent(float progress, std::string_view result, int passingTime);
    /// Hands the player's ANALYTICS switch to the client: off, nothing is reported and what
    /// waits in the outbox is dropped. Reporting looks at the switch too.
    static void ApplySwitch();

    /// Makes `p` the eight parameters both events share, from the progress record and the level
    /// count (its storage is reused).
    static void CommonParameters(engine::analytics::Parameters& p);
};

}
