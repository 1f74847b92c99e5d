/*
 * Gives each test its own data folder, points the application at it and silences the log echo,
 * then undoes both; helpers list, read and plant raw files behind the store's back.
 */
#pragma once
// A fresh private data folder per test, with the store initialised on it.
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "persistence/UserPrefs.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prefs_test {
namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;
    fs::path prefsDir;

    void SetUp() override {
        scratch_.emplace("quarrow-prefs");
        dataDir = scratch_->path();
        // Must precede Init, so that the store opens on the scratch folder.
        engine::Application::SetDataPathForTests(dataDir.string());
        engine::Log::SetEchoToStderr(false);
        prefsDir = dataDir / Palvane::User::Prefs::UserPrefs::Folder;
        if (initStore) Palvane::User::Prefs::UserPrefs::Init();
    }
    void TearDown() override {
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }

    // Read during SetUp, so a derived fixture must clear it before calling PrefsTest::SetUp.
    bool initStore = true;

    std::set<std::string> Files() const {
        std::set<std::string> names;
        // A missing folder gives an empty set, since directory_iterator would throw on it.
        if (fs::exists(prefsDir))
            for (auto& e : fs::directory_iterator(prefsDir)) names.insert(e.path().filename().string());
        return names;
    }
    // A file that cannot be opened reads as empty, the same as one with no bytes.
    std::vector<uint8_t> Bytes(const std::string& name) const {
        std::ifstream in(prefsDir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(prefsDir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

}
