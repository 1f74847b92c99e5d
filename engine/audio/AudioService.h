#pragma once
// Sound output: the mixer (Mixer.h) played through an SDL audio device, mixed on SDL's audio
// thread. The drivers open it: the window driver on the system's sound device, the headless
// driver and tests on SDL's "dummy" driver, which consumes the samples in time without a sound
// card. Without an open device every call still works and nothing is heard.
//
//   auto& audio = engine::Engine::Current().Service<engine::AudioService>();
//   audio.Open(engine::AudioService::Device::System);
//   audio.Play(shotClip, 0.4f);
#include "engine/audio/detail/Mixer.h"
#include "engine/core/Engine.h"
#include "engine/core/ServiceOrder.h"

#include <memory>
#include <string>

namespace engine {

class AudioService : public EngineService {
public:
    enum class Device { System, Dummy };

    AudioService();
    ~AudioService() override;
    int order() const override { return OrderOf(ServiceOrder::Audio); }

    /// Opens the device (again, if another was open). False, with a warning in the log, when
    /// no device can be opened; the game then plays silently.
    bool Open(Device device);
    void Close();
    bool isOpen() const;
    /// The SDL audio driver in use ("pulseaudio", "alsa", "dummy"), empty when closed.
    std::string driverName() const;

    bool Play(const AudioClipPtr& clip, float volume = 1.0f, float pitch = 1.0f, float pan = 0.0f);
    void PlayMusic(const AudioClipPtr& clip, float volume = 0.5f);
    void StopMusic();
    void SetBusOn(AudioBus bus, bool on);
    bool busOn(AudioBus bus) const;

    /// Appends a line "SECONDS BUS NAME" to the file at `path` for every sound started from now
    /// on (BUS "effects" or "music", NAME the clip's), SECONDS counted in the device's output
    /// from when it opened, so the lines line up with a recording of that output. False, with
    /// a warning in the log, when the file cannot be opened; an empty `path` stops the log.
    bool LogStartsTo(const std::string& path);

    /// Runs `f` on the mixer under the device's lock (tests and tools that look inside).
    template <class F> auto WithMixer(F&& f) {
        Lock lock(*this);
        return f(mixer_);
    }

    /// Effects end with their scene; the next scene starts its own music.
    void OnSceneUnloading() override;

private:
    struct Lock {
        explicit Lock(AudioService& s);
        ~Lock();
        AudioService& service;
    };
    static void Callback(void* self, unsigned char* stream, int bytes);

    void LogStart(const char* bus, const std::string& name, uint64_t frame);

    AudioMixer mixer_;
    int startLog_ = -1;
    uint32_t device_ = 0;
    bool ownsAudio_ = false;
    std::string driver_;
};

}
