/*
 * Sends requests through state_for and compares the resulting tram, people, strip colours and
 * lever with fixed numbers. The tram follows a main line from x 4.65 to 0.72 during the first 0.43
 * of progress, then a branch during the other 0.57, with A towards -z and B towards +z. The last
 * test covers the lever's screen anchor, which is stored between calls, unlike the choice state
 * that is built anew for each request.
 */
#include "game/diorama/diorama.h"

#include <gtest/gtest.h>

namespace {

DioramaChoiceState state_for(int32_t highlighted, int32_t taken, float time, bool alternate = false) {
  diorama_request r = {};
  r.enabled = 1;
  r.alternate_layout = alternate ? 1 : 0;
  r.mode = DIORAMA_MODE_CHOICE;
  r.highlighted_branch = highlighted;
  r.taken_branch = taken;
  r.time = time;
  DioramaChoiceState s;
  diorama_choice_state(&r, &s);
  return s;
}

int knocked_count(const DioramaChoiceState& s) {
  int n = 0;
  for (const DioramaPersonPose& p : s.person) n += p.phase == DIORAMA_POSE_KNOCKED;
  return n;
}

TEST(DioramaChoice, WithoutTakenBranchTramWaitsAndEveryoneStaysTied) {
  // The times run well past 1.0 so that a clock leaking into the waiting scene would show. Gait
  // must equal the table's phase offset for the same reason.
  for (float t : {0.0f, 0.5f, 0.9f, 1.0f, 7.0f}) {
    DioramaChoiceState s = state_for(DIORAMA_BRANCH_A, DIORAMA_BRANCH_NONE, t);
    EXPECT_FLOAT_EQ(s.tram_x, 4.05f) << t;
    EXPECT_FLOAT_EQ(s.tram_z, 0.0f) << t;
    EXPECT_NEAR(s.tram_yaw, -1.5707963f, 1e-6f);
    EXPECT_EQ(knocked_count(s), 0) << t;
    EXPECT_FLOAT_EQ(s.lever_quat[3], 1.0f);
    for (int i = 0; i < DIORAMA_PEOPLE; ++i) EXPECT_FLOAT_EQ(s.person[i].gait, kDioramaPeople[i].phase_offset);
  }
}

TEST(DioramaChoice, HalfwayOnBranchBNobodyKnocked) {
  DioramaChoiceState s = state_for(DIORAMA_BRANCH_B, DIORAMA_BRANCH_B, 0.5f);
  EXPECT_FLOAT_EQ(s.progress, 0.5f);
  EXPECT_EQ(s.tram_segment, DIORAMA_BRANCH_B);
  // Share of the branch covered so far: 0.07 / 0.57 is about 0.123, which puts the tram near x
  // 0.134 and z 0.194, just past the fork.
  float q = (0.5f - 0.43f) / 0.57f;
  EXPECT_NEAR(s.tram_x, 0.72f - 4.77f * q, 1e-5f);
  EXPECT_NEAR(s.tram_z, 1.58f * q, 1e-5f);
  EXPECT_GT(s.tram_z, 0.0f);  // branch B lies at +z
  EXPECT_EQ(knocked_count(s), 0);
}

TEST(DioramaChoice, MainLineThenBranchAndKnockingOnlyTheTakenBranch) {
  // Before the fork the tram runs along the main line.
  DioramaChoiceState early = state_for(DIORAMA_BRANCH_A, DIORAMA_BRANCH_A, 0.2f);
  EXPECT_EQ(early.tram_segment, 0);
  // Uses the progress found in the state instead of assuming it equals the time 0.2, so this pins
  // the position along the line and not how time maps to progress.
  EXPECT_NEAR(early.tram_x, 4.65f - 3.93f * early.progress / 0.43f, 1e-5f);
  // At the end the five of branch A are knocked, the one of B stays tied.
  DioramaChoiceState end = state_for(DIORAMA_BRANCH_A, DIORAMA_BRANCH_A, 1.0f);
  EXPECT_NEAR(end.tram_x, -4.05f, 1e-5f);
  EXPECT_NEAR(end.tram_z, -1.58f, 1e-5f);
  EXPECT_EQ(knocked_count(end), 5);
  EXPECT_EQ(end.person[5].phase, DIORAMA_POSE_TIED);
  EXPECT_NEAR(end.person[0].phase_time, 0.78f, 1e-6f);
  // Branch B taken: only the last person.
  DioramaChoiceState b = state_for(DIORAMA_BRANCH_B, DIORAMA_BRANCH_B, 1.0f);
  EXPECT_EQ(knocked_count(b), 1);
  EXPECT_EQ(b.person[5].phase, DIORAMA_POSE_KNOCKED);
}

TEST(DioramaChoice, HighlightBrightensOnlyThatBranch) {
  DioramaChoiceState s = state_for(DIORAMA_BRANCH_A, DIORAMA_BRANCH_NONE, 0);
  const float main_rgb[3] = {0.5f, 0.48f, 0.44f}, a_lit[3] = {0.96f, 0.24f, 0.18f}, b_dim[3] = {0.12f, 0.4f, 0.52f};
  for (int i = 0; i < 3; ++i) {
    // Strip 0 is the main line, 1 is branch A and 2 is branch B. Highlighting A lifts its red from
    // 0.68 to 0.96, while B keeps the blue of 0.52 it has with no highlight.
    EXPECT_FLOAT_EQ(s.strip_rgb[0][i], main_rgb[i]);
    EXPECT_FLOAT_EQ(s.strip_rgb[1][i], a_lit[i]);
    EXPECT_FLOAT_EQ(s.strip_rgb[2][i], b_dim[i]);
  }
  DioramaChoiceState none = state_for(DIORAMA_BRANCH_NONE, DIORAMA_BRANCH_NONE, 0);
  EXPECT_FLOAT_EQ(none.strip_rgb[1][0], 0.68f);
  EXPECT_FLOAT_EQ(none.strip_rgb[2][2], 0.52f);
}

TEST(DioramaChoice, LeverLeansTowardsTheTakenBranchEnd) {
  DioramaChoiceState s = state_for(DIORAMA_BRANCH_B, DIORAMA_BRANCH_B, 0.3f);
  EXPECT_FLOAT_EQ(s.lever_x, 6.1f);
  EXPECT_FLOAT_EQ(s.lever_z, -0.7f);
  EXPECT_FLOAT_EQ(s.lever_quat[3], 0.8391627f);
  float len2 = s.lever_quat[0] * s.lever_quat[0] + s.lever_quat[1] * s.lever_quat[1] + s.lever_quat[2] * s.lever_quat[2];
  EXPECT_NEAR(len2 + s.lever_quat[3] * s.lever_quat[3], 1.0f, 1e-4f);
  // Rotate the up vector: its top must move towards the branch end (-4.05, 1.58).
  float qx = s.lever_quat[0], qz = s.lever_quat[2], w = s.lever_quat[3];
  float top_x = -2 * w * qz, top_z = 2 * w * qx;  // the rotation's y column (y part 0)
  float dx = -4.05f - 6.1f, dz = 1.58f + 0.7f;
  // A positive dot product means a lean within 90 degrees of the direction (-10.15, 2.28), so a
  // flipped rotation axis fails here even though w and the length would still match.
  EXPECT_GT(top_x * dx + top_z * dz, 0.0f);
  DioramaChoiceState alt = state_for(DIORAMA_BRANCH_A, DIORAMA_BRANCH_NONE, 0, true);
  EXPECT_FLOAT_EQ(alt.lever_x, 4.75f);
  EXPECT_FLOAT_EQ(alt.lever_z, -3.1f);
}

TEST(DioramaAnchor, ClipToAnchorAndBehindTheCamera) {
  float x = -1, y = -1;
  ASSERT_TRUE(diorama_anchor_from_clip(0.5f, 0.5f, 1.0f, &x, &y));
  // Clip -1 to 1 maps to 0 to 1 after the divide by w: 0.5 * 0.5 + 0.5 = 0.75, and y is then 1 -
  // 0.75.
  EXPECT_FLOAT_EQ(x, 0.75f);
  EXPECT_FLOAT_EQ(y, 0.25f);  // y runs down
  EXPECT_FALSE(diorama_anchor_from_clip(0.5f, 0.5f, 0.0001f, &x, &y));
  diorama_set_lever_anchor(false, 0, 0);
  EXPECT_FALSE(diorama_lever_anchor(&x, &y));
  diorama_set_lever_anchor(true, 0.3f, 0.4f);
  ASSERT_TRUE(diorama_lever_anchor(&x, &y));
  EXPECT_FLOAT_EQ(x, 0.3f);
}

}  // namespace
