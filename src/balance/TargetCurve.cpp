/*
 * Turns the curve's JSON text into bands and excuses, stopping with an error that names the field
 * at fault, and answers lookups by level. LoadTargetCurve hands a file's text to ParseTargetCurve,
 * which checks each list item as it reads it and compares the bands with each other only once all
 * are in. The lookups return pointers into the curve's own lists, so a result holds only while the
 * curve lives and those lists stay unchanged.
 */
#include "balance/TargetCurve.h"

#include "content/detail/Json.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Quarrow::Balance {

namespace {

using Content::ContentFileError;
using Content::detail::FieldPath;
using Content::detail::Json;
using Content::detail::ObjectReader;

// Seven significant digits drop the noise of a 32-bit float: 0.85 held as 0.85000002 prints as
// 0.85 again.
std::string Text(double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.7g", v);
    return out;
}

// [low, high] within [least, most].
Band ReadBand(const ObjectReader& r, std::string_view key, double least, double most, std::string_view unit) {
    const Json& value = r.Required(key, "[low, high]");
    // An infinite `most` means no upper limit, so the message leaves that part out.
    const std::string limits = "with " + Text(least) + " <= low <= high" + (std::isfinite(most) ? " <= " + Text(most) : "") +
                               std::string(unit);
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        r.Fail(key, "expected [low, high] " + limits + ", " + Content::detail::Found(value));
    // The document holds numbers as 32-bit floats; the band is the decimal the designer wrote.
    auto decimal = [](double v) { return std::isfinite(v) ? std::stod(Text(v)) : v; };
    // Without this step a low edge of 0.6 would be 0.60000002, and a level that won exactly 3 of 5
    // first tries would fall below its band.
    const Band band{decimal(value[0].get<double>()), decimal(value[1].get<double>())};
    // The edges must be finite even where `most` is infinite. Equal edges pass, which makes a band
    // of a single value.
    if (!std::isfinite(band.low) || !std::isfinite(band.high) || band.low < least || band.high > most || band.low > band.high)
        r.Fail(key, "expected [low, high] " + limits + ", found [" + Text(band.low) + ", " + Text(band.high) + "]");
    return band;
}

CurveBand ReadCurveBand(const Json& value, const FieldPath& path, const std::string& file) {
    ObjectReader r(value, path, file, "a band",
                   {"levels", "firstTryWinRate", "bossFirstTryWinRate", "mostRunsNeeded", "seconds", "strengthOverNeeded",
                    "needsUpgrade", "bigBreakWithin", "catchUpLosses"});
    CurveBand b;
    const Json& levels = r.Required("levels", "[first, last]");
    // The shape is tested first, so the numbers are read only from a list of two integers. They
    // are compared as long long, and the cap of 10000 ensures that the narrowing to int below
    // loses nothing.
    if (!levels.is_array() || levels.size() != 2 || !levels[0].is_number_integer() || !levels[1].is_number_integer() ||
        levels[0].get<long long>() < 1 || levels[1].get<long long>() < levels[0].get<long long>() || levels[1].get<long long>() > 10000)
        r.Fail("levels", "expected [first, last], whole numbers with 1 <= first <= last <= 10000, " + Content::detail::Found(levels));
    b.firstLevel = levels[0].get<int>();
    b.lastLevel = levels[1].get<int>();
    b.firstTryWinRate = ReadBand(r, "firstTryWinRate", 0.0, 1.0, " (shares of first tries)");
    if (r.Optional("bossFirstTryWinRate")) b.bossFirstTryWinRate = ReadBand(r, "bossFirstTryWinRate", 0.0, 1.0, " (shares of first tries)");
    b.mostRunsNeeded = r.Int("mostRunsNeeded");
    if (b.mostRunsNeeded < 1) r.Fail("mostRunsNeeded", "expected a whole number of runs, at least 1, found " + std::to_string(b.mostRunsNeeded));
    b.seconds = ReadBand(r, "seconds", 1.0, 3600.0, " (seconds of game time)");
    b.strengthOverNeeded = ReadBand(r, "strengthOverNeeded", 0.0, HUGE_VAL, " (a ratio)");
    if (r.Optional("needsUpgrade")) b.needsUpgrade = r.Bool("needsUpgrade");
    if (r.Optional("bigBreakWithin")) {
        const double within = r.Float("bigBreakWithin");
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        if (!(within > 0.0)) r.Fail("bigBreakWithin", "expected seconds of game time above 0, found " + Text(within));
        b.bigBreakWithin = within;
    }
    if (r.Optional("catchUpLosses")) {
        b.catchUpLosses = r.Int("catchUpLosses");
        if (*b.catchUpLosses < 1)
            r.Fail("catchUpLosses", "expected a whole number of lost runs, at least 1, found " + std::to_string(*b.catchUpLosses));
    }
    return b;
}

}

const Excuse* TargetCurve::ExcuseOf(int level, std::string_view field) const {
    for (const Excuse& e : excused)
        if (e.level == level && e.field == field) return &e;
    return nullptr;
}

// Both ends count, and parsed bands do not overlap, so at most one can match. Gaps are allowed:
// with bands 1 to 4 and 8 to 20, level 6 gives null and the caller must handle it.
const CurveBand* TargetCurve::BandOf(int level) const {
    for (const CurveBand& b : bands)
        if (level >= b.firstLevel && level <= b.lastLevel) return &b;
    return nullptr;
}

TargetCurve ParseTargetCurve(std::string_view text, const std::string& fileName) {
    const Json document = Content::detail::ParseDocument(text, fileName);
    ObjectReader top(document, FieldPath(), fileName, "the curve", {"bands", "excused"});
    TargetCurve curve;
    const FieldPath bands = top.At("bands");
    Content::detail::ReadList(top.Required("bands", "a list of bands"), bands, fileName,
                              [&](const Json& item, const FieldPath& path) { curve.bands.push_back(ReadCurveBand(item, path, fileName)); });
    if (curve.bands.empty()) throw ContentFileError(fileName, "bands", "expected at least one band");
    if (top.Optional("excused")) {
        const FieldPath excused = top.At("excused");
        Content::detail::ReadList(top.Required("excused", "a list of excuses"), excused, fileName, [&](const Json& item, const FieldPath& path) {
            ObjectReader r(item, path, fileName, "an excuse", {"level", "field", "why"});
            Excuse e;
            e.level = r.Int("level");
            if (e.level < 1) r.Fail("level", "expected a level number, at least 1, found " + std::to_string(e.level));
            const Json& field = r.Required("field", "a band field");
            // These are the names an excuse may use. "reached" is the one that is not a key of a
            // band.
            static const char* const kFields[] = {"reached", "firstTryWinRate", "bossFirstTryWinRate", "mostRunsNeeded", "seconds",
                                                  "strengthOverNeeded", "catchUpLosses", "needsUpgrade", "bigBreakWithin"};
            if (field.is_string())
                for (const char* f : kFields)
                    if (field.get<std::string>() == f) e.field = f;
            // The field is filled only by a known name, so an empty one here covers both a value
            // that is not text and a misspelt name.
            if (e.field.empty())
                r.Fail("field", "expected one of reached, firstTryWinRate, bossFirstTryWinRate, mostRunsNeeded, seconds, "
                                "strengthOverNeeded, catchUpLosses, needsUpgrade, bigBreakWithin, " + Content::detail::Found(field));
            const Json& why = r.Required("why", "the reason");
            if (!why.is_string() || why.get<std::string>().empty()) r.Fail("why", "expected the reason as text, " + Content::detail::Found(why));
            e.why = why.get<std::string>();
            curve.excused.push_back(std::move(e));
        });
    }
    // Comparing neighbours is enough, because each band already has first <= last. After a band
    // ending at level 5, one starting at 5 is refused and one starting at 6 or later passes.
    for (size_t i = 1; i < curve.bands.size(); ++i)
        if (curve.bands[i].firstLevel <= curve.bands[i - 1].lastLevel)
            throw ContentFileError(fileName, bands[i].str() + ".levels",
                                   "expected the bands in level order without overlap: starts at level " +
                                       std::to_string(curve.bands[i].firstLevel) + ", the band before ends at level " +
                                       std::to_string(curve.bands[i - 1].lastLevel));
    return curve;
}

// The path doubles as the file name, so errors name the file as the caller gave it.
TargetCurve LoadTargetCurve(const std::string& path) { return ParseTargetCurve(Content::detail::ReadTextFile(path), path); }

}
