#pragma once
// A headless run scene for the player's tests: a fresh data folder with the progress store,
// a straight road, the gun library, and helpers to build the touch reader, the character and
// bare gun or steering rigs. Touches go in through the world's scripted input.
#include "content/SoHolders.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "player/BulletHolder.h"
#include "player/GunHolder.h"
#include "player/MuzzleHolder.h"
#include "player/PlayerMain.h"
#include "player/UserInput.h"
#include "scenes/PlayerTemplates.h"

#include <gtest/gtest.h>

#include "support/GameFixture.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace player_test {
namespace fs = std::filesystem;
using engine::vec2;
using engine::vec3;

class RunFixture : public GameFixture {
protected:
    RunFixture() { seed = 7; }

    /// Starts again with an empty world (the old one goes first: one engine at a time).
    void NewWorld(float frameTime = 1.0f / 60.0f) {
        world.reset();
        world = std::make_unique<engine::World>(frameTime);
    }
    void Step(int frames = 1) { world->Step(frames); }
    engine::Scene& scene() { return world->scene(); }

    /// A straight road along +z from the origin.
    engine::SplineComputer& Road(float length = 200.0f) {
        auto& go = engine::GameObject::Create("Road");
        auto& road = go.AddComponent<engine::SplineComputer>();
        road.SetType(engine::SplineComputer::Type::Linear);
        road.SetPoints({engine::SplinePoint(vec3(0.0f)), engine::SplinePoint(vec3(0.0f, 0.0f, length))});
        return road;
    }

    /// The scene's gun library, holding `guns` (the standard gun when none are given).
    Quarrow::SO::SoHolders& Guns(std::vector<Quarrow::Data::Gun> guns = {}) {
        if (guns.empty()) guns.push_back({"Standard", "", 2.0f, 1.0f});
        auto& go = engine::GameObject::Create("Libraries");
        go.SetActive(false);
        auto& holders = go.AddComponent<Quarrow::SO::SoHolders>();
        holders.GunLibrary = std::make_shared<Quarrow::SO::GunLibrary>();
        holders.GunLibrary->Guns = std::move(guns);
        holders.LevelLibrary = std::make_shared<Quarrow::Level::LevelLibrary>();
        go.SetActive(true);
        return holders;
    }

    /// The touch reader, switched on as the opening fade would.
    UserInput& Reader() {
        auto& reader = Quarrow::Scenes::BuildTouchReader();
        reader.gameObject().SetActive(true);
        return reader;
    }

    /// The runner character from its template, at the start of `road`.
    Quarrow::Character::PlayerMain& Runner(engine::SplineComputer& road) {
        auto& player = engine::Instantiate(Quarrow::Scenes::RunnerCharacterTemplate());
        Quarrow::Scenes::PlaceOnRoad(player, road);
        return player;
    }

    /// A gun with `count` muzzles and the real bullet template, at the origin.
    Quarrow::Data::GunHolder& BareGun(int count) {
        auto& go = engine::GameObject::Create("Gun");
        go.SetActive(false);
        auto& point = engine::GameObject::Create("BulletPoint", &go.transform());
        point.transform().SetLocalPosition(vec3(0.0f, 1.0f, 0.0f));
        auto& gun = go.AddComponent<Quarrow::Data::GunHolder>();
        gun.bulletPoint = point.transform();
        gun.bulletTemplate = Quarrow::Scenes::BulletTemplate();
        for (int i = 0; i < count; ++i) {
            auto& m = engine::GameObject::Create("Muzzle" + std::to_string(i), &go.transform());
            gun.muzzles.push_back(m.AddComponent<Quarrow::Character::Gun::MuzzleHolder>());
        }
        go.SetActive(true);
        return gun;
    }

    /// The bullets in flight, oldest first.
    static std::vector<engine::Shot> Bullets() {
        const engine::ShotPool& pool = engine::ShotPool::Active();
        std::vector<engine::Shot> out;
        for (uint32_t slot : pool.live())
            if (pool.Flying(pool.ShotAt(slot))) out.push_back(pool.ShotAt(slot));
        return out;
    }
    static bool Flying(engine::Shot bullet) { return engine::ShotPool::Active().Flying(bullet); }
    static vec3 PositionOf(engine::Shot bullet) { return engine::ShotPool::Active().position(bullet); }

    /// The yaw, in degrees, of the way a bullet flies (90 is straight down the road).
    static float FlightYaw(engine::Shot b) {
        // The bullet flies against its right axis, (cos yaw, 0, -sin yaw).
        const vec3 right = Quarrow::Data::BulletHolder::MoveDirection(engine::ShotPool::Active(), b);
        return std::atan2(-right.z, right.x) * 57.29578f;
    }

    void TouchDown(vec2 p, int finger = 0) { world->TouchDown(p, finger); }
    void TouchMove(vec2 p, int finger = 0) { world->TouchMove(p, finger); }
    void TouchUp(vec2 p, int finger = 0) { world->TouchUp(p, finger); }
};

}
