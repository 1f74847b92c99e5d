#pragma once
// A headless world with a bare "Player" object for the run camera to follow: the set-up the
// camera and hit-feel tests share.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

class CharacterWorldFixture : public ::testing::Test {
protected:
    engine::World world;
    engine::Transform* character = nullptr;

    void SetUp() override {
        engine::Log::SetEchoToStderr(false);
        character = &engine::GameObject::Create("Player").transform();
    }
    void TearDown() override { engine::Log::SetEchoToStderr(true); }
};
