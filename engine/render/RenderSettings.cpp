/*
 * Looks up the active scene's settings, giving null without a current engine, and keeps one shared
 * set of defaults.
 */
#include "engine/render/RenderSettings.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace engine {

RenderSettings* RenderSettings::Find() {
    if (!Engine::HasCurrent()) return nullptr;
    return Engine::Current().activeScene().FindObjectOfType<RenderSettings>();
}

const RenderSettings& RenderSettings::Defaults() {
    static const RenderSettings defaults;
    return defaults;
}

}
