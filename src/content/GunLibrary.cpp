/*
 * Looks up a gun by its index after a range check.
 */
#include "content/GunLibrary.h"

#include <stdexcept>
#include <string>

namespace Quarrow::SO {

// The reference points into Guns, so adding or removing guns can invalidate it.
const Data::Gun& GunLibrary::GetGunById(int id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= Guns.size())
        throw std::out_of_range("GetGunById: id " + std::to_string(id) + " is outside Guns (" +
                                std::to_string(Guns.size()) + " guns)");
    return Guns[static_cast<std::size_t>(id)];
}

}
