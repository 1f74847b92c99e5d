#pragma once
// Sounds made from numbers: short effects built from a few swept tones and noise bursts, and
// music loops built from note patterns, rendered once into sample buffers that the mixer plays.
//
//   engine::SoundPatch coin;
//   coin.tones = {{.wave = engine::Wave::Square, .duration = 0.08f, .freqFrom = 988, .freqTo = 988, .volume = 0.3f},
//                 {.wave = engine::Wave::Square, .start = 0.07f, .duration = 0.18f, .freqFrom = 1319, .freqTo = 1319}};
//   auto clip = engine::Synthesize(coin);   // 48 kHz mono samples
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

/// One voice of a sound: a tone whose pitch slides from `freqFrom` to `freqTo` (exponentially)
/// under an attack-then-decay envelope.
struct Tone {
    Wave wave = Wave::Sine;
    float start = 0.0f;        // seconds after the sound begins
    float duration = 0.1f;     // seconds, attack included
    float freqFrom = 440.0f;   // Hz
    float freqTo = 440.0f;     // Hz
    float volume = 0.5f;       // peak amplitude, 0..1
    float attack = 0.004f;     // seconds to full volume
    float decayPower = 2.0f;   // envelope after the attack: (1 - t)^decayPower
    float lowpass = 1.0f;      // one-pole filter coefficient, 1 = open, smaller = duller (noise booms)
    float vibratoHz = 0.0f;    // pitch wobble rate
    float vibratoDepth = 0.0f; // pitch wobble, fraction of the frequency
};

/// A sound effect: tones mixed together. `maxVoices` caps how many copies may sound at once
/// (a full gun starts hundreds of shots a second; only the newest few are heard).
struct SoundPatch {
    std::string name;
    std::vector<Tone> tones;
    int maxVoices = 4;
    /// While it sounds, how far it pulls the ducked effects down: 0 not at all, 0.5 to half
    /// their level, 1 to silence (a hit over gunfire).
    float ducksOthers = 0.0f;
    /// Gives way (is ducked) while a sound that ducks others plays.
    bool ducked = false;
};

/// Rendered samples, mono, floats in -1..1.
struct AudioClip {
    std::string name;
    int sampleRate = 48000;
    std::vector<float> samples;
    int maxVoices = 4;
    float ducksOthers = 0.0f;   // see SoundPatch
    bool ducked = false;
    float seconds() const { return sampleRate > 0 ? float(samples.size()) / float(sampleRate) : 0.0f; }
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

/// Renders a patch. Noise comes from a generator of its own seeded by `seed`, never from the
/// game's shared random numbers, so that sound cannot change how a game plays.
AudioClipPtr Synthesize(const SoundPatch& patch, int sampleRate = 48000, uint32_t seed = 1);

/// A part of a music loop: an instrument (its tone's wave, volume and envelope; the pitch comes
/// from the notes) and the notes it plays.
struct MusicTrack {
    struct Note {
        float beat;       // when, in beats from the loop's start
        float beats;      // how long
        int midi;         // pitch as a MIDI note number (69 = A 440 Hz); ignored by noise
    };
    Tone instrument;
    std::vector<Note> notes;
};

/// Renders a loop of `bars` bars of four beats at `bpm`. Tails that run past the end wrap to
/// the start, so the loop repeats without a seam.
AudioClipPtr ComposeLoop(const std::string& name, float bpm, int bars, const std::vector<MusicTrack>& tracks,
                         int sampleRate = 48000);

/// The frequency of a MIDI note number.
float MidiToHz(int midi);

}
