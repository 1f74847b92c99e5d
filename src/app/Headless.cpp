#include "app/Headless.h"

#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/platform/Drivers.h"

namespace Quarrow::App {

int RunHeadless(const Options& options) {
    if (options.seed) engine::Random::InitState(*options.seed);
    engine::Engine engine;
    engine::DriverOptions driver;
    driver.startScene = options.scene;
    driver.maxFrames = 60 * 60;  // a minute of game time until the bot plays the runs
    return engine::HeadlessDriver::Run(engine, driver);
}

}
