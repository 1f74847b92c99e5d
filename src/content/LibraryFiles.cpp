/*
 * Turns level, gun and colour libraries into JSON text and back. Loading parses the text, lets the
 * Read functions build objects field by field, then runs a Check function over the finished
 * library. Saving runs that same Check function first, then builds a JSON tree and dumps it, so
 * both directions obey one set of range rules. The Load and Save functions at the end add file
 * access around Parse and Format. No state is shared between calls. The key names tie the readers,
 * checks and writers together, so a new field has to be added to all three.
 */
#include "content/LibraryFiles.h"

#include "content/PlayableContent.h"
#include "content/detail/Json.h"

#include <set>

namespace Quarrow::Content {

using detail::FieldPath;
using detail::FloatValue;
using detail::Json;
using detail::ObjectReader;
using detail::RangeCheck;

namespace {

// ---- shared pieces ------------------------------------------------------------------------

Json ParseRoot(std::string_view text, const std::string& file) { return detail::ParseDocument(text, file); }

// Each number is read with its own element path, so a bad y is reported at index 1 of the field
// and not at the pair as a whole.
glm::vec2 ReadVec2(const Json& value, const FieldPath& path, const std::string& file) {
    // The array test has to come first: an object with two keys also has size 2, and indexing it
    // by number would raise a JSON library error instead of a ContentFileError.
    if (!value.is_array() || value.size() != 2)
        throw ContentFileError(file, path.str(), "expected [x, y], two numbers, " + detail::Found(value));
    return {detail::ReadFloat(value[0], path[0], file), detail::ReadFloat(value[1], path[1], file)};
}

// Alpha is not optional: [1, 0, 0] has size 3 and is refused. The order r, g, b, a must stay the
// same as in ColorValue, or colours would change on a save and reload.
engine::Color ReadColor(const Json& value, const FieldPath& path, const std::string& file) {
    if (!value.is_array() || value.size() != 4)
        throw ContentFileError(file, path.str(), "expected [r, g, b, a], four numbers, " + detail::Found(value));
    // A braced list is evaluated from left to right, so with several bad channels the first one in
    // the file is the one reported.
    return {detail::ReadFloat(value[0], path[0], file), detail::ReadFloat(value[1], path[1], file),
            detail::ReadFloat(value[2], path[2], file), detail::ReadFloat(value[3], path[3], file)};
}

Json ColorValue(const engine::Color& color) {
    return Json::array({FloatValue(color.r), FloatValue(color.g), FloatValue(color.b), FloatValue(color.a)});
}

// Finds text that could not be saved. nlohmann's dump throws type_error on invalid UTF-8, so the
// text is dumped as a trial, the result is thrown away, and the exception becomes an error that
// names the field. Empty text passes.
void CheckText(const RangeCheck& check, const std::string& text, const FieldPath& path) {
    try {
        (void)Json(text).dump();
    } catch (const nlohmann::json::type_error&) {
        check.Fail(path, "expected UTF-8 text");
    }
}

// Channels are tested for being finite and nothing more, so a value such as 2.5 or -0.1 is
// accepted here. NaN and infinity are refused because JSON has no number for them.
void CheckColor(const RangeCheck& check, const engine::Color& color, const FieldPath& path) {
    check.Finite(color.r, path[0]);
    check.Finite(color.g, path[1]);
    check.Finite(color.b, path[2]);
    check.Finite(color.a, path[3]);
}

// ---- levels -------------------------------------------------------------------------------

constexpr const char* BOSS = "boss";
// ReadLevel compares against these two words and WriteLevel writes them, so changing one makes
// existing files fail to load.
constexpr const char* CROWD = "crowd";

// A volley or a crowd spawns one object per count: past these the game would build for minutes
// or run out of memory (the road's own limit is kMaxLevelSize).
constexpr int kMaxBulletsPerVolley = 1000;
constexpr int kMaxCrowd = 1000;

// Checks shape and types; the limits on offset and distanceInPercent are applied later by
// CheckLevels. The keys must match those WriteLevel puts out for a block.
Data::BlockData ReadBlock(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a block", {"hp", "offset", "distanceInPercent", "coinsAmount"});
    Data::BlockData block;
    block.hp = r.Int("hp");
    block.offset = ReadVec2(r.Required("offset", "[x, y]"), r.At("offset"), file);
    block.distanceInPercent = r.Float("distanceInPercent");
    block.coinsAmount = r.Int("coinsAmount");
    return block;
}

// The four values go to the constructor by position, so their order here must follow its
// parameters. C++ leaves the evaluation order of such arguments open, so when two fields are bad,
// either may be the one reported.
Data::BarrelData ReadBarrel(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a barrel", {"hp", "radius", "positionOffset", "positionPercent"});
    return Data::BarrelData(r.Int("hp"), r.Float("radius"), r.Float("positionOffset"), r.Float("positionPercent"));
}

// moveSpeed is read as a whole number, while the speed of a crowd is a float, so 1.5 suits a crowd
// but not a road enemy.
Data::EnemyData ReadEnemy(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a road enemy", {"hp", "offsetOnMap", "moveSpeed", "positionInPercent"});
    Data::EnemyData enemy;
    enemy.hp = r.Int("hp");
    enemy.offsetOnMap = r.Float("offsetOnMap");
    enemy.moveSpeed = r.Int("moveSpeed");
    enemy.positionInPercent = r.Float("positionInPercent");
    return enemy;
}

// The cap on bulletPerShotCount is left to CheckLevels, so that it also holds for a boss that was
// built in code and is about to be saved.
Data::BossData ReadBoss(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a boss",
                   {"hp", "delayBetweenShoots", "bulletPerShotCount", "delayBetweenBulletSpawn"});
    Data::BossData boss;
    boss.hp = r.Int("hp");
    boss.delayBetweenShoots = r.Float("delayBetweenShoots");
    boss.bulletPerShotCount = r.Int("bulletPerShotCount");
    boss.delayBetweenBulletSpawn = r.Float("delayBetweenBulletSpawn");
    return boss;
}

// As with the boss, negative values and too large a count are caught in CheckLevels and not while
// reading.
Data::CrowdData ReadCrowd(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a crowd", {"hp", "speed", "spawnDelay", "count"});
    Data::CrowdData crowd;
    crowd.hp = r.Int("hp");
    crowd.speed = r.Float("speed");
    crowd.spawnDelay = r.Float("spawnDelay");
    crowd.count = r.Int("count");
    return crowd;
}

// Fills a local level and returns it at the end, so an exception from a nested reader discards the
// half-built level. The three lists are required keys, while the boss and crowd data may be
// missing. List items are appended in file order.
Data::LevelData ReadLevel(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a level",
                   {"blocks", "barrels", "enemys", "bossData", "crowdData", "endGameType", "levelSize",
                    "levelPercent"});
    Data::LevelData level;
    detail::ReadList(r.Required("blocks", "a list of blocks"), r.At("blocks"), file,
                     [&](const Json& item, const FieldPath& at) { level.blocks.push_back(ReadBlock(item, at, file)); });
    detail::ReadList(r.Required("barrels", "a list of barrels"), r.At("barrels"), file,
                     [&](const Json& item, const FieldPath& at) { level.barrels.push_back(ReadBarrel(item, at, file)); });
    detail::ReadList(r.Required("enemys", "a list of road enemies"), r.At("enemys"), file,
                     [&](const Json& item, const FieldPath& at) { level.enemys.push_back(ReadEnemy(item, at, file)); });
    // WriteLevel writes null when a level has no boss or crowd, so these two lines rely on
    // Optional treating null like a missing key.
    if (const Json* boss = r.Optional("bossData")) level.bossData = ReadBoss(*boss, r.At("bossData"), file);
    if (const Json* crowd = r.Optional("crowdData")) level.crowdData = ReadCrowd(*crowd, r.At("crowdData"), file);
    // Comparing JSON with a string is false for any other type, so a number or null falls through
    // to the error. The match is exact: "Boss" is refused. Nothing here asks for the data that
    // belongs to the chosen finale, so a level may say "crowd" and have no crowdData.
    const Json& type = r.Required("endGameType", "\"boss\" or \"crowd\"");
    if (type == BOSS) level.endGameType = Data::LevelData::EndGameType::boss;
    else if (type == CROWD) level.endGameType = Data::LevelData::EndGameType::crowd;
    else r.Fail("endGameType", "expected \"boss\" or \"crowd\", " + detail::Found(type));
    level.levelSize = r.Int("levelSize");
    level.levelPercent = r.Float("levelPercent");
    return level;
}

// Applies the range rules to a whole library, whether it was just parsed or is about to be
// formatted. The paths are built from the same keys and indexes as in the file: a bad y in the
// first block of the third level is reported under Levels 2, blocks 0, offset 1. An empty library
// passes.
void CheckLevels(const Level::LevelLibrary& library, const RangeCheck& check) {
    const FieldPath levels("Levels");
    for (std::size_t i = 0; i < library.Levels.size(); ++i) {
        const Data::LevelData& level = library.Levels[i];
        const FieldPath at = levels[i];
        for (std::size_t j = 0; j < level.blocks.size(); ++j) {
            const Data::BlockData& block = level.blocks[j];
            // The parentheses matter: indexing binds tighter than the slash, so without them [j]
            // would pick a character out of the string literal instead of adding an index to the
            // path.
            const FieldPath b = (at / "blocks")[j];
            check.Finite(block.offset.x, (b / "offset")[0]);
            check.Finite(block.offset.y, (b / "offset")[1]);
            // Percents are fractions from 0 to 1, so half way along the road is 0.5, and 50 is
            // refused.
            check.Percent(block.distanceInPercent, b / "distanceInPercent");
        }
        // The radius may not be negative, but positionOffset may be, as it only has to be finite.
        for (std::size_t j = 0; j < level.barrels.size(); ++j) {
            const Data::BarrelData& barrel = level.barrels[j];
            const FieldPath b = (at / "barrels")[j];
            check.NotNegative(barrel.radius, b / "radius");
            check.Finite(barrel.positionOffset, b / "positionOffset");
            check.Percent(barrel.positionPercent, b / "positionPercent");
        }
        for (std::size_t j = 0; j < level.enemys.size(); ++j) {
            const Data::EnemyData& enemy = level.enemys[j];
            const FieldPath e = (at / "enemys")[j];
            check.Finite(enemy.offsetOnMap, e / "offsetOnMap");
            check.Percent(enemy.positionInPercent, e / "positionInPercent");
        }
        // The data is checked whenever it is present, even if endGameType selects the other
        // finale, because it is written to the file all the same.
        if (level.bossData) {
            const FieldPath b = at / "bossData";
            check.NotNegative(level.bossData->delayBetweenShoots, b / "delayBetweenShoots");
            check.NotNegative(level.bossData->bulletPerShotCount, b / "bulletPerShotCount");
            // Bounds the count from above, after the line before has dealt with negative values:
            // 1001 bullets are refused.
            check.AtMost(level.bossData->bulletPerShotCount, kMaxBulletsPerVolley, b / "bulletPerShotCount",
                         "bullets in a volley");
            check.NotNegative(level.bossData->delayBetweenBulletSpawn, b / "delayBetweenBulletSpawn");
        }
        if (level.crowdData) {
            const FieldPath c = at / "crowdData";
            check.NotNegative(level.crowdData->speed, c / "speed");
            check.NotNegative(level.crowdData->spawnDelay, c / "spawnDelay");
            check.NotNegative(level.crowdData->count, c / "count");
            check.AtMost(level.crowdData->count, kMaxCrowd, c / "count", "a crowd");
        }
        // The shortest playable road, kMinPlayableLevelSize, is not demanded here. A level of size
        // 5 can therefore be saved and loaded while it is being worked on, but one of 10001
        // cannot.
        check.NotNegative(level.levelSize, at / "levelSize");
        check.AtMost(level.levelSize, kMaxLevelSize, at / "levelSize", "a road's length");
        check.Percent(level.levelPercent, at / "levelPercent");
    }
}

// Expects a level that CheckLevels has accepted and repeats none of its tests. Each key must be
// one that ReadLevel and its helpers ask for.
Json WriteLevel(const Data::LevelData& level) {
    // The explicit arrays keep an empty list as [] in the file. A default Json is null and would
    // stay null if nothing were pushed.
    Json blocks = Json::array(), barrels = Json::array(), enemys = Json::array();
    // A braced list whose items are all pairs starting with a string becomes a JSON object, which
    // is then added to the array as one element.
    for (const Data::BlockData& b : level.blocks)
        blocks.push_back({{"hp", b.hp},
                          {"offset", Json::array({FloatValue(b.offset.x), FloatValue(b.offset.y)})},
                          {"distanceInPercent", FloatValue(b.distanceInPercent)},
                          {"coinsAmount", b.coinsAmount}});
    for (const Data::BarrelData& b : level.barrels)
        barrels.push_back({{"hp", b.hp},
                           {"radius", FloatValue(b.radius)},
                           {"positionOffset", FloatValue(b.positionOffset)},
                           {"positionPercent", FloatValue(b.positionPercent)}});
    for (const Data::EnemyData& e : level.enemys)
        enemys.push_back({{"hp", e.hp},
                          {"offsetOnMap", FloatValue(e.offsetOnMap)},
                          {"moveSpeed", e.moveSpeed},
                          {"positionInPercent", FloatValue(e.positionInPercent)}});
    // Both stay null unless the level has the data, and both keys are written either way, so an
    // absent finale shows up in the file as null.
    Json boss = nullptr, crowd = nullptr;
    if (level.bossData)
        boss = {{"hp", level.bossData->hp},
                {"delayBetweenShoots", FloatValue(level.bossData->delayBetweenShoots)},
                {"bulletPerShotCount", level.bossData->bulletPerShotCount},
                {"delayBetweenBulletSpawn", FloatValue(level.bossData->delayBetweenBulletSpawn)}};
    if (level.crowdData)
        crowd = {{"hp", level.crowdData->hp},
                 {"speed", FloatValue(level.crowdData->speed)},
                 {"spawnDelay", FloatValue(level.crowdData->spawnDelay)},
                 {"count", level.crowdData->count}};
    Json out = Json::object();
    out["blocks"] = std::move(blocks);
    out["barrels"] = std::move(barrels);
    out["enemys"] = std::move(enemys);
    out["bossData"] = std::move(boss);
    out["crowdData"] = std::move(crowd);
    // Any value other than crowd is written as "boss", so a third finale type would need its own
    // case here and in ReadLevel.
    out["endGameType"] = level.endGameType == Data::LevelData::EndGameType::crowd ? CROWD : BOSS;
    out["levelSize"] = level.levelSize;
    out["levelPercent"] = FloatValue(level.levelPercent);
    return out;
}

// ---- guns ---------------------------------------------------------------------------------

Data::Gun ReadGun(const Json& value, const FieldPath& path, const std::string& file) {
    // The key angleBetwenBullets must be spelled the same way here, in CheckGuns and in
    // FormatGunLibrary, because saved files contain it. The constructor takes the values by
    // position.
    ObjectReader r(value, path, file, "a gun", {"name", "description", "angleBetwenBullets", "spread"});
    return Data::Gun(r.String("name"), r.String("description"), r.Float("angleBetwenBullets"), r.Float("spread"));
}

// Text is checked for encoding, not for content, so an empty gun name passes, unlike an empty
// material name. The angle may be negative; the spread may not.
void CheckGuns(const SO::GunLibrary& library, const RangeCheck& check) {
    const FieldPath guns("Guns");
    for (std::size_t i = 0; i < library.Guns.size(); ++i) {
        const Data::Gun& gun = library.Guns[i];
        CheckText(check, gun.name, guns[i] / "name");
        CheckText(check, gun.description, guns[i] / "description");
        check.Finite(gun.angleBetwenBullets, guns[i] / "angleBetwenBullets");
        check.NotNegative(gun.spread, guns[i] / "spread");
    }
}

// ---- colour schemes -----------------------------------------------------------------------

engine::MaterialPtr ReadMaterial(const Json& value, const FieldPath& path, const std::string& file) {
    // The name and base colour are required; the other keys are optional and leave the defaults of
    // engine::Material in place when absent.
    ObjectReader r(value, path, file, "a material",
                   {"name", "color", "colors", "floats", "keywords", "unlit", "transparent"});
    // A new material is made on each call, so two entries that shared one material when saved come
    // back with separate copies.
    auto material = std::make_shared<engine::Material>();
    material->name = r.String("name");
    if (material->name.empty()) r.Fail("name", "expected the material's name, found \"\"");
    material->color = ReadColor(r.Required("color", "[r, g, b, a]"), r.At("color"), file);
    if (const Json* colors = r.Optional("colors")) {
        // Must come before the loop: key() works on iterators over an object and throws for an
        // array.
        if (!colors->is_object())
            r.Fail("colors", "expected an object of named colours, " + detail::Found(*colors));
        for (auto it = colors->begin(); it != colors->end(); ++it) {
            // Refused so that the base colour has one place in the file and cannot be given twice
            // with different values. CheckColors holds the same rule for saving.
            if (it.key() == "_Color")
                throw ContentFileError(file, (r.At("colors") / it.key()).str(),
                                       "the base colour belongs in \"color\", not among the named colours");
            material->colors[it.key()] = ReadColor(*it, r.At("colors") / it.key(), file);
        }
    }
    if (const Json* floats = r.Optional("floats")) {
        if (!floats->is_object())
            r.Fail("floats", "expected an object of named numbers, " + detail::Found(*floats));
        for (auto it = floats->begin(); it != floats->end(); ++it)
            material->floats[it.key()] = detail::ReadFloat(*it, r.At("floats") / it.key(), file);
    }
    if (const Json* keywords = r.Optional("keywords")) {
        detail::ReadList(*keywords, r.At("keywords"), file, [&](const Json& item, const FieldPath& at) {
            std::string keyword = detail::ReadString(item, at, file);
            // insert reports false in second when the keyword is already in the set. For ["A",
            // "B", "A"] the error points at index 2, the repeated item.
            if (!material->keywords.insert(keyword).second)
                throw ContentFileError(file, at.str(), "the keyword \"" + keyword + "\" appears twice");
        });
    }
    // Optional only tells whether the key is there; Bool then reads it and checks its type.
    if (r.Optional("unlit")) material->unlit = r.Bool("unlit");
    if (r.Optional("transparent")) material->transparent = r.Bool("transparent");
    return material;
}

// Writes the optional parts only when they hold something, which keeps plain materials short.
// ReadMaterial accepts the missing keys.
Json WriteMaterial(const engine::Material& material) {
    Json out = Json::object();
    out["name"] = material.name;
    out["color"] = ColorValue(material.color);
    if (!material.colors.empty()) {
        Json colors = Json::object();
        for (const auto& [name, color] : material.colors) colors[name] = ColorValue(color);
        out["colors"] = std::move(colors);
    }
    if (!material.floats.empty()) {
        Json floats = Json::object();
        for (const auto& [name, number] : material.floats) floats[name] = FloatValue(number);
        out["floats"] = std::move(floats);
    }
    // The set is copied into a vector to become a JSON list, so the keywords are written in the
    // set's order and not in the order of the file they came from.
    if (!material.keywords.empty()) out["keywords"] = Json(std::vector<std::string>(material.keywords.begin(), material.keywords.end()));
    // A false flag is left out, and loading then keeps the default of engine::Material. The round
    // trip therefore depends on those defaults being false.
    if (material.unlit) out["unlit"] = true;
    if (material.transparent) out["transparent"] = true;
    return out;
}

// Each entry gets a reader of its own with the entry's path, so an error inside a material names
// the scheme, the entry and the field. The entries keep their file order.
SO::ColorLibrary::ColorScheme ReadScheme(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a colour scheme", {"colorData"});
    SO::ColorLibrary::ColorScheme scheme;
    detail::ReadList(r.Required("colorData", "a list of materials by block value"), r.At("colorData"), file,
                     [&](const Json& item, const FieldPath& at) {
                         ObjectReader entry(item, at, file, "a colour entry", {"material", "modifier"});
                         SO::ColorLibrary::ColorSchemeData data;
                         data.material = ReadMaterial(entry.Required("material", "a material"), entry.At("material"), file);
                         data.modifier = entry.Int("modifier");
                         scheme.colorData.push_back(std::move(data));
                     });
    return scheme;
}

// Repeats the rules on names and _Color from ReadMaterial, because a library built or edited in
// code reaches FormatColorLibrary without having been read.
void CheckColors(const SO::ColorLibrary& library, const RangeCheck& check) {
    const FieldPath schemes("ColorSchemes");
    for (std::size_t i = 0; i < library.ColorSchemes.size(); ++i) {
        const auto& entries = library.ColorSchemes[i].colorData;
        for (std::size_t j = 0; j < entries.size(); ++j) {
            const FieldPath m = (schemes[i] / "colorData")[j] / "material";
            const engine::MaterialPtr& material = entries[j].material;
            // Has to stay ahead of the lines below, which dereference the pointer and rely on Fail
            // throwing.
            if (!material) check.Fail(m, "expected a material, found none");
            if (material->name.empty()) check.Fail(m / "name", "expected the material's name, found \"\"");
            CheckText(check, material->name, m / "name");
            CheckColor(check, material->color, m / "color");
            for (const auto& [name, color] : material->colors) {
                if (name == "_Color") check.Fail(m / "colors" / name, "the base colour belongs in \"color\"");
                // A badly encoded name is reported at the colors object, since the name itself is
                // at fault; the colour under it is then reported by name.
                CheckText(check, name, m / "colors");
                CheckColor(check, color, m / "colors" / name);
            }
            for (const auto& [name, number] : material->floats) {
                CheckText(check, name, m / "floats");
                check.Finite(number, m / "floats" / name);
            }
            // Keywords sit in a set and have no position, so an error names the whole keywords
            // field.
            for (const std::string& keyword : material->keywords) CheckText(check, keyword, m / "keywords");
        }
    }
}

}

// ---- public -------------------------------------------------------------------------------

Level::LevelLibrary ParseLevelLibrary(std::string_view text, const std::string& fileName) {
    Json root = ParseRoot(text, fileName);
    ObjectReader r(root, FieldPath(), fileName, "a level library", {"Levels"});
    Level::LevelLibrary library;
    detail::ReadList(r.Required("Levels", "a list of levels"), r.At("Levels"), fileName,
                     [&](const Json& item, const FieldPath& at) { library.Levels.push_back(ReadLevel(item, at, fileName)); });
    // Runs after all levels are read, so a wrong type in the last level is reported before a
    // percent out of range in the first.
    CheckLevels(library, RangeCheck(fileName));
    return library;
}

// Checking before any JSON is built stops values that JSON cannot hold, such as NaN, or that
// ParseLevelLibrary would refuse. A library without levels gives an empty Levels list, which loads
// again.
std::string FormatLevelLibrary(const Level::LevelLibrary& library, const std::string& fileName) {
    CheckLevels(library, RangeCheck(fileName));
    Json levels = Json::array();
    for (const Data::LevelData& level : library.Levels) levels.push_back(WriteLevel(level));
    Json root = Json::object();
    root["Levels"] = std::move(levels);
    return detail::DumpDocument(root);
}

SO::GunLibrary ParseGunLibrary(std::string_view text, const std::string& fileName) {
    Json root = ParseRoot(text, fileName);
    ObjectReader r(root, FieldPath(), fileName, "a gun library", {"Guns"});
    SO::GunLibrary library;
    detail::ReadList(r.Required("Guns", "a list of guns"), r.At("Guns"), fileName,
                     [&](const Json& item, const FieldPath& at) { library.Guns.push_back(ReadGun(item, at, fileName)); });
    // The library is returned only once this has passed, so a caller does not get one with values
    // out of range.
    CheckGuns(library, RangeCheck(fileName));
    return library;
}

std::string FormatGunLibrary(const SO::GunLibrary& library, const std::string& fileName) {
    // Also keeps badly encoded names from reaching the dump, where they would raise a JSON library
    // error that names no field.
    CheckGuns(library, RangeCheck(fileName));
    Json guns = Json::array();
    for (const Data::Gun& gun : library.Guns)
        guns.push_back({{"name", gun.name},
                        {"description", gun.description},
                        {"angleBetwenBullets", FloatValue(gun.angleBetwenBullets)},
                        {"spread", FloatValue(gun.spread)}});
    Json root = Json::object();
    root["Guns"] = std::move(guns);
    return detail::DumpDocument(root);
}

SO::ColorLibrary ParseColorLibrary(std::string_view text, const std::string& fileName) {
    Json root = ParseRoot(text, fileName);
    ObjectReader r(root, FieldPath(), fileName, "a colour scheme library", {"ColorSchemes"});
    SO::ColorLibrary library;
    detail::ReadList(r.Required("ColorSchemes", "a list of colour schemes"), r.At("ColorSchemes"), fileName,
                     [&](const Json& item, const FieldPath& at) {
                         library.ColorSchemes.push_back(ReadScheme(item, at, fileName));
                     });
    CheckColors(library, RangeCheck(fileName));
    return library;
}

std::string FormatColorLibrary(const SO::ColorLibrary& library, const std::string& fileName) {
    // Must run before the loop below, which dereferences each entry's material without testing it.
    CheckColors(library, RangeCheck(fileName));
    Json schemes = Json::array();
    for (const SO::ColorLibrary::ColorScheme& scheme : library.ColorSchemes) {
        Json entries = Json::array();
        // The material is written in full inside its entry, so one used by several entries appears
        // several times in the file.
        for (const SO::ColorLibrary::ColorSchemeData& entry : scheme.colorData)
            entries.push_back({{"material", WriteMaterial(*entry.material)}, {"modifier", entry.modifier}});
        Json out = Json::object();
        out["colorData"] = std::move(entries);
        schemes.push_back(std::move(out));
    }
    Json root = Json::object();
    root["ColorSchemes"] = std::move(schemes);
    return detail::DumpDocument(root);
}

// The parser sees the text through a string_view. The temporary string from ReadTextFile lives
// until the whole return expression is done, which covers the parse.
Level::LevelLibrary LoadLevelLibrary(const std::filesystem::path& path) {
    return ParseLevelLibrary(detail::ReadTextFile(path.string()), path.string());
}
SO::GunLibrary LoadGunLibrary(const std::filesystem::path& path) {
    return ParseGunLibrary(detail::ReadTextFile(path.string()), path.string());
}
SO::ColorLibrary LoadColorLibrary(const std::filesystem::path& path) {
    return ParseColorLibrary(detail::ReadTextFile(path.string()), path.string());
}

// The text is an argument, so it is complete before WriteTextFile is entered; an exception from
// the checks or the formatting leaves before any writing starts.
void SaveLevelLibrary(const Level::LevelLibrary& library, const std::filesystem::path& path) {
    detail::WriteTextFile(path.string(), FormatLevelLibrary(library, path.string()));
}
void SaveGunLibrary(const SO::GunLibrary& library, const std::filesystem::path& path) {
    detail::WriteTextFile(path.string(), FormatGunLibrary(library, path.string()));
}
void SaveColorLibrary(const SO::ColorLibrary& library, const std::filesystem::path& path) {
    detail::WriteTextFile(path.string(), FormatColorLibrary(library, path.string()));
}

}
