#pragma once
// How well the bot plays: the limits of a person's eyes and thumb that the balance lab puts on
// it, so that the difficulty it measures is the difficulty a player meets. `perfect` has none
// of them: the bot then sees the road as it is now, steers exactly and never lifts its finger.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Quarrow::App {

struct SkillProfile {
    std::string_view name = "perfect";
    /// Seconds between something appearing on screen and the bot acting on it: it plans with
    /// what was on screen that long ago.
    float reactionDelay = 0.0f;
    /// Spread of the error on the sideways place it steers to, road units (one standard
    /// deviation; a new error is drawn every `aimHold` seconds, as a thumb settles somewhere).
    float aimNoise = 0.0f;
    float aimHold = 0.5f;
    /// Fastest the finger slides across the screen, screen widths a second; 0: no limit.
    float fingerSpeed = 0.0f;
    /// Road units ahead the bot reads; 0: as far as its planner looks.
    float readAhead = 0.0f;
    /// Short lifts of the finger (the gun stops while it is up): one every `liftEvery` seconds
    /// on average, each `liftSeconds` long; 0: never.
    float liftEvery = 0.0f;
    float liftSeconds = 0.0f;

    bool perfect() const {
        return reactionDelay <= 0.0f && aimNoise <= 0.0f && fingerSpeed <= 0.0f && readAhead <= 0.0f && liftEvery <= 0.0f;
    }
};

/// The named profiles, in the order `--profile` lists them: casual, average, expert, perfect.
std::span<const SkillProfile> SkillProfiles();
/// The profile called `name`, or none.
const SkillProfile* FindSkillProfile(std::string_view name);
/// "casual, average, expert, perfect", for usage texts and errors.
std::string SkillProfileNames();

}
