// The bot in lurrow-sim: its options, and a bounded run from an empty save
// folder that finishes the tutorial and defeats the first boss, whose save
// then loads into the same state and goes on from there.
#include <gtest/gtest.h>

#include <string>

#include "bot_support.h"

namespace {

TEST(BotOptions, BadValuesExitWithStatusTwo) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--bot --bot-choices middle", "lurrow-sim: invalid --bot-choices, expected left|right|alternate (see --help)\n"},
      {"--bot --bot-choices", "lurrow-sim: invalid --bot-choices, expected left|right|alternate (see --help)\n"},
      {"--until-ending", "lurrow-sim: --bot-choices and --until-ending need --bot (see --help)\n"},
      {"--bot-choices left", "lurrow-sim: --bot-choices and --until-ending need --bot (see --help)\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(bot_run(c.args, &err), 2) << c.args;
    EXPECT_EQ(err, c.message) << c.args;
  }
}

// Members that come back from the save exactly.
const char* const kPersisted[] = {"fixed_tick", "kills", "wallet", "act", "rank_level", "population"};
const char* const kPersistedObjects[] = {"boss", "choices", "upgrades", "tiers"};

TEST(BotRun, TutorialAndFirstBossThenItGoesOn) {
  std::string dir = bot_temp_dir("bounded");
  std::string common = " --save-root '" + dir + "' --wall-clock-ms 1767225600000 --log-level warn";
  std::string err;
  ASSERT_EQ(bot_run("--bot --seconds 1800 --report '" + dir + "/first.json'" + common, &err), 0) << err;
  Report first(dir + "/first.json");
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first.flag("tutorial_done"));
  EXPECT_EQ(first.num("tutorial_step"), 4);
  const qv_json_value* reached = first.obj("act_reached_at");
  ASSERT_TRUE(reached);
  EXPECT_TRUE(qv_json_get(reached, "1")) << first.json("act_reached_at");  // act 0's boss fell
  EXPECT_GE(first.num("act"), 1);
  EXPECT_GT(first.num("kills"), 100);
  EXPECT_GE(first.num("rank_level"), 1);

  // Loading the save and running no frame gives the same state.
  ASSERT_EQ(bot_run("--seconds 0 --report '" + dir + "/loaded.json'" + common, &err), 0) << err;
  Report loaded(dir + "/loaded.json");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.json("save").find("\"state\":1"), 1u) << loaded.json("save");
  for (const char* m : kPersisted) EXPECT_EQ(loaded.num(m), first.num(m)) << m;
  for (const char* m : kPersistedObjects) EXPECT_EQ(loaded.json(m), first.json(m)) << m;
  EXPECT_EQ(loaded.str("ending"), first.str("ending"));
  EXPECT_TRUE(loaded.flag("tutorial_done"));

  // A second bot run goes on from there.
  ASSERT_EQ(bot_run("--bot --seconds 60 --report '" + dir + "/second.json'" + common, &err), 0) << err;
  Report second(dir + "/second.json");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.num("fixed_tick"), first.num("fixed_tick") + 3600);
  EXPECT_GE(second.num("kills"), first.num("kills"));
  EXPECT_GE(second.num("act"), first.num("act"));
  EXPECT_TRUE(second.flag("tutorial_done"));
  EXPECT_EQ(second.str("ending"), first.str("ending"));
}

}  // namespace
