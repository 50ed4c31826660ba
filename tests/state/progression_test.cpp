// Progression tracks over a small catalogue: buying, threshold and automatic
// level-ups, set and reset, grants, the events and every refusal.
#include <string.h>

#include <string>
#include <vector>

#include "game/state/doc_game.h"
#include "game/state/doc_progression.h"
#include "game/state/items.h"
#include "game/state/progression.h"
#include "game/state/state.h"
#include "state_support.h"

namespace {

// Runs the progression functions against a small catalogue of static tables and compares levels,
// experience, wallet balance and recorded events with worked values. SetUp fills the tables,
// installs the catalogue and starts a new game with an empty wallet before it begins recording.
// Tracks are addressed by their position in the installed catalogue, so a test that installs a
// single track uses index 0. Adding experience only stores it; threshold and automatic tracks
// climb in progression_update, manual ones through progression_buy_level.
const items_cost kCoins10[] = {{"trolley.coins", 10}};
const items_cost kCoins20[] = {{"trolley.coins", 20}};
const items_cost kCoins1[] = {{"trolley.coins", 1}};
const items_cost kCoins100[] = {{"trolley.coins", 100}};
// The potion, which the wallet refuses, stands between two accepted items, so the xp item arrives
// only if granting goes on after a refusal.
const items_cost kGrants[] = {{"tmpl.gold", 5}, {"tmpl.potion", 1}, {"tmpl.xp", 2}};
// One entry more than the payment cap of 16; SetUp fills it with one coin each.
items_cost k17[17];

// Row i prices the step from level i to i + 1: cost items and their count, experience cost, then
// grants and their count. Here level 1 costs 10 coins, and level 2 costs 20 coins with an
// experience cost of 7.
const progression_level_row kManual[] = {{kCoins10, 1, 0, nullptr, 0}, {kCoins20, 1, 7, nullptr, 0}};
const progression_level_row kThreshold[] = {
    {nullptr, 0, 10, nullptr, 0}, {nullptr, 0, 20, nullptr, 0}, {nullptr, 0, 25, nullptr, 0}};
progression_level_row kAuto70[70];
const progression_level_row kAuto3[] = {
    {kCoins100, 1, 0, nullptr, 0}, {kCoins100, 1, 0, nullptr, 0}, {kCoins100, 1, 0, nullptr, 0}};
const progression_level_row kGranting[] = {{kCoins1, 1, 0, kGrants, 3}};
const progression_level_row kThresholdGranting[] = {{nullptr, 0, 1, kGrants, 1}};
progression_level_row kTooMany[1];
const progression_level_row kFive[5] = {};

// The enumerators index kTracks, so both lists must keep the same order. TRACK_COUNT doubles as
// the first index out of range.
enum { MANUAL, RANK, AUTO70, AUTO3, GRANTS, TOO_MANY, FIVE, THRESHOLD_GRANTS, ODD_MODE, TRACK_COUNT };
// Each max level equals the number of rows in the table beside it, so the two must change
// together.
progression_track_def kTracks[TRACK_COUNT] = {
    {"t.manual", PROGRESSION_MANUAL, 2, kManual},
    {"t.rank", PROGRESSION_THRESHOLD, 3, kThreshold},
    {"t.auto70", PROGRESSION_AUTO, 70, kAuto70},
    {"t.auto3", PROGRESSION_AUTO, 3, kAuto3},
    {"t.grants", PROGRESSION_MANUAL, 1, kGranting},
    {"t.too_many", PROGRESSION_MANUAL, 1, kTooMany},
    {"t.five", PROGRESSION_MANUAL, 5, kFive},
    {"t.threshold_grants", PROGRESSION_THRESHOLD, 1, kThresholdGranting},
    {"t.odd", 7, 3, kAuto3},
};

class Progression : public StateTest {
 protected:
  // The order matters: the base class clears the catalogue and ends fresh state, so both are set
  // after it, and the log and dirty count come last, so that the new game's own events and marks
  // don't reach the tests.
  void SetUp() override {
    StateTest::SetUp();
    for (auto& r : kAuto70) r = {kCoins1, 1, 0, nullptr, 0};
    for (auto& c : k17) c = {"trolley.coins", 1};
    kTooMany[0] = {k17, 17, 0, nullptr, 0};
    progression_set_catalogue(kTracks, TRACK_COUNT);
    game_state_set_fresh_state(true);  // no starting items: the wallet starts empty
    game_root_handler()->new_game();
    game_state_set_fresh_state(false);
    wallet = game_wallet_container();
    install_event_log(&log);
    reset_dirty_count();
  }
  // This can record events of its own, so tests that expect an empty log clear it afterwards.
  void coins(int64_t n) { ASSERT_EQ(items_add(wallet, "trolley.coins", n, -1, "loot:crowd_kill", nullptr, nullptr), 0); }
  int64_t balance() { return items_count(wallet, "trolley.coins"); }
  items_container wallet;
  EventLog log;
};

TEST_F(Progression, BuyLevelPaysAndEmits) {
  coins(25);
  log.events.clear();
  ASSERT_TRUE(progression_buy_level(MANUAL, "shop_buy:t.manual"));
  EXPECT_EQ(progression_level(MANUAL), 1);
  EXPECT_EQ(balance(), 15);
  EXPECT_GT(dirty_count(), 0);
  auto ups = log.of(GAME_STATE_EVENT_LEVELUP);
  ASSERT_EQ(ups.size(), 1u);
  auto f = ups[0].fixed<progression_levelup_payload>();
  EXPECT_EQ(ups[0].text(f.track), "t.manual");
  EXPECT_EQ(ups[0].text(f.mode), "manual");
  EXPECT_EQ(ups[0].text(f.reason), "shop_buy:t.manual");
  EXPECT_EQ(f.old_level, 0);
  EXPECT_EQ(f.new_level, 1);
  EXPECT_EQ(f.xp_cost, 0);
  EXPECT_EQ(f.xp_before, 0);
  ASSERT_EQ(f.cost_count, 1u);
  // Offsets count from the start of the payload, so the cost element is found 56 bytes in. It is
  // copied out with memcpy because the recording is a plain byte buffer, with no typed object to
  // point at.
  EXPECT_EQ(f.cost_offset, 56u);
  items_cost_element el;
  memcpy(&el, ups[0].bytes.data() + f.cost_offset, sizeof el);
  EXPECT_EQ(ups[0].text(el.def_id), "trolley.coins");
  EXPECT_EQ(el.amount, 10);
  EXPECT_EQ(el.before, 25);
  EXPECT_EQ(log.of(GAME_STATE_EVENT_ITEMS_PAYMENT).size(), 1u);

  // The second step costs 20: 15 is not enough; nothing changes.
  log.events.clear();
  EXPECT_FALSE(progression_buy_level(MANUAL, "shop_buy:t.manual"));
  EXPECT_EQ(progression_level(MANUAL), 1);
  EXPECT_EQ(balance(), 15);
  EXPECT_TRUE(log.events.empty());
  coins(5);
  ASSERT_TRUE(progression_buy_level(MANUAL, "shop_buy:t.manual"));
  // The row's experience cost of 7 is reported, though this track holds no experience and the
  // purchase still goes through.
  EXPECT_EQ(log.of(GAME_STATE_EVENT_LEVELUP)[0].fixed<progression_levelup_payload>().xp_cost, 7);
  coins(100);
  EXPECT_FALSE(progression_buy_level(MANUAL, "shop_buy:t.manual"));  // at max_level
  EXPECT_EQ(progression_level(MANUAL), 2);
  EXPECT_EQ(balance(), 100);
}

TEST_F(Progression, BuyRefusalsChangeNothing) {
  coins(1000);
  int entries = progression_entry_count(progression_live());
  EXPECT_FALSE(progression_buy_level(AUTO3, "shop_buy:t.auto3"));  // not manual
  EXPECT_FALSE(progression_buy_level(RANK, "shop_buy:t.rank"));
  EXPECT_FALSE(progression_buy_level(-1, "shop_buy:x"));
  EXPECT_FALSE(progression_buy_level(TRACK_COUNT, "shop_buy:x"));
  EXPECT_FALSE(progression_buy_level(MANUAL, "shop buy:t.manual"));  // the payment refuses the reason
  EXPECT_FALSE(progression_buy_level(ODD_MODE, "shop_buy:t.odd"));
  EXPECT_EQ(progression_entry_count(progression_live()), entries);  // no entry left behind
  EXPECT_EQ(balance(), 1000);
  progression_bind_scope(nullptr);
  EXPECT_FALSE(progression_buy_level(MANUAL, "shop_buy:t.manual"));
  EXPECT_EQ(progression_level(MANUAL), 0);
  EXPECT_TRUE(log.of(GAME_STATE_EVENT_LEVELUP).empty());
}

TEST_F(Progression, OverThePaymentCapIsRefusedWithAWarning) {
  coins(100);
  LogCapture capture;
  // The wallet could afford the 17 coins, so the refusal comes from the number of cost items, not
  // from the balance.
  EXPECT_FALSE(progression_buy_level(TOO_MANY, "shop_buy:t.too_many"));
  EXPECT_TRUE(capture.has("progression: t.too_many prices a level in 17 items, over the payment cap of 16"));
  EXPECT_EQ(balance(), 100);
}

TEST_F(Progression, MapFullRefusesNewTracks) {
  progression_state* s = progression_live();
  // The fillers are put straight into the live map under names outside the catalogue, so no slot
  // remains for a track that has no entry yet.
  for (int i = 0; i < PROGRESSION_ENTRY_CAP; ++i)
    ASSERT_NE(progression_entry_put(s, ("t.filler_" + std::to_string(i)).c_str()), nullptr);
  coins(100);
  log.events.clear();
  progression_add_xp(RANK, 50, "progress:kills");
  EXPECT_EQ(progression_xp(RANK), 0);
  EXPECT_FALSE(progression_buy_level(MANUAL, "shop_buy:t.manual"));
  EXPECT_EQ(balance(), 100);
  progression_set_level(FIVE, 3, "admin:x");
  EXPECT_EQ(progression_level(FIVE), 0);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(Progression, ThresholdTakesOneStepPerThresholdAndCarriesTheRest) {
  progression_add_xp(RANK, 25, "progress:kills");
  auto xp = log.of(GAME_STATE_EVENT_XP_ADDED);
  ASSERT_EQ(xp.size(), 1u);
  auto x = xp[0].fixed<progression_xp_added_payload>();
  EXPECT_EQ(xp[0].text(x.track), "t.rank");
  EXPECT_EQ(xp[0].text(x.reason), "progress:kills");
  EXPECT_EQ(x.delta, 25);
  EXPECT_EQ(x.before_xp, 0);
  EXPECT_EQ(x.after_xp, 25);
  EXPECT_EQ(progression_level(RANK), 0);  // add_xp never levels

  // 25 passes the first threshold of 10 and leaves 15, which is short of the 20 for the next step,
  // so one update gives one level.
  progression_update();
  EXPECT_EQ(progression_level(RANK), 1);
  EXPECT_EQ(progression_xp(RANK), 15);
  auto up = log.of(GAME_STATE_EVENT_LEVELUP);
  ASSERT_EQ(up.size(), 1u);
  auto f = up[0].fixed<progression_levelup_payload>();
  EXPECT_EQ(up[0].text(f.mode), "threshold");
  EXPECT_EQ(up[0].text(f.reason), "level_cost:threshold");
  EXPECT_EQ(f.xp_cost, 10);
  EXPECT_EQ(f.xp_before, 25);
  EXPECT_EQ(f.cost_count, 0u);

  log.events.clear();
  progression_update();
  EXPECT_EQ(progression_level(RANK), 1);
  EXPECT_TRUE(log.events.empty());
  // 15 + 5 = 20 meets the second threshold exactly, which is enough, and nothing is carried over.
  progression_add_xp(RANK, 5, "progress:kills");
  progression_update();
  EXPECT_EQ(progression_level(RANK), 2);
  EXPECT_EQ(progression_xp(RANK), 0);
}

TEST_F(Progression, ExperienceOnlyForThresholdTracksAndSaturates) {
  progression_add_xp(MANUAL, 10, "progress:x");
  progression_add_xp(RANK, 0, "progress:x");
  EXPECT_EQ(progression_entry_count(progression_live()), 0);
  EXPECT_TRUE(log.events.empty());
  // Experience stops at 9000000000000000000. This leaves room for 10 more, so the next 100 is cut
  // and the event reports the 10 that were applied.
  progression_add_xp(RANK, 8999999999999999990LL, "progress:x");
  progression_add_xp(RANK, 100, "progress:x");
  EXPECT_EQ(progression_xp(RANK), 9000000000000000000LL);
  EXPECT_EQ(log.of(GAME_STATE_EVENT_XP_ADDED)[1].fixed<progression_xp_added_payload>().delta, 10);
}

TEST_F(Progression, AutoTrackWaitsForCoinsThenTakesWhatItCanPay) {
  // Installed alone, because t.auto70 in the full catalogue would also spend the wallet's coins,
  // at one per level.
  progression_set_catalogue(&kTracks[AUTO3], 1);
  coins(50);
  log.events.clear();
  reset_dirty_count();
  progression_update();
  // 50 coins don't cover the first price of 100, and a waiting track leaves no entry, event or
  // dirty mark behind.
  EXPECT_EQ(progression_level(0), 0);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(dirty_count(), 0);
  EXPECT_EQ(progression_entry_count(progression_live()), 0);
  coins(200);
  // 250 coins pay for two levels at 100 in the same update; the remaining 50 can't buy the third.
  progression_update();
  EXPECT_EQ(progression_level(0), 2);
  EXPECT_EQ(balance(), 50);
  auto ups = log.of(GAME_STATE_EVENT_LEVELUP);
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[1].text(ups[1].fixed<progression_levelup_payload>().reason), "level_cost:auto");
  EXPECT_EQ(ups[1].text(ups[1].fixed<progression_levelup_payload>().mode), "auto");
  EXPECT_GT(dirty_count(), 0);
}

TEST_F(Progression, AtMost64LevelsPerTrackPerUpdate) {
  progression_set_catalogue(&kTracks[AUTO70], 1);
  coins(1000);
  LogCapture capture;
  progression_update();
  EXPECT_EQ(progression_level(0), 64);
  EXPECT_TRUE(capture.has("progression: per-track levelup cap at 't.auto70' (dropped rest this frame)"));
  capture.lines.clear();
  // The second update takes the 6 levels left of 70. It ends at the top level rather than at the
  // cap, so no warning is logged.
  progression_update();
  EXPECT_EQ(progression_level(0), 70);
  EXPECT_TRUE(capture.lines.empty());
  EXPECT_EQ(balance(), 930);
}

TEST_F(Progression, SetLevelClampsAndKeepsXp) {
  progression_add_xp(RANK, 4, "progress:x");
  progression_set_level(FIVE, 100, "admin:x");
  EXPECT_EQ(progression_level(FIVE), 5);
  auto set = log.of(GAME_STATE_EVENT_LEVEL_SET);
  ASSERT_EQ(set.size(), 1u);
  auto f = set[0].fixed<progression_level_set_payload>();
  EXPECT_EQ(f.requested_level, 100);
  EXPECT_EQ(f.old_level, 0);
  EXPECT_EQ(f.new_level, 5);
  progression_set_level(FIVE, -3, "admin:x");
  EXPECT_EQ(progression_level(FIVE), 0);
  progression_set_level(RANK, 2, "admin:x");
  EXPECT_EQ(progression_xp(RANK), 4);
  EXPECT_EQ(balance(), 0);  // no costs
}

TEST_F(Progression, ResetRemovesTheEntryAndOnlyThenEmits) {
  progression_reset_track(FIVE, "admin:x");
  EXPECT_TRUE(log.events.empty());
  progression_add_xp(RANK, 25, "progress:x");
  progression_update();
  log.events.clear();
  progression_reset_track(RANK, "admin:reset");
  EXPECT_EQ(progression_level(RANK), 0);
  EXPECT_EQ(progression_xp(RANK), 0);
  EXPECT_EQ(progression_entry_count(progression_live()), 0);
  auto r = log.of(GAME_STATE_EVENT_TRACK_RESET);
  ASSERT_EQ(r.size(), 1u);
  auto f = r[0].fixed<progression_reset_payload>();
  // The old values must be read before the entry goes: 25 experience had become level 1 with 15
  // left.
  EXPECT_EQ(f.old_level, 1);
  EXPECT_EQ(f.old_xp, 15);
  EXPECT_EQ(r[0].text(f.reason), "admin:reset");
}

TEST_F(Progression, GrantsGoToTheFirstScopeContainer) {
  coins(1);
  LogCapture capture;
  ASSERT_TRUE(progression_buy_level(GRANTS, "shop_buy:t.grants"));
  EXPECT_EQ(items_count(wallet, "tmpl.gold"), 5);
  EXPECT_EQ(items_count(wallet, "tmpl.xp"), 2);  // attempted after the refused potion
  EXPECT_TRUE(capture.has("progression: t.grants granted 1 tmpl.potion but the container refused it (4)"));
  auto txns = log.of(GAME_STATE_EVENT_ITEMS_TXN);
  ASSERT_FALSE(txns.empty());
  EXPECT_EQ(txns.back().text(txns.back().fixed<items_txn_payload>().reason), "loot:levelup");

  progression_bind_scope(nullptr);
  // A threshold track pays with experience alone, so it still levels without a scope; only the
  // grant is lost, with a warning.
  progression_add_xp(THRESHOLD_GRANTS, 1, "progress:x");
  progression_update();
  EXPECT_EQ(progression_level(THRESHOLD_GRANTS), 1);
  EXPECT_TRUE(capture.has("progression: t.threshold_grants granted nothing -- no payment scope is bound"));
}

TEST_F(Progression, LookupsAndModeNames) {
  EXPECT_EQ(progression_find_track("t.rank"), RANK);
  EXPECT_EQ(progression_find_track("t.none"), -1);
  EXPECT_EQ(progression_level(99), 0);
  EXPECT_EQ(progression_xp(-1), 0);
  EXPECT_STREQ(progression_mode_name(7), "unknown");
  EXPECT_EQ(progression_track(TRACK_COUNT), nullptr);
  progression_update();  // the odd-mode track never levels
  EXPECT_EQ(progression_level(ODD_MODE), 0);
}

TEST(ProgressionDeath, MalformedCatalogueAborts) {
  // The null rows agree with a max level of 0, which leaves the repeated name as the error.
  // EXPECT_DEATH runs its statement in a child process, so the abort doesn't end the test run.
  static const progression_track_def twice[] = {{"t.a", 0, 0, nullptr}, {"t.a", 0, 0, nullptr}};
  EXPECT_DEATH(progression_set_catalogue(twice, 2), "name used twice");
  static const progression_track_def no_rows[] = {{"t.a", 0, 3, nullptr}};
  EXPECT_DEATH(progression_set_catalogue(no_rows, 1), "bad max_level");
}

}  // namespace
