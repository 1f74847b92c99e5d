/*
 * Checks that four on/off settings start on without creating files, that setting one stores only
 * that one, and that an unreadable file costs its own setting and no other. A second Init stands
 * in for a restart, so the values checked after it come from the folder.
 */
#include "PrefsFixture.h"
#include "persistence/GameSettings.h"

namespace {
using namespace prefs_test;
using Palvane::User::Prefs::UserPrefs;
using Quarrow::User::Data::GameSettings;

using GameSettingsTest = PrefsTest;

TEST_F(GameSettingsTest, StartOnWriteNothingAndASwitchSurvivesARestart) {
    GameSettings::Init();
    for (auto* flag : {&GameSettings::Sound(), &GameSettings::Music(), &GameSettings::Vibration(), &GameSettings::ScreenShake()})
        EXPECT_TRUE(flag->Value()) << flag->prefsKey;
    EXPECT_TRUE(Files().empty());

    GameSettings::Music().SetValue(false);
    GameSettings::ScreenShake().SetValue(false);
    EXPECT_EQ(Files(), (std::set<std::string>{"music.boolean", "screen-shake.boolean"}));
    // The same 53-byte flag stream as every other stored flag.
    EXPECT_EQ(Bytes("music.boolean"), engine::serial::Serialize<bool>(false));

    GameSettings::Init();   // the next start
    EXPECT_TRUE(GameSettings::Sound().Value());
    EXPECT_FALSE(GameSettings::Music().Value());
    EXPECT_TRUE(GameSettings::Vibration().Value());
    EXPECT_FALSE(GameSettings::ScreenShake().Value());
}

TEST_F(GameSettingsTest, ADamagedSwitchStartsOnAndIsKeptAside) {
    // False differs from the default, so reading it back proves this file was loaded even though
    // its neighbour is damaged.
    UserPrefs::Save<bool>("sound", false);
    Put("music.boolean", {'b', 'a', 'd'});
    engine::LogCapture log;
    GameSettings::Init();
    EXPECT_FALSE(GameSettings::Sound().Value());
    EXPECT_TRUE(GameSettings::Music().Value());
    // The bad bytes keep a file under a new name, and no fresh music.boolean takes their place.
    EXPECT_EQ(Files(), (std::set<std::string>{"sound.boolean", "music.boolean.damaged"}));
    EXPECT_TRUE(log.Contains("[GameSettings] Damaged preference file for key \"music\""));
}

}
