#include "game/diorama/diorama_demo.h"

#include <gtest/gtest.h>
#include <math.h>

#include "game/diorama/diorama.h"
#include "game/diorama/diorama_view.h"

namespace {

struct StageCase {
  float T;
  int32_t stage;
  float stage_time;
  float x, z, lift;
  int32_t highlight;
  bool marker;
  int32_t cue_stage;
  float cue;
  bool cue_visible;
};

// b = 2.0 puts the person at X0 = 2.0.
const StageCase kStages[] = {
    {0.0f, TUTORIAL_DEMO_STAGE_STANDING, 0.0f, 2.0f, 0.16f, 0.0f, 0, false, 1, 0.0f, true},
    {0.57f, TUTORIAL_DEMO_STAGE_STANDING, 0.57f, 2.0f, 0.16f, 0.0f, 0, false, 1, 0.5f, true},
    // carried at the cue point of 0.12 s earlier; cue still far off the track
    {0.8f, TUTORIAL_DEMO_STAGE_CARRIED, 0.18f, -1, -1, 1.15f, 1, false, 1, 1.0f, true},
    // the cue wobbles over the track: highlighted, marker shown
    {2.5f, TUTORIAL_DEMO_STAGE_CARRIED, 1.88f, -1, -1, 1.15f, 2, true, 3, 1.0f, true},
    {3.3f, TUTORIAL_DEMO_STAGE_FALLING, 0.1f, -1, -1, -1, 0, true, 3, 0.5f, true},
    {4.0f, TUTORIAL_DEMO_STAGE_TIED, 4.0f - 3.7611182f, -0.35f, 0.21308562f, 0.0f, 0, false, 3, 0.0f, false},
    {5.2f, TUTORIAL_DEMO_STAGE_NONE, 0.15f, 0.0f, 0.0f, 0.0f, 0, false, 0, 0.0f, false},
    // the loop repeats every 5.3 s
    {5.3f + 4.0f, TUTORIAL_DEMO_STAGE_TIED, 4.0f - 3.7611182f, -0.35f, 0.21308562f, 0.0f, 0, false, 3, 0.0f, false},
    // a negative clock is the loop's start
    {-1.0f, TUTORIAL_DEMO_STAGE_STANDING, 0.0f, 2.0f, 0.16f, 0.0f, 0, false, 1, 0.0f, true},
};

TEST(TutorialDemo, StagesAtClockValues) {
  for (const StageCase& c : kStages) {
    tutorial_demo_state s = tutorial_demo_state_at(c.T, 2.0f);
    SCOPED_TRACE(c.T);
    EXPECT_EQ(s.stage, c.stage);
    EXPECT_NEAR(s.stage_time, c.stage_time, 2e-4f);
    if (c.x != -1) {
      EXPECT_NEAR(s.x, c.x, 1e-5f);
    }
    if (c.z != -1) {
      EXPECT_NEAR(s.z, c.z, 1e-5f);
    }
    if (c.lift != -1) {
      EXPECT_NEAR(s.lift, c.lift, 1e-5f);
    }
    EXPECT_EQ(s.highlight, c.highlight);
    EXPECT_EQ(s.marker_shown, c.marker);
    EXPECT_EQ(s.cue_stage, c.cue_stage);
    EXPECT_NEAR(s.cue, c.cue, 1e-4f);
    EXPECT_EQ(s.cue_visible, c.cue_visible);
  }
}

TEST(TutorialDemo, CarriedPersonTrailsTheCueAndFallsOntoTheTrack) {
  tutorial_demo_state carried = tutorial_demo_state_at(1.2f, 2.0f);
  tutorial_demo_state earlier = tutorial_demo_state_at(1.08f, 2.0f);
  EXPECT_NEAR(carried.x, earlier.cue_x, 1e-5f);
  EXPECT_NEAR(carried.z, earlier.cue_z, 1e-5f);
  // The drag ends on the track centre line.
  tutorial_demo_state dropped = tutorial_demo_state_at(1.95f - 1e-4f, 2.0f);
  EXPECT_NEAR(dropped.cue_x, -0.35f, 1e-3f);
  EXPECT_NEAR(dropped.cue_z, 0.30f, 1e-3f);
  // Falling: starts at the lift of 1.15, turns to face pi/2, lands at the tied spot.
  tutorial_demo_state fall0 = tutorial_demo_state_at(3.2f, 2.0f);
  EXPECT_NEAR(fall0.lift, 1.15f, 1e-3f);
  EXPECT_NEAR(fall0.yaw, 3.75f, 1e-3f);
  tutorial_demo_state fall1 = tutorial_demo_state_at(3.7611f, 2.0f);
  EXPECT_NEAR(fall1.x, -0.35f, 1e-4f);
  EXPECT_NEAR(fall1.z, 0.21308562f, 1e-4f);
  EXPECT_NEAR(fall1.yaw, 1.5707963f, 1e-3f);
  EXPECT_NEAR(fall1.lift, 0.0f, 1e-3f);
  EXPECT_NEAR(fall0.marker_z, 0.21308562f, 1e-6f);
  // A small start offset is raised to 1.575.
  EXPECT_NEAR(tutorial_demo_state_at(0.0f, 0.2f).x, 1.575f, 1e-6f);
}

TEST(TutorialDemo, FigurePhasesScalesAndStamp) {
  tutorial_demo_state tied = tutorial_demo_state_at(4.0f, 2.0f);
  DioramaDemoFigure f = diorama_demo_figure(&tied, 4.0f, 0.0f);
  EXPECT_EQ(f.phase, DIORAMA_POSE_TIED);
  EXPECT_FLOAT_EQ(f.scale, 1.0f);
  EXPECT_FLOAT_EQ(f.outline[0], 2.6f);
  EXPECT_FLOAT_EQ(f.outline[2], 1.0f);
  EXPECT_FLOAT_EQ(f.outline[3], 1039.0f);
  EXPECT_NEAR(f.stamp_yaw, atan2f(-cosf(1.5707963f), sinf(1.5707963f)), 1e-6f);
  EXPECT_NEAR(f.stamp_pos[0], -0.35f - 0.1936088f, 1e-5f);

  tutorial_demo_state stand = tutorial_demo_state_at(0.3f, 2.0f);
  DioramaDemoFigure g = diorama_demo_figure(&stand, 0.3f, 0.0f);
  EXPECT_EQ(g.phase, DIORAMA_POSE_WANDER);
  EXPECT_NEAR(g.gait, 0.22f * sinf(0.42f), 1e-6f);
  EXPECT_FLOAT_EQ(g.stamp_yaw, -2.792983f);

  // Carried, 0.11 s in: 1.22 plus the full pick-up bump; highlight 1 adds no pulse.
  tutorial_demo_state carried = tutorial_demo_state_at(0.73f, 2.0f);
  ASSERT_EQ(carried.highlight, 1);
  DioramaDemoFigure c = diorama_demo_figure(&carried, 0.73f, 0.0f);
  EXPECT_EQ(c.phase, DIORAMA_POSE_CARRIED);
  EXPECT_NEAR(c.scale, 1.22f + 0.26f, 1e-4f);
  float r = 1.0f / (0.5f * 1.15f + 1.0f);
  EXPECT_NEAR(c.stamp_scale[0], 0.82f * r, 1e-6f);
  EXPECT_FLOAT_EQ(c.outline[0], 1.0f);
  EXPECT_FLOAT_EQ(c.outline[1], 1.0f);
  // A level view leaves z alone; an elevated one moves the carried person.
  EXPECT_FLOAT_EQ(c.z, carried.z);
  DioramaDemoFigure raised = diorama_demo_figure(&carried, 0.73f, 0.6f);
  EXPECT_NE(raised.z, carried.z);
}

TEST(TutorialDemo, ViewFraming) {
  DioramaDemoView wide = diorama_demo_view(2.0f);
  EXPECT_FLOAT_EQ(wide.half_height, 0.975f);
  EXPECT_FLOAT_EQ(wide.half_width, 1.95f);
  EXPECT_FLOAT_EQ(wide.span, 2.0f);  // 2 (1.95 - 1.25) = 1.4, raised to 2
  EXPECT_FLOAT_EQ(wide.start_offset, 1.65f);
  EXPECT_FLOAT_EQ(wide.eye[1], 0.65f);
  DioramaDemoView very_wide = diorama_demo_view(6.0f);
  EXPECT_FLOAT_EQ(very_wide.half_height, 0.8f);
  EXPECT_FLOAT_EQ(very_wide.span, 4.5f);
  // The hand shrinks by the press: 0.3 of the height pressed, 1.18 x that
  // released.
  EXPECT_NEAR(diorama_demo_sprite_size(1.0f), 0.3f, 1e-6f);
  EXPECT_NEAR(diorama_demo_sprite_size(0.0f), 1.18f * 0.3f, 1e-6f);
}

}  // namespace

namespace {

// The demonstration's camera looks down on the track (a level view showed
// it as a line with the tied person a smudge on it) and holds the person at
// every moment of the loop inside the square card's picture.
TEST(TutorialDemo, TheCameraLooksDownAndHoldsThePersonAllLoopLong) {
  const float aspect = 1.0f;
  DioramaDemoView v = diorama_demo_view(aspect);
  DioramaDemoCamera c = diorama_demo_camera(&v, aspect);
  float dy = c.eye[1] - c.target[1];
  float dist = sqrtf((c.eye[0] - c.target[0]) * (c.eye[0] - c.target[0]) + dy * dy +
                     (c.eye[2] - c.target[2]) * (c.eye[2] - c.target[2]));
  EXPECT_NEAR(dy / dist, sinf(DIORAMA_DEMO_ELEVATION), 1e-4f);
  for (int k = 0; k < 53; ++k) {
    float T = 0.1f * float(k);
    tutorial_demo_state s = tutorial_demo_state_at(T, v.start_offset);
    if (s.stage == TUTORIAL_DEMO_STAGE_NONE) continue;
    SCOPED_TRACE(T);
    const float p[3] = {s.x, s.lift, s.z};
    float x, y;
    diorama_view_point(c.eye, c.target, p, &x, &y);
    float u = 0.5f + 0.5f * (x - c.center_x) / (aspect * c.half_height);
    float w = 0.5f - 0.5f * (y - c.center_y) / c.half_height;
    EXPECT_GT(u, 0.05f);
    EXPECT_LT(u, 0.95f);
    EXPECT_GT(w, 0.05f);
    EXPECT_LT(w, 0.95f);
  }
}

}  // namespace
