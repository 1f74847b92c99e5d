#pragma once
// The gun's sound. A muzzle reports every frame it fires; the gun answers with at most a dozen
// or so reports a second, spaced a little unevenly and each a little different in pitch and
// loudness, so a gun of five 64s is a rattle of distinct shots rather than one tone. The body
// of the report follows the fire rate: a light crack for a weak gun, a heavy burst for a full
// one. Sounds sit where the gun is, between the speakers.
//
// Nothing here touches what the game plays by: the spacing and the variation come from a
// generator of the gun sound's own, and game time is only read.
#include <cstdint>

namespace Quarrow::Audio {

class GunSound {
public:
    static constexpr float kMostReportsPerSecond = 13.0f;
    /// From this many bullets a second the gun sounds heavy.
    static constexpr float kHeavyRate = 24.0f;

    /// `bullets` left a muzzle this frame at world x = `x`.
    static void Fired(int bullets, float x);
    /// The gun's fire rate as the sound hears it, bullets a second (decays when it stops).
    static float Rate();
    /// Reports made since the process began (tests).
    static uint64_t Reports();
    /// Forgets the rate and the spacing (a new scene).
    static void Reset();
};

}
