#pragma once
// The run scene (build index 0): the road with its look, the runner character, the camera rig,
// the managers (game flow, level builder, libraries) and the canvas with its four panels, the
// coin label and the opening fade. The level itself is placed when the game flow controller
// starts.

#include <functional>
#include <memory>

class PauseMenu;

namespace Quarrow::Level {
class LevelLibrary;
}

namespace Quarrow::Scenes {

inline constexpr int kRunSceneIndex = 0;

/// Names of the result panels' buttons, as tools and the bot look them up.
inline constexpr const char* kNextButtonName = "Next";        // win panel: plays the next level
inline constexpr const char* kRetryButtonName = "Retry";      // lose panel: plays the level again
inline constexpr const char* kUpgradeButtonName = "Upgrade";  // both: opens the upgrade scene
inline constexpr const char* kPauseButtonName = "Pause";      // in-run panel, top right: pauses
inline constexpr const char* kResumeButtonName = "Resume";    // pause panel
inline constexpr const char* kSoundSwitchName = "SoundSwitch";
inline constexpr const char* kMusicSwitchName = "MusicSwitch";
inline constexpr const char* kVibrationSwitchName = "VibrationSwitch";
inline constexpr const char* kShakeSwitchName = "ShakeSwitch";
inline constexpr const char* kAnalyticsSwitchName = "AnalyticsSwitch";

/// A play-test of a level that is not in the shipped library (the level editor's): while
/// `library` is set, the run scene plays level `level` of it and runs `extra` once built.
struct RunSceneOverride {
    std::shared_ptr<Quarrow::Level::LevelLibrary> library;
    int level = 0;
    std::function<void()> extra;
};
RunSceneOverride& PlayTestOverride();

/// The pause panel on a canvas of its own, hidden until its PauseMenu pauses: a dim backdrop
/// that takes every touch, RESUME and the switches. Both scenes have one.
PauseMenu& BuildPausePanel();

/// Registers the run scene under build index 0.
void RegisterRunScene();
/// Builds the run scene into the active scene (what the registered builder runs).
void BuildRunScene();

}
