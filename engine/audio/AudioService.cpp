/*
 * Plays the mixer through an SDL audio device. SDL runs Callback on its own thread to have the
 * mixer fill each buffer, while Play, PlayMusic and the other controls change the same mixer from
 * the caller's thread, so those changes go through Lock. Close leaves the mixer's voices and music
 * alone, so they carry over to the next Open.
 */
#include "engine/audio/AudioService.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace engine {

AudioService::AudioService() : mixer_(48000) {}
AudioService::~AudioService() {
    // The device closes first, so no callback can reach the mixer while the members are destroyed.
    Close();
    LogStartsTo("");
}

AudioService::Lock::Lock(AudioService& s) : service(s) {
    // With no device there is no audio thread to keep out, so the mixer is used unlocked.
    if (service.device_) SDL_LockAudioDevice(service.device_);
}
AudioService::Lock::~Lock() {
    if (service.device_) SDL_UnlockAudioDevice(service.device_);
}

void AudioService::Callback(void* self, unsigned char* stream, int bytes) {
    auto* service = static_cast<AudioService*>(self);
    // A stereo float frame takes 8 bytes, so a 4096-byte buffer asks for 512 frames.
    service->mixer_.Mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}

bool AudioService::Open(Device device) {
    Close();
    // SDL reads the hint when the subsystem starts, so it is set before that; the reset keeps an
    // earlier Dummy choice from sticking.
    if (device == Device::Dummy) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    else SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("[Audio] no sound: the audio system does not start (") + SDL_GetError() + ")");
        return false;
    }
    ownsAudio_ = true;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = mixer_.sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;   // about 11 ms a buffer: a shot is heard with its muzzle flash
    want.callback = &AudioService::Callback;
    want.userdata = this;
    // The last 0 allows no format changes: SDL converts where the hardware differs, so Callback
    // gets stereo floats at the mixer's rate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        Log::Warning(std::string("[Audio] no sound: no audio device opens (") + SDL_GetError() + ")");
        Close();
        return false;
    }
    driver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    SDL_PauseAudioDevice(device_, 0);
    Log::Info("[Audio] Open(); " + driver_ + ", " + std::to_string(have.freq) + " Hz");
    return true;
}

void AudioService::Close() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    driver_.clear();
    if (ownsAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsAudio_ = false;
}

bool AudioService::isOpen() const { return device_ != 0; }
std::string AudioService::driverName() const { return driver_; }

bool AudioService::Play(const AudioClipPtr& clip, float volume, float pitch, float pan) {
    bool started = false;
    uint64_t frame = 0;
    {
        // One lock covers the start and the frame count, so no buffer is mixed between them. The
        // log is written after it ends, so the audio thread does not wait for the file.
        Lock lock(*this);
        started = mixer_.Play(clip, volume, pitch, pan);
        frame = mixer_.framesMixed();
    }
    if (started) LogStart("effects", clip->name, frame);
    return started;
}

void AudioService::PlayMusic(const AudioClipPtr& clip, float volume) {
    bool started = false;
    uint64_t frame = 0;
    {
        Lock lock(*this);
        const AudioClip* before = mixer_.music();
        mixer_.PlayMusic(clip, volume);
        // Asking for the loop already playing only changes its volume, so an unchanged pointer
        // logs no start.
        started = clip && mixer_.music() != before;
        frame = mixer_.framesMixed();
    }
    if (started) LogStart("music", clip->name, frame);
}

bool AudioService::LogStartsTo(const std::string& path) {
    if (startLog_ >= 0) ::close(startLog_);
    startLog_ = -1;
    if (path.empty()) return true;
    startLog_ = files::OpenForAppend(path);
    if (startLog_ < 0) {
        const int error = errno;
        Log::Warning("[Audio] no sound log: cannot open " + path + ": " + files::Reason(error));
        return false;
    }
    return true;
}

void AudioService::LogStart(const char* bus, const std::string& name, uint64_t frame) {
    if (startLog_ < 0) return;
    char at[32];
    std::snprintf(at, sizeof at, "%.4f", double(frame) / double(mixer_.sampleRate()));
    const std::string line = std::string(at) + " " + bus + " " + name + "\n";
    if (!files::WriteAll(startLog_, line.data(), line.size())) {
        const int error = errno;
        Log::Warning("[Audio] sound log stopped: " + files::Reason(error));
        // Closing sets startLog_ to -1, so later sounds return early instead of repeating the
        // warning.
        LogStartsTo("");
    }
}

void AudioService::StopMusic() {
    Lock lock(*this);
    mixer_.StopMusic();
}

void AudioService::SetBusOn(AudioBus bus, bool on) {
    Lock lock(*this);
    mixer_.SetBusOn(bus, on);
}

bool AudioService::busOn(AudioBus bus) const { return mixer_.busOn(bus); }

void AudioService::OnSceneUnloading() {
    Lock lock(*this);
    mixer_.StopEffects();
}

}
