#include "player/GunHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/fx/ParticleEffect.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "player/BulletHolder.h"
#include "player/MuzzleHolder.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace Quarrow::Data {
namespace {

template <class T> std::string ListText(const std::vector<T>& values) {
    std::ostringstream out;
    out << '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out << ", ";
        if constexpr (std::is_same_v<T, bool>) out << (values[i] ? "true" : "false");
        else out << values[i];
    }
    out << ']';
    return out.str();
}

}

void GunHolder::SetupGun(const ::Quarrow::Data::Gun& newGun) {
    // The library's entry stays as authored; the fan is built on the copy.
    gun = ::Quarrow::Data::Gun(newGun.name, newGun.description, newGun.angleBetwenBullets, newGun.spread);
    angles = std::vector<float>();

    // 90, then alternately below and above it, each step one more gap away. The running angle
    // is cut to whole degrees before each step, so a fractional gap drifts as it goes.
    float a = 90.0f;
    const int count = int(muzzles.size());
    for (int i = 1; i <= count; ++i) {
        angles.push_back(a);
        a = std::trunc(a) - gun.angleBetwenBullets * float(i);
        gun.angleBetwenBullets = -gun.angleBetwenBullets;
    }
    std::sort(angles.begin(), angles.end());
}

void GunHolder::SetupMuzzles(const ::Quarrow::User::Data::MetaMuzzleMainCell& muzzleList) {
    engine::Log::Info("[GunHolder] SetupMuzzles(); metaMuzzles " + ListText(muzzleList.metaMuzzles) + ", canShoot " +
                      ListText(muzzleList.canShoot));

    // An edited or foreign progress file may hold other lengths than one cell per muzzle:
    // never read past its arrays.
    const size_t count = muzzles.size();
    if (muzzleList.metaMuzzles.size() != count || muzzleList.canShoot.size() != count) {
        engine::Log::Warning("[GunHolder] The main-row record MetaMuzzleMainCell holds " +
                             std::to_string(muzzleList.metaMuzzles.size()) + " muzzle values and " +
                             std::to_string(muzzleList.canShoot.size()) + " shoot flags for " + std::to_string(count) +
                             " muzzles; missing cells count as empty (value 1, no fire), extra ones are ignored");
    }
    for (size_t i = 0; i < count; ++i) {
        const int value = i < muzzleList.metaMuzzles.size() ? muzzleList.metaMuzzles[i] : 1;
        const bool flag = i < muzzleList.canShoot.size() ? bool(muzzleList.canShoot[i]) : false;
        if (muzzles[i]) muzzles[i]->Init(value, flag);
    }
}

void GunHolder::DoShot() {
    for (size_t i = 0; i < angles.size(); ++i) {
        // A fresh deviation for every muzzle on every call, whether it fires or not.
        const float yaw = angles[i] + engine::Random::Range(-gun.spread, gun.spread);
        const engine::quat rotation = engine::quat(1.0f, 0.0f, 0.0f, 0.0f) * engine::math::Euler(0.0f, yaw, 0.0f);
        if (i >= muzzles.size() || !muzzles[i] || !bulletPoint) continue;
        muzzles[i]->Shoot(bulletTemplate, *bulletPoint, rotation, BULLET_SIZE, [this] {
            if (_particleSystem) _particleSystem->Play();
        });
    }
}

void GunHolder::EndlessShooting() { StartRoutine(DoEndlessShoot()); }

void GunHolder::StopEndlessShooting() { endlessShoot = false; }

engine::Routine GunHolder::DoEndlessShoot() {
    while (endlessShoot) {
        DoShot();
        co_await engine::NextFrame();
    }
}

}
