#pragma once
// The editing marker of the crowd finale.
#include "authoring/EditableObject.h"
#include "content/LevelData.h"

class CrowdEditable : public EditableObject {
public:
    float speed = 0.0f;       // running speed of each enemy, units per second
    float spawnDelay = 0.0f;  // seconds between two released enemies
    int count = 0;            // enemies to release

    /// Copies the record's hit points and its three crowd values into the marker.
    void SetupData(const Quarrow::Data::CrowdData& data);
};
