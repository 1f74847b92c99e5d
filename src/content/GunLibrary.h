#pragma once
// The ordered library of guns. A gun is known by its index in Guns, from 0.
#include "content/Gun.h"

#include <memory>
#include <vector>

namespace Quarrow::SO {

class GunLibrary {
public:
    std::vector<Data::Gun> Guns;

    /// The gun at index `id` of Guns. Throws std::out_of_range when there is none.
    const Data::Gun& GetGunById(int id) const;

    friend bool operator==(const GunLibrary&, const GunLibrary&) = default;
};

using GunLibraryPtr = std::shared_ptr<GunLibrary>;

}
