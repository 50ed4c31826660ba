// The named command constructors put each argument where the command entry
// reads it for that kind (the layout documented with gameplay_command) and
// leave every other argument zero.
#include <gtest/gtest.h>

#include "game/records/gameplay_commands.h"

namespace {

TEST(CommandsTest, ConstructorsFillTheirKindsSlots) {
  struct Case {
    const char* name;
    GameplayCommand got;
    GameplayCommand want;  // kind, id0, id1, i0, i1, f0, f1
  };
  const Case cases[] = {
      {"first interaction", gameplay_cmd_first_interaction(), {GAMEPLAY_CMD_FIRST_INTERACTION, 0, 0, 0, 0, 0, 0}},
      {"seeded gone", gameplay_cmd_onboarding_seeded_gone(1), {GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE, 0, 0, 1, 0, 0, 0}},
      {"count resident", gameplay_cmd_onboarding_count_resident(77),
       {GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT, 77, 0, 0, 0, 0, 0}},
      {"grant people", gameplay_cmd_grant_people(TIER_RARE, 3, true, false), {GAMEPLAY_CMD_GRANT_PEOPLE, 3, 0, 2, 1, 0, 0}},
      {"grant marked people", gameplay_cmd_grant_people(TIER_VIP, 1, false, true),
       {GAMEPLAY_CMD_GRANT_PEOPLE, 1, 1, 3, 0, 0, 0}},
      {"skip", gameplay_cmd_onboarding_skip(), {GAMEPLAY_CMD_ONBOARDING_SKIP, 0, 0, 0, 0, 0, 0}},
      {"tram hit", gameplay_cmd_boss_tram_hit(12.5f), {GAMEPLAY_CMD_BOSS_TRAM_HIT, 0, 0, 0, 0, 12.5f, 0}},
      {"blade hit", gameplay_cmd_boss_blade_hit(2.0f), {GAMEPLAY_CMD_BOSS_BLADE_HIT, 0, 0, 0, 0, 2.0f, 0}},
      {"decree", gameplay_cmd_accept_decree(), {GAMEPLAY_CMD_ACCEPT_DECREE, 0, 0, 0, 0, 0, 0}},
      {"take choice", gameplay_cmd_take_choice(4, 2), {GAMEPLAY_CMD_TAKE_CHOICE, 0, 0, 4, 2, 0, 0}},
      {"switch choice", gameplay_cmd_switch_choice(7, 1), {GAMEPLAY_CMD_SWITCH_CHOICE, 0, 0, 7, 1, 0, 0}},
      {"golden", gameplay_cmd_golden(), {GAMEPLAY_CMD_GOLDEN, 0, 0, 0, 0, 0, 0}},
      {"blades", gameplay_cmd_blades(), {GAMEPLAY_CMD_BLADES, 0, 0, 0, 0, 0, 0}},
      {"snacks", gameplay_cmd_snacks(), {GAMEPLAY_CMD_SNACKS, 0, 0, 0, 0, 0, 0}},
      {"hit box", gameplay_cmd_hit_box(9, true, 0.5f), {GAMEPLAY_CMD_HIT_BOX, 9, 0, 1, 0, 0.5f, 0}},
      {"lever", gameplay_cmd_onboarding_lever(), {GAMEPLAY_CMD_ONBOARDING_LEVER, 0, 0, 0, 0, 0, 0}},
      {"first upgrade", gameplay_cmd_onboarding_upgrade(), {GAMEPLAY_CMD_ONBOARDING_UPGRADE, 0, 0, 0, 0, 0, 0}},
      {"reach rank", gameplay_cmd_reach_rank(5), {GAMEPLAY_CMD_REACH_RANK, 0, 0, 5, 0, 0, 0}},
      {"take away earnings", gameplay_cmd_take_away_earnings(), {GAMEPLAY_CMD_TAKE_AWAY_EARNINGS, 0, 0, 0, 0, 0, 0}},
  };
  // Every kind has its constructor.
  bool seen[GAMEPLAY_CMD_KIND_MAX + 1] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.kind, c.want.kind);
    EXPECT_EQ(c.got.id0, c.want.id0);
    EXPECT_EQ(c.got.id1, c.want.id1);
    EXPECT_EQ(c.got.i0, c.want.i0);
    EXPECT_EQ(c.got.i1, c.want.i1);
    EXPECT_EQ(c.got.f0, c.want.f0);
    EXPECT_EQ(c.got.f1, c.want.f1);
    if (c.got.kind <= GAMEPLAY_CMD_KIND_MAX) seen[c.got.kind] = true;
  }
  for (uint32_t kind = 1; kind <= GAMEPLAY_CMD_KIND_MAX; ++kind) EXPECT_TRUE(seen[kind]) << "kind " << kind;
}

}  // namespace
