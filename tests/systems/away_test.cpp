// Earnings while away: the income measure over the last minutes of play, the
// rate and its third, counting the time away at a load (the minute, the
// cap, a clock set back, a stamp in the future, a span counted once), what
// counts as income, and taking the offer.
#include <gtest/gtest.h>
#include <string.h>

#include "game/systems/away.h"
#include "game/systems/wallet.h"
#include "systems_fixture.h"

namespace {

const int64_t kStamp = 1767225600000LL;  // the save's stamp
const int64_t kMinute = 60 * 1000;
const int64_t kHour = 60 * kMinute;

class AwayRecord : public ::testing::Test {
 protected:
  away_earnings_state s;
  void SetUp() override { away_earnings_defaults(&s); }
  // `minutes` whole minutes of play earning `coins` each.
  void play(int minutes, int64_t coins) {
    for (int m = 0; m < minutes; ++m) away_measure(&s, AWAY_MINUTE_TICKS, coins);
  }
};

TEST_F(AwayRecord, TheRateIsTheLastMinutesOfPlay) {
  EXPECT_EQ(away_income_rate(&s), 0.0);
  play(1, 600);
  EXPECT_DOUBLE_EQ(away_income_rate(&s), 10.0);  // 600 coins in a minute
  // Four more minutes at 1200: the ring holds the four full minutes before
  // the one being filled, so the first minute is gone.
  play(4, 1200);
  EXPECT_DOUBLE_EQ(away_income_rate(&s), (1200.0 * 4) / 240.0);
  // Idle minutes push the busy ones out.
  play(1, 0);
  EXPECT_DOUBLE_EQ(away_income_rate(&s), (1200.0 * 3) / 240.0);
  play(3, 0);
  EXPECT_DOUBLE_EQ(away_income_rate(&s), 0.0);
  EXPECT_LE(away_income_minute_count(&s), AWAY_MINUTE_COUNT);
}

TEST_F(AwayRecord, AFewSecondsOfPlayCountAsAMinute) {
  away_measure(&s, 600, 100);  // ten seconds, a lucky kill
  EXPECT_DOUBLE_EQ(away_income_rate(&s), 100.0 / 60.0);
  // Ticks of a frame that cross into the next minute go on there.
  away_measure(&s, AWAY_MINUTE_TICKS - 600 + 4, 0);
  EXPECT_EQ(s.minute, 1);
  EXPECT_EQ(away_income_minute_find(&s, "1")->ticks, 4);
}

TEST_F(AwayRecord, TimeAwayPaysAThirdOfTheRateFromAMinuteToEightHours) {
  struct Case {
    int64_t away_ms;
    int64_t coins;  // at 10 coins a second
    int64_t offered_ms;
  } cases[] = {
      {30 * 1000, 0, 0},
      {kMinute - 1000, 0, 0},
      {kMinute, 200, kMinute},
      {3 * kHour, 36000, 3 * kHour},
      {8 * kHour, 96000, 8 * kHour},
      {30 * kHour, 96000, 8 * kHour},  // the cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.away_ms);
    away_earnings_defaults(&s);
    play(1, 600);
    EXPECT_EQ(away_count_time(&s, kStamp + c.away_ms, kStamp), c.coins);
    EXPECT_EQ(s.offer_coins, c.coins);
    EXPECT_EQ(s.offer_away_ms, c.offered_ms);
  }
}

TEST_F(AwayRecord, AClockSetBackOrAStampInTheFutureCountsNothing) {
  play(1, 600);
  away_earnings_state before = s;
  EXPECT_EQ(away_count_time(&s, kStamp - 3 * kHour, kStamp), 0);  // the clock is behind the stamp
  EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
  EXPECT_EQ(away_count_time(&s, kStamp, kStamp + kHour), 0);  // a stamp ahead of the clock
  EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
  EXPECT_EQ(away_count_time(&s, kStamp + kHour, 0), 0);  // no stamp at all
  EXPECT_EQ(away_count_time(&s, 0, kStamp), 0);          // no clock
  EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
}

TEST_F(AwayRecord, ASpanIsCountedOnceWhateverTheStampSays) {
  play(1, 600);
  EXPECT_EQ(away_count_time(&s, kStamp + 3 * kHour, kStamp), 36000);
  // The same save loaded again a minute later: only the new minute counts.
  EXPECT_EQ(away_count_time(&s, kStamp + 3 * kHour + kMinute, kStamp), 200);
  EXPECT_EQ(s.offer_coins, 36200);
  // A clock set back below what was counted through, then a save stamped
  // by it: the span up to the counted moment is not counted again.
  EXPECT_EQ(away_count_time(&s, kStamp + 3 * kHour + 2 * kMinute, kStamp + kHour), 200);
  EXPECT_EQ(s.counted_through_ms, kStamp + 3 * kHour + 2 * kMinute);
  // An offer never answered grows with more time away, up to the cap.
  EXPECT_EQ(away_count_time(&s, kStamp + 20 * kHour, kStamp), 96000 - 36400);
  EXPECT_EQ(s.offer_away_ms, 8 * kHour);
  EXPECT_EQ(s.offer_coins, 96000);
  EXPECT_EQ(away_count_time(&s, kStamp + 30 * kHour, kStamp), 0);
  EXPECT_EQ(s.counted_through_ms, kStamp + 30 * kHour);
}

TEST_F(AwayRecord, NothingMeasuredPaysNothingAndKeepsNoOffer) {
  EXPECT_EQ(away_count_time(&s, kStamp + 3 * kHour, kStamp), 0);
  EXPECT_EQ(s.offer_away_ms, 0);
  EXPECT_EQ(s.counted_through_ms, kStamp + 3 * kHour);  // the span is counted, at no pay
}

TEST_F(AwayRecord, HugeRatesSaturate) {
  away_income_minute* m = away_income_minute_put(&s, "0");
  m->ticks = AWAY_MINUTE_TICKS;
  m->coins = AWAY_EARNINGS_COINS_MAX;
  away_measure(&s, 1, AWAY_EARNINGS_COINS_MAX);
  EXPECT_EQ(away_count_time(&s, kStamp + 8 * kHour, kStamp), AWAY_EARNINGS_COINS_MAX);
  EXPECT_EQ(away_count_time(&s, kStamp + 9 * kHour, kStamp), 0);  // the cap is reached
  EXPECT_EQ(s.offer_coins, AWAY_EARNINGS_COINS_MAX);
}

// A record whose map slots hold keys of no minute (a hand-edited save that
// still validates) starts its measure over instead of measuring nothing.
TEST_F(AwayRecord, ForeignKeysNeitherCountNorBlockTheMeasure) {
  for (const char* key : {"a", "b", "c", "d", "9"}) away_income_minute_put(&s, key)->coins = 1000;
  EXPECT_EQ(away_income_rate(&s), 0.0);
  play(1, 600);
  EXPECT_DOUBLE_EQ(away_income_rate(&s), 10.0);
}

class AwayPlay : public SystemsTest {
 protected:
  void SetUp() override {
    SystemsTest::SetUp();
    away_earnings_defaults(away_earnings_live());
  }
  int64_t measured_coins() {
    int64_t n = 0;
    for (const away_income_minute_slot& m : away_earnings_live()->minutes)
      if (m.in_use) n += m.value.coins;
    return n;
  }
};

TEST_F(AwayPlay, OnlyWhatPlayEarnsAfterTheTutorialIsMeasured) {
  ASSERT_FALSE(rt().onboarding.done);
  wallet_credit(&sim(), 50, "loot:crowd_kill");
  frames(30);
  EXPECT_EQ(measured_coins(), 0);  // the tutorial measures nothing
  EXPECT_EQ(away_income_minute_count(away_earnings_live()), 0);
  ASSERT_TRUE(command(GAMEPLAY_CMD_ONBOARDING_SKIP));
  wallet_credit(&sim(), 40, "loot:crowd_kill");
  wallet_credit(&sim(), 7, "loot:box");
  wallet_credit(&sim(), 1000, "gift:tutorial_first_purchase");  // a gift is not income,
  wallet_credit(&sim(), 5000, "loot:boss_defeat");              // nor a boss, once an act
  frames(30);
  EXPECT_EQ(measured_coins(), 47);
  EXPECT_EQ(away_income_minute_find(away_earnings_live(), "0")->ticks, 30);
}

TEST_F(AwayPlay, TakingTheOfferCreditsItOnceAndIsNotIncome) {
  ASSERT_TRUE(command(GAMEPLAY_CMD_ONBOARDING_SKIP));
  int64_t before = wallet();
  EXPECT_FALSE(command(GAMEPLAY_CMD_TAKE_AWAY_EARNINGS));  // nothing offered
  away_earnings_live()->offer_coins = 1234;
  away_earnings_live()->offer_away_ms = 3 * kHour;
  EXPECT_EQ(gameplay_view(&rt()).away_offer_coins, 1234);
  EXPECT_EQ(gameplay_view(&rt()).away_offer_seconds, 3 * 3600);
  EXPECT_TRUE(command(GAMEPLAY_CMD_TAKE_AWAY_EARNINGS));
  EXPECT_EQ(wallet(), before + 1234);
  EXPECT_FALSE(command(GAMEPLAY_CMD_TAKE_AWAY_EARNINGS));
  EXPECT_EQ(wallet(), before + 1234);
  EXPECT_EQ(away_earnings_live()->offer_coins, 0);
  EXPECT_EQ(away_earnings_live()->offer_away_ms, 0);
  EXPECT_EQ(gameplay_view(&rt()).away_offer_coins, 0);
  frames(2);
  EXPECT_EQ(measured_coins(), 0);
}

}  // namespace
