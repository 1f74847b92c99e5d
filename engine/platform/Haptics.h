#pragma once
// The phone's vibration motor (SDL's haptic device: on Android the device's vibrator). The
// window driver opens it; where there is none (desktops, headless runs) Vibrate does nothing.
#include "engine/core/Engine.h"
#include "engine/core/ServiceOrder.h"

namespace engine {

class Haptics : public EngineService {
public:
    ~Haptics() override;
    int order() const override { return OrderOf(ServiceOrder::Haptics); }
    /// Looks for a device that can rumble; false when there is none.
    bool Open();
    void Close();
    bool isOpen() const { return device_ != nullptr; }

    /// A buzz of `seconds` at `strength` 0..1.
    void Vibrate(float seconds, float strength = 0.7f);
    /// Vibrate on the engine's haptics service, when a driver has opened one.
    static void VibrateIfAvailable(float seconds, float strength = 0.7f);

private:
    void* device_ = nullptr;   // SDL_Haptic*
    bool ownsHaptics_ = false;
};

}
