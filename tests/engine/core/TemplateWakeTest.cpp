#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string> g_awakes;

class AwakeRecorder : public Behaviour {
public:
    void Awake() override { g_awakes.push_back(gameObject().name); }
};

}

// The level builder places every template under one parent: only the new tree wakes, in
// hierarchy order, however many children the parent already has; a component the template
// adds to an older object wakes as well.
TEST(TemplateWake, TemplateUnderABusyParentWakesOnlyItsOwnTree) {
    World world;
    g_awakes.clear();
    auto& level = GameObject::Create("level");
    auto& marker = GameObject::Create("old", &level.transform());
    marker.AddComponent<AwakeRecorder>();
    auto prefab = MakePrefab("block", [&]() -> Transform& {
        auto& root = GameObject::Create("root");  // a bare root: no component of its own
        auto& model = GameObject::Create("model", &root.transform());
        GameObject::Create("effect", &root.transform()).AddComponent<AwakeRecorder>();
        GameObject::Create("mesh", &model.transform()).AddComponent<AwakeRecorder>();
        model.AddComponent<AwakeRecorder>();
        marker.AddComponent<AwakeRecorder>();
        return root.transform();
    });
    g_awakes.clear();
    Instantiate(prefab, &level.transform());
    EXPECT_EQ(g_awakes, (std::vector<std::string>{"model", "mesh", "effect", "old"}));
    g_awakes.clear();
    Instantiate(prefab, &level.transform());
    EXPECT_EQ(g_awakes, (std::vector<std::string>{"model", "mesh", "effect", "old"}));
    EXPECT_EQ(level.transform().childCount(), 3);
}
