/*
 * Has the engine run the store's set-up before a scene loads, through one hook.
 */
#include "persistence/Preloader.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "persistence/GameSettings.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"

namespace Palvane::Preloader {

void Preloader::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    engine::Application::AddBeforeSceneLoadHook(&Preloader::OnBeforeSceneLoad);
}

void Preloader::OnBeforeSceneLoad() {
    engine::Log::Info("[Preloader] OnBeforeSceneLoad();");
    // Must come first: UserData::Init builds file paths, and FilePathInto throws while the folder
    // path is empty.
    Palvane::User::Prefs::UserPrefs::Init();
    Quarrow::User::Data::UserData::Init();
    Quarrow::User::Data::GameSettings::Init();
}

}
