#pragma once
// The game's sounds, all made from numbers at start-up (no sound files): the effects the run and
// the upgrade screen play, and one music loop per scene. Play them through Sounds::Play; they
// go to the engine's mixer when a driver has opened one, and nowhere otherwise (tests).
#include "engine/audio/Synth.h"

namespace Quarrow::Audio {

enum class Sfx { Shot, ShotHeavy, Hit, BlockBreak, Coin, Barrel, EnemyWake, BossRoar, BossFall, Win, Lose, Merge, Buy, Button };
enum class Tune { Run, Upgrade };

class Sounds {
public:
    /// The rendered effect (made on first use, kept for the process).
    static const engine::AudioClipPtr& Clip(Sfx sfx);
    static const engine::AudioClipPtr& Music(Tune tune);

    /// Starts an effect. `volume` 0..1, `pitch` a playback-rate factor. Touches nothing the game
    /// plays by (no shared random numbers, no game time), so a run plays the same with or
    /// without sound.
    static void Play(Sfx sfx, float volume = 1.0f, float pitch = 1.0f, float pan = 0.0f);
    /// A block breaking, the loudest sound of the run: quick breaks in a row climb in pitch
    /// (a whole tone each, up to an octave), a pause lets the climb start again.
    static void PlayBreak(float pan);
    /// Where a sound made at world x = `x` sits between the speakers: the road's outer lanes
    /// well to either side, never hard left or right.
    static float PanAt(float x);
    /// Loops the scene's music (the same tune keeps playing across a scene reload).
    static void PlayMusic(Tune tune);

    /// The patch behind an effect (tests look at its voice cap).
    static engine::SoundPatch Patch(Sfx sfx);
};

}
