#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

// A small generator of its own (xorshift): noise must not draw from the game's random numbers.
struct Noise {
    uint32_t state;
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / float(UINT32_MAX) * 2.0f - 1.0f;
    }
};

float Oscillator(Wave wave, double phase, Noise& noise) {
    // The phase only grows from 0, and cutting a positive number to a whole one is its floor,
    // without the call the general floor costs on every sample.
    double p = phase >= 0.0 && phase < 9e15 ? phase - double(int64_t(phase)) : phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine: return float(std::sin(2.0 * std::numbers::pi * p));
        case Wave::Square: return p < 0.5 ? 0.8f : -0.8f;   // a square is loud: brought level with the rest
        case Wave::Triangle: return float(4.0 * std::abs(p - 0.5) - 1.0);
        case Wave::Saw: return float(2.0 * p - 1.0) * 0.8f;
        case Wave::Noise: return noise.Next();
    }
    return 0.0f;
}

// `x` to the power `power`, for x in 0..1: the envelope of a sample. A loop of music is over a
// million samples, so this is the synthesiser's hottest line. A whole power takes a few
// multiplications; any other the single-precision power, which differs from the double one by
// a unit in the last place of a float sample, some 140 dB below the note.
double Decay(double x, double power, int whole) {
    if (whole < 0) return double(std::pow(float(x), float(power)));
    double result = 1.0;
    for (int k = 0; k < whole; ++k) result *= x;
    return result;
}

// Adds one tone into `out` from sample `first`, wrapping at the end when `wrap` is set.
void RenderTone(const Tone& t, std::vector<float>& out, int64_t first, int sampleRate, bool wrap, Noise& noise) {
    const int64_t length = std::max<int64_t>(1, int64_t(std::llround(double(t.duration) * sampleRate)));
    const double ratio = t.freqFrom > 0.0f ? double(t.freqTo) / double(t.freqFrom) : 1.0;
    const bool sliding = ratio != 1.0;   // a steady pitch needs no power per sample
    const double power = double(t.decayPower);
    const int whole = power >= 0.0 && power <= 8.0 && power == std::floor(power) ? int(power) : -1;
    const double attack = std::max(1.0, double(t.attack) * sampleRate);
    double phase = 0.0;
    float filtered = 0.0f;
    const int64_t size = int64_t(out.size());
    for (int64_t i = 0; i < length; ++i) {
        int64_t at = first + i;
        if (wrap) at %= size;
        if (at >= size) break;
        const double u = double(i) / double(length);
        double freq = sliding ? double(t.freqFrom) * std::pow(ratio, u) : double(t.freqFrom);
        if (t.vibratoHz > 0.0f)
            freq *= 1.0 + double(t.vibratoDepth) * std::sin(2.0 * std::numbers::pi * t.vibratoHz * double(i) / sampleRate);
        phase += freq / sampleRate;
        float envelope = double(i) < attack ? float(double(i) / attack)
                                            : float(Decay(1.0 - (double(i) - attack) / std::max(1.0, double(length) - attack),
                                                          power, whole));
        float sample = Oscillator(t.wave, phase, noise);
        filtered += (sample - filtered) * std::clamp(t.lowpass, 0.001f, 1.0f);
        out[size_t(at)] += filtered * envelope * t.volume;
    }
}

}

float MidiToHz(int midi) { return 440.0f * std::exp2(float(midi - 69) / 12.0f); }

AudioClipPtr Synthesize(const SoundPatch& patch, int sampleRate, uint32_t seed) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = patch.name;
    clip->sampleRate = sampleRate;
    clip->maxVoices = std::max(1, patch.maxVoices);
    clip->ducksOthers = std::clamp(patch.ducksOthers, 0.0f, 1.0f);
    clip->ducked = patch.ducked;
    float end = 0.0f;
    for (const Tone& t : patch.tones) end = std::max(end, t.start + t.duration);
    clip->samples.assign(size_t(std::ceil(double(end) * sampleRate)) + 1, 0.0f);
    Noise noise{seed ? seed : 1u};
    for (const Tone& t : patch.tones)
        RenderTone(t, clip->samples, int64_t(std::llround(double(t.start) * sampleRate)), sampleRate, false, noise);
    for (float& s : clip->samples) s = std::clamp(s, -1.0f, 1.0f);
    return clip;
}

AudioClipPtr ComposeLoop(const std::string& name, float bpm, int bars, const std::vector<MusicTrack>& tracks,
                         int sampleRate) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = sampleRate;
    clip->maxVoices = 1;
    const double secondsPerBeat = 60.0 / std::max(1.0f, bpm);
    const size_t length = size_t(std::llround(secondsPerBeat * 4.0 * std::max(1, bars) * sampleRate));
    clip->samples.assign(length, 0.0f);
    Noise noise{0x9E3779B9u};
    for (const MusicTrack& track : tracks) {
        for (const MusicTrack::Note& n : track.notes) {
            Tone t = track.instrument;
            t.duration = float(double(n.beats) * secondsPerBeat);
            if (t.wave != Wave::Noise) {
                const float slide = t.freqFrom > 0.0f ? t.freqTo / t.freqFrom : 1.0f;
                t.freqFrom = MidiToHz(n.midi);
                t.freqTo = t.freqFrom * slide;
            }
            RenderTone(t, clip->samples, int64_t(std::llround(double(n.beat) * secondsPerBeat * sampleRate)), sampleRate,
                       true, noise);
        }
    }
    for (float& s : clip->samples) s = std::clamp(s, -1.0f, 1.0f);
    return clip;
}

}
