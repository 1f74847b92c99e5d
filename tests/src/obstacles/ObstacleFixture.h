#pragma once
// A run scene cut down to what obstacles meet: a straight 100-unit road along +z, the game flow
// controller, and a character (PlayerMain with its body, box and switched-off enemy zone),
// on a fresh private data folder. Obstacles come from the real templates.
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossAnimationController.h"
#include "obstacles/BossBulletHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CoinHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/DemolitionController.h"
#include "obstacles/DisableEnemyOffset.h"
#include "obstacles/EnemyCrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "player/AnimatonController.h"
#include "player/PlayerMain.h"
#include "player/UserInput.h"
#include "runscene/GameManager.h"
#include "runscene/RoadCollider.h"
#include "runflow/Layers.h"
#include "scenes/ObstacleTemplates.h"

#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Prefab.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplineComputer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include "support/GameFixture.h"
#include "support/SignalSpy.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace obstacles_test {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::vec3;
using Quarrow::Character::PlayerMain;
using Quarrow::Managers::GameManager;
using Quarrow::User::Data::UserData;

inline constexpr float kRoadLength = 100.0f;

/// `prefab` as one that notes the game time of every build, less `since` (read at each build),
/// in `times`, then builds what it built.
template <class T>
engine::Prefab<T> RecordingPrefab(std::string name, engine::Prefab<T> prefab, std::vector<float>& times, const float& since) {
    return engine::MakePrefab(std::move(name), [prefab = std::move(prefab), &times, &since]() -> T& {
        times.push_back(engine::Time::time() - since);
        return prefab.BuildAsleep();
    });
}

class ObstacleTest : public GameFixture {
protected:
    engine::SplineComputer* road = nullptr;
    GameManager* manager = nullptr;
    PlayerMain* player = nullptr;
    SignalSpy<> loseSpy{GameManager::OnPlayerLose};
    int Loses() const { return int(loseSpy.count()); }   // OnPlayerLose raises seen since SetUp

    ObstacleTest() { seed = 77; }

    void BeforeWorld() override { UserData::Coins().SetValue(0); }

    void AfterWorld() override {
        Quarrow::Scenes::Layers::ApplyRunSceneMatrix();   // the run scene's contact rules
        GameObject& roadObject = GameObject::Create("Road");
        roadObject.layer = Quarrow::Scenes::Layers::kRoad;
        road = &roadObject.AddComponent<engine::SplineComputer>();
        road->SetType(engine::SplineComputer::Type::Linear);
        std::vector<engine::SplinePoint> points;
        for (int i = 0; i <= 4; ++i) {
            engine::SplinePoint p;
            p.position = vec3(0.0f, 0.0f, kRoadLength * float(i) / 4.0f);
            points.push_back(p);
        }
        road->SetPoints(points);
        roadObject.SetActive(false);   // the collider wakes with its road set, as in the scene
        roadObject.AddComponent<RoadCollider>().spline = *road;
        roadObject.SetActive(true);

        manager = &GameObject::Create("GameManager").AddComponent<GameManager>();
        player = &MakeCharacter(vec3(0.0f, 0.0f, -20.0f));
        loseSpy.Clear();
    }

    /// The character as obstacles see it: PlayerMain on an object with a kinematic body and a
    /// box, and the enemy zone (switched off) ahead of it.
    static PlayerMain& MakeCharacter(vec3 at) {
        GameObject& go = GameObject::Create("Player");
        go.layer = Quarrow::Scenes::Layers::kCharacter;   // on the template's layers
        go.transform().SetPosition(at);
        auto& body = go.AddComponent<engine::Rigidbody>();
        body.isKinematic = true;
        body.useGravity = false;
        go.AddComponent<engine::BoxCollider>(vec3(0.7f, 1.25f, 0.6f), vec3(0.0f, 0.63f, 0.0f));
        GameObject& zone = GameObject::Create("EnemyZone", &go.transform());
        zone.layer = Quarrow::Scenes::Layers::kEnemyZone;
        auto& zoneCollider = zone.AddComponent<engine::BoxCollider>(vec3(3.0f, 1.5f, 5.0f), vec3(0.0f, 0.75f, 2.5f));
        zoneCollider.isTrigger = true;
        zoneCollider.SetEnabled(false);
        zone.AddComponent<DisableEnemyOffset>();
        auto& main = go.AddComponent<PlayerMain>();
        main.disableEnemyZoneCollider = zoneCollider;
        return main;
    }

    void AfterTearDown() override { engine::Physics::ResetLayerCollisions(); }

    void Step(int frames = 1) { world->Step(frames); }
    void StepSeconds(float seconds) { world->StepSeconds(seconds); }

    /// The first touch of the run. False when the flow controller did not start the run on it.
    bool StartRun() {
        UserInput::OnFirstTouch.Raise();
        Step();
        return GameManager::instance && GameManager::instance->IsGameStarted();
    }

    bool won() const { return manager && manager->gameEnded() && Loses() == 0; }

    void MoveCharacterTo(vec3 p) { player->transform().SetPosition(p); }

    static vec3 RoadPoint(float percent, float offset = 0.0f) { return vec3(offset, 0.0f, kRoadLength * percent); }

    Quarrow::Obstacle::BlockHolder& PlaceBlock(int hp, float percent = 0.5f, float offset = 0.0f, int coins = 1) {
        auto& block = engine::Instantiate(Quarrow::Scenes::RoadBlockTemplate());
        block.Init(Quarrow::Data::BlockData({offset, 0.0f}, percent, hp, coins), *road);
        return block;
    }

    Quarrow::Obstacle::BarrelHolder& PlaceBarrel(float percent, float offset = 0.0f, float radius = 5.0f, int hp = 1) {
        auto& barrel = engine::Instantiate(Quarrow::Scenes::BarrelTemplate());
        barrel.Init(Quarrow::Data::BarrelData(hp, radius, offset, percent), *road);
        return barrel;
    }

    Quarrow::Enemy::EnemyHolder& PlaceEnemy(int hp, float percent, float offset = 0.0f, int moveSpeed = 2) {
        auto& enemy = engine::Instantiate(Quarrow::Scenes::RoadEnemyTemplate());
        enemy.Init(Quarrow::Data::EnemyData(hp, offset, moveSpeed, percent), *road);
        return enemy;
    }

    /// Objects of the scene whose name starts with `prefix` (roots and below).
    std::vector<GameObject*> Named(const std::string& prefix) const {
        std::vector<GameObject*> out;
        std::vector<engine::Transform*> open;
        for (GameObject* root : world->scene().rootObjects()) open.push_back(&root->transform());
        while (!open.empty()) {
            engine::Transform* t = open.back();
            open.pop_back();
            if (t->gameObject().name.rfind(prefix, 0) == 0) out.push_back(&t->gameObject());
            for (engine::Transform* c : t->children()) open.push_back(c);
        }
        return out;
    }

private:
};

}
