#include "audio/GameSounds.h"

#include "engine/audio/AudioService.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <array>
#include <mutex>

namespace Quarrow::Audio {

using engine::Tone;
using engine::Wave;

namespace {

constexpr int kSfxCount = int(Sfx::Button) + 1;
// Breaks closer together than this make a streak that climbs in pitch.
constexpr double kBreakStreakSeconds = 0.6;

// A note's frequency by its MIDI number.
float Hz(int midi) { return engine::MidiToHz(midi); }

// Fields not set here keep Tone's defaults; callers adjust attack, decay, vibrato or lowpass on
// the result. Effects pass real times and frequencies. The music instruments pass 0 for the times
// and ratios around 1 for the frequencies, because their notes carry position, length and pitch.
Tone Blip(Wave wave, float start, float duration, float from, float to, float volume) {
    Tone t;
    t.wave = wave;
    t.start = start;
    t.duration = duration;
    t.freqFrom = from;
    t.freqTo = to;
    t.volume = volume;
    return t;
}

// Noise has no pitch to slide, so both frequencies are just 1. The deep sounds use the small
// lowpass values: the barrel has 0.12, the shot 0.6.
Tone Boom(float start, float duration, float volume, float lowpass) {
    Tone t = Blip(Wave::Noise, start, duration, 1.0f, 1.0f, volume);
    t.lowpass = lowpass;
    t.decayPower = 2.5f;
    return t;
}

engine::AudioClipPtr RunLoop() {
    // 112 beats a minute, four bars: a bouncy bass, a bright arpeggio, a soft hat on the off-beats.
    engine::MusicTrack bass;
    bass.instrument = Blip(Wave::Triangle, 0, 0, 1, 1, 0.32f);
    bass.instrument.decayPower = 1.2f;
    const int roots[4] = {45, 41, 43, 40};   // A, F, G, E
    // Positions count beats from the start of the loop. Odd beats go up an octave, so the first
    // bar plays 45, 57, 45, 57, and the last beat of the third bar is note 55 at position 11.
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
            bass.notes.push_back({float(bar * 4 + beat), 0.9f, roots[bar] + (beat % 2 ? 12 : 0)});

    engine::MusicTrack arp;
    arp.instrument = Blip(Wave::Square, 0, 0, 1, 1, 0.07f);
    arp.instrument.decayPower = 3.0f;
    const int chords[4][3] = {{69, 72, 76}, {65, 69, 72}, {67, 71, 74}, {64, 68, 71}};
    // Eight half-beat steps cycle through the three chord notes, with the last two an octave
    // higher. The first bar gives 69, 72, 76, 69, 72, 76, 81, 84.
    for (int bar = 0; bar < 4; ++bar)
        for (int step = 0; step < 8; ++step)
            arp.notes.push_back({float(bar * 4) + float(step) * 0.5f, 0.45f, chords[bar][step % 3] + (step >= 6 ? 12 : 0)});

    engine::MusicTrack hat;
    hat.instrument = Boom(0, 0, 0.05f, 0.9f);
    hat.instrument.decayPower = 6.0f;
    for (int i = 0; i < 16; ++i) hat.notes.push_back({float(i) + 0.5f, 0.12f, 0});

    engine::MusicTrack kick;
    kick.instrument = Blip(Wave::Sine, 0, 0, 1, 0.35f, 0.35f);
    kick.instrument.decayPower = 3.0f;
    for (int i = 0; i < 16; i += 2) kick.notes.push_back({float(i), 0.25f, 36});
    // All four tracks fill the same 16 beats, about 8.6 seconds at 112 beats a minute.
    return engine::ComposeLoop("run music", 112.0f, 4, {bass, arp, hat, kick});
}

engine::AudioClipPtr UpgradeLoop() {
    // Slower and calmer for the workshop: soft pads and a music-box melody.
    engine::MusicTrack pad;
    pad.instrument = Blip(Wave::Triangle, 0, 0, 1, 1, 0.12f);
    pad.instrument.attack = 0.3f;
    pad.instrument.decayPower = 0.8f;
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int bar = 0; bar < 4; ++bar)
        for (int n : chords[bar]) pad.notes.push_back({float(bar * 4), 4.0f, n});

    engine::MusicTrack bell;
    bell.instrument = Blip(Wave::Sine, 0, 0, 1, 1, 0.16f);
    bell.instrument.decayPower = 2.5f;
    // Each group of four notes uses the tones of that bar's pad chord, mostly an octave up: 72,
    // 76, 79 over 60, 64, 67. Changing a chord means changing its four melody notes too.
    const int melody[16] = {72, 76, 79, 76, 69, 72, 76, 72, 65, 69, 72, 69, 67, 71, 74, 79};
    for (int i = 0; i < 16; ++i) bell.notes.push_back({float(i), 0.9f, melody[i]});
    return engine::ComposeLoop("upgrade music", 92.0f, 4, {pad, bell});
}

engine::AudioService* Output() {
    if (!engine::Engine::HasCurrent()) return nullptr;
    auto* audio = engine::Engine::Current().FindService<engine::AudioService>();
    if (!audio || !audio->isOpen()) return nullptr;
    // QUARROW_SOUND_LOG=FILE appends a line for every sound started (scripts/sound_table.py
    // reads it beside a recording of the output).
    static const engine::AudioService* logging = nullptr;
    if (logging != audio) {
        logging = audio;
        if (const char* path = std::getenv("QUARROW_SOUND_LOG"); path && *path) audio->LogStartsTo(path);
    }
    return audio;
}

}

engine::SoundPatch Sounds::Patch(Sfx sfx) {
    engine::SoundPatch p;
    switch (sfx) {
        case Sfx::Shot:
            // A light gun's report: a dry crack over a short low thump. The gun's sound plays at
            // most a dozen of them a second however fast it fires (GunSound).
            p.name = "shot";
            p.tones = {Boom(0, 0.05f, 0.3f, 0.55f), Blip(Wave::Triangle, 0, 0.07f, 240, 80, 0.32f),
                       Boom(0, 0.012f, 0.16f, 0.95f)};
            p.ducked = true;
            p.maxVoices = 4;
            break;
        case Sfx::ShotHeavy: {
            // A full gun's burst: the same crack over a deeper, longer body, so a strong gun
            // sounds heavier rather than faster.
            p.name = "heavy shot";
            Tone body = Blip(Wave::Sine, 0, 0.11f, 150, 55, 0.4f);
            body.decayPower = 1.6f;
            p.tones = {Boom(0, 0.09f, 0.32f, 0.3f), body, Boom(0, 0.015f, 0.18f, 0.9f)};
            p.ducked = true;
            p.maxVoices = 4;
            break;
        }
        case Sfx::Hit:
            p.name = "hit";
            p.tones = {Blip(Wave::Triangle, 0, 0.06f, 620, 320, 0.3f), Boom(0, 0.02f, 0.1f, 0.8f)};
            p.ducksOthers = 0.45f;
            p.maxVoices = 4;
            break;
        case Sfx::BlockBreak:
            // The loudest thing on the road: a crunch, a boom and a falling square, ducking the
            // gun well under it.
            p.name = "block break";
            p.tones = {Boom(0, 0.34f, 0.85f, 0.28f), Blip(Wave::Square, 0, 0.16f, 330, 95, 0.3f),
                       Boom(0, 0.05f, 0.45f, 0.85f), Blip(Wave::Triangle, 0.02f, 0.18f, 660, 880, 0.22f)};
            p.ducksOthers = 0.7f;
            p.maxVoices = 4;
            break;
        case Sfx::Coin:
            p.name = "coin";
            p.tones = {Blip(Wave::Square, 0, 0.07f, Hz(83), Hz(83), 0.1f), Blip(Wave::Square, 0.06f, 0.16f, Hz(88), Hz(88), 0.1f)};
            p.maxVoices = 4;
            break;
        case Sfx::Barrel:
            p.name = "barrel";
            p.tones = {Boom(0, 0.9f, 0.8f, 0.12f), Blip(Wave::Sine, 0, 0.5f, 110, 35, 0.5f)};
            p.ducksOthers = 0.75f;
            p.maxVoices = 3;
            break;
        case Sfx::EnemyWake:
            p.name = "enemy wake";
            p.tones = {Blip(Wave::Saw, 0, 0.22f, 180, 420, 0.2f)};
            p.tones[0].vibratoHz = 18.0f;
            p.tones[0].vibratoDepth = 0.06f;
            p.maxVoices = 3;
            break;
        case Sfx::BossRoar: {
            p.name = "boss roar";
            Tone growl = Blip(Wave::Saw, 0, 1.1f, 95, 70, 0.35f);
            growl.attack = 0.08f;
            growl.decayPower = 1.2f;
            growl.vibratoHz = 9.0f;
            growl.vibratoDepth = 0.08f;
            growl.lowpass = 0.3f;
            p.tones = {growl, Boom(0, 0.9f, 0.25f, 0.08f)};
            p.maxVoices = 1;
            break;
        }
        case Sfx::BossFall:
            p.name = "boss fall";
            p.tones = {Blip(Wave::Saw, 0, 0.9f, 160, 40, 0.3f), Boom(0.35f, 0.9f, 0.7f, 0.1f)};
            p.tones[0].lowpass = 0.35f;
            p.maxVoices = 1;
            break;
        case Sfx::Win: {
            p.name = "win";
            const int notes[5] = {72, 76, 79, 84, 88};
            for (int i = 0; i < 5; ++i) p.tones.push_back(Blip(Wave::Square, 0.11f * float(i), i == 4 ? 0.6f : 0.16f, Hz(notes[i]), Hz(notes[i]), 0.11f));
            p.tones.push_back(Blip(Wave::Triangle, 0.44f, 0.7f, Hz(60), Hz(60), 0.25f));
            p.maxVoices = 1;
            break;
        }
        case Sfx::Lose: {
            p.name = "lose";
            const int notes[3] = {67, 63, 58};
            for (int i = 0; i < 3; ++i) p.tones.push_back(Blip(Wave::Saw, 0.22f * float(i), i == 2 ? 0.7f : 0.22f, Hz(notes[i]), Hz(notes[i]) * (i == 2 ? 0.94f : 1.0f), 0.14f));
            p.maxVoices = 1;
            break;
        }
        case Sfx::Merge:
            p.name = "merge";
            p.tones = {Blip(Wave::Sine, 0, 0.18f, 440, 880, 0.3f), Blip(Wave::Triangle, 0.08f, 0.25f, 880, 1320, 0.18f)};
            p.maxVoices = 2;
            break;
        case Sfx::Buy:
            p.name = "buy";
            p.tones = {Blip(Wave::Square, 0, 0.06f, Hz(76), Hz(76), 0.1f), Blip(Wave::Square, 0.05f, 0.06f, Hz(81), Hz(81), 0.1f),
                       Blip(Wave::Triangle, 0.1f, 0.2f, Hz(88), Hz(88), 0.2f)};
            p.maxVoices = 2;
            break;
        case Sfx::Button:
            p.name = "button";
            p.tones = {Blip(Wave::Sine, 0, 0.05f, 900, 700, 0.25f)};
            p.maxVoices = 2;
            break;
    }
    return p;
}

// The first call makes the clips of all effects, whichever one is asked for. call_once makes other
// threads wait until the array is filled; after that it is only read, so the returned reference
// stays valid.
const engine::AudioClipPtr& Sounds::Clip(Sfx sfx) {
    static std::array<engine::AudioClipPtr, kSfxCount> clips;
    static std::once_flag made;
    std::call_once(made, [] {
        for (int i = 0; i < kSfxCount; ++i) clips[size_t(i)] = engine::Synthesize(Patch(Sfx(i)), 48000, uint32_t(i + 1));
    });
    return clips[size_t(sfx)];
}

// Each loop is composed the first time its scene plays it (a fifth of a second of work).
const engine::AudioClipPtr& Sounds::Music(Tune tune) {
    // Each static sits in its own branch, so asking for one tune does not compose the other.
    if (tune == Tune::Run) {
        static const engine::AudioClipPtr run = RunLoop();
        return run;
    }
    static const engine::AudioClipPtr upgrade = UpgradeLoop();
    return upgrade;
}

void Sounds::Play(Sfx sfx, float volume, float pitch, float pan) {
    if (auto* audio = Output()) audio->Play(Clip(sfx), volume, pitch, pan);
}

void Sounds::PlayBreak(float pan) {
    // Game time is only read: the climb changes nothing the game plays by.
    static double lastBreak = -1e9;
    static int climb = 0;
    const double now = engine::Time::timeAsDouble();
    climb = now - lastBreak < kBreakStreakSeconds && now >= lastBreak ? std::min(climb + 1, 6) : 0;
    lastBreak = now;
    Play(Sfx::BlockBreak, 1.0f, std::exp2(float(climb) * 2.0f / 12.0f), pan);
}

float Sounds::PanAt(float x) { return std::clamp(x / 3.0f, -1.0f, 1.0f) * 0.75f; }

void Sounds::PlayMusic(Tune tune) {
    auto* audio = Output();
    if (!audio) return;
    // Every effect is made here, as the scene opens, not at the first shot in the middle of a run.
    Clip(Sfx::Shot);
    audio->PlayMusic(Music(tune), 0.45f);
}

}
