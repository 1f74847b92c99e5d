#pragma once
// A picture of everything the designer can change in the editing scene: the level editor's
// fields, its library, the road's length and every placed object with its marker. The undo
// history is a list of these; taking one and putting one back are all undo needs.
#include "content/LevelLibrary.h"

#include <glm/vec2.hpp>

#include <vector>

class LevelEditor;
namespace engine {
class GameObject;
}

namespace Quarrow::Authoring {

enum class PlacedKind { Block, Barrel, Enemy, Boss, Crowd };

/// The kind's name as the panels show it ("Block", "Road enemy", ...).
const char* KindName(PlacedKind kind);

/// The numbers an editing marker holds (only those of its kind matter).
struct MarkerValues {
    int hp = 0;
    int coinAmount = 0;
    int moveSpeed = 0;
    float delayBetweenShoots = 0.0f;
    int bulletPerShotCount = 0;
    float delayBetweenBulletSpawn = 0.0f;
    float speed = 0.0f;
    float spawnDelay = 0.0f;
    int count = 0;

    friend bool operator==(const MarkerValues&, const MarkerValues&) = default;
};

/// One object below the level editor: its kind, its place on the road (percent 0..1, offset x
/// sideways and y up, world units), the game record it was placed from and its marker.
struct PlacedObject {
    PlacedKind kind = PlacedKind::Block;
    double percent = 0.0;
    glm::vec2 offset{0.0f};
    Data::BlockData block;
    Data::BarrelData barrel;
    Data::EnemyData enemy;
    Data::BossData boss;
    Data::CrowdData crowd;
    MarkerValues marker;

    friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};

struct EditState {
    bool clearLevelAfterSave = false;
    int mapSize = 0;
    int levelToLoad = 0;
    bool resaveLevel = false;
    int saveIntoLevelId = 0;
    int valueForIncrease = 0;
    float roadLength = 0.0f;   // z of the road's last point
    Level::LevelLibrary library;
    std::vector<PlacedObject> objects;   // in scene order

    friend bool operator==(const EditState&, const EditState&) = default;
};

/// Reads the editor, its library, its road and the objects below it.
EditState Capture(const LevelEditor& editor);
/// Puts `state` back: fields, library contents (the same library object), road, and the
/// objects, rebuilt from the scene's level builder's templates. Throws std::logic_error
/// without a level builder.
void Restore(LevelEditor& editor, const EditState& state);
/// Builds one object below the editor from its picture; returns its game object.
engine::GameObject& Build(LevelEditor& editor, const PlacedObject& object);
/// The picture of one object below the editor (false when it is not a placed object).
bool CaptureObject(const engine::GameObject& object, PlacedObject& out);

}
