#pragma once
// The record of the older single-file save: cash, whether the game was ever started, the level
// number shown to the player and the build index of the scene to play. Stored as the class
// "SaveData" of the game's code library, its four members in this order.
#include "persistence/CodeLibrary.h"

#include <cstdint>
#include <string_view>

class SaveData {
public:
    int32_t cash = 400;
    bool newGame = true;
    int32_t actualLevelNumber = 1;   // the level number shown to the player
    int32_t lastLevelIndex = 0;      // build index of the scene to play

    static constexpr std::string_view serialName = "SaveData";
    static constexpr std::string_view serialLibrary = Quarrow::User::Data::kCodeLibrary;
    template <class Self, class Visitor> static void SerialMembers(Self& self, Visitor& v) {
        v.Field("cash", self.cash);
        v.Field("newGame", self.newGame);
        v.Field("actualLevelNumber", self.actualLevelNumber);
        v.Field("lastLevelIndex", self.lastLevelIndex);
    }

    friend bool operator==(const SaveData&, const SaveData&) = default;
};
