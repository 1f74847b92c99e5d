#pragma once
// How the renderer draws the shots of the physics world's pool (Shots.h): each shot names a
// look, a mesh and a material drawn at the shot's place, the mesh's x axis along its way and
// its y axis up, scaled by the look's scale. Looks are kept for the whole process: a game adds
// its few once and fires their numbers.
#include "engine/core/Math.h"
#include "engine/core/Mesh.h"
#include "engine/render/Material.h"

#include <cstdint>

namespace engine {

struct ShotLook {
    MeshPtr mesh;
    MaterialPtr material;
    vec3 scale{1.0f};
};

class ShotLooks {
public:
    /// The number of this look (the same mesh, material and scale always get the same one); never 0.
    static uint16_t Add(const ShotLook& look);
    /// The look of that number, null for 0 or one never given.
    static const ShotLook* Of(uint16_t look);
};

}
