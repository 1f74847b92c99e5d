/*
 * Checks the text form of a parameter map: each entry starts with a newline, so an empty map gives
 * an empty text, and whole floats print without decimals.
 */
#include "analytics/DictionaryExtensions.h"

#include <gtest/gtest.h>

#include <map>

TEST(DictionaryExtensions, GetStringPutsEachEntryOnItsOwnLineInMapOrder) {
    engine::analytics::Parameters p;
    p.Add("level_number", 1);
    p.Add("level_name", std::string("1_level"));
    p.Add("progress", 100.0f);
    p.Add("ratio", 0.25f);
    EXPECT_EQ(DictionaryExtensions::GetString(p), "\nlevel_number: 1\nlevel_name: 1_level\nprogress: 100\nratio: 0.25");
    EXPECT_EQ(DictionaryExtensions::GetString(engine::analytics::Parameters{}), "");
    // The same call also takes an ordinary std::map.
    std::map<std::string, int> any{{"a", 1}, {"b", 2}};
    EXPECT_EQ(DictionaryExtensions::GetString(any), "\na: 1\nb: 2");
}
