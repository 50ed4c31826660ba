// Earnings while away on real save folders, loaded the way the game loads
// them: the offer at a load (the cap, a clock set back, a stamp in the
// future, the tutorial), a crash between the grant and the save, two loads
// of the same save, and what a build without the document does with it.
#include <string.h>

#include <string>

#include "game/records/gameplay_commands.h"
#include "game/runtime/gameplay_documents.h"
#include "game/state/doc_away_earnings.h"
#include "game/events/game_events.h"
#include "game/state/state.h"
#include "game/state/state_events.h"
#include "game/systems/away.h"
#include "game/systems/wallet.h"
#include "tests/save/game_save_fixture.h"

namespace game_save_test {
namespace {

const int64_t kHour = 3600 * 1000;

class AwayEarnings : public GameSaveTest {
 public:
  void SetUp() override {
    GameSaveTest::SetUp();
    game_runtime_set_time_away_pays(true);
    wall = 1767225600000LL;
  }
  void TearDown() override {
    GameSaveTest::TearDown();
    game_runtime_set_time_away_pays(false);
  }

  // The save of a game past the tutorial whose play measured 10 coins a
  // second, stamped at `wall`; its text.
  std::string played_save() {
    boot();
    GameplayCommand skip = gameplay_cmd_onboarding_skip();
    gameplay_command(&app.sim.runtime, &skip);
    away_measure(away_earnings_live(), AWAY_MINUTE_TICKS, 600);
    EXPECT_TRUE(stop());
    return read_file(primary());
  }
  // A process that ends without its shut-down save, as a crash does.
  void crash() {
    game_app_shutdown_state(&app, true);
    game_state_set_events(nullptr);
    game_events_shutdown();
  }
  int64_t offer() const { return gameplay_view(&app.sim.runtime).away_offer_coins; }
  int32_t offer_seconds() const { return gameplay_view(&app.sim.runtime).away_offer_seconds; }
  int64_t wallet() const { return wallet_balance(&app.sim); }
  bool take() {
    GameplayCommand c = gameplay_cmd_take_away_earnings();
    return gameplay_command(&app.sim.runtime, &c);
  }
};

TEST_F(AwayEarnings, TheOfferFollowsTheTimeAwayUpToEightHours) {
  const int64_t stamp = wall;
  const std::string save = played_save();
  struct Case {
    int64_t away_ms;
    int64_t coins;
    int32_t seconds;
  } cases[] = {
      {30 * 1000, 0, 0},             // under a minute
      {3 * kHour, 36000, 3 * 3600},  // a third of 10 coins a second
      {20 * kHour, 96000, 8 * 3600}, // the cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.away_ms);
    write_file(primary(), save);
    wall = stamp + c.away_ms;
    ASSERT_EQ(boot().state, GAME_SAVE_LOAD_LOADED);
    EXPECT_EQ(offer(), c.coins);
    EXPECT_EQ(offer_seconds(), c.seconds);
    crash();
  }
}

TEST_F(AwayEarnings, AClockSetBackOrAStampInTheFutureGrantsNothingAndBreaksNothing) {
  const int64_t stamp = wall;
  std::string save = played_save();
  wall = stamp - 2 * kHour;
  ASSERT_EQ(boot().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(offer(), 0);
  int64_t coins = wallet();
  play(120);  // the game goes on, and saves by the clock it has
  EXPECT_TRUE(stop());
  const int64_t set_back_stamp = (int64_t)qv_json_number(qv_json_get(Json(read_file(primary())).root(), "saved_at"));
  EXPECT_LT(set_back_stamp, stamp);
  // The clock put right an hour after the first stamp: the time away is
  // counted from the stamp the last session wrote.
  wall = stamp + kHour;
  ASSERT_EQ(boot().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(wallet(), coins);
  EXPECT_EQ(offer_seconds(), (int32_t)((wall - set_back_stamp) / 1000));
  crash();

  // A stamp a day ahead of the clock.
  Json future(save);
  ASSERT_TRUE(qv_json_set(future.arena(), future.root(), "saved_at",
                          qv_json_make_number(future.arena(), (double)(stamp + 24 * kHour))));
  write_file(primary(), future.print());
  wall = stamp + 3 * kHour;
  ASSERT_EQ(boot().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(offer(), 0);
  play(10);
  EXPECT_TRUE(stop());
}

TEST_F(AwayEarnings, NothingDuringTheTutorial) {
  const int64_t stamp = wall;
  boot();
  app.sim.runtime.onboarding.step = 3;  // the first purchase: a save there is not restarted
  gameplay_store_documents(&app.sim.runtime);
  away_measure(away_earnings_live(), AWAY_MINUTE_TICKS, 600);
  ASSERT_TRUE(stop());
  wall = stamp + 3 * kHour;
  ASSERT_EQ(boot().state, GAME_SAVE_LOAD_LOADED);
  ASSERT_EQ(app.sim.runtime.onboarding.step, 3);
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(away_earnings_live()->counted_through_ms, 0);
}

TEST_F(AwayEarnings, ACrashBetweenTheGrantAndTheSaveNeverPaysTwice) {
  played_save();
  wall += 3 * kHour;
  boot();
  const int64_t before = wallet(), paid = offer();
  ASSERT_EQ(paid, 36000);
  ASSERT_TRUE(take());
  EXPECT_EQ(wallet(), before + paid);
  crash();  // before any save: the file still offers, and its wallet lacks the coins

  boot();
  EXPECT_EQ(wallet(), before);
  EXPECT_EQ(offer(), paid);
  ASSERT_TRUE(take());
  play(150);  // the autosave writes the grant and the cleared offer together
  crash();

  boot();
  EXPECT_EQ(wallet(), before + paid);
  EXPECT_EQ(offer(), 0);
  EXPECT_FALSE(take());
}

TEST_F(AwayEarnings, TwoLoadsOfTheSameSaveOfferItOnce) {
  played_save();
  wall += 3 * kHour;
  boot();
  const int64_t before = wallet(), paid = offer();
  ASSERT_GT(paid, 0);
  ASSERT_TRUE(stop());  // quit without answering the card: the offer is kept
  wall += 30 * 1000;
  boot();
  EXPECT_EQ(offer(), paid);  // the same card, not twice the coins
  ASSERT_TRUE(take());
  ASSERT_TRUE(stop());
  wall += 10 * 1000;
  boot();
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(wallet(), before + paid);
}

// A build of the game without the document (the fourteen shared ones only)
// loads a save that has it, keeps the fragment as one it does not know and
// writes it back unchanged.
TEST_F(AwayEarnings, ABuildWithoutTheDocumentKeepsItUnchanged) {
  played_save();
  wall += 3 * kHour;
  boot();
  ASSERT_GT(offer(), 0);
  ASSERT_TRUE(stop());
  Json ours(read_file(primary()));
  const std::string fragment = json_print(ours.fragment("away_earnings"));

  game_save_init();
  for (int i = 0; i < GAME_STATE_SHARED_DOCUMENT_COUNT; ++i) game_save_register(game_state_document_handler(i));
  game_save_set_validator(game_state_validate_features);
  game_save_load_report report;
  game_save_load(&report);
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(report.failed_count, 0);
  ASSERT_EQ(game_save_orphan_count(), 1);
  EXPECT_STREQ(game_save_orphan_name(0), "away_earnings");
  ASSERT_TRUE(game_save_save_now(nullptr, 0, true));
  ASSERT_TRUE(game_save_shutdown(true));
  Json theirs(read_file(primary()));
  EXPECT_EQ(json_print(theirs.fragment("away_earnings")), fragment);
}

}  // namespace
}  // namespace game_save_test
