// Whole campaigns with the bot, to both endings: how long each takes in
// simulated and in real time, and the save after the ending loading back
// with the ending kept. Labelled "long".
#include <gtest/gtest.h>
#include <stdio.h>

#include <ostream>
#include <string>

#include "bot_support.h"

namespace {

struct Ending {
  const char* choices;
  const char* ending;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.choices; }

class BotCampaign : public ::testing::TestWithParam<Ending> {};

TEST_P(BotCampaign, ReachesItsEndingAndKeepsIt) {
  const Ending& e = GetParam();
  std::string dir = bot_temp_dir(e.choices);
  std::string common = " --save-root '" + dir + "' --wall-clock-ms 1767225600000 --log-level warn";
  std::string err;
  double real = 0.0;
  ASSERT_EQ(bot_run(std::string("--bot --until-ending --seconds 14400 --bot-choices ") + e.choices + " --report '" + dir +
                        "/campaign.json'" + common,
                    &err, &real),
            0)
      << err;
  Report r(dir + "/campaign.json");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.str("ending"), e.ending);
  double sim = r.num("ending_reached_at");
  EXPECT_GT(sim, 0.0);
  EXPECT_EQ(r.num("seconds_run"), sim);  // the run stopped at the ending
  EXPECT_EQ(r.num("act"), 4);
  const qv_json_value* reached = r.obj("act_reached_at");
  for (const char* act : {"0", "1", "2", "3", "4"}) EXPECT_TRUE(qv_json_get(reached, act)) << act;
  EXPECT_NE(r.json("boss").find("\"alive\":false"), std::string::npos);
  printf("[ figures  ] --bot-choices %s: ending \"%s\" after %.2f s of simulated time, %.2f s of real time\n", e.choices,
         e.ending, sim, real);
  RecordProperty("simulated_seconds", std::to_string(sim));
  RecordProperty("real_seconds", std::to_string(real));

  // The save written after the ending loads back with it...
  ASSERT_EQ(bot_run("--seconds 0 --report '" + dir + "/loaded.json'" + common, &err), 0) << err;
  Report loaded(dir + "/loaded.json");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.str("ending"), e.ending);
  EXPECT_EQ(loaded.json("choices"), r.json("choices"));
  // ... and playing on does not change it.
  ASSERT_EQ(bot_run("--bot --seconds 30 --bot-choices alternate --report '" + dir + "/after.json'" + common, &err), 0)
      << err;
  Report after(dir + "/after.json");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.str("ending"), e.ending);
}

INSTANTIATE_TEST_SUITE_P(Endings, BotCampaign,
                         ::testing::Values(Ending{"left", "one_more_loop"}, Ending{"right", "machine_stopped"},
                                           Ending{"alternate", "machine_stopped"}),
                         [](const testing::TestParamInfo<Ending>& i) { return std::string(i.param.choices); });

}  // namespace
