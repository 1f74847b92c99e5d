#pragma once
// The editing marker of the boss.
#include "authoring/EditableObject.h"
#include "content/LevelData.h"

class BossEditable : public EditableObject {
public:
    float delayBetweenShoots = 0.0f;       // seconds between volleys
    int bulletPerShotCount = 0;            // bullets per volley
    float delayBetweenBulletSpawn = 0.0f;  // seconds between the bullets of one volley

    /// Copies the record's hit points and its three volley values into the marker.
    void SetupData(const Quarrow::Data::BossData& data);
};
