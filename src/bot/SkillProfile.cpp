#include "bot/SkillProfile.h"

#include <array>

namespace Quarrow::App {

namespace {

// Where the numbers come from. A person's simple visual reaction is about 0.2 to 0.3 s; picking
// one of several lanes on a phone takes a little longer, and a casual player glancing at the
// screen longer still. The road is about six units across and the character half a unit wide,
// so an aim error of 0.15 units keeps an average thumb inside a lane while 0.3 brushes the next
// block. A comfortable thumb crosses a phone's screen in about half a second (two widths a
// second); a hurried expert's in a third. What a player reads ahead is what stands out on a
// tall phone's screen: about 30 road units, less for someone who looks at the character.
constexpr std::array<SkillProfile, 4> kProfiles{{
    // A first-time player: slow choice reaction (0.35 s), a loose thumb, eyes on the character,
    // and a finger that comes off the glass every few seconds to re-grip.
    {.name = "casual", .reactionDelay = 0.35f, .aimNoise = 0.3f, .aimHold = 0.6f, .fingerSpeed = 1.5f, .readAhead = 24.0f,
     .liftEvery = 8.0f, .liftSeconds = 0.35f},
    // Someone who has played a few levels: the middle of the reaction range (0.25 s), steady
    // enough to stay in a lane, two screen widths a second, a re-grip every quarter minute.
    {.name = "average", .reactionDelay = 0.25f, .aimNoise = 0.15f, .aimHold = 0.5f, .fingerSpeed = 2.0f, .readAhead = 30.0f,
     .liftEvery = 15.0f, .liftSeconds = 0.25f},
    // A practised player: the fast end of the range (0.2 s) because they expect what comes,
    // precise, quick across the screen, reads far, hardly ever lifts.
    {.name = "expert", .reactionDelay = 0.2f, .aimNoise = 0.06f, .aimHold = 0.4f, .fingerSpeed = 3.0f, .readAhead = 38.0f,
     .liftEvery = 40.0f, .liftSeconds = 0.15f},
    // The bot itself: sees at once, steers exactly.
    {.name = "perfect"},
}};

}

std::span<const SkillProfile> SkillProfiles() { return kProfiles; }

const SkillProfile* FindSkillProfile(std::string_view name) {
    for (const SkillProfile& p : kProfiles)
        if (p.name == name) return &p;
    return nullptr;
}

std::string SkillProfileNames() {
    std::string names;
    for (const SkillProfile& p : kProfiles) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

}
