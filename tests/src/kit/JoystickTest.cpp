// The joystick kit: the joystick's scaling and placing, the two-dimensional touch reader, and
// the cubes the joysticks drive.
#include "KitFixture.h"

#include "kit/CubeControllerFixedJoystick.h"
#include "kit/CubeControllerMoveableJoystick.h"
#include "kit/JoystickUI.h"
#include "kit/PlayerInput.h"

#include "engine/core/Transform.h"
#include "engine/ui/Ui.h"

#include <map>

namespace kit_test {
namespace {

// Fixture for the joystick tests: one method builds a joystick with its canvas, the other a cube
// that the joystick drives. Both build into the world of KitTest, which sets the default screen
// size before each test, so positions in canvas units turn into pixels through that screen's
// scale.
class JoystickTest : public KitTest {
protected:
    // Made by the first Joystick() call and kept for later ones. It points into the current world,
    // so a test that restarts the world must set it back to null.
    engine::Canvas* canvas = nullptr;

    /// A joystick of radii 150 and 60 on a 1080×1920 canvas, its circles at the bottom left.
    JoystickUI& Joystick(vec2 home = vec2(300.0f, 300.0f)) {
        if (!canvas) canvas = &engine::ui::CreateCanvas("Canvas");
        // Awake is held back until the circles, radii and scaler are all assigned. Without this
        // the component would wake on AddComponent, before it had anything to scale.
        world->scene().SuspendAwake();
        engine::RectTransform& root = engine::ui::CreatePanel("Joystick", canvas->transform());
        root.gameObject().AddComponent<engine::CanvasGroup>();
        auto& back = engine::ui::CreateRect("Background", root.transform());
        auto& touch = engine::ui::CreateRect("Touch", root.transform());
        for (auto* r : {&back, &touch}) {
            // Both anchors sit at the bottom left corner, so home is measured from that corner in
            // canvas units, not in pixels.
            r->SetAnchors(vec2(0.0f), vec2(0.0f));
            r->SetAnchoredPosition(home);
        }
        auto& joystick = root.gameObject().AddComponent<JoystickUI>();
        joystick.circleBackground = back;
        joystick.circleTouch = touch;
        joystick.backgroundRadius = 150.0f;
        joystick.touchIconRadius = 60.0f;
        joystick.canvasScaler = *canvas->gameObject().GetComponent<engine::CanvasScaler>();
        world->scene().ResumeAwake();
        return joystick;
    }

    // Creates a cube with the given controller type. The joystick and speed are assigned after
    // AddComponent, so call this before the Step that should first see them.
    template <class Controller> Controller& Cube(JoystickUI& joystick, float speed = 2.0f) {
        auto& cube = engine::GameObject::Create("Cube").AddComponent<Controller>();
        cube.joystick = joystick;
        cube.speed = speed;
        return cube;
    }
};

TEST_F(JoystickTest, TheCanvasScalesWithTheScreensHeight) {
    struct Case { int w, h; float factor; };
    // The factor is the screen height over 1920: 960 / 1920 = 0.5 and 1280 / 1920 = 2/3. The last
    // case keeps the width at 1080 and changes just the height, 2400 / 1920 = 1.25, which shows
    // that width plays no part.
    for (const Case c : {Case{1080, 1920, 1.0f}, Case{540, 960, 0.5f}, Case{720, 1280, 2.0f / 3.0f}, Case{1080, 2400, 1.25f}}) {
        // The old canvas dies with the old world, so the pointer is cleared too; otherwise
        // Joystick() would build its panel under a destroyed canvas.
        Restart();
        canvas = nullptr;
        engine::Screen::SetSize(c.w, c.h);
        JoystickUI& j = Joystick();
        EXPECT_FLOAT_EQ(j.resolutionScaleFactor.x, c.factor) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(j.resolutionScaleFactor.y, c.factor) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(j.joystickParamsScaleFactor, c.factor) << c.w << "x" << c.h;
        // The scaled radius is in screen pixels: 150 becomes 75 on the 540×960 screen.
        EXPECT_FLOAT_EQ(j.JoystickScaledBackgroundRadius(), 150.0f * c.factor) << c.w << "x" << c.h;
        // The rect sizes stay in canvas units whatever the screen: the diameters 2 × 150 and 2 ×
        // 60.
        EXPECT_EQ(j.circleBackground->sizeDelta, vec2(300.0f));
        EXPECT_EQ(j.circleTouch->sizeDelta, vec2(120.0f));
        // Placed from screen pixels, the circles land on them.
        j.UpdatePositions(vec2(100.0f, 200.0f), vec3(150.0f, 240.0f, 99.0f));
        EXPECT_EQ(j.circleBackground->rect().center(), vec2(100.0f, 200.0f)) << c.w << "x" << c.h;
        EXPECT_EQ(j.circleTouch->rect().center(), vec2(150.0f, 240.0f)) << c.w << "x" << c.h;
    }
}

TEST_F(JoystickTest, ADisabledJoystickLeavesItsCirclesWhereTheyWere) {
    JoystickUI& j = Joystick(vec2(300.0f, 300.0f));
    j.SetIsEnabled(false);
    EXPECT_FALSE(j.gameObject().activeSelf());
    // The new positions are dropped, not stored for later: both circles keep the home position
    // they were built with.
    j.UpdatePositions(vec2(10.0f, 10.0f), vec3(20.0f, 20.0f, 0.0f));
    EXPECT_EQ(j.circleBackground->anchoredPosition(), vec2(300.0f, 300.0f));
    EXPECT_EQ(j.circleTouch->anchoredPosition(), vec2(300.0f, 300.0f));
    j.SetIsEnabled(true);
    EXPECT_TRUE(j.gameObject().activeSelf());
}

TEST_F(JoystickTest, IsVisibleReadsFalseUntilWrittenThenDrivesTheGroup) {
    JoystickUI& j = Joystick();
    ASSERT_TRUE(j.canvasGroup) << "found on its own object";
    EXPECT_EQ(j.canvasGroup->alpha, 1.0f);
    // The getter does not look at the group: alpha is already 1 here, yet it reads false because
    // nothing has been written.
    EXPECT_FALSE(j.IsVisible());
    j.SetIsVisible(false);
    EXPECT_EQ(j.canvasGroup->alpha, 0.0f);
    j.SetIsVisible(true);
    EXPECT_EQ(j.canvasGroup->alpha, 1.0f);
    EXPECT_TRUE(j.IsVisible());
}

// ---- the touch reader

TEST_F(JoystickTest, PlayerInputSignalsAndTheDeltaItsEndedSubscribersRead) {
    engine::GameObject::Create("Input").AddComponent<PlayerInput>();
    std::map<uint64_t, std::vector<std::string>> seen;
    // Starts at a value the test never expects, so an ended subscriber that did not run cannot
    // pass for one that read the right delta.
    vec2 deltaAtEnd(-1.0f);
    // The address of tag, together with this, identifies the subscriptions for the Unsubscribe
    // calls at the end; its value is not used.
    int tag = 0;
    auto watch = [&](engine::Signal<>& s, std::string name) {
        // The name is captured by value because the parameter is gone once watch returns. The map
        // is captured by reference, so the subscriptions must not outlive the test body.
        s.Subscribe(this, &tag, [&seen, name] { seen[engine::Time::frameCount()].push_back(name); });
    };
    watch(PlayerInput::OnFirstTouch, "first");
    watch(PlayerInput::OnTouchBegan, "began");
    watch(PlayerInput::OnTouchMoved, "moved");
    watch(PlayerInput::OnTouchEnded, "ended");
    watch(PlayerInput::OnTouch, "touch");
    // A second key, so that this subscriber to the ended signal can be removed apart from the one
    // that records names.
    int endTag = 0;
    PlayerInput::OnTouchEnded.Subscribe(this, &endTag, [&] { deltaAtEnd = PlayerInput::MoveDelta(); });

    Step();
    // A touch posted now is read by the next Step, so its signals are filed under the frame after
    // the current one.
    const uint64_t down = world->frame() + 1;
    world->TouchDown(vec2(100.0f, 200.0f));
    Step();
    world->TouchMove(vec2(130.0f, 160.0f));
    Step();
    world->TouchUp(vec2(130.0f, 160.0f));
    Step();
    world->TouchDown(vec2(10.0f, 10.0f));
    Step();

    using Names = std::vector<std::string>;
    // The order within a frame is checked too: the specific signals come first and the general
    // touch signal last, also on the frame of the release.
    EXPECT_EQ(seen[down], (Names{"first", "began", "touch"}));
    EXPECT_EQ(seen[down + 1], (Names{"moved", "touch"}));
    EXPECT_EQ(seen[down + 2], (Names{"ended", "touch"}));
    EXPECT_EQ(seen[down + 3], (Names{"began", "touch"})) << "the first touch comes once";
    // From (100, 200) to (130, 160) is (30, -40). The finger lifts where it last moved to, so a
    // delta taken afresh on the ended frame would be zero.
    EXPECT_EQ(deltaAtEnd, vec2(30.0f, -40.0f)) << "the ended subscribers read the last move's delta";
    // The first position belongs to the current touch, not to the first touch ever: the second
    // press replaces (100, 200), although the first-touch signal is not repeated.
    EXPECT_EQ(PlayerInput::FirstTouchPos(), vec2(10.0f, 10.0f));
    EXPECT_EQ(PlayerInput::LastTouchPos(), vec2(10.0f, 10.0f));
    EXPECT_EQ(PlayerInput::MoveDelta(), vec2(0.0f));
    // The signals are static and outlive this test, while the callbacks refer to its locals.
    // Leaving them subscribed would let a later touch write to dead variables.
    for (auto* s : {&PlayerInput::OnFirstTouch, &PlayerInput::OnTouchBegan, &PlayerInput::OnTouchMoved,
                    &PlayerInput::OnTouchEnded, &PlayerInput::OnTouch})
        s->Unsubscribe(this, &tag);
    PlayerInput::OnTouchEnded.Unsubscribe(this, &endTag);
}

// ---- the cubes

TEST_F(JoystickTest, ACubeMovesAlongItsDirectionOnlyWhenDirectionAndCoefficientAreSet) {
    struct Case { vec3 direction; float coef; vec3 after; };
    JoystickUI& j = Joystick();
    // One case has a zero direction, one a zero coefficient, and either alone keeps the cube
    // still. The third has both set and must move.
    for (const Case c : {Case{vec3(0.0f), 1.0f, vec3(0.0f)}, Case{vec3(1.0f, 0.0f, 0.0f), 0.0f, vec3(0.0f)},
                         Case{vec3(0.0f, 0.0f, 1.0f), 0.5f, vec3(0.0f, 0.0f, 1.0f)}}) {
        auto& cube = Cube<CubeControllerFixedJoystick>(j, 2.0f);
        cube.moveDirection = c.direction;
        cube.moveCoef = c.coef;
        world->StepSeconds(1.0f);   // fifty physics steps: 2 × 0.5 × 1 s
        const vec3 at = cube.transform().position();
        EXPECT_NEAR(glm::length(at - c.after), 0.0f, 1e-3f) << c.coef << " at " << at.x << "," << at.y << "," << at.z;
        // Each case needs its own cube starting from the origin, so the used one is removed.
        engine::Object::Destroy(cube.gameObject());
    }
}

TEST_F(JoystickTest, AFingerOnTheFixedJoystickSteersItsCubeUntilItLifts) {
    JoystickUI& j = Joystick(vec2(300.0f, 300.0f));   // 150, 150 on a 540×960 screen; radius 75 pixels
    auto& cube = Cube<CubeControllerFixedJoystick>(j, 2.0f);
    Step();
    EXPECT_EQ(cube.circleCenter, vec3(150.0f, 150.0f, 0.0f));
    EXPECT_TRUE(j.IsVisible());

    world->TouchDown(vec2(400.0f, 400.0f));   // far from the joystick: not taken
    Step();
    world->TouchUp(vec2(400.0f, 400.0f));
    Step();
    // -1 means that no finger is held. The touch was about 354 pixels from the centre, against a
    // radius of 75.
    EXPECT_EQ(cube.finger(), -1);

    world->TouchDown(vec2(160.0f, 150.0f));
    Step();
    // The finger is 150 pixels from the centre, twice the radius, so the coefficient stops at 1
    // and the icon at 150 + 75 = 225.
    world->TouchMove(vec2(300.0f, 150.0f));   // past the rim to the right: full speed along +x
    Step();
    EXPECT_EQ(cube.MoveDirection(), vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(cube.moveCoef, 1.0f);
    EXPECT_EQ(j.circleTouch->rect().center(), vec2(225.0f, 150.0f)) << "the icon stays on the rim";
    const vec3 before = cube.transform().position();
    world->StepSeconds(1.0f);
    // Speed 2 × coefficient 1 × 1 s gives 2 units. The tolerance leaves room for one physics step
    // more or less, 2 × 0.02 s = 0.04.
    EXPECT_NEAR(cube.transform().position().x - before.x, 2.0f, 0.05f);

    // 37.5 pixels of the 75 pixel radius give 0.5. Up on the screen becomes +z in the world, so
    // the cube stays on its plane.
    world->TouchMove(vec2(150.0f, 187.5f));   // half way up: half speed along +z
    Step();
    EXPECT_EQ(cube.MoveDirection(), vec3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(cube.moveCoef, 0.5f);

    world->TouchUp(vec2(150.0f, 187.5f));
    Step();
    // Taken after the Step that handles the release, so any further movement would show as a
    // difference.
    const vec3 stopped = cube.transform().position();
    world->StepSeconds(0.5f);
    EXPECT_EQ(cube.transform().position(), stopped);
    EXPECT_EQ(cube.moveCoef, 0.0f);
    EXPECT_EQ(j.circleTouch->rect().center(), vec2(150.0f, 150.0f)) << "the icon goes back to the centre";
}

TEST_F(JoystickTest, TheFloatingJoystickComesToTheFingerAndFollowsItPastItsRim) {
    JoystickUI& j = Joystick(vec2(300.0f, 300.0f));
    auto& cube = Cube<CubeControllerMoveableJoystick>(j, 2.0f);
    // The area is given as a fraction of the screen: half of 540×960 reaches to (270, 480), so x =
    // 400 falls outside and (100, 200) inside.
    cube.touchAreaMax = vec2(0.5f, 0.5f);
    Step();
    world->TouchDown(vec2(400.0f, 100.0f));   // right half: not its area
    Step();
    world->TouchUp(vec2(400.0f, 100.0f));
    Step();
    EXPECT_EQ(cube.finger(), -1);

    world->TouchDown(vec2(100.0f, 200.0f));
    Step();
    // The centre jumps to the finger from its home at (150, 150), so a press alone gives no offset
    // to steer by.
    EXPECT_EQ(cube.circleCenter, vec3(100.0f, 200.0f, 0.0f));
    EXPECT_EQ(j.circleBackground->rect().center(), vec2(100.0f, 200.0f));
    world->TouchMove(vec2(100.0f, 400.0f));   // 200 up, the rim is 75 away: the centre comes along
    Step();
    EXPECT_EQ(cube.MoveDirection(), vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(cube.moveCoef, 1.0f);
    // The centre is pulled along until the finger is exactly on the rim: 400 - 75 = 325.
    EXPECT_EQ(cube.circleCenter, vec3(100.0f, 325.0f, 0.0f));
    world->StepSeconds(0.5f);
    // Speed 2 × coefficient 1 × 0.5 s gives 1 unit.
    EXPECT_NEAR(cube.transform().position().z, 1.0f, 0.05f);

    world->TouchUp(vec2(100.0f, 400.0f));
    Step();
    EXPECT_EQ(cube.moveCoef, 0.0f);
    EXPECT_EQ(j.circleBackground->rect().center(), vec2(150.0f, 150.0f)) << "back home";
}

}
}
