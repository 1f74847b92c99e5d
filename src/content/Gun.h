#pragma once
// A gun definition: the fan of the character's muzzles and its random spread.
#include <string>

namespace Quarrow::Data {

struct Gun {
    std::string name;         // copied with the gun, shown nowhere
    std::string description;  // copied with the gun, shown nowhere
    float angleBetwenBullets = 0;  // degrees between neighbouring muzzles; the standard gun has 2
    float spread = 0;              // largest random deviation of a bullet, degrees to either side

    Gun() = default;
    Gun(std::string name_, std::string description_, float angleBetwenBullets_, float spread_)
        : name(std::move(name_)), description(std::move(description_)), angleBetwenBullets(angleBetwenBullets_),
          spread(spread_) {}

    friend bool operator==(const Gun&, const Gun&) = default;
};

// What the gun inspector shows next to the fields.
struct GunInspector {
    static constexpr const char* angleBetwenBulletsHint = "Начальный угол между пулями(Стандартное значение - 2)";
    static constexpr const char* spreadHint = "Разброс";
};

}
