// The walker pose builder: the body parameters of each phase at the moments
// that matter, the rest rig, the tip-over and the refusals.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <string.h>

#include "game/records/gameplay_types.h"
#include "game/systems/walker_pose.h"

namespace {

constexpr float kTol = 1e-5f;

// Maps a rest point through bone `b` of a pose.
void apply(const WalkerPose& pose, int b, const float p[3], float out[3]) {
  // A bone is a 3x4 matrix stored row by row in 12 floats, with the translation in the fourth
  // column. Bone 6 therefore starts at float 72.
  const float* m = pose.m + b * 12;
  for (int r = 0; r < 3; ++r) out[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
}

bool is_identity(const WalkerPose& pose, int b) {
  const float* m = pose.m + b * 12;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if (fabsf(m[r * 4 + c] - (r == c ? 1.0f : 0.0f)) > kTol) return false;
  return true;
}

void expect_params(const WalkerBody& got, const float* want, const char* what) {
  for (int i = 0; i < WALKER_BODY_PARAM_COUNT; ++i) EXPECT_NEAR(got.p[i], want[i], kTol) << what << " param " << i;
}

const float kArmsUp[WALKER_BODY_PARAM_COUNT] = {0.63f, -0.3f, 0.0f, 1.06f, 0.94f, 1.09f, -0.28f, 0.0f,
                                                -2.4f, -2.4f, -0.55f, 0.55f, 0.28f, -0.18f, -0.12f, 0.12f};

TEST(WalkerPoseTest, WalkingSetAtTheStartOfTheCycle) {
  WalkerLook look = {{0.9f, 1.2f, 0.7f, 1.1f, 1.3f, 0.07f}};
  const float v = 0.8f;
  // At gait 0 only the last look value shows, and it does so twice: entry 1 is 0.05 + 0.032 + 0.07
  // = 0.152 and entry 6 is 0.6 * 0.07 = 0.042. The other five leave no trace at this point of the
  // cycle.
  const float want[WALKER_BODY_PARAM_COUNT] = {0.68f, 0.05f + 0.04f * v + 0.07f, 0, 1, 1, 1.12f, 0.6f * 0.07f, 0,
                                               0,     0,                         -0.1f, 0.1f, 0, 0, 0, 0};
  // These phases share one walking set, and the phase time of 0.4 must not change it.
  for (int32_t phase : {PHASE_WANDER, PHASE_QUEUED, PHASE_MILLING, PHASE_FLEEING, PHASE_DEAD}) {
    WalkerBody body = walker_body_params(phase, 0.0f, 0.4f, v, &look);
    expect_params(body, want, "walking");
    EXPECT_EQ(body.pitch, 0.0f);
  }
}

TEST(WalkerPoseTest, StartledArmsFlyUpAndComeDownWithinTheirTime) {
  WalkerBody walking = walker_body_params(PHASE_WANDER, 0.0f, 0.0f, 1.0f, nullptr);
  // The startle lasts 0.55 and peaks halfway, at 0.275, where the arms-up set applies in full.
  // From 0.55 on it has blended back to plain walking.
  expect_params(walker_body_params(PHASE_STARTLED, 0.0f, 0.275f, 1.0f, nullptr), kArmsUp, "t 0.275");
  expect_params(walker_body_params(PHASE_STARTLED, 0.0f, 0.55f, 1.0f, nullptr), walking.p, "t 0.55");
  expect_params(walker_body_params(PHASE_STARTLED, 0.0f, 4.0f, 1.0f, nullptr), walking.p, "t 4");
  // Being carried holds the same set without a time limit, whatever the gait.
  expect_params(walker_body_params(PHASE_CARRIED, 0.7f, 9.0f, 1.0f, nullptr), kArmsUp, "carried");
}

TEST(WalkerPoseTest, KnockedPeopleTipOverAndStandUpAgain) {
  // Entries of the tumble pose that do not move with time, and the walking
  // set's values for them at gait 0 without a look.
  struct Fixed {
    int index;
    float walking, tumble;
  };
  const Fixed fixed[] = {{WALKER_SQUASH, 1.0f, 1.04f},      {WALKER_STRETCH, 1.0f, 0.96f},
                         {WALKER_CHEST_TILT, 0.0f, -0.3f},  {WALKER_ARM_SPREAD_A, -0.1f, -0.9f},
                         {WALKER_ARM_SPREAD_B, 0.1f, 0.9f}, {WALKER_LEG_SPREAD_A, 0.0f, -0.25f}};
  struct Row {
    float t;
    float k;
    float pitch;
  };
  // k is the share of the tumble pose, so an entry is walking + (tumble - walking) * k: squash at
  // k 0.5 is 1.02. Pitch follows a curve of its own while falling. At t 0.1 it is only 0.104 of
  // the way, which is the smoothstep of 0.2 (3 * 0.04 - 2 * 0.008), although k is already 0.5.
  const Row rows[] = {{1.0f, 1.0f, -1.55f}, {2.975f, 0.5f, -0.775f}, {3.2f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f},
                      {0.1f, 0.5f, -1.55f * 0.104f}};
  for (const Row& r : rows) {
    WalkerBody body = walker_body_params(PHASE_KNOCKED, 0.0f, r.t, 0.0f, nullptr);
    for (const Fixed& f : fixed)
      EXPECT_NEAR(body.p[f.index], f.walking + (f.tumble - f.walking) * r.k, kTol) << "t " << r.t << " param " << f.index;
    EXPECT_NEAR(body.pitch, r.pitch, kTol) << "t " << r.t;
  }
}

TEST(WalkerPoseTest, NegativePhaseTimesLeaveTheWalkingSet) {
  // Built with the same gait and speed as the bodies below, so that the walking swing cancels out
  // and only a blend by phase time could show.
  WalkerBody walking = walker_body_params(PHASE_WANDER, 1.3f, 0.0f, 0.5f, nullptr);
  for (int32_t phase : {PHASE_STARTLED, PHASE_KNOCKED, PHASE_THROWN}) {
    WalkerBody body = walker_body_params(phase, 1.3f, -0.5f, 0.5f, nullptr);
    expect_params(body, walking.p, "negative time");
    EXPECT_EQ(body.pitch, 0.0f) << phase;
  }
  // Lying still: tied and dying people are flat on their backs.
  EXPECT_EQ(walker_body_params(PHASE_TIED, 0.0f, 0.0f, 0.0f, nullptr).pitch, -1.55f);
  EXPECT_EQ(walker_body_params(PHASE_DYING, 0.0f, 0.0f, 0.0f, nullptr).pitch, -1.55f);
  // Tied and dying people are flat from time 0, which is compared exactly. A thrown person turns
  // over gradually and has to be flat by 0.25.
  EXPECT_NEAR(walker_body_params(PHASE_THROWN, 0.0f, 0.25f, 0.0f, nullptr).pitch, -1.55f, kTol);
}

TEST(WalkerPoseTest, SquashAndStretchStayInRangeOverTheLooksRange) {
  // The limits start far outside the expected range, so the first sample replaces them.
  float lo[2] = {10, 10}, hi[2] = {-10, -10};
  // The small slack covers rounding in the repeated additions; without it the last value, 1.35
  // after 13 steps, could be skipped.
  for (float l4 = 0.7f; l4 <= 1.35f + 1e-6f; l4 += 0.05f) {
    WalkerLook look = {{1, 1, 1, 1, l4, 0}};
    // 0.0174533 rad is one degree, so 360 steps cover a full turn of the gait.
    for (int i = 0; i < 360; ++i) {
      WalkerBody b = walker_body_params(PHASE_WANDER, (float)i * 0.0174533f, 0.0f, 1.0f, &look);
      for (int k = 0; k < 2; ++k) {
        // Adding k relies on the stretch entry coming directly after the squash entry.
        lo[k] = fminf(lo[k], b.p[WALKER_SQUASH + k]);
        hi[k] = fmaxf(hi[k], b.p[WALKER_SQUASH + k]);
      }
    }
  }
  // The bounds are 1 ± 0.02 * 1.35 for squash and 1 ± 0.03 * 1.35 for stretch, so a wider look
  // range would need wider bounds.
  EXPECT_GE(lo[0], 0.973f - kTol);
  EXPECT_LE(hi[0], 1.027f + kTol);
  EXPECT_GE(lo[1], 0.9595f - kTol);
  EXPECT_LE(hi[1], 1.0405f + kTol);
}

TEST(WalkerPoseTest, RestParametersGiveIdentityBonesExceptTheBentForearms) {
  // Neutral is not zero throughout: the two scales are 1, and entries 0 and 5 keep the values they
  // also have in the walking set.
  WalkerBody rest = {{0.68f, 0, 0, 1, 1, 1.12f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f};
  WalkerPose pose;
  walker_pose_from_body(&rest, &kWalkerRigStandard, true, &pose);
  for (int b = 0; b <= 5; ++b) EXPECT_TRUE(is_identity(pose, b)) << "bone " << b;
  // Zero angles still leave the lower arms bent, so these bones have to differ from the identity.
  for (int b = 6; b <= 9; ++b) EXPECT_FALSE(is_identity(pose, b)) << "bone " << b;
}

TEST(WalkerPoseTest, ArmChainsStayJoinedAtElbowAndWrist) {
  // Each segment starts where the previous one ends: the shared rest point
  // lands in the same place through both bones.
  const float elbow_a[3] = {-0.184768f, 0.500558f, -0.004849f}, wrist_a[3] = {-0.204972f, 0.413277f, 0};
  const float shoulder_b[3] = {0.1191f, 0.571676f, -0.016163f}, elbow_b[3] = {0.177287f, 0.506215f, -0.006465f};
  for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) {
    WalkerPose pose;
    // The times cover the moment before the fall and several stages of lying, so the joints are
    // tested with the body tipped as well as upright.
    ASSERT_TRUE(walker_pose_build(PHASE_KNOCKED, 0.9f, t, 1.0f, 0, nullptr, &pose));
    float a[3], b[3];
    // Arm A runs through bones 2, 6 and 7, and arm B goes from bone 3 to bone 8. A gap between the
    // two results would show as a split joint.
    apply(pose, 2, elbow_a, a);
    apply(pose, 6, elbow_a, b);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-4f) << "elbow A, t " << t;
    apply(pose, 6, wrist_a, a);
    apply(pose, 7, wrist_a, b);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-4f) << "wrist A, t " << t;
    apply(pose, 3, elbow_b, a);
    apply(pose, 8, elbow_b, b);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-4f) << "elbow B, t " << t;
    // Without pitch the shoulder stays where the rig puts it.
    if (t == 0.0f) {
      apply(pose, 3, shoulder_b, a);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], shoulder_b[i], 1e-5f);
    }
  }
}

TEST(WalkerPoseTest, LyingFlatLowersTheTipOverPoint) {
  WalkerBody lying = {{0.68f, 0, 0, 1, 1, 1.12f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1.55f};
  WalkerPose pose;
  walker_pose_from_body(&lying, &kWalkerRigStandard, true, &pose);
  // The body turns about this point, so pitch alone cannot move it. Any change in it is the
  // separate lowering, here 0.515625 - 0.234375 = 0.28125.
  const float tip[3] = {0, 0.515625f, 0};
  float moved[3];
  apply(pose, 0, tip, moved);
  EXPECT_NEAR(moved[0], 0.0f, kTol);
  EXPECT_NEAR(moved[1], 0.234375f, kTol);
  EXPECT_NEAR(moved[2], 0.0f, kTol);
  // The head end goes towards −z.
  const float head[3] = {0, 1.2f, 0};
  // The head point is about 0.68 above the pivot and -1.55 rad is almost a quarter turn, so it
  // ends near z = -0.68. The bound of -0.5 checks the direction, not the exact place.
  apply(pose, 1, head, moved);
  EXPECT_LT(moved[2], -0.5f);
}

TEST(WalkerPoseTest, IdleStanceMovesEachArmAsOnePiece) {
  WalkerPose pose;
  ASSERT_TRUE(walker_pose_build_idle(2.0f, &kWalkerRigMayor, &pose));
  for (int r = 0; r < 12; ++r) {
    // Compared float for float: the lower bones must carry the very matrix of their upper arm, so
    // no joint bends in the idle stance.
    EXPECT_EQ(pose.m[6 * 12 + r], pose.m[2 * 12 + r]);
    EXPECT_EQ(pose.m[9 * 12 + r], pose.m[3 * 12 + r]);
  }
  // The mayor's shoulder joint is the pivot of his arm.
  const float shoulder[3] = {-0.1803f, 0.6134f, 0};
  float moved[3];
  apply(pose, 2, shoulder, moved);
  // A rotation leaves its own pivot in place, so a shoulder that moved would mean the arm turns
  // about the wrong point.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(moved[i], shoulder[i], kTol);
}

TEST(WalkerPoseTest, NonFiniteInputsGiveTheRestPose) {
  WalkerPose rest, pose;
  walker_pose_rest(&rest);
  const float bad[] = {NAN, INFINITY};
  for (float b : bad) {
    EXPECT_FALSE(walker_pose_build(PHASE_WANDER, b, 0.0f, 1.0f, 0, nullptr, &pose));
    // A refused build still fills the output, with the rest pose byte for byte, so a caller that
    // ignores the result has something it can draw.
    EXPECT_EQ(memcmp(&pose, &rest, sizeof pose), 0);
    EXPECT_FALSE(walker_pose_build(PHASE_KNOCKED, 0.0f, b, 1.0f, 0, nullptr, &pose));
    EXPECT_EQ(memcmp(&pose, &rest, sizeof pose), 0);
  }
  // The inputs are all finite here, so checking the arguments alone would not catch it. The gait
  // is 0.8 because at 0 this look value has no effect.
  WalkerLook flat = {{1, 1, 1, 1, 1e30f, 0}};  // squash and stretch blow up
  EXPECT_FALSE(walker_pose_build(PHASE_WANDER, 0.8f, 0.0f, 1.0f, 0, &flat, &pose));
  // A bad figure kind ends the process and does not return false. The death check runs the call in
  // a child process, so the remaining tests go on.
  EXPECT_DEATH(walker_pose_build(PHASE_WANDER, 0.0f, 0.0f, 1.0f, 1, nullptr, &pose), "figure kind");
}

// The finite check reads each value's exponent bits: every kind of value at
// the first, a middle and the last place of a pose.
TEST(WalkerPoseTest, FiniteCheckFindsAnyNonFiniteValue) {
  struct Row {
    float value;
    bool finite;
  };
  const Row rows[] = {{INFINITY, false}, {-INFINITY, false}, {NAN, false},     {-NAN, false},
                      {FLT_MAX, true},   {-FLT_MAX, true},   {FLT_MIN, true},  {1e-45f, true},
                      {-0.0f, true},     {0.0f, true},       {-1.5f, true}};
  WalkerPose rest;
  walker_pose_rest(&rest);
  EXPECT_TRUE(walker_pose_finite(&rest));
  for (const Row& r : rows)
    for (int at : {0, 61, WALKER_POSE_FLOATS - 1}) {
      WalkerPose pose = rest;
      pose.m[at] = r.value;
      EXPECT_EQ(walker_pose_finite(&pose), r.finite) << r.value << " at " << at;
    }
}

TEST(WalkerPoseTest, LookFromTheIdHashAndTier) {
  // Bytes 0..5 of the hash: 255, 0, 255, 0, 255, 0.
  const uint64_t h = 0x0000FF00FF00FFull;
  struct Row {
    uint8_t tier;
    float l[6];
  };
  // Tiers adjust the same base look by factors, except for the last value, which is shifted: -0.08
  // becomes -0.03 for rich and -0.18 for VIP. The fifth value stays at 1.35 in every tier.
  const Row rows[] = {
      {TIER_NORMAL, {0.6f, 1.6f, 0.55f, 1.22f, 1.35f, -0.08f}},
      {TIER_RICH, {0.6f, 1.6f, 0.55f * 1.15f, 1.22f * 0.85f, 1.35f, -0.03f}},
      {TIER_RARE, {0.6f * 0.85f, 1.6f, 0.55f, 1.22f, 1.35f, -0.08f}},
      {TIER_VIP, {0.6f * 0.65f, 1.6f * 0.7f, 0.55f * 0.8f, 1.22f * 1.18f, 1.35f, -0.18f}},
  };
  for (const Row& r : rows) {
    WalkerLook look;
    walker_look_from_hash(h, r.tier, &look);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(look.l[i], r.l[i], kTol) << "tier " << (int)r.tier << " L" << i;
  }
}

}  // namespace
