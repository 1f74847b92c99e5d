#pragma once
// The ordered library of levels. A level is known by its index in Levels, from 0.
#include "content/LevelData.h"

#include <memory>
#include <vector>

namespace Quarrow::Level {

class LevelLibrary {
public:
    std::vector<Data::LevelData> Levels;

    friend bool operator==(const LevelLibrary&, const LevelLibrary&) = default;
};

using LevelLibraryPtr = std::shared_ptr<LevelLibrary>;

}
