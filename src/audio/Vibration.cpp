/*
 * Passes a buzz to the haptics layer unless initialized settings switch vibration off;
 * uninitialized settings let it through.
 */
#include "audio/Vibration.h"

#include "engine/platform/Haptics.h"
#include "persistence/GameSettings.h"

namespace Quarrow::Audio {

void Vibrate(float seconds, float strength) {
    using Quarrow::User::Data::GameSettings;
    if (GameSettings::initialized() && !GameSettings::Vibration().Value()) return;
    engine::Haptics::VibrateIfAvailable(seconds, strength);
}

}
