#pragma once
// The physics layers of the run scene. Bullets and the road's floor never meet: a bullet
// flies through the road anyway, and the pair costs nothing this way.
namespace Quarrow::Scenes::Layers {

inline constexpr int kRoad = 8;      // the road's floor and the ground beside it
inline constexpr int kBullets = 9;   // the character's bullets

}
