/*
 * Drives the run scene with focus changes, the Escape key and taps, and checks that a pause stops
 * game time, keeps touches away from the run and leaves a panel to resume from. Input is queued
 * for coming frames and arrives only as the world steps, so each helper queues first and steps
 * afterwards. Every test calls GameSettings::Init() before loading the scene.
 */
#include "RunSceneFixture.h"
#include "engine/core/Time.h"
#include "persistence/GameSettings.h"
#include "runflow/ScreenShake.h"
#include "runscene/PauseMenu.h"
#include "scenes/RunScene.h"

namespace runscene_test {
namespace {

using Quarrow::User::Data::GameSettings;

class PauseTest : public RunSceneTest {
protected:
    // Dereferenced unchecked, so a scene holding a PauseMenu must be loaded first; inactive
    // objects are searched too.
    PauseMenu& menu() { return *scene().FindObjectOfType<PauseMenu>(true); }
    // Returns the first button with this name, hidden ones included, and throws when there is
    // none, so a renamed button fails the test instead of yielding null.
    engine::Button& Named(const std::string& name) {
        for (engine::Button* b : scene().FindObjectsOfType<engine::Button>(true))
            if (b->gameObject().name == name) return *b;
        throw std::logic_error("no button " + name);
    }
    // Press and release fall on successive frames: called at frame 10, the key goes down at 11 and
    // up at 12, and the two steps play both.
    void Key(engine::KeyCode key) {
        world->input().Key(world->frame() + 1, key, true);
        world->input().Key(world->frame() + 2, key, false);
        world->Step(2);
    }
    void Focus(bool focused) {
        engine::InputEvent e{engine::InputEvent::Kind::Focus};
        e.focused = focused;
        world->input().At(world->frame() + 1, e);
        world->Step();
    }
};

TEST_F(PauseTest, LosingFocusStopsTheRunAndTheBackdropTakesEveryTouch) {
    GameSettings::Init();
    GameManager& flow = LoadRun();
    PassFade();
    Focus(false);
    ASSERT_TRUE(menu().IsPaused());
    EXPECT_TRUE(menu().panel->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);

    // Exact equality is meant: at a time scale of 0, the frames stepped below must add nothing.
    const float before = engine::Time::time();
    Tap(vec2(270.0f, 100.0f));   // on the dim backdrop, below the card
    world->Step(30);
    EXPECT_EQ(engine::Time::time(), before);
    EXPECT_FALSE(flow.IsGameStarted()) << "a touch under the pause panel started the run";

    Focus(true);   // coming back keeps the panel up
    EXPECT_TRUE(menu().IsPaused());
    Tap(Centre(Named(Quarrow::Scenes::kResumeButtonName)));
    EXPECT_FALSE(menu().IsPaused());
    EXPECT_FALSE(menu().panel->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

// A phone call as the level loads: the focus goes before anything of the scene has started.
TEST_F(PauseTest, LosingFocusInTheFirstFrameStillShowsThePanel) {
    GameSettings::Init();
    world->LoadScene(0);
    // LoadRun() would already have stepped once; loading the scene directly lets the focus loss
    // arrive in its very first step.
    Focus(false);
    EXPECT_TRUE(menu().IsPaused());
    EXPECT_TRUE(menu().panel->activeSelf()) << "paused with no way to resume";
}

TEST_F(PauseTest, EscAndThePauseButtonPauseAndTheSwitchesAreStored) {
    GameSettings::Init();
    GameManager& flow = LoadRun();
    PassFade();
    Key(engine::KeyCode::Escape);
    EXPECT_TRUE(menu().IsPaused());
    Key(engine::KeyCode::Escape);
    EXPECT_FALSE(menu().IsPaused());

    // The first touch shows the in-run panel with its pause button in the corner.
    world->TouchDown(vec2(270.0f, 300.0f));
    world->Step(3);
    world->TouchUp(vec2(270.0f, 300.0f));
    world->Step(2);
    ASSERT_TRUE(flow.IsGameStarted());
    Tap(Centre(Named(Quarrow::Scenes::kPauseButtonName)));
    ASSERT_TRUE(menu().IsPaused());

    struct Case { const char* button; GameSettings::Flag& (*flag)(); const char* file; };
    for (const Case& c : {Case{Quarrow::Scenes::kSoundSwitchName, &GameSettings::Sound, "sound.boolean"},
                          Case{Quarrow::Scenes::kMusicSwitchName, &GameSettings::Music, "music.boolean"},
                          Case{Quarrow::Scenes::kVibrationSwitchName, &GameSettings::Vibration, "vibration.boolean"},
                          Case{Quarrow::Scenes::kShakeSwitchName, &GameSettings::ScreenShake, "screen-shake.boolean"},
                          Case{Quarrow::Scenes::kAnalyticsSwitchName, &GameSettings::Analytics, "analytics.boolean"}}) {
        engine::Button& button = Named(c.button);
        // One tap must turn the setting off, so each switch has to start on.
        Tap(Centre(button));
        EXPECT_FALSE(c.flag().Value()) << c.button;
        EXPECT_TRUE(fs::exists(dataDir / "Prefs" / c.file)) << c.file;
        auto* label = button.GetComponentInChildren<engine::Text>();
        ASSERT_NE(label, nullptr);
        EXPECT_NE(label->text.find(": OFF"), std::string::npos) << label->text;
    }
    ASSERT_NE(ScreenShake::Current(), nullptr);
    EXPECT_FALSE(ScreenShake::Current()->shakeEnabled) << "the camera still shakes with the switch off";
    // From here on scene(), menu() and Tap() are unusable, as they go through world; the settings
    // are reached without it.
    world.reset();          // the game quits, and
    GameSettings::Init();   // the next start reads them
    EXPECT_FALSE(GameSettings::Sound().Value());
    EXPECT_FALSE(GameSettings::ScreenShake().Value());
}

}
}
