#pragma once
// What a progress or settings value does when its file cannot be loaded: a damaged stream or an
// unreadable file costs the player that one value, never the start of the game.
#include "engine/core/Log.h"
#include "engine/serial/Nrbf.h"
#include "persistence/UserPrefs.h"

#include <exception>
#include <string>

namespace Quarrow::User::Data {

/// True when `error` is damage (a stream the reader refused, or a file that cannot be read):
/// the file is then set aside as a numbered ".damaged" copy where the folder allows it (it is
/// left in place when the folder is only being looked at, or cannot be changed) and one error
/// line names the key, where the file went and why. False for any other error, which the
/// caller passes on.
template <class T> bool SetAsideIfDamaged(const std::string& key, const std::exception& error, const char* owner) {
    using Palvane::User::Prefs::UserPrefs;
    if (!dynamic_cast<const engine::serial::Error*>(&error) && !dynamic_cast<const Palvane::User::Prefs::UnreadableFile*>(&error))
        return false;
    std::string kept = "left where it is";
    if (!UserPrefs::readOnly()) {
        try {
            kept = "kept as " + UserPrefs::SetAsideDamaged<T>(key);
        } catch (const std::exception& moving) {
            kept = std::string("left where it is, as it could not be moved aside: ") + moving.what();
        }
    }
    engine::Log::Error(std::string(owner) + " Damaged preference file for key \"" + key + "\" " + kept + " (" + error.what() +
                       "); using the default");
    return true;
}

}
