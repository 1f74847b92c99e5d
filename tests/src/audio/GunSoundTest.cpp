// The gun's sound: a dozen or so distinct reports a second at any fire rate, heavier for a
// strong gun; a block break standing well above the shots.
#include "audio/GameSounds.h"
#include "audio/GunSound.h"
#include "engine/audio/detail/Mixer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "player/ShotCadence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Quarrow::Audio::GunSound;
using Quarrow::Audio::Sfx;
using Quarrow::Audio::Sounds;

// Plays a gun with these muzzle rates (bullets a second) for `seconds`, as the muzzles report
// their shots; returns the reports a second and the heard rate at the end.
struct Heard {
    float reportsPerSecond, rate;
};
Heard Fire(const std::vector<int>& rates, float seconds) {
    engine::World world(1.0f / 60.0f);
    GunSound::Reset();
    std::vector<Quarrow::Character::Gun::ShotCadence> muzzles(rates.size());
    const uint64_t before = GunSound::Reports();
    for (float t = 0.0f; t < seconds; t += world.frameTime()) {
        world.Step();
        for (size_t i = 0; i < rates.size(); ++i)
            GunSound::Fired(muzzles[i].Take(1.0f / float(rates[i]), [](float) {}), 0.0f);
    }
    return {float(GunSound::Reports() - before) / seconds, GunSound::Rate()};
}

TEST(GunSound, ReportsStayDistinctAtAnyFireRate) {
    struct Case {
        std::vector<int> rates;
        float fewest, most;   // reports a second
        bool heavy;
    };
    // Shots of several muzzles that leave in the same frame are one report.
    for (const Case& c : {Case{{2}, 2.0f, 2.3f, false},                        // every shot of a slow muzzle
                          Case{{2, 4, 2}, 4.0f, 4.3f, false},                  // the default gun
                          Case{{16, 16, 16}, 8.0f, 13.5f, true},
                          Case{{64, 64, 64, 64, 64}, 10.0f, 13.5f, true}}) {   // a full gun: a rattle, not a drone
        const Heard h = Fire(c.rates, 4.0f);
        EXPECT_GE(h.reportsPerSecond, c.fewest) << c.rates.size() << " muzzles of " << c.rates[0];
        EXPECT_LE(h.reportsPerSecond, c.most) << c.rates.size() << " muzzles of " << c.rates[0];
        EXPECT_EQ(h.rate >= GunSound::kHeavyRate, c.heavy) << "heard rate " << h.rate;
    }
}

float Rms(const engine::AudioClipPtr& clip, float volume) {
    double sum = 0.0;
    for (float s : clip->samples) sum += double(s * volume) * double(s * volume);
    // Over the first 60 ms, where the ear judges a hit's weight.
    return float(std::sqrt(sum / double(std::min<size_t>(clip->samples.size(), 2880))));
}

TEST(GunSound, ABlockBreakIsLouderThanAnyShotAndDucksTheGun) {
    const float loudestShot = std::max(Rms(Sounds::Clip(Sfx::Shot), 0.55f), Rms(Sounds::Clip(Sfx::ShotHeavy), 0.55f));
    const float dB = 20.0f * std::log10(Rms(Sounds::Clip(Sfx::BlockBreak), 1.0f) / loudestShot);
    EXPECT_GT(dB, 6.0f);
    EXPECT_TRUE(Sounds::Clip(Sfx::Shot)->ducked && Sounds::Clip(Sfx::ShotHeavy)->ducked);
    EXPECT_GT(Sounds::Clip(Sfx::BlockBreak)->ducksOthers, Sounds::Clip(Sfx::Hit)->ducksOthers);
    EXPECT_GT(Sounds::Clip(Sfx::Hit)->ducksOthers, 0.0f);
}

}
