// Numbers and captions that fit: the short form of big counts, and the labels of both scenes
// drawn at any value the store can hold, inside their pills and clear of their icons.
#include "app/Game.h"
#include "content/ShippedLibraries.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Draw2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/UiDraw.h"
#include "hud/CoinPopup.h"
#include "hud/ShortCount.h"
#include "engine/core/World.h"
#include "engine/core/Transform.h"
#include "engine/render/TextLabel.h"
#include "persistence/GameSettings.h"
#include "persistence/UserData.h"
#include "runscene/CanvasManager.h"
#include "runscene/GameManager.h"
#include "runscene/PauseMenu.h"
#include "scenes/KitScene.h"
#include "scenes/UpgradeScene.h"
#include "support/GameFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Quarrow::Hud::ShortCount;
using Quarrow::User::Data::UserData;

TEST(ShortCount, WholeUpTo9999ThenCutToThreeFigures) {
    struct Case {
        int64_t value;
        const char* shown;
    };
    for (auto c : {Case{0, "0"}, Case{9, "9"}, Case{9999, "9999"}, Case{10000, "10K"}, Case{12345, "12.3K"},
                   Case{99999, "99.9K"}, Case{100000, "100K"}, Case{123456, "123K"}, Case{999999, "999K"},
                   Case{1000000, "1M"}, Case{1250000, "1.2M"}, Case{98765432, "98.7M"}, Case{2147483647, "2.1B"},
                   Case{-12345, "-12.3K"}})
        EXPECT_EQ(ShortCount(c.value), c.shown) << c.value;
}

class LabelFit : public GameFixture {
protected:
    void BeforeWorld() override {
        Quarrow::Content::ForgetShippedLibraries();
        Quarrow::App::InstallGame();
        Quarrow::User::Data::GameSettings::Init();
    }

    engine::Scene& scene() { return world->scene(); }

    template <class T> T& Named(const std::string& name, const std::string& parent = "") {
        for (T* t : scene().template FindObjectsOfType<T>(true)) {
            const engine::Transform* up = t->transform().parent();
            if (t->gameObject().name == name && (parent.empty() || (up && up->gameObject().name == parent))) return *t;
        }
        throw std::logic_error("no " + name + " under " + parent);
    }

    // Where `label` is drawn this frame: its box on the screen, its text's extent and its size.
    struct Drawn {
        engine::Rect box;
        float left = 0, right = 0, fontSize = 0;
        std::string text;
    };
    Drawn Draw(const engine::Text& label) {
        for (const engine::UiDrawItem& item : engine::BuildUiDrawList()) {
            if (item.source != &label) continue;
            const float width = engine::Draw2D::MeasureText(item.text, item.fontSize, item.bold).x;
            const float centre = item.rect.x + 0.5f * item.rect.width;
            return {item.rect, centre - 0.5f * width, centre + 0.5f * width, item.fontSize, item.text};
        }
        ADD_FAILURE() << label.gameObject().name << " is not drawn";
        return {};
    }

    // Coins from 0 through 9, 99, ... to the most the store holds: the count stays inside its
    // pill, clear of the coin icon, and big enough to read.
    void ExpectCoinsFit(const engine::Text& coins, const engine::Image& icon, const engine::Image& pill) {
        std::vector<int32_t> values{0};
        for (int64_t v = 9; v < std::numeric_limits<int32_t>::max(); v = v * 10 + 9) values.push_back(int32_t(v));
        values.push_back(std::numeric_limits<int32_t>::max());
        for (int32_t v : values) {
            UserData::Coins().SetValue(v);
            world->Step();
            const Drawn d = Draw(coins);
            const engine::Rect i = icon.screenRect(), p = pill.screenRect();
            EXPECT_GE(d.left, i.x + i.width) << v << " shown as " << d.text << " runs into the icon";
            EXPECT_LE(d.right, p.x + p.width) << v << " shown as " << d.text << " leaves the pill";
            EXPECT_GE(d.fontSize, 0.7f * coins.fontSize * d.box.height / coins.rectTransform()->sizeDelta.y)
                << v << " shown as " << d.text << " is shrunk past reading";
        }
    }
};

TEST_F(LabelFit, RunCoinCountFitsItsPillAtAnyStoredValue) {
    world->LoadScene(0);
    world->Step();
    Quarrow::Managers::GameManager::instance->canvasManager->ShowScreen(ScreenType::main, 0.0f);
    world->Step();
    ExpectCoinsFit(Named<engine::Text>("Coins"), Named<engine::Image>("Icon", "CoinPill"), Named<engine::Image>("CoinPill"));
}

TEST_F(LabelFit, UpgradeCoinCountFitsItsPillAtAnyStoredValue) {
    world->LoadScene(Quarrow::Scenes::kUpgradeSceneIndex);
    world->Step();
    ExpectCoinsFit(Named<engine::Text>("Value", "Coins"), Named<engine::Image>("Icon", "Coins"), Named<engine::Image>("Coins"));
}

// The longest captions keep a margin of their own to the edges of what holds them.
TEST_F(LabelFit, LongCaptionsKeepAMarginInsideTheirBackground) {
    world->LoadScene(0);
    world->Step();
    Quarrow::Managers::GameManager::instance->canvasManager->ShowScreen(ScreenType::win, 0.0f);
    auto* menu = scene().FindObjectOfType<PauseMenu>(true);
    ASSERT_NE(menu, nullptr);
    menu->Pause();
    world->Step();
    world->Step();
    for (const char* caption : {"LEVEL COMPLETE!", "SCREEN SHAKE: ON"}) {
        const engine::Text* label = nullptr;
        for (engine::Text* t : scene().FindObjectsOfType<engine::Text>(true))
            if (t->text == caption) label = t;
        ASSERT_NE(label, nullptr) << caption;
        const Drawn d = Draw(*label);
        const engine::Rect back = label->transform().parent()->gameObject().GetComponent<engine::Image>()->screenRect();
        const float margin = 0.05f * back.width;
        EXPECT_GE(d.left, back.x + margin) << caption;
        EXPECT_LE(d.right, back.x + back.width - margin) << caption;
    }
}

// The kit's win card: the amount paid stands clear of the claim button below it and of the
// ribbon above it, and the multiplied cash clear of the multiplier on the button.
TEST_F(LabelFit, KitWinCardShowsItsAmountClearOfTheButton) {
    world->LoadScene(Quarrow::Scenes::kKitSceneIndex);
    world->Step();
    auto overlap = [](const engine::Rect& a, const engine::Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    const engine::Text& amount = Named<engine::Text>("LevelCash");
    const engine::Rect cash = amount.screenRect();
    const engine::Rect claim = Named<engine::Button>("Claim").graphic()->screenRect();
    const engine::Rect ribbon =
        amount.transform().parent()->Find("Ribbon")->gameObject().GetComponent<engine::Image>()->screenRect();
    EXPECT_FALSE(overlap(cash, claim));
    EXPECT_FALSE(overlap(cash, ribbon));
    EXPECT_FALSE(overlap(Named<engine::Text>("Multiplier").screenRect(), Named<engine::Text>("MultipliedCash").screenRect()));
}

}

namespace {

// A break's "+coins" rises, fades and is gone within its life, leaving nothing behind.
TEST(CoinPopup, RisesFadesAndRemovesItself) {
    engine::World world(1.0f / 60.0f);
    auto& popup = Quarrow::Hud::CoinPopup::Spawn(engine::vec3(1.0f, 0.0f, 5.0f), 12345);
    engine::Ref<Quarrow::Hud::CoinPopup> alive(popup);
    EXPECT_EQ(popup.label->text, "+12.3K");
    const float startY = popup.transform().position().y;
    world.StepSeconds(popup.life * 0.75f);
    ASSERT_TRUE(alive);
    EXPECT_GT(popup.transform().position().y, startY + 0.5f * popup.rise);
    EXPECT_LT(popup.label->color.a, 1.0f);
    world.StepSeconds(popup.life * 0.5f);
    EXPECT_FALSE(alive);
}

}
