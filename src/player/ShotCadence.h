#pragma once
// The rhythm of one muzzle: it keeps the game time at which the muzzle is ready again and,
// each frame it is asked to fire, hands out every shot that time allows. A muzzle with a
// cool-down of 1/64 s fires 64 times a second at 30, 60 or 120 frames a second alike; a shot
// that fell due part-way through the frame reports its age, so its bullet can be set where
// it would be had it left on time.
#include "engine/core/Time.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Quarrow::Character::Gun {

class ShotCadence {
public:
    /// Most shots one frame hands out, so a long hitch cannot bury the scene in bullets.
    static constexpr int kMaxShotsPerFrame = 64;

    /// Fires every shot due by now: `fire(age)` once per shot, oldest first, with the seconds
    /// of game time since it fell due (0 for a shot due this instant). `cooldown` is the wait
    /// after each shot, seconds of game time; 0 or less fires once per frame. Returns the count.
    template <class Fire> int Take(float cooldown, Fire&& fire) {
        const double now = engine::Time::timeAsDouble();
        const uint64_t frame = engine::Time::frameCount();
        // A muzzle nobody asked last frame (finger up, switched off) was idle: it fires now,
        // whenever it became ready.
        const bool held = askedFrame_ + 1 == frame || askedFrame_ == frame;
        askedFrame_ = frame;
        double due = held ? std::max(readyAt_, now - double(engine::Time::deltaTime())) : std::max(readyAt_, now);
        if (due > now + kSlack) return 0;
        int shots = 0;
        if (cooldown <= 0.0f) {
            fire(float(std::max(0.0, now - due)));
            readyAt_ = now + kSlack * 2.0;   // again next frame
            return 1;
        }
        while (due <= now + kSlack && shots < kMaxShotsPerFrame) {
            fire(float(std::max(0.0, now - due)));
            ++shots;
            due += double(cooldown);
        }
        // Past the cap the rest of the backlog is forgiven rather than carried into the next frame.
        readyAt_ = due <= now + kSlack ? now + double(cooldown) : due;
        return shots;
    }

    /// Ready at once, as a muzzle that was never fired.
    void Reset() {
        readyAt_ = -std::numeric_limits<double>::infinity();
        askedFrame_ = kNever;
    }
    /// True while the cool-down after the last shot runs.
    bool Cooling() const { return readyAt_ > engine::Time::timeAsDouble() + kSlack; }
    /// Game time at which the next shot may leave, seconds.
    double ReadyAt() const { return readyAt_; }

private:
    // Sums of frame times drift by a few ulps; a shot due within this much of now is due now.
    static constexpr double kSlack = 1e-7;
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() - 1;
    double readyAt_ = -std::numeric_limits<double>::infinity();
    uint64_t askedFrame_ = kNever;
};

}
