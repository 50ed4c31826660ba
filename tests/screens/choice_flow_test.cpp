// The choice screens in play: a choice offered while a sheet is open waits
// for it to close and shows that it waits, a second pending choice is
// presented after the first, a journal row opens its choice's card, the back
// key's order over the choice overlays, and the ending's card.
#include <string>
#include <vector>

#include "game/screens/choice_screens.h"
#include "game/systems/choices.h"
#include "tests/screens/screens_fixture.h"

namespace {

class ChoiceFlow : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    finish_tutorial();
  }
  void reach(int32_t rank) { ASSERT_TRUE(reach_rank(rank)); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) step(-10, -10, false);
  }
  bool shown(const char* id) {
    qv_layout_rect r{};
    return rect(id, &r);
  }
  // The event card shows choice n: its title is that choice's.
  bool card_for(int32_t n) {
    return shown("gameplay/choice_event/scene") && choice_screens_event_choice() == n;
  }
  int decision(int32_t n) { return app.sim.runtime.choices.decision[n]; }
  // Everything decided but the final choice, the last boss down.
  void campaign_done() {
    GameplayRuntime& rt = app.sim.runtime;
    for (int r = 1; r <= 9; ++r) choices_reach_rank(&rt, r);
    for (int n = 1; n <= 9; ++n) ASSERT_TRUE(choices_take(&rt, n, 1 + n % 2));
    rt.boss.defeated[4] = true;
    choices_offer_update(&rt);
    ASSERT_EQ(rt.choices.offered_choice, CHOICE_FINAL);
  }
};

TEST_F(ChoiceFlow, AChoiceOfferedOverASheetWaitsForItAndCanBeTakenThen) {
  click("upgrades_panel/toggle/button");
  ASSERT_STREQ(top(), "upgrades");
  reach(1);  // a rank-up mid-purchase
  frames(3);
  EXPECT_FALSE(shown("gameplay/choice_event/scene"));  // not drawn over the sheet, inert
  EXPECT_TRUE(shown("gameplay/dilemma_rank_callout/waiting"));
  click("upgrades_panel/close/button");
  ASSERT_STREQ(top(), "game");
  frames(2);
  ASSERT_TRUE(card_for(1));
  click("gameplay/choice_event/left/button");
  EXPECT_EQ(decision(1), CHOICE_SIDE_LEFT);
}

// The settings opened over an open card (as --settings does when the game
// starts) hide it: the call-out tells that the choice waits.
TEST_F(ChoiceFlow, ACardHiddenByASheetShowsAsWaiting) {
  reach(1);
  frames(3);
  ASSERT_TRUE(card_for(1));
  EXPECT_FALSE(shown("gameplay/dilemma_rank_callout/waiting"));
  game_nav_open_settings();
  frames(2);
  ASSERT_STREQ(top(), "settings");
  EXPECT_FALSE(shown("gameplay/choice_event/scene"));
  EXPECT_TRUE(shown("gameplay/dilemma_rank_callout/waiting"));
  click("settings/close/button");
  frames(3);
  EXPECT_TRUE(card_for(1));
  EXPECT_FALSE(shown("gameplay/dilemma_rank_callout/waiting"));
}

TEST_F(ChoiceFlow, ASecondPendingChoiceIsPresentedAfterTheFirst) {
  reach(1);
  frames(2);
  ASSERT_TRUE(card_for(1));
  reach(2);  // while the first card is open
  frames(2);
  EXPECT_TRUE(shown("gameplay/choice_event/waiting"));  // the card tells that another waits
  click("gameplay/choice_event/lever/button");
  ASSERT_EQ(decision(1), CHOICE_SIDE_RIGHT);
  frames(120);  // the resolve
  click("gameplay/choice_event/next/button");
  frames(2);
  ASSERT_TRUE(card_for(2));
  click("gameplay/choice_event/left/button");
  EXPECT_EQ(decision(2), CHOICE_SIDE_LEFT);
  // Closing a card with another choice waiting presents that one too.
  reach(3);
  frames(120);
  click("gameplay/choice_event/close/button");
  frames(2);
  EXPECT_TRUE(card_for(3));
}

TEST_F(ChoiceFlow, AJournalRowOpensItsChoicesCardAndBackReturnsToTheRow) {
  reach(1);
  frames(2);
  ASSERT_TRUE(card_for(1));
  game_nav_back();  // dismissed: it waits in the journal
  frames(2);
  ASSERT_FALSE(choice_screens_shown());
  choice_screens_open_journal(0);
  frames(2);
  ASSERT_TRUE(shown("gameplay/choice_journal/sheet"));
  click("gameplay/choice_journal/1/open/button");
  frames(1);
  EXPECT_TRUE(card_for(1));
  EXPECT_FALSE(shown("gameplay/choice_journal/sheet"));
  // Back: the card closes and the journal comes back focused on its row.
  game_nav_back();
  frames(2);
  EXPECT_FALSE(shown("gameplay/choice_event/scene"));
  EXPECT_TRUE(shown("gameplay/choice_journal/sheet"));
  EXPECT_EQ(choice_screens_journal_focus(), 1);
  game_nav_back();
  frames(2);
  EXPECT_FALSE(choice_screens_shown());
  EXPECT_STREQ(top(), "game");
}

TEST_F(ChoiceFlow, TheBackKeyClosesTheConfirmationThenTheJournalAndNothingOnceSealed) {
  campaign_done();
  frames(2);
  ASSERT_TRUE(card_for(CHOICE_FINAL));
  click("gameplay/choice_event/lever/button");  // asks for the confirmation
  ASSERT_TRUE(shown("gameplay/choice_journal/final_confirm/sheet"));
  game_nav_back();  // a: the confirmation closes, back to the card it came from
  frames(1);
  EXPECT_FALSE(shown("gameplay/choice_journal/final_confirm/sheet"));
  EXPECT_TRUE(card_for(CHOICE_FINAL));
  EXPECT_EQ(app.sim.runtime.choices.ending, ENDING_NONE);
  click("gameplay/choice_event/lever/button");
  click("gameplay/choice_journal/final_confirm/proceed/button");
  EXPECT_EQ(app.sim.runtime.choices.ending, ENDING_MACHINE_STOPPED);
  frames(120);
  ASSERT_TRUE(shown("gameplay/ending/card"));
  game_nav_back();  // the ending's card closes first
  frames(1);
  EXPECT_FALSE(shown("gameplay/ending/card"));
  ASSERT_TRUE(card_for(CHOICE_FINAL));
  game_nav_back();  // d: the sealed final choice entered through the confirmation
  frames(1);
  EXPECT_TRUE(card_for(CHOICE_FINAL));
  EXPECT_STREQ(top(), "game");  // nor do the settings open
}

TEST_F(ChoiceFlow, ReachingAnEndingShowsItsCardWithTheCampaignsFiguresThenPlayGoesOn) {
  l10n_set_language(l10n_find_language("en"));
  app.sim.runtime.ranks.kills = 5321;
  campaign_done();
  frames(2);
  click("gameplay/choice_event/left/button");
  click("gameplay/choice_journal/final_confirm/proceed/button");
  ASSERT_EQ(app.sim.runtime.choices.ending, ENDING_ONE_MORE_LOOP);
  frames(120);
  ASSERT_TRUE(shown("gameplay/ending/card"));
  EXPECT_TRUE(shows("One More Loop"));
  EXPECT_TRUE(shows("Run over: 5321"));
  EXPECT_TRUE(shows("Time played: "));
  EXPECT_TRUE(shows("Your choices"));
  click("gameplay/ending/continue/button");
  frames(2);
  EXPECT_FALSE(choice_screens_shown());
  EXPECT_STREQ(top(), "game");
  // A load with the ending already reached does not show the card again.
  choice_screens_reset();
  frames(2);
  EXPECT_FALSE(shown("gameplay/ending/card"));
}

// The card never moves under the pointer: not as it passes from one option
// to the other (the outcome shows the side under consideration), nor when a
// side is taken (its mark appears), at any size.
TEST_F(ChoiceFlow, TheCardStaysPutAsThePointerMovesAndOnAPick) {
  struct Size {
    float w, h;
  } sizes[] = {{1280, 720}, {800, 450}, {480, 854}};
  for (int32_t r = 1; r <= 9; ++r) reach(r);
  for (int32_t n = 1; n <= 9; ++n) {
    const Size& z = sizes[n % 3];
    width = z.w;
    height = z.h;
    frames(2);
    ASSERT_TRUE(card_for(n));
    hover("gameplay/choice_event/left/button");
    qv_layout_rect before{}, after{};
    ASSERT_TRUE(rect("gameplay/choice_event/lever/button", &before));
    hover("gameplay/choice_event/lever/button");
    ASSERT_TRUE(rect("gameplay/choice_event/lever/button", &after));
    EXPECT_FLOAT_EQ(after.y, before.y) << "choice " << n << " at " << z.w << "x" << z.h;
    click("gameplay/choice_event/lever/button");
    ASSERT_EQ(decision(n), CHOICE_SIDE_RIGHT) << n;
    ASSERT_TRUE(rect("gameplay/choice_event/lever/button", &after));
    EXPECT_FLOAT_EQ(after.y, before.y) << "choice " << n << " taken at " << z.w << "x" << z.h;
    frames(110);
    if (n < 9) click("gameplay/choice_event/next/button");
  }
}

// A card shows from its first frame, where it stays, clear of the wallet
// counter above every screen.
TEST_F(ChoiceFlow, ACardShowsWhereItStaysFromItsFirstFrame) {
  struct Size {
    float w, h;
  } sizes[] = {{800, 450}, {480, 854}, {1280, 720}};
  int32_t n = 0;
  for (const Size& z : sizes) {
    width = z.w;
    height = z.h;
    frames(2);
    reach(++n);
    qv_layout_rect first{}, wallet{}, next{};
    for (int i = 0; i < 4 && !rect("gameplay/choice_event/sheet", &first); ++i) frames(1);
    ASSERT_TRUE(rect("gameplay/choice_event/sheet", &first)) << z.w;
    ASSERT_TRUE(rect("hud/coin_top", &wallet));
    qv_ui_tween t;
    if (qv_ui_tween_find(ui, qv_ui_id("gameplay/choice_event/sheet"), &t)) {
      EXPECT_FLOAT_EQ(t.v[QV_UI_TW_OPACITY], 1.0f) << "the first frame is not shown at " << z.w << "x" << z.h;
    }
    EXPECT_FALSE(wallet.x < first.x + first.width && first.x < wallet.x + wallet.width &&
                 wallet.y < first.y + first.height && first.y < wallet.y + wallet.height)
        << z.w << "x" << z.h;
    frames(1);
    ASSERT_TRUE(rect("gameplay/choice_event/sheet", &next));
    EXPECT_FLOAT_EQ(next.y, first.y) << z.w << "x" << z.h;
    click("gameplay/choice_event/left/button");
    frames(110);
    click("gameplay/choice_event/close/button");
    ASSERT_FALSE(choice_screens_shown());
  }
}

// Opened on no row (from the call-out with nothing waiting), the journal
// shows the latest choice met in its detail, or the first one's rank while
// none is: never an empty detail.
TEST_F(ChoiceFlow, TheJournalOpensOnTheLatestChoiceMet) {
  choice_screens_open_journal(0);
  frames(2);
  EXPECT_EQ(choice_screens_journal_focus(), 1);
  game_nav_back();
  frames(1);
  reach(1);
  reach(2);
  frames(3);
  ASSERT_TRUE(card_for(1));
  click("gameplay/choice_event/left/button");
  frames(110);
  click("gameplay/choice_event/next/button");
  frames(2);
  click("gameplay/choice_event/lever/button");
  frames(110);
  click("gameplay/choice_event/close/button");
  frames(2);
  ASSERT_FALSE(choice_screens_shown());
  choice_screens_open_journal(0);
  frames(2);
  EXPECT_EQ(choice_screens_journal_focus(), 2);
  EXPECT_TRUE(shown("gameplay/choice_journal/detail/active"));
}

// A choice comes with the rank after the one its number names: choice n is
// due at rank level n, shown as rank n + 1.
TEST_F(ChoiceFlow, TheJournalTellsTheRankThatUnlocksEachChoice) {
  l10n_set_language(l10n_find_language("en"));
  choice_screens_open_journal(0);
  frames(2);
  EXPECT_TRUE(shows("UNLOCKS AT RANK 2"));   // choice 1, "The Classic"
  EXPECT_TRUE(shows("UNLOCKS AT RANK 10"));  // choice 9, "The Reviews"
  for (const std::string& line : texts()) EXPECT_NE(line, "UNLOCKS AT RANK 1");  // the number of the choice
}

}  // namespace
