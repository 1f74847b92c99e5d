// Blocks: hit points and their label, difficulty scaling, breaking and paying, the flash, the
// coin's flight, the fragments, and what touching a block does.
#include "ObstacleFixture.h"

#include "engine/core/Camera.h"
#include "engine/fracture/DemolitionBody.h"
#include "engine/fracture/detail/SharedCut.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextLabel.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Ui.h"
#include "runflow/CoinPill.h"

#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace obstacles_test {
namespace {

using Quarrow::Obstacle::BlockHolder;

std::string Label(BlockHolder& block) { return block.hpText ? block.hpText->text : "<no label>"; }

TEST_F(ObstacleTest, BlockScalesItsHitPointsHalfToEvenAndShowsThem) {
    struct Case { int hp; float modifier; int expected; };
    // 5 x 0.5 is 2.5 and goes to 2, while 7 x 0.5 is 3.5 and goes to 4: a tie takes the even
    // neighbour. Otherwise the nearest number wins, so 0.85 gives 1 and 0.4 gives 0. There is no
    // lower limit of one hit point.
    for (auto c : {Case{5, 0.5f, 2}, Case{7, 0.5f, 4}, Case{9, 1.0f, 9}, Case{17, 0.05f, 1}, Case{1, 0.4f, 0}}) {
        auto& block = PlaceBlock(c.hp);
        block.RecalculateMyHp(c.modifier);
        EXPECT_EQ(block.GetHp(), c.expected) << c.hp << " x " << c.modifier;
        EXPECT_EQ(Label(block), std::to_string(c.expected)) << c.hp << " x " << c.modifier;
    }
}

TEST_F(ObstacleTest, BlockPlacementCopiesTheRecordAndStandsOnTheRoad) {
    Quarrow::Data::BlockData record({1.2f, 0.0f}, 0.25f, 6, 3);
    // The block is made from the template and initialised by hand, because the test needs to keep
    // the record that Init was given and look at it after the damage.
    auto& block = engine::Instantiate(Quarrow::Scenes::RoadBlockTemplate());
    block.Init(record, *road);
    block.ReciveDamage(2);
    // Damage is taken from the block's own count, 6 - 2 = 4. The record has to keep its 6, or
    // placing from it again would give a weaker block.
    EXPECT_EQ(record.hp, 6) << "the placed record is never changed";
    EXPECT_EQ(block.GetHp(), 4);
    EXPECT_EQ(block.GetCoins(), 3);
    const vec3 p = block.transform().position();
    EXPECT_NEAR(p.x, 1.2f, 1e-3f);
    // A position of 0.25 along the road comes out at z 25, and the record's first offset value
    // becomes x.
    EXPECT_NEAR(p.z, 25.0f, 1e-3f);
    ASSERT_NE(block.GetSplinePositioner(), nullptr);
}

TEST_F(ObstacleTest, BlockLabelFollowsEveryHitAndNeverGoesBelowZero) {
    auto& three = PlaceBlock(3, 0.5f, 0.0f, 4);
    std::vector<std::string> shown;
    // The block is checked before each hit, so it has to be whole at 3, 2 and 1 points and break
    // only on the hit that brings it to 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(three.broken());
        three.ReciveDamage(1);
        shown.push_back(Label(three));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "0"}));
    EXPECT_TRUE(three.broken());
    EXPECT_EQ(UserData::Coins().Value(), 4);

    // A barrel's blow on a small block: 0, not -60.
    auto& ten = PlaceBlock(10, 0.6f);
    ten.ReciveDamage(70);
    EXPECT_EQ(ten.GetHp(), 0);
    EXPECT_EQ(Label(ten), "0");
    EXPECT_TRUE(ten.broken());
}

TEST_F(ObstacleTest, ABrokenBlockNeverWrapsAFullPurse) {
    // The purse starts one short of the largest value, so a payment of 5 would overflow. It is
    // held at the maximum, and the 4 coins that do not fit are lost.
    UserData::Coins().SetValue(std::numeric_limits<int32_t>::max() - 1);
    auto& block = PlaceBlock(1, 0.5f, 0.0f, 5);
    block.ReciveDamage(1);
    EXPECT_EQ(UserData::Coins().Value(), std::numeric_limits<int32_t>::max());
}

TEST_F(ObstacleTest, BrokenBlockPaysAtLeastOneCoinOnceAtTheMomentItBreaks) {
    struct Case { int coinsAmount; int paid; };
    // Amounts below one are raised to one, so 0 and -3 both pay a single coin; from one upwards
    // the amount is paid as it stands.
    for (auto c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{5, 5}}) {
        // The purse is set again for each case, so a payment from the case before does not count.
        UserData::Coins().SetValue(100);
        auto& block = PlaceBlock(2, 0.5f, 0.0f, c.coinsAmount);
        block.ReciveDamage(1);
        EXPECT_EQ(UserData::Coins().Value(), 100) << "a whole block pays nothing";
        block.ReciveDamage(1);
        EXPECT_EQ(UserData::Coins().Value(), 100 + c.paid) << "coinsAmount " << c.coinsAmount << ", before its coin flew";
        // More hits in the same step as the breaking one (a fan of bullets) pay nothing more.
        block.ReciveDamage(1);
        block.ReciveDamage(5);
        EXPECT_EQ(UserData::Coins().Value(), 100 + c.paid) << "coinsAmount " << c.coinsAmount;
        // The next case places its block on the same spot, so this one is destroyed and a step is
        // run to clear it away first.
        engine::Object::Destroy(&block.gameObject());
        Step();
    }
}

TEST_F(ObstacleTest, HitPunchesTheBodyOnceAtATimeAndItComesBackToItsSize) {
    auto& block = PlaceBlock(50);
    Step();
    engine::Transform& body = block.myRenderer->transform();
    // The resting size is taken before the first hit, and later sizes are divided by it, so the
    // limits hold for a body of any scale.
    const vec3 rest = body.localScale();
    float largest = 0.0f;
    // A stream of hits, one a frame, as a full gun lands them: the body swells and comes back
    // in a steady beat, never growing past one punch.
    for (int f = 0; f < 30; ++f) {
        block.ReciveDamage(1);
        Step();
        largest = std::max(largest, body.localScale().x / rest.x);
    }
    EXPECT_GT(largest, 1.05f);
    // If a hit during a punch started another from the swollen size, the growth would add up and
    // pass this limit. The small extra allows for rounding.
    EXPECT_LE(largest, 1.0f + Quarrow::Obstacle::BlockHolder::kPunchAmount + 1e-4f);
    // The last hit of the stream may have started a punch only a frame ago, so a full punch time
    // has to pass before the body is at rest.
    StepSeconds(Quarrow::Obstacle::BlockHolder::kPunchTime + 0.05f);
    EXPECT_FALSE(block.punching());
    EXPECT_FLOAT_EQ(body.localScale().x, rest.x);

    // The breaking hit leaves the body at its own size for the fragments.
    block.ReciveDamage(1);
    Step(2);
    ASSERT_TRUE(block.punching());
    // After the 31 hits before it the block has 19 points left, so 100 breaks it in the middle of
    // a punch. The size must be back at once, since no step runs before the check.
    block.ReciveDamage(100);
    EXPECT_TRUE(block.broken());
    EXPECT_FLOAT_EQ(body.localScale().x, rest.x);
}

TEST_F(ObstacleTest, HitStartsOneFlashAtATimeAndTheEmissionComesBack) {
    auto& block = PlaceBlock(50);
    Step();
    engine::Material& material = block.myRenderer->material();
    // The colour is read before the first hit; it is the value the flash has to return to.
    const engine::Color basic = material.GetColor("_EmissionColor");
    const float duration = block._emmisionAnimationSettings.duration;
    ASSERT_GT(duration, 0.0f);

    block.ReciveDamage(1);
    ASSERT_TRUE(block.tween.IsActive());
    EXPECT_TRUE(material.IsKeywordEnabled("_EMISSION"));
    // The core identifies the running tween, so comparing cores shows whether a hit replaced it or
    // left it alone.
    const auto first = block.tween.core();
    Step(2);
    block.ReciveDamage(1);   // during the rise
    EXPECT_EQ(block.tween.core(), first) << "a hit during a flash starts no new one";
    // By now the rise is over and a second tween is bringing the colour back, so its core differs
    // from the first although it belongs to the same flash.
    StepSeconds(duration * 0.5f);
    const auto back = block.tween.core();
    block.ReciveDamage(1);   // during the return
    EXPECT_EQ(block.tween.core(), back) << "the return belongs to the same flash";
    EXPECT_NE(back, first);

    StepSeconds(duration);
    EXPECT_FALSE(block.tween.IsActive()) << "the flash has ended";
    const engine::Color after = material.GetColor("_EmissionColor");
    EXPECT_NEAR(after.r, basic.r, 1e-4f);
    EXPECT_NEAR(after.g, basic.g, 1e-4f);
    EXPECT_NEAR(after.b, basic.b, 1e-4f);
    EXPECT_TRUE(material.IsKeywordEnabled("_EMISSION")) << "the keyword stays on";

    block.ReciveDamage(1);
    EXPECT_TRUE(block.tween.IsActive());
    EXPECT_NE(block.tween.core(), back) << "a hit after the flash starts a new one";
    // Four hits of one point were made, 50 - 4 = 46: a hit that starts no new flash still does its
    // damage.
    EXPECT_EQ(block.GetHp(), 46);
}

TEST_F(ObstacleTest, CharacterLosesOnAWholeBlockAndPassesABrokenOne) {
    auto& whole = PlaceBlock(5, 0.3f);
    auto& broken = PlaceBlock(1, 0.6f);
    broken.ReciveDamage(1);
    Step();

    // The broken block is visited first, while the count of losses is still zero, so a loss caused
    // by it could not be mistaken for the one the whole block causes.
    MoveCharacterTo(RoadPoint(0.6f));
    Step(3);
    EXPECT_EQ(Loses(), 0) << "a broken block has no collider left";

    MoveCharacterTo(RoadPoint(0.3f));
    Step(3);
    EXPECT_EQ(Loses(), 1);
    // The touch costs the character the run but takes no hit points from the block.
    EXPECT_EQ(whole.GetHp(), 5);
}

TEST_F(ObstacleTest, WholeBlockKillsOnlyAKillableRoadEnemyThatWalksIntoIt) {
    PlaceBlock(5, 0.5f);
    // The enemy is placed inside the block, so the two overlap from the first step and only
    // canBeKilled decides whether the block acts.
    auto& sleepy = PlaceEnemy(3, 0.5f);
    Step(3);
    EXPECT_EQ(sleepy.GetHp(), 3) << "a road enemy that is not yet killable walks through";

    auto& killable = PlaceEnemy(3, 0.5f);
    // The flag is set by hand here, as the test is about the block and not about how an enemy
    // becomes killable.
    killable.canBeKilled = true;
    Step(3);
    EXPECT_EQ(killable.GetHp(), 0);
    EXPECT_FALSE(killable.modelTransform->gameObject().activeSelf());
}

TEST_F(ObstacleTest, BrokenBlockSendsItsCoinToTheCharacterWhichTakesIt) {
    // The character stands six units in front of the block, so the coin has a distance to cover
    // and can be caught in flight.
    MoveCharacterTo(RoadPoint(0.5f, 0.0f) - vec3(0.0f, 0.0f, 6.0f));
    auto& block = PlaceBlock(1, 0.5f);
    Step();
    // The reference is taken before the break and turns false when the coin is destroyed, so the
    // coin can be followed after it has left its block.
    engine::Ref<CoinHolder> coin = block.coin;
    ASSERT_TRUE(coin);
    block.ReciveDamage(1);
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->transform().parent(), nullptr) << "the coin outlives its block";
    EXPECT_EQ(coin->target.get(), &player->transform());

    const vec3 start = coin->transform().position();
    Step(6);
    // The coin may already have arrived within six frames, so its flight is measured only while it
    // still exists.
    if (coin) {
        const float flown = glm::length(coin->transform().position() - start);
        // The straight distance cannot exceed speed times time, six frames at kFlightSpeed; the
        // small extra allows for rounding.
        EXPECT_LE(flown, CoinHolder::kFlightSpeed * 6.0f * world->frameTime() + 1e-3f);
        EXPECT_GT(flown, 0.5f);
    }
    StepSeconds(1.5f);
    EXPECT_FALSE(coin) << "touching the character removes the coin";
    EXPECT_EQ(UserData::Coins().Value(), 1) << "collecting the coin pays nothing more";
}

TEST_F(ObstacleTest, ACoinSpinsOnlyOnceItHasLeftItsBlock) {
    auto& block = PlaceBlock(1, 0.5f);
    Step();
    engine::Ref<CoinHolder> coin = block.coin;
    ASSERT_TRUE(coin);
    engine::Transform* face = coin->transform().Find("Face");
    ASSERT_NE(face, nullptr);
    const engine::quat waiting = face->localRotation();
    StepSeconds(0.5f);
    // The dot product of two unit rotations is the cosine of half the angle between them, and its
    // sign means nothing, hence fabs. Above 0.9999 the face has turned by less than about 2
    // degrees; below 0.99 it has turned by more than about 16.
    EXPECT_GT(std::fabs(glm::dot(face->localRotation(), waiting)), 0.9999f) << "no one sees it inside the block";
    block.ReciveDamage(1);
    StepSeconds(0.3f);
    ASSERT_TRUE(coin);
    EXPECT_LT(std::fabs(glm::dot(face->localRotation(), waiting)), 0.99f) << "a freed coin spins";
}

TEST_F(ObstacleTest, WithTheCoinCounterShowingTheCoinArcsOverTheCharacterIntoIt) {
    // A camera behind the character and the counter in the screen's top right corner.
    auto& eye = GameObject::Create("Camera");
    eye.AddComponent<engine::Camera>();
    eye.transform().SetPosition(RoadPoint(0.5f) + vec3(0.0f, 4.0f, -14.0f));
    eye.transform().SetRotation(engine::math::Euler(15.0f, 0.0f, 0.0f));
    auto& canvas = engine::ui::CreateCanvas("Canvas");
    auto& image = engine::ui::CreateImage("CoinPill", canvas.transform());
    image.gameObject().GetComponent<engine::RectTransform>()->Place(engine::vec2(1.0f, 1.0f), engine::vec2(-30.0f, -125.0f), engine::vec2(300.0f, 100.0f));
    auto& pill = image.gameObject().AddComponent<CoinPill>();

    MoveCharacterTo(RoadPoint(0.5f) - vec3(0.0f, 0.0f, 6.0f));
    auto& block = PlaceBlock(1, 0.5f);
    Step();
    engine::Ref<CoinHolder> coin = block.coin;
    block.ReciveDamage(1);
    // With a camera and the counter in the scene the coin takes the arc, where the test above has
    // it fly to the character with its collider in use.
    ASSERT_TRUE(coin && coin->Arcing());
    EXPECT_FALSE(coin->GetComponent<engine::Collider>()->enabled()) << "bullets fly through a coin on its arc";

    const vec3 rest = pill.transform().localScale();
    // The start value lies far below any real height. If the coin never came near the character,
    // passedOver would keep it and the check after the loop would fail.
    float highest = -1e9f, passedOver = -1e9f;
    while (coin) {
        const vec3 p = coin->transform().position();
        highest = std::max(highest, p.y);
        // Height counts only from half a unit in front of the character onwards. The coin starts
        // six units ahead, so its climb near the block does not count as passing over.
        if (p.z < player->transform().position().z + 0.5f) passedOver = std::max(passedOver, p.y);
        ASSERT_LT(engine::Time::time(), 5.0f) << "the coin never landed";
        Step();
    }
    EXPECT_GT(passedOver, 2.0f) << "over the character's head, not into its front";
    // The pulse is read straight after the step in which the coin vanished, before it has time to
    // fade.
    EXPECT_GT(pill.transform().localScale().x, rest.x) << "the counter pulses as the coin lands";
    StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(pill.transform().localScale().x, rest.x) << "and comes back to its size";
    EXPECT_EQ(UserData::Coins().Value(), 1) << "the coin was paid when the block broke, once";
}

TEST_F(ObstacleTest, CoinWhoseTargetIsGoneStaysWhereItIs) {
    auto& block = PlaceBlock(1, 0.5f);
    Step();
    engine::Ref<CoinHolder> coin = block.coin;
    block.ReciveDamage(1);
    // The character is removed after the coin has been given it as target, so the coin loses its
    // goal in mid-flight.
    engine::Object::Destroy(&player->gameObject());
    Step();
    ASSERT_TRUE(coin);
    // The position is taken after a step, when the character is gone, and from then on it must not
    // change at all.
    const vec3 at = coin->transform().position();
    Step(10);
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->transform().position(), at);
}

TEST_F(ObstacleTest, FragmentsSettleOnTheRoadBeforeTheyShrink) {
    for (float offset : {0.0f, 2.4f}) {   // the middle lane and the outer one, by the kerb
        if (offset != 0.0f) {
            // The fixture is torn down and set up again by hand, so the second offset starts in a
            // new world and does not count the fragments of the first.
            TearDown();
            SetUp();
        }
        // The ground beside the road, its top 0.45 below the road's surface, as in the run scene.
        GameObject& ground = GameObject::Create("Ground");
        ground.layer = Quarrow::Scenes::Layers::kRoad;   // the pieces land on it, as on the road
        // The centre at -0.65 plus half the height, 0.2, gives the top at -0.45.
        ground.AddComponent<engine::BoxCollider>(vec3(200.0f, 0.4f, 400.0f), vec3(0.0f, -0.65f, 0.0f));
        auto& block = PlaceBlock(1, 0.5f, offset);
        Step();
        block.ReciveDamage(1);
        Step();
        const auto fragments = Named("Body_frag");
        ASSERT_GE(fragments.size(), 8u);
        // References are kept in place of plain pointers, so a piece that vanished too early shows
        // as false and is not read.
        std::vector<engine::Ref<GameObject>> pieces(fragments.begin(), fragments.end());
        StepSeconds(0.9f);   // the fragments keep their size for a second
        int sunk = 0, onRoad = 0;
        for (auto& piece : pieces) {
            ASSERT_TRUE(piece);
            const vec3 p = piece->transform().position();
            // Each limit lies 0.05 below its own surface: the road is at 0 and the ground at
            // -0.45. The side is chosen by where the piece is now, so one that rolled off the road
            // is measured against the ground.
            const bool overRoad = std::abs(p.x) < 3.5f;
            onRoad += overRoad ? 1 : 0;
            sunk += p.y < (overRoad ? -0.05f : -0.5f) ? 1 : 0;
        }
        EXPECT_EQ(sunk, 0) << "fragments under the road or the ground, block at offset " << offset;
        // At least one piece must have stayed on the road, otherwise the check for sunk pieces
        // would say nothing about the road's surface.
        EXPECT_GT(onRoad, 0) << "block at offset " << offset;
    }
}

TEST_F(ObstacleTest, BrokenBlockBurstsIntoFragmentsThatShrinkAndVanishAndTheBlockGoes) {
    auto& block = PlaceBlock(1, 0.5f);
    engine::Ref<GameObject> blockObject(block.gameObject());
    Step();
    block.ReciveDamage(1);
    Step();
    const auto fragments = Named("Body_frag");
    ASSERT_GE(fragments.size(), 8u);
    EXPECT_LE(fragments.size(), 12u);
    EXPECT_FALSE(block.demolition->gameObject().activeSelf()) << "the whole body is hidden";
    EXPECT_TRUE(block.myParticle->gameObject().activeSelf());

    std::vector<engine::Ref<GameObject>> pieces(fragments.begin(), fragments.end());
    const vec3 heldAt = pieces[0]->transform().position();
    StepSeconds(0.5f);
    EXPECT_NEAR(pieces[0]->transform().localScale().x, 1.0f, 1e-4f) << "fragments keep their size for a second";
    bool moved = false;
    for (auto& piece : pieces) moved = moved || glm::length(piece->transform().position() - heldAt) > 0.05f;
    EXPECT_TRUE(moved) << "the fragments are blown apart";
    // This is about 1.5 seconds after the break. The pieces hold their size for the first second
    // and are gone after two, so they are now caught part of the way through shrinking.
    StepSeconds(1.0f);
    ASSERT_TRUE(pieces[0]);
    EXPECT_LT(pieces[0]->transform().localScale().x, 0.9f) << "then they shrink";
    StepSeconds(0.7f);
    for (auto& piece : pieces) EXPECT_FALSE(piece) << "and vanish two seconds after the break";
    EXPECT_FALSE(blockObject) << "the block's remains go when its burst has played";
}

TEST_F(ObstacleTest, BlocksDrawTheirBreakFromAFewPatternsAndHaveThemCutAheadOneAFrame) {
    using Quarrow::Controllers::DemolitionController;
    // Cuts are kept beyond a single block and could be left from an earlier test, so they are
    // cleared before counting, and again at the end.
    engine::fracture::ForgetCuts();
    std::vector<BlockHolder*> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(&PlaceBlock(1, 0.2f + 0.05f * float(i)));
    Step();
    EXPECT_EQ(engine::fracture::KeptCutCount(), 1u) << "armed, the blocks' patterns are cut one a frame";

    std::set<std::pair<int, int>> breaks;
    for (BlockHolder* block : blocks) {
        const engine::DemolitionBody& body = *block->demolition->rigid;
        EXPECT_GE(body.fragmentCount, 8);
        EXPECT_LE(body.fragmentCount, 12);
        // The seed is the index into kPatterns below. These two checks are ASSERTs so that a value
        // out of range ends the test before it is used as an index.
        ASSERT_GE(body.seed, 0);
        ASSERT_LT(body.seed, DemolitionController::kBreakPatterns);
        const auto& pattern = DemolitionController::kPatterns[body.seed];
        EXPECT_EQ(body.patternVariation, pattern.patternVariation);
        EXPECT_EQ(body.contactBias, pattern.contactBias);
        EXPECT_EQ(body.depthFade, pattern.depthFade);
        // A cut is told apart by its number of pieces together with its pattern, so blocks that
        // agree in both share one entry, and the size of the set is the number of cuts to expect.
        breaks.insert({body.fragmentCount, body.seed});
    }
    // One cut is made in a frame and the first is already there, so as many steps as there are
    // different breaks are enough to finish them.
    Step(int(breaks.size()));
    EXPECT_EQ(engine::fracture::KeptCutCount(), breaks.size()) << "one cut for each way the blocks break";
    // Twelve blocks must need fewer than twelve cuts; otherwise nothing would be shared between
    // them.
    EXPECT_LT(breaks.size(), blocks.size());
    // The blocks all break in the same step, the case where cutting on demand would pile up. The
    // count below must stay the same, which shows that the cuts made ahead were used.
    for (BlockHolder* block : blocks) block->ReciveDamage(1);
    Step();
    EXPECT_EQ(engine::fracture::KeptCutCount(), breaks.size()) << "breaking them cuts nothing more";
    engine::fracture::ForgetCuts();
}

}
}
