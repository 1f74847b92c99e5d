// The bot's kept places: a place read again after anything that moves the thing (itself, a
// parent, a new parent) is where the thing is now, never where it was when first seen.
#include "bot/SeenPlace.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using engine::vec3;

class Marker : public engine::Behaviour {};

TEST(SeenPlace, FollowsEveryMoveOfTheThingAndOfWhatItHangsFrom) {
    engine::World world;
    engine::Transform& road = GameObject::Create("road").transform();
    engine::Transform& row = GameObject::Create("row", &road).transform();
    engine::Transform& elsewhere = GameObject::Create("elsewhere").transform();
    elsewhere.SetPosition({0, 0, 50});
    GameObject& block = GameObject::Create("block", &row);
    block.transform().SetLocalPosition({1, 0, 2});
    Quarrow::App::SeenPlace<Marker> seen(&block.AddComponent<Marker>());
    EXPECT_EQ(seen.position(), vec3(1, 0, 2));

    const std::vector<std::pair<std::string, std::function<void()>>> moves = {
        {"the block moves", [&] { block.transform().SetLocalPosition({-1, 0, 3}); }},
        {"its row moves", [&] { row.SetLocalPosition({0, 0, 10}); }},
        {"the road turns", [&] { road.SetLocalEulerAngles({0, 90, 0}); }},
        {"the road grows", [&] { road.SetLocalScale(2.0f); }},
        {"the block hangs elsewhere", [&] { block.transform().SetParent(&elsewhere, false); }},
        {"the new parent moves", [&] { elsewhere.SetPosition({5, 0, 0}); }},
    };
    for (const auto& [name, move] : moves) {
        move();
        const vec3 now = block.transform().position();
        EXPECT_EQ(seen.position(), now) << name;
        // Read twice with nothing moved in between: the same place.
        EXPECT_EQ(seen.position(), now) << name;
    }
}

TEST(SeenPlace, TellsWhenTheThingIsGone) {
    engine::World world;
    GameObject& barrel = GameObject::Create("barrel");
    Quarrow::App::SeenPlace<Marker> seen(&barrel.AddComponent<Marker>());
    EXPECT_TRUE(seen);
    engine::Object::DestroyImmediate(&barrel);
    EXPECT_FALSE(seen);
    EXPECT_EQ(Quarrow::App::SeenPlace<Marker>().get(), nullptr);
}

}
