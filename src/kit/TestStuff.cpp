/*
 * Starts three independent logging routines that never finish by themselves.
 */
#include "kit/TestStuff.h"

#include "engine/core/Log.h"

void TestStuff::Start() {
    value1024 = 0.0009765625f;
    value2048 = 0.00048828125f;
    StartRoutine(Every("1024", &value1024));
    StartRoutine(Every("2048", &value2048));
    StartRoutine(EveryFrame());
}

engine::Routine TestStuff::Every(const char* line, const float* seconds) {
    for (;;) {
        engine::Log::Info(line);
        // The wait is read through the pointer on each pass, so a changed field counts from the
        // next wait.
        co_await engine::Wait(*seconds);
    }
}

engine::Routine TestStuff::EveryFrame() {
    for (;;) {
        engine::Log::Info("null");
        co_await engine::NextFrame();
    }
}
