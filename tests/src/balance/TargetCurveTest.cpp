// The designers' curve file: a good file reads as written, the shipped one loads, and every
// fault names its field.
#include "balance/TargetCurve.h"
#include "content/ContentFileError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Quarrow::Balance;
using Quarrow::Content::ContentFileError;

// Curve texts go through ParseTargetCurve, and the tests check the bands, the excuses and the
// errors that come back. kBand is the valid band most texts are built from: whole where the text
// should parse, with one piece replaced where a fault is wanted. It leaves out the optional
// fields, so a test that needs one adds it. The shipped file is loaded from the asset folder
// instead, and only its first and last levels are checked.
constexpr const char* kBand =
    R"({"levels": [5, 60], "firstTryWinRate": [0.6, 0.85], "bossFirstTryWinRate": [0.6, 0.72], "mostRunsNeeded": 3,
        "seconds": [30, 60], "strengthOverNeeded": [1.0, 1.6]})";

TEST(TargetCurve, ReadsTheBandsAsWrittenAndFindsALevelsBand) {
    // The first band covers levels 1 to 2 and kBand 5 to 60, so levels 3 and 4 lie in no band; the
    // lookups below rely on that gap.
    const TargetCurve curve = ParseTargetCurve(
        std::string(R"({"bands": [{"levels": [1, 2], "firstTryWinRate": [0.95, 1], "mostRunsNeeded": 1, "seconds": [25, 40],
                     "strengthOverNeeded": [1, 100], "bigBreakWithin": 15, "needsUpgrade": true, "catchUpLosses": 2}, )") + kBand + "]}");
    ASSERT_EQ(curve.bands.size(), 2u);
    const CurveBand& last = curve.bands[1];
    // The comparison is exact: 0.6 passed through a float would come back as about 0.60000002 and
    // fail.
    EXPECT_EQ(last.firstTryWinRate.low, 0.6) << "the decimal written, not the float nearest to it";
    EXPECT_EQ(last.firstTryWinRate.high, 0.85);
    ASSERT_TRUE(last.bossFirstTryWinRate);
    EXPECT_EQ(last.bossFirstTryWinRate->high, 0.72);
    EXPECT_EQ(last.mostRunsNeeded, 3);
    EXPECT_TRUE(curve.bands[0].needsUpgrade);
    EXPECT_EQ(curve.bands[0].bigBreakWithin, 15.0);
    // An optional field left out reads as empty, not as zero or as the value of the band before.
    EXPECT_FALSE(last.bigBreakWithin);
    EXPECT_EQ(curve.bands[0].catchUpLosses, 2);
    EXPECT_FALSE(last.catchUpLosses);
    // Both ends of a band belong to it: 2 closes the first band and 60 the second. Level 3 in the
    // gap and 61 past the end give null. The result points into curve.bands, so it lives no longer
    // than the curve.
    EXPECT_EQ(curve.BandOf(2), &curve.bands[0]);
    EXPECT_EQ(curve.BandOf(60), &curve.bands[1]);
    EXPECT_EQ(curve.BandOf(3), nullptr);
    EXPECT_EQ(curve.BandOf(61), nullptr);
}

TEST(TargetCurve, ReadsTheExcusesWithTheirReasons) {
    const TargetCurve curve = ParseTargetCurve(R"({"bands": [)" + std::string(kBand) +
                                               R"(], "excused": [{"level": 7, "field": "bossFirstTryWinRate", "why": "the boss decides it"}]})");
    ASSERT_EQ(curve.excused.size(), 1u);
    // Fatal on null, because the next line reads through the pointer.
    ASSERT_NE(curve.ExcuseOf(7, "bossFirstTryWinRate"), nullptr);
    EXPECT_EQ(curve.ExcuseOf(7, "bossFirstTryWinRate")->why, "the boss decides it");
    // An excuse holds only for its own level and field together: the right level with another
    // field finds nothing, nor does the right field at level 8.
    EXPECT_EQ(curve.ExcuseOf(7, "seconds"), nullptr);
    EXPECT_EQ(curve.ExcuseOf(8, "bossFirstTryWinRate"), nullptr);
}

TEST(TargetCurve, TheShippedCurveLoads) {
    const TargetCurve curve = LoadTargetCurve(std::string(QUARROW_ASSET_DIR) + "/curve.json");
    EXPECT_EQ(curve.bands.front().firstLevel, 1);
    EXPECT_GE(curve.bands.back().lastLevel, 60);
}

TEST(TargetCurve, AFaultNamesItsField) {
    // Swaps the first match of `from` in kBand and wraps the result as a file with one band, which
    // is why these faults are reported under bands[0]. `from` must match kBand letter for letter:
    // otherwise find gives npos and replace throws std::out_of_range.
    auto with = [](const std::string& from, const std::string& to) {
        std::string band = kBand;
        band.replace(band.find(from), from.size(), to);
        return R"({"bands": [)" + band + "]}";
    };
    // The field must match in full, the problem only in part; an empty problem matches any
    // message.
    struct Case { std::string text; std::string field; std::string problem; };
    // A misspelt key is itself the field named, as with "band" and "mostRuns". The case that drops
    // mostRunsNeeded removes its comma too, so the text stays valid JSON and the missing field is
    // the only fault. Two copies of kBand both claim levels 5 to 60, and the second one is blamed.
    const Case cases[] = {
        {R"({"bands": []})", "bands", "at least one band"},
        {R"({"band": []})", "band", ""},
        {with(R"("seconds": [30, 60])", R"("seconds": [60, 30])"), "bands[0].seconds", "found [60, 30]"},
        {with(R"("firstTryWinRate": [0.6, 0.85])", R"("firstTryWinRate": [0.6, 1.5])"), "bands[0].firstTryWinRate", "<= 1"},
        {with(R"("firstTryWinRate": [0.6, 0.85])", R"("firstTryWinRate": 0.7)"), "bands[0].firstTryWinRate", "[low, high]"},
        {with(R"("levels": [5, 60])", R"("levels": [0, 60])"), "bands[0].levels", "1 <= first"},
        {with(R"("levels": [5, 60])", R"("levels": [9, 5])"), "bands[0].levels", "first <= last"},
        {with(R"("mostRunsNeeded": 3)", R"("mostRunsNeeded": 0)"), "bands[0].mostRunsNeeded", "at least 1"},
        {with(R"("mostRunsNeeded": 3,)", ""), "bands[0].mostRunsNeeded", ""},
        {with(R"("mostRunsNeeded": 3)", R"("mostRunsNeeded": 3, "catchUpLosses": 0)"), "bands[0].catchUpLosses", "at least 1"},
        {with(R"("mostRunsNeeded": 3)", R"("mostRunsNeeded": 3, "mostRuns": 2)"), "bands[0].mostRuns", ""},
        {R"({"bands": [)" + std::string(kBand) + "," + kBand + "]}", "bands[1].levels", "without overlap"},
        {R"({"bands": [)" + std::string(kBand) + R"(], "excused": [{"level": 7, "field": "hp", "why": "x"}]})", "excused[0].field", "one of reached"},
        {R"({"bands": [)" + std::string(kBand) + R"(], "excused": [{"level": 7, "field": "seconds", "why": ""}]})", "excused[0].why", "the reason"},
        {R"({"bands": [)" + std::string(kBand) + R"(], "excused": [{"level": 0, "field": "seconds", "why": "x"}]})", "excused[0].level", "at least 1"},
    };
    for (const Case& c : cases) {
        try {
            ParseTargetCurve(c.text, "curve.json");
            // Not fatal, so the remaining cases still run after a text is wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ContentFileError& e) {
            EXPECT_EQ(e.file(), "curve.json");
            EXPECT_EQ(e.field(), c.field) << e.what();
            EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.what();
        }
    }
}

}
