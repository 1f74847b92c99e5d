/*
 * Holds at most one rumble device, chosen by Open and played by Vibrate, and gives back the device
 * and SDL's haptic subsystem in Close.
 */
#include "engine/platform/Haptics.h"

#include <SDL.h>

#include <algorithm>

namespace engine {

Haptics::~Haptics() { Close(); }

bool Haptics::Open() {
    // Reopening first drops the old device and subsystem reference, so neither is held twice.
    Close();
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return false;
    ownsHaptics_ = true;
    for (int i = 0; i < SDL_NumHaptics() && !device_; ++i) {
        SDL_Haptic* haptic = SDL_HapticOpen(i);
        if (!haptic) continue;
        // The first device that supports rumble and initialises is kept; others are closed at
        // once.
        if (SDL_HapticRumbleSupported(haptic) == SDL_TRUE && SDL_HapticRumbleInit(haptic) == 0) device_ = haptic;
        else SDL_HapticClose(haptic);
    }
    return device_ != nullptr;
}

void Haptics::Close() {
    if (device_) SDL_HapticClose(static_cast<SDL_Haptic*>(device_));
    device_ = nullptr;
    if (ownsHaptics_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    ownsHaptics_ = false;
}

void Haptics::Vibrate(float seconds, float strength) {
    if (!device_) return;
    // A request for 3 seconds at strength 1.5 plays 2000 ms at 1.0.
    SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(device_), std::clamp(strength, 0.0f, 1.0f),
                         Uint32(std::clamp(seconds, 0.0f, 2.0f) * 1000.0f));
}

void Haptics::VibrateIfAvailable(float seconds, float strength) {
    if (!Engine::HasCurrent()) return;
    if (auto* haptics = Engine::Current().FindService<Haptics>()) haptics->Vibrate(seconds, strength);
}

}
