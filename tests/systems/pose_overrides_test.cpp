// The crowd's pose overrides: which slots get an entry, that an entry only
// serves the person it was built for, and that its pose is the builder's.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <set>

#include "game/records/gameplay_records.h"
#include "game/systems/crowd_pose_overrides.h"
#include "game/systems/walker_pose.h"

namespace {

// Builds the table of ready-made poses from a small hand-filled crowd and checks who gets an entry
// and who may read it. Each test places people in the world, runs crowd_pose_overrides_update, and
// then looks entries up by slot and stable id together. The world and the table are globals shared
// by the tests, so the fixture zeroes both before each one. The last test needs neither and looks
// only at the id hash.
GameWorld g_world;
PoseOverrides g_table;

void place(int slot, uint64_t id, uint8_t phase, float gait = 0.7f, float time = 0.3f, float speed = 1.1f) {
  CrowdPeople& p = g_world.people;
  p.stable_id[slot] = id;
  p.phase[slot] = phase;
  p.gait[slot] = gait;
  p.phase_time[slot] = time;
  p.walk_speed[slot] = speed;
  p.tier[slot] = TIER_RICH;
  // The count only grows, so slots can be filled in any order. Zeroed slots below the new one fall
  // inside the count too and carry id 0.
  if (g_world.person_count <= slot) g_world.person_count = slot + 1;
}

class PoseOverridesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&g_world, 0, sizeof g_world);
    memset(&g_table, 0, sizeof g_table);
  }
};

TEST_F(PoseOverridesTest, AReusedSlotNeverServesTheOldPose) {
  place(0, 101, PHASE_WANDER);
  crowd_pose_overrides_update(&g_table, &g_world);
  ASSERT_NE(crowd_pose_override_get(&g_table, 0, 101), nullptr);
  place(0, 202, PHASE_STARTLED);  // the first person died, a new one took the slot
  crowd_pose_overrides_update(&g_table, &g_world);
  // The slot is in use again, but the id no longer matches, so asking for the old person must
  // return nothing instead of the newcomer's pose.
  EXPECT_EQ(crowd_pose_override_get(&g_table, 0, 101), nullptr);
  const PoseOverride* e = crowd_pose_override_get(&g_table, 0, 202);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id_hash, crowd_pose_override_hash(202));
  // Id 0 marks an empty slot in the zeroed world and must not match. The slot one past the end
  // must be refused before the table is read.
  EXPECT_EQ(crowd_pose_override_get(&g_table, 0, 0), nullptr);
  EXPECT_EQ(crowd_pose_override_get(&g_table, GAME_PEOPLE_CAP, 202), nullptr);
}

TEST_F(PoseOverridesTest, ThePoseIsTheGeneralBuildersForTheSameInputs) {
  place(3, 77, PHASE_KNOCKED, 1.9f, 1.2f, 0.9f);
  crowd_pose_overrides_update(&g_table, &g_world);
  const PoseOverride* e = crowd_pose_override_get(&g_table, 3, 77);
  ASSERT_NE(e, nullptr);
  WalkerLook look;
  // The look depends on the id's hash and the tier, so the tier here has to be the one that place
  // writes.
  walker_look_from_hash(id_hash(77), TIER_RICH, &look);
  WalkerPose want;
  ASSERT_TRUE(walker_pose_build(PHASE_KNOCKED, 1.9f, 1.2f, 0.9f, 0, &look, &want));
  // The matrices are compared byte for byte, without tolerance, because both sides should run the
  // same builder on the same inputs.
  EXPECT_EQ(memcmp(e->pose, want.m, sizeof want.m), 0);
}

TEST_F(PoseOverridesTest, UnusableInputsAndTheDeadGetNoEntry) {
  struct Row {
    const char* what;
    uint8_t phase;
    float gait, time, speed;
  };
  const Row rows[] = {
      {"negative phase time", PHASE_WANDER, 0.5f, -0.1f, 1.0f},
      {"non-finite gait", PHASE_WANDER, NAN, 0.1f, 1.0f},
      {"infinite speed", PHASE_WANDER, 0.5f, 0.1f, INFINITY},
      {"non-finite time", PHASE_KNOCKED, 0.5f, NAN, 1.0f},
      {"phase past the last", 13, 0.5f, 0.1f, 1.0f},
      {"dead", PHASE_DEAD, 0.5f, 0.1f, 1.0f},
  };
  for (size_t i = 0; i < std::size(rows); ++i) place((int)i, 500 + i, rows[i].phase, rows[i].gait, rows[i].time, rows[i].speed);
  // A valid person is placed after the six bad ones, in slot 6, to show that a rejected slot does
  // not stop the update for those behind it.
  place((int)std::size(rows), 900, PHASE_TIED);
  crowd_pose_overrides_update(&g_table, &g_world);
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(crowd_pose_override_get(&g_table, (uint32_t)i, 500 + i), nullptr) << rows[i].what;
  EXPECT_NE(crowd_pose_override_get(&g_table, (uint32_t)std::size(rows), 900), nullptr);
  // Without a world every entry goes.
  crowd_pose_overrides_update(&g_table, nullptr);
  EXPECT_EQ(crowd_pose_override_get(&g_table, (uint32_t)std::size(rows), 900), nullptr);
}

TEST_F(PoseOverridesTest, RowValueFractionsStayInRangeAndDiffer) {
  std::set<uint32_t> fractions;
  for (uint64_t id = 1; id <= 200; ++id) {
    // The low 11 bits give 0 to 2047, and adding 1 makes 1 to 2048. Over 4096 the fraction is
    // therefore above 0 and at most one half.
    uint32_t f = (crowd_pose_override_hash(id) & 0x7FF) + 1;  // numerator over 4096
    EXPECT_GE(f, 1u);
    EXPECT_LE(f, 2048u);
    fractions.insert(f);
  }
  // Some of the 200 ids may share one of the 2048 values by chance, so the limit leaves room for a
  // few collisions.
  EXPECT_GT(fractions.size(), 180u);
}

}  // namespace
