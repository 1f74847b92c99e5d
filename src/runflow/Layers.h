#pragma once
// The physics layers of the run scene, and which of them meet. A pair of layers meets only
// where a component on one side acts on the other: every other pair (a bullet in a bullet, a
// coin in its own block, a waiting enemy's box full of coins) is never even found, which is
// most of the contacts of a busy level. The templates put each object on its layer.
//
//   layer          what is on it                      meets, and why
//   kDefault       a broken block's pieces            kRoad: they tumble onto the road (never
//                                                     onto one another: thrown apart, spinning
//                                                     and gone in two seconds, they need not);
//                                                     kBullets: a piece ends a bullet;
//                                                     kCharacter: the runner's body pushes them
//   kRoad          the road's floor, the ground       kDefault (the pieces land on it)
//   kBullets       the character's bullets            every target: kBlocks, kCoins, kRoadEnemies,
//                                                     kTargets, kFinale (a coin, too, ends a
//                                                     bullet), and kDefault (the pieces)
//   kCharacter     the runner's body                  kBlocks (lose), kCoins (taken),
//                                                     kRoadEnemies (wake, lose), kFinale (lose),
//                                                     kDefault (the pieces)
//   kEnemyZone     the zone ahead of the runner       kRoadEnemies (an enemy in it stops drifting)
//   kBlocks        a block's box                      kBullets, kCharacter, kRoadEnemies (a block
//                                                     kills a road enemy that walks into it)
//   kCoins         the coin inside a block            kBullets, kCharacter
//   kRoadEnemies   a road enemy's box                 kBullets, kCharacter, kEnemyZone, kBlocks
//   kTargets       barrels, the boss                  kBullets (nothing else touches them)
//   kFinale        the boss's balls, crowd enemies    kBullets, kCharacter (lose)
//
// Never on the list, so never found: a piece with a piece; a bullet with a bullet, the road,
// the runner or its zone; a coin with its block or an enemy; an enemy with an enemy; the zone
// with anything but a road enemy. Scene queries choose their layers themselves (a barrel's blast and an enemy's
// look for blocks ask every layer; a bullet's sweep asks only what its layer meets).
#include "engine/physics/Physics.h"

#include <cstdint>
#include <initializer_list>

namespace Quarrow::Scenes::Layers {

inline constexpr int kDefault = 0;       // anything not placed on a layer of its own
inline constexpr int kRoad = 8;          // the road's floor and the ground beside it
inline constexpr int kBullets = 9;       // the character's bullets
inline constexpr int kCharacter = 10;    // the runner's body
inline constexpr int kEnemyZone = 11;    // the zone ahead of the runner that stops road enemies
inline constexpr int kBlocks = 12;       // the numbered blocks' boxes
inline constexpr int kCoins = 13;        // the coins waiting inside the blocks
inline constexpr int kRoadEnemies = 14;  // the road enemies
inline constexpr int kTargets = 15;      // what only a bullet touches: barrels and the boss
inline constexpr int kFinale = 16;       // what ends a run at the finale: boss balls, crowd enemies

constexpr uint32_t Bits(std::initializer_list<int> layers) {
    uint32_t bits = 0;
    for (int layer : layers) bits |= engine::Physics::LayerBit(layer);
    return bits;
}

struct Row {
    int layer;
    uint32_t meets;  // the layers this one meets, as bits
};

// The table above, row by row.
inline constexpr Row kRunScene[] = {
    {kDefault, Bits({kRoad, kBullets, kCharacter})},
    {kRoad, Bits({kDefault})},
    {kBullets, Bits({kDefault, kBlocks, kCoins, kRoadEnemies, kTargets, kFinale})},
    {kCharacter, Bits({kDefault, kBlocks, kCoins, kRoadEnemies, kFinale})},
    {kEnemyZone, Bits({kRoadEnemies})},
    {kBlocks, Bits({kBullets, kCharacter, kRoadEnemies})},
    {kCoins, Bits({kBullets, kCharacter})},
    {kRoadEnemies, Bits({kBullets, kCharacter, kEnemyZone, kBlocks})},
    {kTargets, Bits({kBullets})},
    {kFinale, Bits({kBullets, kCharacter})},
};

// Whether the table says `a` meets `b`.
constexpr bool Meets(int a, int b) {
    for (const Row& row : kRunScene)
        if (row.layer == a) return (row.meets & engine::Physics::LayerBit(b)) != 0;
    return true;
}

// A pair meets both ways or not at all.
constexpr bool Symmetric() {
    for (const Row& a : kRunScene)
        for (const Row& b : kRunScene)
            if (Meets(a.layer, b.layer) != Meets(b.layer, a.layer)) return false;
    return true;
}
static_assert(Symmetric(), "the run scene's layer table must read the same both ways");

// Sets the physics world's layer matrix to the table (the layers outside it are left alone).
inline void ApplyRunSceneMatrix() {
    for (const Row& a : kRunScene)
        for (const Row& b : kRunScene) engine::Physics::IgnoreLayerCollision(a.layer, b.layer, !Meets(a.layer, b.layer));
}

}
