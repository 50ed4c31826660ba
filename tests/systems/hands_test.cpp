// Hands: the cycle's timing, waiting on an empty block, picking and
// delivering, a vanished target, the pose.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "game/systems/crowd.h"
#include "game/systems/hands.h"
#include "game/systems/track.h"
#include "systems_fixture.h"

namespace {

// Ticks the automatic hands and checks when they deliver, what a pick and a delivery do to the
// person, and where the drawn hand stands. The timing tests set the hand count and population on
// the fixture's runtime, then call run, which collects the ticks of the deliveries at 60 ticks per
// second. The pick tests bypass the cycle and call hands_pick and hands_deliver directly, in that
// order, linked by the stored target id. The pose test needs no fixture, as it passes its inputs
// to hands_pose as arguments.
class Hands : public SystemsTest {
 protected:
  // Runs inner ticks; returns the ticks (1-based) at which hand 0 delivered.
  std::vector<int> run(int ticks) {
    std::vector<int> at;
    for (int t = 1; t <= ticks; ++t) {
      // A delivery shows up as a change of the grabs counter across one tick. The counter does not
      // say which hand moved it, so the timing tests run a single hand.
      uint32_t before = rt().hands.grabs;
      hands_phase_tick(&rt());
      if (rt().hands.grabs != before) at.push_back(t);
    }
    return at;
  }
};

TEST_F(Hands, OneHandDeliversEverySevenSixtyFive) {
  rt().params.hand_count = 1;
  rt().budget.population = 40;
  std::vector<int> at = run(60 * 40);
  ASSERT_GE(at.size(), 4u);
  // 1.65 - 0.4 - 0.25 - 0.2 leaves 0.8 s, about tick 48, so the first delivery comes without a
  // full cooldown before it.
  EXPECT_NEAR(at[0] / 60.0, 1.65 - 0.4 - 0.25 - 0.2, 0.05);  // the hold ends after reach, squeeze, hold
  // 6 + 1.65 s; each phase's float countdown may take one tick more.
  for (size_t i = 1; i < at.size(); ++i) {
    // 7.65 s at 60 ticks per second is 459 ticks, the shortest gap allowed.
    EXPECT_GE(at[i] - at[i - 1], 459) << i;
    EXPECT_LE(at[i] - at[i - 1], 459 + 7) << i;
    EXPECT_EQ(at[i] - at[i - 1], at[1] - at[0]) << i;
  }
  EXPECT_GE(effects(EFFECT_HAND_PICKED).size(), at.size());
}

TEST_F(Hands, FastHandsCoolDownOneSecond) {
  struct {
    // The cooldown is 6 s less the speed, never under 1 s: 0.8 gives 5.2, 5 gives 1, and 9 still
    // gives 1.
    float speed;
    float cooldown;
  } rows[] = {{0.0f, 6.0f}, {0.8f, 5.2f}, {4.0f, 2.0f}, {5.0f, 1.0f}, {9.0f, 1.0f}};
  for (auto& r : rows) EXPECT_FLOAT_EQ(hands_phase_duration(HAND_PHASE_COOLDOWN, r.speed), r.cooldown) << r.speed;
  rt().params.hand_count = 1;
  rt().params.grab_speed = 5.0f;
  rt().budget.population = 40;
  std::vector<int> at = run(60 * 20);
  ASSERT_GE(at.size(), 3u);
  EXPECT_GE(at[2] - at[1], 159);  // 1 + 1.65 s
  EXPECT_LE(at[2] - at[1], 159 + 7);
}

TEST_F(Hands, EmptyBlockWaitsWithoutDrawing) {
  rt().params.hand_count = 2;
  rt().budget.population = 0;
  // The random stream is compared before and after, because a draw made while waiting would shift
  // the later results of that stream.
  uint32_t stream = rt().stream[RNG_AUTOMATION].state;
  run(60 * 30);
  EXPECT_EQ(rt().stream[RNG_AUTOMATION].state, stream);
  EXPECT_EQ(rt().hands.phase[0], HAND_PHASE_COOLDOWN);
  EXPECT_GT(rt().hands.remaining_sec[0], 0.0f);
  EXPECT_LE(rt().hands.remaining_sec[0], 6.0f);
  EXPECT_TRUE(effects(EFFECT_HAND_PICKED).empty());
}

TEST_F(Hands, OnlyTheFirstHandCountHandsRun) {
  rt().params.hand_count = 1;
  rt().budget.population = 40;
  // 30 ticks are 0.5 s, short of the first delivery at 0.8 s, so hand 0 is caught in the middle of
  // its cycle.
  run(30);
  EXPECT_EQ(rt().hands.phase[1], HAND_PHASE_COOLDOWN);
  EXPECT_NE(rt().hands.phase[0], HAND_PHASE_COOLDOWN);
  rt().params.hand_count = 9;
  EXPECT_EQ(hands_running(&rt()), 6);
  rt().params.hand_count = 0;
  uint8_t phase = rt().hands.phase[0];
  float left = rt().hands.remaining_sec[0];
  run(30);  // lowered: stops where it is
  EXPECT_EQ(rt().hands.phase[0], phase);
  EXPECT_EQ(rt().hands.remaining_sec[0], left);
}

TEST_F(Hands, PickCarriesAndDeliveryTies) {
  rt().params.hand_count = 1;
  hands_pick(&rt(), &world(), 0, 5);
  uint64_t id = rt().hand_target_id[0];
  ASSERT_NE(id, 0u);
  int32_t slot = crowd_find(&world(), id);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(world().people.phase[slot], PHASE_CARRIED);
  EXPECT_EQ(world().people.provenance[slot], PROVENANCE_AUTO);
  EXPECT_TRUE(world().hand[0].present);
  // The expected drop point is worked out before hands_deliver, which may move the person and so
  // change the position it is derived from.
  float rx, rz;
  track_rail_point(world().people.x[slot], world().people.z[slot], &rx, &rz);
  EXPECT_FLOAT_EQ(world().hand[0].drop_x, rx);
  hands_deliver(&rt(), &world(), 0);
  EXPECT_EQ(rt().hand_target_id[0], 0u);
  EXPECT_EQ(world().people.phase[slot], PHASE_TIED);
  EXPECT_TRUE(track_on_rails(world().people.x[slot], world().people.z[slot]));
}

TEST_F(Hands, VanishedTargetLeavesTheHandEmpty) {
  hands_pick(&rt(), &world(), 1, 7);
  uint64_t id = rt().hand_target_id[1];
  int32_t slot = crowd_find(&world(), id);
  ASSERT_GE(slot, 0);
  // The target dies between pick and delivery. The delivery must still clear the stored id, but
  // must not turn the dying person into a tied one.
  crowd_kill(&world(), slot, 1);
  hands_deliver(&rt(), &world(), 1);
  EXPECT_EQ(rt().hand_target_id[1], 0u);
  EXPECT_EQ(world().people.phase[slot], PHASE_DYING);
}

TEST_F(Hands, NobodyGrabbableRunsEmpty) {
  for (int32_t i = 0; i < world().person_count; ++i) world().people.phase[i] = PHASE_DEAD;
  hands_pick(&rt(), &world(), 0, 3);
  EXPECT_EQ(rt().hand_target_id[0], 0u);
  rt().params.hand_count = 1;
  // The hand is put into its reach by hand, with no target stored, to show that the phase alone
  // does not make it visible.
  rt().hands.phase[0] = HAND_PHASE_REACH;
  rt().hands.remaining_sec[0] = 0.2f;
  hands_publish_world(&rt(), &world());
  EXPECT_FALSE(world().hand[0].shown);
}

TEST(HandPose, PhasesAndSides) {
  WorldHandVisual v;
  memset(&v, 0, sizeof v);
  // Reach at p = 0 starts at the rest point, at p = 1 arrives at the grip.
  hands_pose(0, HAND_PHASE_REACH, 0.0f, 1.0f, 2.0f, 0.14f, 1.0f, &v);
  // The expected scale for size 1 is 0.76, and the grip height is 0.14 - 0.1 - 0.076 = -0.036.
  float l = 0.76f, g = 0.14f - 0.1f - 0.1f * l;
  EXPECT_EQ(v.model, 1);
  EXPECT_NEAR(v.x, 1.0f + 3.8f, 1e-5);
  EXPECT_NEAR(v.y, g + 4.8f, 1e-5);
  EXPECT_NEAR(v.z, 2.0f - 0.8f, 1e-5);
  EXPECT_NEAR(v.angle_x, -0.3f, 1e-6);
  EXPECT_NEAR(v.angle_z, -0.8290314f + 0.18f, 1e-6);
  EXPECT_NEAR(v.scale, l, 1e-6);
  hands_pose(0, HAND_PHASE_REACH, 1.0f, 1.0f, 2.0f, 0.14f, 1.0f, &v);
  EXPECT_NEAR(v.x, 1.0f, 1e-5);
  EXPECT_NEAR(v.y, g, 1e-5);
  // Odd hands sit on the other side, pairs further out.
  hands_pose(3, HAND_PHASE_RETRACT, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, &v);
  float l3 = 0.49f;  // size clamped to 0.66
  EXPECT_NEAR(v.scale, l3, 1e-6);
  EXPECT_NEAR(v.x, -(3.8f + 0.7f), 1e-5);
  EXPECT_NEAR(v.angle_z, 0.8290314f - 0.18f, 1e-6);
  hands_pose(2, HAND_PHASE_HOLD, 0.5f, 0.0f, 0.0f, 0.0f, 2.0f, &v);
  EXPECT_EQ(v.model, 2);
  EXPECT_NEAR(v.angle_y, 2.4434610f, 1e-6);
  EXPECT_NEAR(v.z, 0.14f, 1e-6);
}

}  // namespace
