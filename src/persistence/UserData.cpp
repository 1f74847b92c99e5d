#include "persistence/UserData.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Quarrow::User::Data {
namespace {
using Palvane::User::Prefs::UserPrefs;

struct Values {
    std::unique_ptr<UserData::Value<int32_t>> currentLevel, totalPlayed, coins, tutorialStage;
    std::unique_ptr<UserData::Value<MetaMuzzleMainCellPtr>> metaMuzzles;
    std::unique_ptr<UserData::Value<MetaMuzzleCellPtr>> metaMuzzleCell;
    std::unique_ptr<UserData::Value<bool>> firstTime;
};

Values& State() {
    static Values values;
    return values;
}

// A damaged file must not cost the player the rest of their progress: that key starts again from
// its default and the file is kept beside it for a look.
template <class T> std::unique_ptr<UserData::Value<T>> Make(const std::string& key, T defaultValue) {
    try {
        return std::make_unique<UserData::Value<T>>(key, defaultValue);
    } catch (const engine::serial::Error& e) {
        std::string kept = UserPrefs::SetAsideDamaged<T>(key);
        engine::Log::Error("[UserData] Damaged preference file for key \"" + key + "\" kept as " + kept + " (" +
                           e.what() + "); using the default");
        return std::make_unique<UserData::Value<T>>(key, std::move(defaultValue));
    }
}

template <class T> T& Checked(const std::unique_ptr<T>& value, const char* name) {
    if (!value) throw std::logic_error(std::string("[UserData] ") + name + " used before UserData::Init()");
    return *value;
}

}

void UserData::Init() {
    engine::Log::Info("[UserData] Init();");
    auto& s = State();
    s.currentLevel = Make<int32_t>("current-level", 0);
    s.totalPlayed = Make<int32_t>("total-played", 1);
    s.coins = Make<int32_t>("coins", 10);
    s.tutorialStage = Make<int32_t>("tutorial-stage", 0);
    s.metaMuzzles = Make<MetaMuzzleMainCellPtr>("meta", std::make_shared<::Quarrow::User::Data::MetaMuzzleMainCell>());
    s.metaMuzzleCell = Make<MetaMuzzleCellPtr>("meta-cells", std::make_shared<::Quarrow::User::Data::MetaMuzzleCell>());
    s.firstTime = Make<bool>("first", true);
}

bool UserData::initialized() { return State().firstTime != nullptr; }

UserData::Value<int32_t>& UserData::CurrentLevel() { return Checked(State().currentLevel, "CurrentLevel"); }
UserData::Value<int32_t>& UserData::TotalPlayed() { return Checked(State().totalPlayed, "TotalPlayed"); }
UserData::Value<int32_t>& UserData::Coins() { return Checked(State().coins, "Coins"); }
UserData::Value<int32_t>& UserData::tutorialStage() { return Checked(State().tutorialStage, "tutorialStage"); }
UserData::Value<MetaMuzzleMainCellPtr>& UserData::MetaMuzzles() { return Checked(State().metaMuzzles, "MetaMuzzles"); }
UserData::Value<MetaMuzzleCellPtr>& UserData::MetaMuzzleCell() { return Checked(State().metaMuzzleCell, "MetaMuzzleCell"); }
UserData::Value<bool>& UserData::FirstTime() { return Checked(State().firstTime, "FirstTime"); }

std::string ProgressJson() {
    nlohmann::ordered_json out;
    out["CurrentLevel"] = UserData::CurrentLevel().Value();
    out["TotalPlayed"] = UserData::TotalPlayed().Value();
    out["Coins"] = UserData::Coins().Value();
    out["tutorialStage"] = UserData::tutorialStage().Value();
    if (auto row = UserData::MetaMuzzles().Value()) {
        nlohmann::ordered_json r;
        r["metaMuzzles"] = row->metaMuzzles;
        r["canShoot"] = row->canShoot;
        out["MetaMuzzles"] = r;
    } else {
        out["MetaMuzzles"] = nullptr;
    }
    if (auto grid = UserData::MetaMuzzleCell().Value()) {
        auto list = nlohmann::ordered_json::array();
        for (auto& d : grid->dataList) list.push_back({{"modifier", d.modifier}, {"cellId", d.cellId}});
        out["MetaMuzzleCell"] = {{"dataList", list}};
    } else {
        out["MetaMuzzleCell"] = nullptr;
    }
    out["FirstTime"] = UserData::FirstTime().Value();
    return out.dump();
}

}
