#include "persistence/UserData.h"

#include "engine/core/Log.h"
#include "persistence/DamagedValue.h"
#include "persistence/ProgressLimits.h"

#include <nlohmann/json.hpp>

#include <limits>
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

// What became of one value's file as it loaded.
enum class Loaded { Missing, FromFile, Damaged };

// A damaged or unreadable file must not cost the player the rest of their progress: that key
// starts again from its default and the file is kept beside it for a look (left in place when
// the folder is only being looked at).
template <class T>
std::unique_ptr<UserData::Value<T>> Make(const std::string& key, T defaultValue, Loaded* loaded = nullptr) {
    auto report = [&](Loaded how) {
        if (loaded) *loaded = how;
    };
    try {
        bool stored = UserPrefs::HasKey<T>(key);
        auto value = std::make_unique<UserData::Value<T>>(key, defaultValue);
        report(stored ? Loaded::FromFile : Loaded::Missing);
        return value;
    } catch (const std::exception& e) {
        if (!SetAsideIfDamaged<T>(key, e, "[UserData]")) throw;
        report(Loaded::Damaged);
        // The file may still be in the way (read-only look, a folder that cannot be moved): the
        // value starts from the default without reading it again.
        auto value = std::make_unique<UserData::Value<T>>(key, defaultValue, UserData::Value<T>::kNoLoad);
        return value;
    }
}

template <class T> T& Checked(const std::unique_ptr<T>& value, const char* name) {
    if (!value) throw std::logic_error(std::string("[UserData] ") + name + " used before UserData::Init()");
    return *value;
}

void RepairNumbers(Values& s) {
    const ProgressNumbers usable =
        UsableNumbers({s.currentLevel->Value(), s.totalPlayed->Value(), s.coins->Value(), s.tutorialStage->Value()});
    s.currentLevel->RepairLoaded(usable.currentLevel);
    s.totalPlayed->RepairLoaded(usable.totalPlayed);
    s.coins->RepairLoaded(usable.coins);
    s.tutorialStage->RepairLoaded(usable.tutorialStage);
    s.metaMuzzles->RepairLoaded(UsableMainRow("meta", s.metaMuzzles->Value()));
    s.metaMuzzleCell->RepairLoaded(UsableGrid("meta-cells", s.metaMuzzleCell->Value()));
}

}

void UserData::Init() {
    engine::Log::Info("[UserData] Init();");
    auto& s = State();
    s.currentLevel = Make<int32_t>("current-level", 0);
    s.totalPlayed = Make<int32_t>("total-played", 1);
    s.coins = Make<int32_t>("coins", 10);
    s.tutorialStage = Make<int32_t>("tutorial-stage", 0);
    Loaded row = Loaded::Missing, grid = Loaded::Missing;
    s.metaMuzzles = Make<MetaMuzzleMainCellPtr>("meta", std::make_shared<::Quarrow::User::Data::MetaMuzzleMainCell>(), &row);
    s.metaMuzzleCell = Make<MetaMuzzleCellPtr>("meta-cells", std::make_shared<::Quarrow::User::Data::MetaMuzzleCell>(), &grid);
    // The first run stores the grid's two records and the flag last. Whether the player is new
    // follows from the records alone: once either is on disk the player is not new, whatever
    // the flag holds (a lost flag, or a true one beside a grid restored from a backup), and
    // without them the player is seeded again even if a start killed halfway stored the flag.
    const bool seeded = row != Loaded::Missing || grid != Loaded::Missing;
    Loaded flag = Loaded::Missing;
    s.firstTime = Make<bool>("first", !seeded, &flag);
    if (seeded && flag != Loaded::FromFile)
        engine::Log::Warning("[UserData] the first-run flag is lost, but the grid is stored; the player is not new");
    else if (seeded && s.firstTime->Value())
        engine::Log::Warning("[UserData] the first-run flag says new, but the grid is stored; the player is not new");
    else if (!seeded && !s.firstTime->Value())
        engine::Log::Warning("[UserData] the first-run flag is stored without the grid; the starting grid is seeded again");
    s.firstTime->RepairLoaded(!seeded);
    RepairNumbers(s);
    // A lost grid is rebuilt from the main row, so that the next visit to the upgrade scene
    // does not store an empty row over the player's blocks.
    if (row == Loaded::FromFile && grid != Loaded::FromFile) {
        engine::Log::Warning("[UserData] the grid (\"meta-cells\") is lost; rebuilding its main row from \"meta\"");
        s.metaMuzzleCell->RepairLoaded(GridFromMainRow(*s.metaMuzzles->Value()));
    }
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
