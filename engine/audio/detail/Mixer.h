#pragma once
// The mixer: voices of clips summed into stereo float frames, on two buses (effects and
// music), with a cap on the voices and a limiter on the sum, so that however many sounds start
// at once the output stays within -1..1 and never clips. Clips marked `ducked` give way while a
// clip that `ducksOthers` sounds: their gain falls within a few milliseconds and comes back
// over a tenth of a second after it ends. It runs on the audio thread; the
// AudioService guards it with the device's lock, and tests call it directly.
#include "engine/audio/Synth.h"

#include <cstdint>
#include <vector>

namespace engine {

enum class AudioBus { Effects, Music };

class AudioMixer {
public:
    static constexpr int kMaxVoices = 24;   // effects sounding at once; the oldest gives way

    explicit AudioMixer(int sampleRate = 48000) : sampleRate_(sampleRate) {
        voices_.reserve(kMaxVoices);
        duck_.reserve(4096);
    }

    /// Starts a clip. `volume` 0..1, `pitch` a playback-rate factor, `pan` -1 (left) .. 1 (right).
    /// When the clip already sounds `clip->maxVoices` times, or the mixer holds kMaxVoices
    /// effects, the oldest such voice stops for it. Returns false (and starts nothing) for an
    /// empty clip or while the effects bus is off.
    bool Play(const AudioClipPtr& clip, float volume = 1.0f, float pitch = 1.0f, float pan = 0.0f);
    /// Loops a clip on the music bus, replacing the loop that played; the same clip keeps going.
    void PlayMusic(const AudioClipPtr& clip, float volume = 0.5f);
    void StopMusic();
    void StopEffects();

    /// A bus switched off is silent; switching effects off also stops what was sounding.
    void SetBusOn(AudioBus bus, bool on);
    bool busOn(AudioBus bus) const { return bus == AudioBus::Effects ? effectsOn_ : musicOn_; }
    void SetMasterVolume(float volume) { master_ = volume; }

    /// Writes `frames` stereo frames (left, right interleaved) into `out`.
    void Mix(float* out, int frames);

    int effectVoices() const { return int(voices_.size()); }
    /// The gain ducked clips get now (1 when nothing ducks them).
    float duckGain() const { return duckGain_; }
    bool musicPlaying() const { return music_.clip != nullptr; }
    const AudioClip* music() const { return music_.clip.get(); }
    /// Effects started since the mixer was made (stolen ones included).
    uint64_t started() const { return started_; }
    int sampleRate() const { return sampleRate_; }
    /// Frames written by Mix since the mixer was made: where in the output a sound started now
    /// begins (the next Mix starts it at its first frame).
    uint64_t framesMixed() const { return framesMixed_; }

private:
    struct Voice {
        AudioClipPtr clip;
        double position = 0.0;   // in the clip's samples
        double step = 1.0;       // clip samples per output frame
        float left = 1.0f, right = 1.0f;
        uint64_t serial = 0;
    };
    void Steal(const AudioClip* sameClip);

    int sampleRate_;
    std::vector<Voice> voices_;
    Voice music_;
    bool effectsOn_ = true, musicOn_ = true;
    float master_ = 1.0f;
    float limiterGain_ = 1.0f;
    float duckGain_ = 1.0f;
    std::vector<float> duck_;   // the ducked clips' gain for each frame of the buffer being mixed
    uint64_t started_ = 0;
    uint64_t framesMixed_ = 0;
};

}
