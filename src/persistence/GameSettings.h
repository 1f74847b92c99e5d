#pragma once
// The player's settings, kept with the progress: five flags, each in its own preference file
// (sound.boolean, music.boolean, vibration.boolean, screen-shake.boolean, analytics.boolean), read
// at start-up and written whenever one is switched. All default to on.
#include "persistence/PrefsReactiveData.h"

namespace Quarrow::User::Data {

class GameSettings {
public:
    using Flag = Quarrow::Data::Reactives::PrefsReactiveData<bool>;

    /// Reads the five flags (a damaged file is set aside and its flag starts on); writes nothing.
    static void Init();
    static bool initialized();

    static Flag& Sound();         // "sound": effects
    static Flag& Music();         // "music": the scenes' music loops
    static Flag& Vibration();     // "vibration": the phone's motor on hits and losses
    static Flag& ScreenShake();   // "screen-shake": the camera's shake on blasts and losses
    static Flag& Analytics();     // "analytics": level events reported to the studio's collector
};

}
