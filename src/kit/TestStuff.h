#pragma once
// A timing check: three endless routines that log "1024", "2048" and "null" and then wait
// 1/1024 s, 1/2048 s and one frame. A routine resumes at most once a frame, so each line comes
// at most once a frame however short its wait.
#include "engine/core/Component.h"

class TestStuff : public engine::Behaviour {
public:
    float value1024 = 0.0f;   // seconds
    float value2048 = 0.0f;   // seconds

protected:
    void Start() override;

private:
    engine::Routine Every(const char* line, const float* seconds);
    engine::Routine EveryFrame();
};
