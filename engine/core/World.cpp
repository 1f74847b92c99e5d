/*
 * Steps an engine without a window: the stepping calls all run whole frames of one fixed length.
 */
#include "engine/core/World.h"

#include "engine/core/EngineDriver.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"

namespace engine {

World::World(float frameTime) : frameTime_(frameTime) {
    engine_.SetInputSource(&input_);
    Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

World::~World() = default;

uint64_t World::frame() const { return Time::frameCount(); }

void World::Step(int frames) {
    for (int i = 0; i < frames; ++i) EngineDriver::RunFrame(engine_, frameTime_);
}

void World::StepSeconds(float seconds) {
    // Rounds to the nearest frame: at 1/60, 0.02 s gives int(1.7), one frame.
    int frames = int(seconds / frameTime_ + 0.5f);
    Step(frames);
}

bool World::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        EngineDriver::RunFrame(engine_, frameTime_);
    }
    // The last frame may have made it true, after the loop's final check.
    return done();
}

}
