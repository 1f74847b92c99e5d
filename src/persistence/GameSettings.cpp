#include "persistence/GameSettings.h"

#include "engine/core/Log.h"
#include "persistence/DamagedValue.h"

#include <memory>
#include <stdexcept>

namespace Quarrow::User::Data {
namespace {

struct Flags {
    std::unique_ptr<GameSettings::Flag> sound, music, vibration, screenShake, analytics;
};

Flags& State() {
    static Flags flags;
    return flags;
}

// A damaged or unreadable settings file costs the player nothing but that switch: it starts on
// again, and the file is kept beside it for a look (left in place when the folder is only being
// looked at, or cannot be changed).
std::unique_ptr<GameSettings::Flag> Make(const std::string& key) {
    try {
        return std::make_unique<GameSettings::Flag>(key, true);
    } catch (const std::exception& e) {
        if (!SetAsideIfDamaged<bool>(key, e, "[GameSettings]")) throw;
        return std::make_unique<GameSettings::Flag>(key, true, GameSettings::Flag::kNoLoad);
    }
}

GameSettings::Flag& Checked(const std::unique_ptr<GameSettings::Flag>& flag, const char* name) {
    if (!flag) throw std::logic_error(std::string("[GameSettings] ") + name + " used before GameSettings::Init()");
    return *flag;
}

}

void GameSettings::Init() {
    auto& s = State();
    s.sound = Make("sound");
    s.music = Make("music");
    s.vibration = Make("vibration");
    s.screenShake = Make("screen-shake");
    s.analytics = Make("analytics");
}

bool GameSettings::initialized() { return State().screenShake != nullptr; }

GameSettings::Flag& GameSettings::Sound() { return Checked(State().sound, "Sound"); }
GameSettings::Flag& GameSettings::Music() { return Checked(State().music, "Music"); }
GameSettings::Flag& GameSettings::Vibration() { return Checked(State().vibration, "Vibration"); }
GameSettings::Flag& GameSettings::ScreenShake() { return Checked(State().screenShake, "ScreenShake"); }
GameSettings::Flag& GameSettings::Analytics() { return Checked(State().analytics, "Analytics"); }

}
