/*
 * Mixes effect voices and one looping music voice into interleaved stereo floats. Play and
 * PlayMusic only set up voices; Mix moves them forward, drops finished effects, and ends with the
 * master volume and the limiter. The duck and limiter gains carry over from one buffer to the
 * next, so levels do not jump at buffer edges.
 */
#include "engine/audio/detail/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Constant-power panning.
void Pan(float pan, float& left, float& right) {
    // Maps -1..1 to an angle of 0 to a quarter turn. The factor of root 2 makes the centre 1 on
    // both sides; full left gives about 1.41 and 0.
    float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * 3.14159265f;
    left = std::cos(angle) * 1.41421356f;
    right = std::sin(angle) * 1.41421356f;
}

// Interpolates linearly: position 2.25 is sample 2 plus a quarter of the step to sample 3. The
// last sample has no neighbour and is returned as it is; past the end is silence.
float Sample(const AudioClip& clip, double position) {
    size_t i = size_t(position);
    if (i + 1 >= clip.samples.size()) return i < clip.samples.size() ? clip.samples[i] : 0.0f;
    float f = float(position - double(i));
    return clip.samples[i] + (clip.samples[i + 1] - clip.samples[i]) * f;
}

}

// Removes the voice with the lowest serial, among those of `sameClip` or, when that is null, among
// all. Without a match nothing happens.
void AudioMixer::Steal(const AudioClip* sameClip) {
    auto oldest = voices_.end();
    for (auto it = voices_.begin(); it != voices_.end(); ++it)
        if ((!sameClip || it->clip.get() == sameClip) && (oldest == voices_.end() || it->serial < oldest->serial)) oldest = it;
    if (oldest != voices_.end()) voices_.erase(oldest);
}

bool AudioMixer::Play(const AudioClipPtr& clip, float volume, float pitch, float pan) {
    if (!clip || clip->samples.empty() || !effectsOn_ || volume <= 0.0f) return false;
    int same = 0;
    for (const Voice& v : voices_) same += v.clip == clip;
    // The clip's own limit comes first: with 24 voices sounding, dropping one of its copies leaves
    // 23, so no other clip's voice has to go.
    if (same >= clip->maxVoices) Steal(clip.get());
    if (int(voices_.size()) >= kMaxVoices) Steal(nullptr);
    Voice v;
    v.clip = clip;
    // A 24000 Hz clip at pitch 1 on a 48000 Hz output steps 0.5 samples a frame. The floor on
    // pitch keeps the step above zero, so a voice reaches its end.
    v.step = double(std::max(0.05f, pitch)) * double(clip->sampleRate) / double(sampleRate_);
    Pan(pan, v.left, v.right);
    v.left *= volume;
    v.right *= volume;
    v.serial = ++started_;
    voices_.push_back(std::move(v));
    return true;
}

void AudioMixer::PlayMusic(const AudioClipPtr& clip, float volume) {
    if (music_.clip == clip) {
        music_.left = music_.right = volume;
        return;
    }
    music_ = Voice{};
    music_.clip = clip;
    music_.left = music_.right = volume;
    if (clip) music_.step = double(clip->sampleRate) / double(sampleRate_);
}

void AudioMixer::StopMusic() { music_ = Voice{}; }
void AudioMixer::StopEffects() { voices_.clear(); }

void AudioMixer::SetBusOn(AudioBus bus, bool on) {
    if (bus == AudioBus::Effects) {
        effectsOn_ = on;
        if (!on) voices_.clear();
    } else {
        // Mix skips the music while its bus is off, so the loop later resumes from the position it
        // had.
        musicOn_ = on;
    }
}

void AudioMixer::Mix(float* out, int frames) {
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    framesMixed_ += uint64_t(std::max(0, frames));
    // Ducking: the deepest duck of the sounds playing as the buffer starts, reached within
    // about 3 ms and let go over about 120 ms.
    float duckTarget = 1.0f;
    for (const Voice& v : voices_) duckTarget = std::min(duckTarget, 1.0f - v.clip->ducksOthers);
    const float attack = 1.0f - std::exp(-1.0f / (0.003f * float(sampleRate_)));
    const float release = 1.0f - std::exp(-1.0f / (0.12f * float(sampleRate_)));
    // The gain curve is worked out for the whole buffer first, because each voice below runs
    // through all the frames in turn.
    duck_.resize(size_t(std::max(0, frames)));
    for (int f = 0; f < frames; ++f) {
        duckGain_ += (duckTarget - duckGain_) * (duckTarget < duckGain_ ? attack : release);
        duck_[size_t(f)] = duckGain_;
    }
    for (Voice& v : voices_) {
        const AudioClip& clip = *v.clip;
        const double end = double(clip.samples.size());
        for (int f = 0; f < frames && v.position < end; ++f) {
            float s = Sample(clip, v.position);
            if (clip.ducked) s *= duck_[size_t(f)];
            out[2 * f] += s * v.left;
            out[2 * f + 1] += s * v.right;
            v.position += v.step;
        }
    }
    // Finished voices go only after the loop, since erasing inside it would invalidate its
    // iterators.
    std::erase_if(voices_, [](const Voice& v) { return v.position >= double(v.clip->samples.size()); });

    if (music_.clip && musicOn_ && !music_.clip->samples.empty()) {
        const AudioClip& clip = *music_.clip;
        const double end = double(clip.samples.size());
        for (int f = 0; f < frames; ++f) {
            float s = Sample(clip, music_.position);
            out[2 * f] += s * music_.left;
            out[2 * f + 1] += s * music_.right;
            music_.position += music_.step;
            // Subtracting the length keeps the fraction: in a 1000-sample loop, 1000.25 becomes
            // 0.25, so the loop does not drift.
            if (music_.position >= end) music_.position -= end;
        }
    }

    // The limiter: the gain drops at once to keep the loudest sample at the ceiling and
    // recovers over about a fifth of a second, so a burst of shots is squeezed, not clipped.
    constexpr float kCeiling = 0.95f;
    const float recovery = 1.0f - std::exp(-1.0f / (0.2f * float(sampleRate_)));
    for (int f = 0; f < frames; ++f) {
        float l = out[2 * f] * master_, r = out[2 * f + 1] * master_;
        float peak = std::max(std::abs(l), std::abs(r));
        // One gain serves both channels, which keeps the panning. A peak of 1.9 sets it to 0.5.
        if (peak * limiterGain_ > kCeiling) limiterGain_ = kCeiling / peak;
        else limiterGain_ += (1.0f - limiterGain_) * recovery;
        out[2 * f] = std::clamp(l * limiterGain_, -1.0f, 1.0f);
        out[2 * f + 1] = std::clamp(r * limiterGain_, -1.0f, 1.0f);
    }
}

}
