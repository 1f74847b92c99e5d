// The run scene's sound and pause menu keep listening to the player's switches however often
// they are switched off and on again, and the scene's sound clicks for the scene's buttons.
#include "audio/SceneAudio.h"
#include "engine/audio/AudioService.h"
#include "persistence/GameSettings.h"
#include "runflow/ScreenShake.h"
#include "runscene/PauseMenu.h"
#include "src/runscene/RunSceneFixture.h"

#include <functional>

namespace {

using Quarrow::Audio::SceneAudio;
using Quarrow::User::Data::GameSettings;

// Reaches the audio service through the fixture's world, so audio() may be called only while that
// world exists.
class SceneAudioTest : public runscene_test::RunSceneTest {
public:
    engine::AudioService& audio() { return world->engine().Service<engine::AudioService>(); }
};

TEST_F(SceneAudioTest, AfterADisableAndEnableTheSwitchesStillReachTheirTargets) {
    struct Case {
        const char* name;
        // A finder and not a pointer, because each case loads its own scene and a component found
        // in an earlier one would be stale.
        std::function<engine::Behaviour&(engine::Scene&)> component;
        GameSettings::Flag& (*flag)();
        std::function<bool(SceneAudioTest&)> followed;   // the target is on
    };
    const Case cases[] = {
        {"pause menu, screen shake", [](engine::Scene& s) -> engine::Behaviour& { return *s.FindObjectOfType<PauseMenu>(true); },
         &GameSettings::ScreenShake, [](SceneAudioTest&) { return ScreenShake::Current()->shakeEnabled; }},
        {"scene audio, sound", [](engine::Scene& s) -> engine::Behaviour& { return *s.FindObjectOfType<SceneAudio>(true); },
         &GameSettings::Sound, [](SceneAudioTest& t) { return t.audio().busOn(engine::AudioBus::Effects); }},
        {"scene audio, music", [](engine::Scene& s) -> engine::Behaviour& { return *s.FindObjectOfType<SceneAudio>(true); },
         &GameSettings::Music, [](SceneAudioTest& t) { return t.audio().busOn(engine::AudioBus::Music); }},
    };
    for (const Case& c : cases) {
        // The test framework has already run SetUp for the first case, which is recognised by its
        // address; the later ones call it by hand.
        if (&c != cases) SetUp();   // each case on a fresh scene and data folder
        GameSettings::Init();
        audio();
        LoadRun();
        ASSERT_NE(ScreenShake::Current(), nullptr);
        engine::Behaviour& component = c.component(scene());
        // Taken before the toggle, so that an equal count afterwards rules out both a lost
        // subscription and one added twice.
        const size_t listening = component.subscriptions.count();
        component.SetEnabled(false);
        world->Step();
        component.SetEnabled(true);
        world->Step();
        EXPECT_EQ(component.subscriptions.count(), listening) << c.name;

        // The count alone can't show that a subscription still works, so the switch is moved both
        // ways and its target is read after each move.
        c.flag().SetValue(false);
        EXPECT_FALSE(c.followed(*this)) << c.name << ": switched off after a re-enable, still on";
        c.flag().SetValue(true);
        EXPECT_TRUE(c.followed(*this)) << c.name;
    }
}

TEST_F(SceneAudioTest, ListensToEveryButtonOfTheScene) {
    GameSettings::Init();
    LoadRun();
    const SceneAudio& sound = *scene().FindObjectOfType<SceneAudio>(true);
    const size_t buttons = scene().FindObjectsOfType<engine::Button>(true).size();
    // Keeps the next check from passing on a scene where almost no buttons were found.
    ASSERT_GT(buttons, 3u);
    // With 5 buttons, for example, the count must be 7. A button added to the scene raises both
    // sides, while another switch in SceneAudio needs the 2 changed.
    EXPECT_EQ(sound.subscriptions.count(), buttons + 2) << "two switches and every button";
}

}
