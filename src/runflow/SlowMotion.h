#pragma once
// A slow-motion beat: game time runs slow for a moment of real time, then speeds up again,
// as the boss falls. It gives the time scale back only if nothing else changed it meanwhile
// (a pause keeps its stop), and a scene that ends during the beat ends the beat with it.
#include "engine/core/Component.h"
#include "engine/routine/Routine.h"

class SlowMotion : public engine::Behaviour {
public:
    float scale = 0.3f;       // the time scale of the beat
    float hold = 0.45f;       // seconds of real time at that scale
    float ramp = 0.25f;       // seconds of real time back to full speed

    /// The run scene's beat, or none.
    static SlowMotion* Current();
    /// Plays the run scene's beat, when there is one.
    static void Play();

    /// Starts the beat (a beat in progress carries on).
    void Beat();
    bool Playing() const { return playing_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine Run();
    void Restore();

    bool playing_ = false;
    float before_ = 1.0f;   // the time scale the beat found
    float set_ = 1.0f;      // the time scale the beat last set
};
