#include "audio/GunSound.h"

#include "audio/GameSounds.h"
#include "engine/core/Time.h"

#include <cmath>

namespace Quarrow::Audio {

namespace {

// Seconds over which the heard fire rate follows the real one.
constexpr double kRateWindow = 0.4;

struct State {
    double nextReport = -1e9;    // game time the next report may sound
    double rateAt = -1e9;        // game time `energy` was last brought up to date
    double energy = 0.0;         // bullets, fading over kRateWindow
    uint32_t noise = 0x2545F491u;
    uint64_t reports = 0;

    float Uniform(float from, float to) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return from + (to - from) * float(noise >> 8) / float(1u << 24);
    }
    double Decayed(double now) const {
        return now >= rateAt ? energy * std::exp(-(now - rateAt) / kRateWindow) : 0.0;
    }
};

State& Gun() {
    static State state;
    return state;
}

}

void GunSound::Fired(int bullets, float x) {
    if (bullets <= 0) return;
    State& s = Gun();
    const double now = engine::Time::timeAsDouble();
    s.energy = s.Decayed(now) + double(bullets);
    s.rateAt = now;
    if (now < s.nextReport && now >= s.nextReport - 1.0) return;
    // Evenly a dozen a second would be a buzz again; up to 20 % either way reads as a rattle.
    s.nextReport = now + double(s.Uniform(0.8f, 1.2f)) / double(kMostReportsPerSecond);
    ++s.reports;
    const bool heavy = Rate() >= kHeavyRate;
    Sounds::Play(heavy ? Sfx::ShotHeavy : Sfx::Shot, s.Uniform(0.42f, 0.55f), s.Uniform(0.92f, 1.08f), Sounds::PanAt(x));
}

float GunSound::Rate() {
    const State& s = Gun();
    return float(s.Decayed(engine::Time::timeAsDouble()) / kRateWindow);
}

uint64_t GunSound::Reports() { return Gun().reports; }

void GunSound::Reset() {
    State& s = Gun();
    s.nextReport = -1e9;
    s.rateAt = -1e9;
    s.energy = 0.0;
}

}
