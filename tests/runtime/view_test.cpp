// The game view record and the ground projection of the scene camera.
#include <gtest/gtest.h>

#include <math.h>

#include "game/runtime/game_view.h"

namespace {

// Each row gives a framebuffer size and the record expected from it. The square case counts as
// portrait with the 52 degree elevation, while 1300x1000 is already landscape at 45. Height 0 has
// no ratio and must come out as 16:9 landscape.
TEST(ViewTest, RecordFromTheFramebufferSize) {
  struct Case {
    int w, h;
    float aspect, elevation;
    bool portrait;
  };
  const Case cases[] = {
      {1000, 1000, 1.0f, 52.0f, true},
      {1300, 1000, 1.3f, 45.0f, false},
      {1920, 1080, 16.0f / 9.0f, 45.0f, false},
      {1280, 0, 16.0f / 9.0f, 45.0f, false},
      {720, 1280, 0.5625f, 52.0f, true},
  };
  for (const Case& c : cases) {
    GameViewRecord v;
    game_view_compute(&v, c.w, c.h);
    EXPECT_FLOAT_EQ(v.aspect, c.aspect) << c.w << "x" << c.h;
    EXPECT_NEAR(v.elevation_deg, c.elevation, 1e-4f);
    EXPECT_EQ(v.portrait, c.portrait);
    EXPECT_NEAR(v.half_width, v.aspect * v.half_height, 1e-4f);
  }
}

TEST(ViewTest, GroundProjectionRoundTrip) {
  GameViewRecord v;
  game_view_compute(&v, 1280, 720);
  float x, z;
  // Pixel (640, 360) is the centre of 1280x720, so it must land on x = 0 and the target's z.
  ASSERT_TRUE(game_view_pointer_to_ground(&v, 1280, 720, 640.0f, 360.0f, &x, &z));
  EXPECT_NEAR(x, 0.0f, 1e-5f);
  EXPECT_NEAR(z, v.target_z, 1e-5f);
  ASSERT_TRUE(game_view_pointer_to_ground(&v, 1280, 720, 1280.0f, 360.0f, &x, &z));
  EXPECT_NEAR(x, -v.half_width, 1e-4f);  // screen right is world -x
  // A sign error made in both directions would cancel out in this round trip; the fixed checks
  // above catch it.
  const float points[][2] = {{0.0f, -7.75f}, {-6.0f, -0.6f}, {5.5f, 3.0f}, {-9.4f, 4.59f}};
  for (const auto& p : points) {
    float px, py;
    ASSERT_TRUE(game_view_ground_to_pointer(&v, 1280, 720, p[0], p[1], &px, &py));
    ASSERT_TRUE(game_view_pointer_to_ground(&v, 1280, 720, px, py, &x, &z));
    EXPECT_NEAR(x, p[0], 1e-4f);
    EXPECT_NEAR(z, p[1], 1e-4f);
  }
  // Only the refusal is checked here, not what x and z hold after it.
  EXPECT_FALSE(game_view_pointer_to_ground(&v, 0, 720, 1.0f, 1.0f, &x, &z));
  EXPECT_FALSE(game_view_pointer_to_ground(&v, 1280, 720, NAN, 1.0f, &x, &z));
}

}  // namespace
