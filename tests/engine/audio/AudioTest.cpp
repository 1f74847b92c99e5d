#include "engine/audio/AudioService.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace engine {
namespace {

SoundPatch Shot() {
    SoundPatch p;
    p.name = "shot";
    p.tones = {{.wave = Wave::Square, .duration = 0.05f, .freqFrom = 1400, .freqTo = 500, .volume = 0.9f},
               {.wave = Wave::Noise, .duration = 0.04f, .volume = 0.6f}};
    p.maxVoices = 3;
    return p;
}

float Peak(const std::vector<float>& block) {
    float peak = 0.0f;
    for (float s : block) peak = std::max(peak, std::abs(s));
    return peak;
}

// A full gun: five muzzles of 64 start 320 shots a second, over a boom and the music.
TEST(AudioMixer, AFullGunStaysUnderTheCeilingWithinTheVoiceCaps) {
    AudioMixer mixer(48000);
    auto shot = Synthesize(Shot());
    SoundPatch boomPatch{"boom", {{.wave = Wave::Noise, .duration = 0.8f, .volume = 1.0f, .lowpass = 0.2f}}, 8};
    auto boom = Synthesize(boomPatch);
    mixer.PlayMusic(ComposeLoop("loop", 120, 1, {{{.wave = Wave::Saw, .volume = 0.9f}, {{0, 4, 45}}}}), 1.0f);

    std::vector<float> block(2 * 150);   // 150 frames: 1/320 s at 48 kHz
    float peak = 0.0f;
    int mostVoices = 0;
    for (int i = 0; i < 640; ++i) {
        mixer.Play(shot, 1.0f, 1.0f, float(i % 5 - 2) * 0.4f);
        if (i % 16 == 0) mixer.Play(boom);
        mixer.Mix(block.data(), 150);
        peak = std::max(peak, Peak(block));
        mostVoices = std::max(mostVoices, mixer.effectVoices());
    }
    EXPECT_LE(peak, 0.951f) << "the sum reached the hard clip";
    EXPECT_GT(peak, 0.3f) << "the burst should be loud, not silenced";
    EXPECT_LE(mostVoices, AudioMixer::kMaxVoices);
    EXPECT_LE(mostVoices, shot->maxVoices + boom->maxVoices);
    EXPECT_EQ(mixer.started(), 640u + 40u);
}

TEST(AudioMixer, MusicLoopsAndSwitchedOffBusesAreSilent) {
    AudioMixer mixer(48000);
    auto loop = ComposeLoop("loop", 240, 1, {{{.wave = Wave::Sine, .volume = 0.5f, .attack = 0.0f, .decayPower = 0.0f}, {{0, 4, 69}}}});
    ASSERT_EQ(loop->samples.size(), 48000u);   // one bar of four beats at 240 bpm: one second
    mixer.PlayMusic(loop);
    std::vector<float> block(2 * 4800);
    for (int i = 0; i < 25; ++i) mixer.Mix(block.data(), 4800);   // two and a half loops
    EXPECT_GT(Peak(block), 0.1f) << "the loop stopped after its first pass";

    mixer.SetBusOn(AudioBus::Music, false);
    mixer.Mix(block.data(), 4800);
    EXPECT_EQ(Peak(block), 0.0f);

    auto shot = Synthesize(Shot());
    mixer.SetBusOn(AudioBus::Effects, false);
    EXPECT_FALSE(mixer.Play(shot));
    mixer.SetBusOn(AudioBus::Effects, true);
    EXPECT_TRUE(mixer.Play(shot));
    EXPECT_FALSE(mixer.Play(nullptr));
}

// Sound must never change how a game plays: noise has its own generator.
TEST(Synth, IsRepeatableAndLeavesTheGamesRandomNumbersAlone) {
    Random::InitState(7);
    const float expected = Random::Range(0.0f, 1.0f);
    Random::InitState(7);
    auto a = Synthesize(Shot());
    auto b = Synthesize(Shot());
    EXPECT_EQ(a->samples, b->samples);
    EXPECT_EQ(Random::Range(0.0f, 1.0f), expected);
    EXPECT_NEAR(a->seconds(), 0.05f, 0.001f);
    EXPECT_NEAR(MidiToHz(81), 880.0f, 0.01f);
}

// The dummy driver runs the audio thread without a sound card: headless runs and tests use it.
TEST(AudioService, TheDummyDeviceMixesOnItsOwnThread) {
    AudioService audio;
    ASSERT_TRUE(audio.Open(AudioService::Device::Dummy));
    EXPECT_EQ(audio.driverName(), "dummy");
    ASSERT_TRUE(audio.Play(Synthesize(Shot())));
    bool finished = false;
    for (int i = 0; i < 100 && !finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        finished = audio.WithMixer([](AudioMixer& m) { return m.effectVoices() == 0; });
    }
    EXPECT_TRUE(finished) << "the device never pulled the samples";
    audio.Close();
    EXPECT_FALSE(audio.isOpen());
    EXPECT_TRUE(audio.Play(Synthesize(Shot())));   // closed: still accepted, just not heard
}

}
}
