/*
 * Looks up the character's gun definition by gunId and hands it to the gun holder when the scene
 * starts. Awake must find PlayerMain first, because Start reaches the holder through it. Without
 * either of them nothing is set up, and a missing library is logged.
 */
#include "player/PlayerData.h"

#include "content/SoHolders.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "player/GunHolder.h"
#include "player/PlayerMain.h"

#include <stdexcept>
#include <string>

namespace Quarrow::Character {

void PlayerData::Awake() { playerMain = GetComponent<PlayerMain>(); }

void PlayerData::Start() {
    if (!playerMain || !playerMain->gunHolder) return;
    auto holders = Quarrow::SO::SoHolders::instance;
    if (!holders || !holders->GunLibrary) {
        engine::Log::Error("[PlayerData] No gun library in the scene (SoHolders with a GunLibrary); the gun stays unset");
        return;
    }
    const auto& library = *holders->GunLibrary;
    try {
        // An unknown id comes back as std::out_of_range, which the handler below turns into a
        // logged fallback, so the scene's start goes on.
        playerMain->gunHolder->SetupGun(library.GetGunById(gunId));
    } catch (const std::out_of_range&) {
        // A wrong id must not leave the player without a gun: take the library's first one.
        engine::Log::Error("[PlayerData] gunId " + std::to_string(gunId) + " is not in the gun library (" +
                           std::to_string(library.Guns.size()) + " guns)" +
                           (library.Guns.empty() ? std::string("; the gun stays unset") : std::string("; using gun 0")));
        if (!library.Guns.empty()) playerMain->gunHolder->SetupGun(library.Guns.front());
    }
}

}
