#pragma once
// What a bullet of the character's gun does to what it touches, on the obstacles' side: it
// damages crowd enemies, killable road enemies, blocks and the boss, shoots down boss bullets
// and sets off barrels; it flies through the character's enemy zone and through a road enemy
// that cannot be hurt yet. The bullet's template gives this to the bullet (`actOn`).
namespace engine {
class GameObject;
}

namespace Quarrow::Obstacle {

/// Acts on `hit` for a bullet of `damage`; false when the bullet flies on untouched.
bool TakeBullet(engine::GameObject& hit, int damage);

}
