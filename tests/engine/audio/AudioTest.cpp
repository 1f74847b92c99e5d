#include "engine/audio/AudioService.h"
#include "engine/audio/detail/Mixer.h"
#include "engine/audio/Synth.h"
#include "engine/core/Files.h"
#include "support/ScratchDir.h"
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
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

// A tone as the textbook writes it: the pitch swept exponentially, the envelope a straight
// attack and then (1 - t)^power, one-pole filtered; every sample computed in double precision.
std::vector<float> TextbookTone(const Tone& t, int rate, size_t size) {
    const int64_t length = std::min<int64_t>(int64_t(size), std::max<int64_t>(1, std::llround(double(t.duration) * rate)));
    std::vector<float> out(size, 0.0f);
    const double attack = std::max(1.0, double(t.attack) * rate);
    double phase = 0.0;
    float filtered = 0.0f;
    for (int64_t i = 0; i < length; ++i) {
        const double u = double(i) / double(length);
        const double freq = double(t.freqFrom) * std::pow(double(t.freqTo) / double(t.freqFrom), u);
        phase += freq / rate;
        const double p = phase - std::floor(phase);
        float wave = 0.0f;
        if (t.wave == Wave::Sine) wave = float(std::sin(2.0 * 3.14159265358979323846 * p));
        if (t.wave == Wave::Triangle) wave = float(4.0 * std::abs(p - 0.5) - 1.0);
        if (t.wave == Wave::Saw) wave = float(2.0 * p - 1.0) * 0.8f;
        const double decay = std::pow(1.0 - (double(i) - attack) / std::max(1.0, double(length) - attack), double(t.decayPower));
        const float envelope = double(i) < attack ? float(double(i) / attack) : float(decay);
        filtered += (wave - filtered) * std::clamp(t.lowpass, 0.001f, 1.0f);
        out[size_t(i)] = std::clamp(filtered * envelope * t.volume, -1.0f, 1.0f);
    }
    return out;
}

// The synthesiser takes short cuts on the hot line (no sweep for a steady pitch, whole powers
// by multiplication, others in single precision): what comes out must still be the tone, to
// well below anything a float sample or an ear tells apart.
TEST(Synth, ShortCutsRenderTheTextbookTone) {
    struct Case { const char* name; Tone tone; };
    const Case cases[] = {
        {"steady sine, whole decay", {.wave = Wave::Sine, .duration = 0.3f, .freqFrom = 440, .freqTo = 440, .volume = 0.8f, .decayPower = 3.0f}},
        {"steady triangle, fractional decay", {.wave = Wave::Triangle, .duration = 0.5f, .freqFrom = 110, .freqTo = 110, .decayPower = 1.2f}},
        {"sliding sine, whole decay", {.wave = Wave::Sine, .duration = 0.25f, .freqFrom = 65, .freqTo = 23, .decayPower = 6.0f}},
        {"sliding saw, fractional decay, slow attack", {.wave = Wave::Saw, .duration = 0.4f, .freqFrom = 900, .freqTo = 700, .attack = 0.1f, .decayPower = 0.8f, .lowpass = 0.3f}},
        {"linear decay", {.wave = Wave::Sine, .duration = 0.1f, .freqFrom = 1000, .freqTo = 1000, .decayPower = 1.0f}},
        {"no decay", {.wave = Wave::Triangle, .duration = 0.1f, .freqFrom = 300, .freqTo = 300, .decayPower = 0.0f}},
    };
    for (const Case& c : cases) {
        SoundPatch patch;
        patch.tones = {c.tone};
        const auto clip = Synthesize(patch, 48000);
        ASSERT_GE(clip->samples.size(), size_t(c.tone.duration * 48000.0f)) << c.name;
        const std::vector<float> expected = TextbookTone(c.tone, 48000, clip->samples.size());
        float worst = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(clip->samples[i] - expected[i]));
        EXPECT_LT(worst, 2e-6f) << c.name;
    }
}

// The level of the next `frames` frames, mixed in device-sized buffers.
float Rms(AudioMixer& mixer, int frames) {
    std::vector<float> block(512 * 2);
    double sum = 0.0;
    for (int done = 0; done < frames; done += 512) {
        const int n = std::min(512, frames - done);
        mixer.Mix(block.data(), n);
        for (int i = 0; i < 2 * n; ++i) sum += double(block[size_t(i)]) * double(block[size_t(i)]);
    }
    return float(std::sqrt(sum / double(2 * frames)));
}

// Gunfire under a hit: the ducked tone falls to the ducker's depth while it sounds, within a
// few milliseconds, and comes back once it has ended; a clip not marked ducked keeps its level.
TEST(AudioMixer, DuckedClipsGiveWayWhileADuckerSounds) {
    for (bool ducked : {true, false}) {
        AudioMixer mixer(48000);
        SoundPatch bed{"bed", {{.wave = Wave::Sine, .duration = 2.0f, .volume = 0.2f, .attack = 0.0f, .decayPower = 0.0f}}, 1};
        bed.ducked = ducked;
        SoundPatch silent{"ducker", {{.wave = Wave::Sine, .duration = 0.2f, .volume = 0.0f}}, 1};
        silent.ducksOthers = 0.7f;
        mixer.Play(Synthesize(bed));
        const float alone = Rms(mixer, 4800);
        mixer.Play(Synthesize(silent));
        Rms(mixer, 480);   // 10 ms to get there
        const float under = Rms(mixer, 2400);
        Rms(mixer, 4800 + 24000);   // the ducker ends; half a second to recover
        const float after = Rms(mixer, 4800);
        if (ducked) {
            EXPECT_NEAR(under / alone, 0.3f, 0.03f);
            EXPECT_NEAR(after / alone, 1.0f, 0.03f);
        } else {
            EXPECT_NEAR(under / alone, 1.0f, 0.01f);
        }
    }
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

// The log of sounds started, read beside a recording of the output: each line is timed in the
// frames the device has pulled, names the clip and its bus, and only sounds that did start
// are written (a music loop asked for again keeps going and writes nothing).
TEST(AudioService, TheStartLogTimesEachSoundByTheOutputsFrames) {
    test_support::ScratchDir scratch("quarrow-audio-log");
    AudioService audio;
    ASSERT_TRUE(audio.Open(AudioService::Device::Dummy));
    EXPECT_FALSE(audio.LogStartsTo((scratch / "missing" / "starts.txt").string()));
    ASSERT_TRUE(audio.LogStartsTo((scratch / "starts.txt").string()));

    SoundPatch loop = Shot();
    loop.name = "run music";
    const auto music = Synthesize(loop);
    auto frames = [&] { return audio.WithMixer([](AudioMixer& m) { return m.framesMixed(); }); };
    audio.PlayMusic(music);
    audio.PlayMusic(music);
    const uint64_t before = frames();
    ASSERT_TRUE(audio.Play(Synthesize(Shot())));
    const uint64_t after = frames();
    for (int i = 0; i < 100 && frames() < after + 4800; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(frames(), after + 4800) << "the device never pulled the samples";
    audio.SetBusOn(AudioBus::Effects, false);
    EXPECT_FALSE(audio.Play(Synthesize(Shot())));
    audio.SetBusOn(AudioBus::Effects, true);
    ASSERT_TRUE(audio.Play(Synthesize(Shot())));
    audio.Close();
    ASSERT_TRUE(audio.LogStartsTo(""));

    const auto text = files::ReadWhole((scratch / "starts.txt").string(), 1 << 16);
    ASSERT_TRUE(text);
    std::istringstream lines(*text);
    std::vector<std::pair<double, std::string>> starts;
    double t = 0.0;
    std::string bus, name;
    while (lines >> t >> bus && std::getline(lines >> std::ws, name)) starts.emplace_back(t, bus + " " + name);
    ASSERT_EQ(starts.size(), 3u) << *text;
    EXPECT_EQ(starts[0].second, "music run music");
    EXPECT_EQ(starts[1].second, "effects shot");
    EXPECT_EQ(starts[2].second, "effects shot");
    EXPECT_GE(starts[1].first, double(before) / 48000.0 - 1e-4);
    EXPECT_LE(starts[1].first, double(after) / 48000.0 + 1e-4);
    EXPECT_GE(starts[2].first, starts[1].first + 0.1);
}

}
}
