// Every screen at 1280 x 720, 800 x 450 and 480 x 854 in Russian and
// English, laid out with the game pack's real fonts (on the graphics layer's
// GPU-less backend): the HUD with its largest values, the upgrades panel
// with every card's hover card and detail card, the tram ladder, the
// settings, every choice's card, the journal, the final choice's
// confirmation, the ending's card, the tutorial's four cards, the mock
// advertisements and the welcome-back card. fit_check.h says what each
// layout must hold.
#include <string>
#include <vector>

#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/render/atlas.h"
#include "engine/resource/resource.h"
#include "engine/text/font.h"
#include "engine/ui/draw/ui_render.h"
#include "game/platform/platform_mock.h"
#include "game/platform/platform_sdk.h"
#include "game/screens/away_card.h"
#include "game/screens/choice_screens.h"
#include "game/screens/screen_icons.h"
#include "game/screens/upgrade_tree_model.h"
#include "game/state/doc_away_earnings.h"
#include "game/state/progression.h"
#include "game/systems/choices.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/systems/wallet.h"
#include "tests/screens/fit_check.h"
#include "tests/screens/screens_fixture.h"
#include "tests/text/text_fixture.h"

namespace {

struct Size {
  float w, h;
};
const Size kSizes[] = {{1280, 720}, {800, 450}, {480, 854}};
const char* const kLanguages[] = {"ru", "en"};

class ScreensFit : public ScreensTest {
 protected:
  uint32_t fonts[3] = {};
  int problems = 0;

  void SetUp() override {
    qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
    qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
    ASSERT_TRUE(qv_gfx_init(&d));
    qv_resource_init();
    qv_resource_set_budget(0.0f);
    qv_resource_set_type_callbacks(QV_RESOURCE_TEXTURE, qv_gfx_activate_texture, qv_gfx_deactivate_texture);
    qv_atlas_init();
    qv_font_init(3);
    texttest::load_game_pack();
    const char* paths[3] = {"game/font_body", "game/font_mono", "game/font"};  // body, mono, bold
    for (int i = 0; i < 3; ++i) fonts[i] = texttest::font_over(paths[i]);
    hud_set_icon_atlas(qv_resource_request(qv_resource_id("ui/hud_icons"), QV_RESOURCE_ATLAS));
    screen_icons_set_atlas(qv_resource_request(qv_resource_id("ui/screen_icons"), QV_RESOURCE_ATLAS));
    for (int i = 0; i < 4; ++i) texttest::frame();
    ScreensTest::SetUp();
    qv_ui_font_api api = qv_ui_font_api_default();
    qv_ui_set_fonts(ui, fonts, 3, &api);
    platform_reset();
    platform_mock_install();
    ASSERT_EQ(platform_init(), PLATFORM_DONE);
  }
  void TearDown() override {
    platform_reset();
    ScreensTest::TearDown();
    hud_set_icon_atlas(0);
    screen_icons_set_atlas(0);
    qv_font_shutdown();
    qv_atlas_shutdown();
    qv_resource_shutdown();
    qv_gfx_shutdown();
    qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  }

  void language(const char* code) { settings_set_language((uint32_t)(strcmp(code, "en") == 0 ? SETTINGS_LANGUAGE_EN : SETTINGS_LANGUAGE_RU)); }
  void size(const Size& s) {
    width = s.w;
    height = s.h;
    game_view_compute(&app.view, (int32_t)s.w, (int32_t)s.h);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) step(-10, -10, false);
  }
  // The layout of the last frame, checked; `what` names it in failures.
  void check(const std::string& what) {
    fit::Frame f(ui, width, height);
    for (const char* id : {"gameplay/ability/golden/tooltip", "gameplay/ability/snacks/tooltip",
                           "upgrades_tree_view/hover/card", "upgrades_tree_view/detail/card"})
      f.transient(id);
    for (const std::string& p : f.problems()) {
      if (++problems > 60) return;  // enough to go on with
      ADD_FAILURE() << what << ": " << p;
    }
  }
  // Runs `body` at every size in both languages.
  template <typename F>
  void everywhere(F body) {
    for (const char* lang : kLanguages)
      for (const Size& s : kSizes) {
        language(lang);
        size(s);
        frames(2);
        body(std::string(lang) + " " + std::to_string((int)s.w) + "x" + std::to_string((int)s.h));
      }
  }
  // Opens a sheet by its toggle and lets it settle.
  void open(const char* toggle, const char* screen, const std::string& where) {
    click(toggle);
    ASSERT_STREQ(top(), screen) << where;
    frames(1);
  }
  void back_to_game() {
    for (int i = 0; i < 6 && (choice_screens_shown() || strcmp(top(), "game") != 0); ++i) {
      game_nav_back();
      frames(1);
    }
  }
};

// The HUD's blocks all at once with the largest values they show, the
// boss's bar wherever the boss may walk.
TEST_F(ScreensFit, TheHudWithItsLargestValues) {
  struct Spot {
    float x, y;  // the boss, as fractions of the layout
  } spots[] = {{0.9f, 0.1f}, {0.05f, 0.5f}, {0.5f, 0.95f}, {0.1f, 0.05f}, {0.5f, 0.4f}};
  for (const char* lang : kLanguages)
    for (const Size& s : kSizes)
      for (const Spot& spot : spots)
        for (int hover = 0; hover < 3; ++hover) {
          language(lang);
          size(s);
          HudView v{};
          v.money = 999999999999999999LL;
          v.population = v.population_cap = 1000;
          v.hint_timer = 120;
          v.hint_number = hover % 2;
          v.golden = {true, hover != 1, hover == 1, false, 20, 1, {2.5f, 25, 120}, 3};
          v.snacks = {true, false, false, true, 120, 1, {2.5f, 2, 2.5f, 20, 120}, 5};
          v.snacks_kind = 2;
          v.ladder_available = true;
          v.lever_charge = 1.25f;
          v.lever_speed = 12.5f;
          v.lever_prompt = true;
          v.lever_x = 0.5f * s.w;
          v.lever_y = 0.8f * s.h;
          v.boss_present = hover != 2;  // the banner shows once the boss is down
          v.boss_hp = v.boss_hp_max = 38000;
          v.boss_x = spot.x * s.w;
          v.boss_y = spot.y * s.h;
          v.rank = 9;
          v.rank_progress = 999;
          v.rank_goal = 1000;
          v.rank_x = v.rank_y = -1;
          v.choice_waiting = true;
          v.boss_transition = hover == 2;
          v.boss_transition_time = 1;
          v.can_upgrades = v.full_play = true;
          v.coin_top_shown = false;
          // Hover one ability so its tooltip shows.
          const char* hovered = hover == 0 ? "gameplay/ability/snacks/button" : "gameplay/ability/golden/button";
          float px = -10, py = -10;
          for (int i = 0; i < 3; ++i) {
            mouse.x = px;
            mouse.y = py;
            mouse.buttons[0] = {};
            qv_frame_arena_reset();
            qv_ui_begin(ui, s.w, s.h, 1.0f / 60.0f, &mouse, 1);
            HudFrame f = {1.0f, 1.0f / 60.0f, true, true};
            hud_build(ui, &v, &f);
            qv_ui_end(ui);
            qv_layout_rect r;
            if (qv_ui_element_rect(ui, qv_ui_id(hovered), &r)) {
              px = r.x + r.width / 2;
              py = r.y + r.height / 2;
            }
          }
          char what[96];
          snprintf(what, sizeof what, "HUD %s %.0fx%.0f boss at %.2f,%.2f hover %d", lang, s.w, s.h, spot.x, spot.y,
                   hover);
          check(what);
        }
}

TEST_F(ScreensFit, TheUpgradesPanelWithEveryCardsHoverAndDetailCard) {
  finish_tutorial();
  // A mix of statuses: the root maxed, some bought, the rest available,
  // locked, short of coins.
  for (const char* t : {"t.hand_capacity_1", "t.hand_reach_1", "t.npc_count_1", "t.lever_energy_1"})
    progression_set_level(progression_find_track(t), 5, "test");
  progression_set_level(progression_find_track("t.unlock_rich_1"), 2, "test");
  wallet_credit(&app.sim, 1000, "loot:box");
  everywhere([&](const std::string& where) {
    open("upgrades_panel/toggle/button", "upgrades", where);
    check("upgrades panel " + where);
    for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) {
      UpgradeNodeInfo n = upgrade_node_info(c);
      std::string id = std::string("upgrades_tree_view/") + (kUpgradeCards[c].track + 2) + upgrade_node_suffix(&n);
      qv_layout_rect r{};
      ASSERT_TRUE(rect(id.c_str(), &r)) << id;
      step(r.x + r.width / 2, r.y + r.height / 2, false);
      step(r.x + r.width / 2, r.y + r.height / 2, false);
      check("hover card " + id + " " + where);
      click(id.c_str());
      ASSERT_TRUE(rect("upgrades_tree_view/detail/card", &r)) << id;
      if (n.status == UPGRADE_NODE_AVAILABLE) {
        click("upgrades_tree_view/detail/buy/button");  // short of coins: the flash
        ASSERT_TRUE(rect("upgrades_tree_view/detail/denied", &r)) << id;
      }
      check("detail card " + id + " " + where);
      click("upgrades_tree_view/detail/close/button");
    }
    back_to_game();
  });
}

// The end of the tree: every node maxed, each with its wide "MAX" badge.
TEST_F(ScreensFit, TheUpgradesPanelWithEveryNodeMaxed) {
  finish_tutorial();
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c)
    progression_set_level(progression_find_track(kUpgradeCards[c].track), kUpgradeCards[c].max_level, "test");
  everywhere([&](const std::string& where) {
    open("upgrades_panel/toggle/button", "upgrades", where);
    check("maxed upgrades panel " + where);
    back_to_game();
  });
}

TEST_F(ScreensFit, TheTramLadderAtItsFirstMiddleAndLastLevels) {
  finish_tutorial();
  int32_t track = progression_find_track("t.trolley_level");
  for (int32_t level : {0, 37, 70}) {
    progression_set_level(track, level, "test");
    everywhere([&](const std::string& where) {
      open("trolley_ladder_modal/toggle/button", "trolley_ladder", where);
      check("ladder level " + std::to_string(level) + " " + where);
      if (level < 70) {
        click("trolley_ladder_modal/upgrade/button");  // no coins: the flash
        check("ladder refused " + where);
      }
      back_to_game();
    });
  }
}

TEST_F(ScreensFit, TheSettingsSheet) {
  everywhere([&](const std::string& where) {
    open("settings/gear/button", "settings", where);
    check("settings " + where);
    back_to_game();
  });
}

TEST_F(ScreensFit, EveryChoicesCardWaitingAndSettled) {
  finish_tutorial();
  reach_rank(1);
  for (int32_t n = 1; n <= 9; ++n) {
    everywhere([&](const std::string& where) {
      ASSERT_EQ(choice_screens_event_choice(), n) << where;
      check("choice " + std::to_string(n) + " " + where);
    });
    // Taken, resolved: the settled card with reconsider and what waits next.
    if (n < 9) reach_rank(n + 1);
    click("gameplay/choice_event/lever/button");
    frames(110);
    everywhere([&](const std::string& where) { check("choice " + std::to_string(n) + " settled " + where); });
    if (n < 9) click("gameplay/choice_event/next/button");
  }
}

TEST_F(ScreensFit, TheJournalTheConfirmationAndTheEndingsCard) {
  finish_tutorial();
  GameplayRuntime& rt = app.sim.runtime;
  for (int r = 1; r <= 9; ++r) choices_reach_rank(&rt, r);
  for (int n = 1; n <= 8; ++n) choices_take(&rt, n, 1 + n % 2);
  back_to_game();
  // The journal on a decided row and on the choice that waits.
  for (int32_t focus : {3, 9, (int)CHOICE_FINAL}) {
    everywhere([&](const std::string& where) {
      back_to_game();
      choice_screens_open_journal(focus);
      frames(2);
      check("journal on " + std::to_string(focus) + " " + where);
    });
  }
  back_to_game();
  choices_take(&rt, 9, 2);
  rt.boss.defeated[4] = true;
  choices_offer_update(&rt);
  rt.ranks.kills = 123456;
  for (int32_t side : {CHOICE_SIDE_LEFT, CHOICE_SIDE_RIGHT}) {
    everywhere([&](const std::string& where) {
      back_to_game();
      // The final choice's card, opened again from its journal row.
      choice_screens_open_journal(CHOICE_FINAL);
      frames(30);  // the list scrolls to its row
      click("gameplay/choice_journal/10/open/button");
      frames(2);
      ASSERT_EQ(choice_screens_event_choice(), CHOICE_FINAL) << where;
      check("final choice " + where);
      click(side == CHOICE_SIDE_LEFT ? "gameplay/choice_event/left/button" : "gameplay/choice_event/lever/button");
      check("confirmation " + where);
    });
  }
  click("gameplay/choice_journal/final_confirm/proceed/button");
  frames(110);
  everywhere([&](const std::string& where) {
    qv_layout_rect r{};
    ASSERT_TRUE(rect("gameplay/ending/card", &r)) << where;
    check("ending " + where);
  });
}

TEST_F(ScreensFit, TheTutorialsFourCards) {
  for (int32_t beat = 0; beat <= 3; ++beat) {
    app.sim.runtime.onboarding.step = beat;
    everywhere([&](const std::string& where) {
      frames(2);
      check("tutorial beat " + std::to_string(beat) + " " + where);
      if (beat == 3) {
        // The card and the hand keep clear of the button they point at.
        qv_layout_rect target{}, card{}, hand{};
        ASSERT_TRUE(rect("upgrades_panel/toggle/button", &target));
        ASSERT_TRUE(rect("tutorial/card", &card));
        ASSERT_TRUE(rect("tutorial/hand", &hand));
        EXPECT_EQ(fit::cut(target, card).width * fit::cut(target, card).height, 0.0f) << where;
        qv_layout_rect o = fit::cut(target, hand);
        EXPECT_LT(o.width * o.height, 0.05f * target.width * target.height) << where;
      }
    });
  }
}

TEST_F(ScreensFit, TheMockAdvertisements) {
  finish_tutorial();
  for (bool rewarded : {true, false}) {
    if (rewarded) ASSERT_EQ(platform_show_rewarded("chest", nullptr, nullptr), PLATFORM_DONE);
    else ASSERT_EQ(platform_show_interstitial("level_end", nullptr, nullptr), PLATFORM_DONE);
    everywhere([&](const std::string& where) { check(std::string(rewarded ? "rewarded ad " : "interstitial ad ") + where); });
    click(rewarded ? "platform_sdk/mock_ad/reward_skip" : "platform_sdk/mock_ad/close_interstitial");
  }
}

// The welcome-back card with the longest time and the largest coins it
// shows, and with hours and minutes; its button takes the coins.
TEST_F(ScreensFit, TheWelcomeBackCard) {
  finish_tutorial();
  struct Offer {
    int64_t coins;
    int64_t away_ms;
  } offers[] = {{999999999999999999LL, AWAY_EARNINGS_CAP_MS}, {99999, (2 * 60 + 15) * 60 * 1000}};
  for (const Offer& o : offers) {
    away_earnings_live()->offer_coins = o.coins;
    away_earnings_live()->offer_away_ms = o.away_ms;
    everywhere([&](const std::string& where) {
      qv_layout_rect r{};
      ASSERT_TRUE(rect("away_card/sheet", &r)) << where;
      EXPECT_EQ(rect("away_card/limit", &r), o.away_ms == AWAY_EARNINGS_CAP_MS) << where;
      check("welcome back " + std::to_string(o.coins) + " " + where);
    });
  }
  int64_t before = wallet_balance(&app.sim);
  click("away_card/take/button");
  EXPECT_EQ(wallet_balance(&app.sim), before + 99999);
  EXPECT_EQ(away_earnings_live()->offer_coins, 0);
  EXPECT_FALSE(away_card_shown());
  EXPECT_TRUE(away_card_flight_running());
}

}  // namespace
