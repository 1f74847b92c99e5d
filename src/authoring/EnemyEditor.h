#pragma once
// The editing marker of a road enemy.
#include "authoring/EditableObject.h"
#include "content/LevelData.h"

class EnemyEditor : public EditableObject {
public:
    int moveSpeed = 0;   // road units per second once the enemy wakes

    /// Copies the record's hit points and speed into the marker.
    void SetupData(const Quarrow::Data::EnemyData& data);
};
