#include "game/diorama/diorama_view.h"

#include <gtest/gtest.h>
#include <math.h>

#include "game/diorama/diorama.h"

namespace {

// Where a point lands in the window: 0-1 across and down from the top.
struct Spot {
  float x, y;
};
Spot spot(const float eye[3], const float target[3], const DioramaFrame& f, float aspect, const DioramaFitPoint& p) {
  const float w[3] = {p.x, p.y, p.z};
  float vx, vy;
  diorama_view_point(eye, target, w, &vx, &vy);
  return {0.5f + 0.5f * (vx - f.center_x) / (aspect * f.half_height), 0.5f - 0.5f * (vy - f.center_y) / f.half_height};
}

// Every point of a mode with its clearance stays inside the picture, for the
// shapes the cards lay out (the choice card from 800 x 450 to 1280 x 720,
// portrait and square pictures), and the window is no larger than it must
// be: some point reaches its margin.
TEST(DioramaFit, EveryPointKeepsItsClearanceAndTheWindowIsTight) {
  struct Case {
    int32_t mode;
    float aspect;
  } cases[] = {{DIORAMA_MODE_CHOICE, 1.33f}, {DIORAMA_MODE_CHOICE, 1.5f}, {DIORAMA_MODE_CHOICE, 2.05f},
               {DIORAMA_MODE_CHOICE, 3.87f}, {DIORAMA_MODE_TRAM, 1.0f},    {DIORAMA_MODE_TRAM, 2.45f},
               {DIORAMA_MODE_TRAM, 1.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " aspect " << c.aspect);
    DioramaFitPoint pts[DIORAMA_FIT_POINT_CAP];
    float eye[3] = {-6.5f, 5.8f, 4.2f}, target[3] = {0, 0, 0.55f};
    DioramaFitMargins m = {0.06f, 0.06f, 0.15f};
    int32_t n;
    if (c.mode == DIORAMA_MODE_CHOICE) {
      diorama_choice_eye(c.aspect, eye);
      target[2] = 0;
      m = {0.04f, 0.04f, 0.04f};
      n = diorama_choice_points(false, pts, DIORAMA_FIT_POINT_CAP);
    } else {
      n = diorama_tram_points(c.aspect, pts, DIORAMA_FIT_POINT_CAP);
    }
    ASSERT_GT(n, 8);
    DioramaFrame f = diorama_fit(eye, target, pts, n, c.aspect, m);
    ASSERT_GT(f.half_height, 0.1f);
    float slack = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
      Spot s = spot(eye, target, f, c.aspect, pts[i]);
      // Clearances are shares of the height: across, they are that much
      // divided by the aspect.
      float cx = (pts[i].pad + m.side) / c.aspect, top = pts[i].pad + m.top, bottom = pts[i].pad + m.bottom;
      EXPECT_GE(s.x, cx - 1e-3f) << i;
      EXPECT_LE(s.x, 1.0f - cx + 1e-3f) << i;
      EXPECT_GE(s.y, top - 1e-3f) << i;
      EXPECT_LE(s.y, 1.0f - bottom + 1e-3f) << i;
      slack = fminf(slack, fminf(fminf(s.x - cx, 1.0f - cx - s.x), fminf(s.y - top, 1.0f - bottom - s.y)));
    }
    EXPECT_LT(slack, 0.01f) << "a smaller window would do";
  }
}

// The fork's lever keeps room for the card's target ring at the smallest
// card (800 x 450 lays its picture out about 300 x 150): a fixed window cut
// the ring by the picture's right edge.
TEST(DioramaFit, TheLeverRingStaysInsideTheSmallCard) {
  const float aspect = 2.0f;
  float eye[3], target[3] = {0, 0, 0};
  diorama_choice_eye(aspect, eye);
  DioramaFitPoint pts[DIORAMA_FIT_POINT_CAP];
  int32_t n = diorama_choice_points(false, pts, DIORAMA_FIT_POINT_CAP);
  DioramaFrame f = diorama_fit(eye, target, pts, n, aspect, {0.04f, 0.04f, 0.04f});
  float lx, lz;
  diorama_lever_position(false, &lx, &lz);
  Spot s = spot(eye, target, f, aspect, {lx, 0.55f, lz, 0.0f});
  const float ring = 14.0f / 150.0f;  // the ring's radius against the picture's height
  EXPECT_GE(s.x, ring / aspect);
  EXPECT_LE(s.x, 1.0f - ring / aspect);
  EXPECT_GE(s.y, ring);
  EXPECT_LE(s.y, 1.0f - ring);
}

TEST(DioramaFit, NoPointsOrNoAspectGiveTheUnitWindow) {
  const float eye[3] = {0, 5, 5}, target[3] = {0, 0, 0};
  DioramaFitPoint p = {1, 0, 0, 0};
  DioramaFrame a = diorama_fit(eye, target, nullptr, 0, 2.0f, {0, 0, 0});
  DioramaFrame b = diorama_fit(eye, target, &p, 1, 0.0f, {0, 0, 0});
  EXPECT_FLOAT_EQ(a.half_height, 1.0f);
  EXPECT_FLOAT_EQ(b.half_height, 1.0f);
}

// The fork's view turns from the three-quarter view to the side view with
// the picture's shape; the tram turns its side to long pictures.
TEST(DioramaFit, TheViewsTurnWithThePicturesShape) {
  float eye[3];
  diorama_choice_eye(1.5f, eye);
  EXPECT_NEAR(eye[0], -7.25f, 0.02f);
  EXPECT_NEAR(eye[1], 4.15f, 0.02f);
  EXPECT_NEAR(eye[2], 7.35f, 0.02f);
  diorama_choice_eye(4.0f, eye);
  EXPECT_NEAR(eye[0], 0.0f, 1e-4f) << "the side view looks across the main line";
  EXPECT_GT(eye[1], 6.0f);
  EXPECT_FLOAT_EQ(diorama_tram_yaw(1.0f), DIORAMA_TRAM_PREVIEW_YAW);
  EXPECT_NEAR(diorama_tram_yaw(2.5f), 0.05f, 1e-6f);
}

}  // namespace
