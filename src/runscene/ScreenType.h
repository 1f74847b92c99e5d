#pragma once
// The run scene's panels, one of each kind.
#include <cstdint>

enum class ScreenType : int32_t {
    win = 0,    // shown when the level is won
    lose = 1,   // shown when the level is lost
    start = 2,  // the hold-and-drag hint, shown when the opening fade ends
    main = 3,   // the in-run panel, shown at the first touch
};

/// The panel's name for logs and messages ("win", "lose", "start", "main").
inline const char* ToString(ScreenType type) {
    switch (type) {
    case ScreenType::win: return "win";
    case ScreenType::lose: return "lose";
    case ScreenType::start: return "start";
    case ScreenType::main: return "main";
    }
    return "unknown";
}
