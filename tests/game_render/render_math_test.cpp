// Scene render math without a window: the view record and the camera built
// from it, the pointer-to-ground mapping against the camera's own matrices,
// the uniform blocks byte for byte, the blended-list depth key, stain
// curves, the golden tint, the drag arrow, impact fragments, blades, the
// hand cursor and the decal batch.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "game/diorama/diorama.h"
#include "game/render/diorama_render.h"
#include "game/render/game_renderer.h"
#include "game/render/render_math.h"
#include "game/render/scene_motion.h"
#include "game/render/stain_decals.h"
#include "game/runtime/game_view.h"
#include "game/systems/kill_reactors.h"
#include "game/systems/track.h"

namespace {

struct ViewCase {
  const char* name;
  int w, h;
  bool portrait;
  float aspect, elevation, target_z, half_height, half_width;
};

// By hand from the formulas (d, s, e, h, l, then t, u, v, a, m). A window
// narrower than square frames the track: at 9:16 the half-width is 6.6 m
// and the bottom edge meets the ground at z = -10.5 (h = 4.2 / m - 1).
const ViewCase kViews[] = {
    {"16:9", 1280, 720, false, 1.777778f, 45.0f, 0.50148f, 6.67969f, 11.875f},
    {"4:3", 1024, 768, false, 1.333333f, 45.0f, 2.76864f, 8.90625f, 11.875f},
    {"1:1", 800, 800, true, 1.0f, 52.0f, -1.28484f, 10.4f, 10.4f},
    {"portrait 9:16", 720, 1280, true, 0.5625f, 52.0f, 4.38981f, 11.73333f, 6.6f},
};

TEST(RenderView, RecordMatchesTheFormulasAtEveryAspect) {
  for (const ViewCase& c : kViews) {
    SCOPED_TRACE(c.name);
    GameViewRecord v;
    game_view_compute(&v, c.w, c.h);
    EXPECT_EQ(v.portrait, c.portrait);
    EXPECT_NEAR(v.aspect, c.aspect, 1e-5f);
    EXPECT_NEAR(v.elevation_deg, c.elevation, 1e-4f);
    EXPECT_NEAR(v.target_z, c.target_z, 1e-4f);
    EXPECT_NEAR(v.half_height, c.half_height, 1e-4f);
    EXPECT_NEAR(v.half_width, c.half_width, 1e-4f);
  }
}

// A ground point through the camera's view-projection, to framebuffer pixels.
void project(const SceneCamera& cam, int w, int h, float x, float z, float* px, float* py) {
  const float p[3] = {x, 0.0f, z};
  float clip[4];
  render_mat4_point(cam.view_proj, p, clip);
  *px = (clip[0] / clip[3] * 0.5f + 0.5f) * float(w);
  *py = (0.5f - clip[1] / clip[3] * 0.5f) * float(h);
}

TEST(RenderView, PointerToGroundInvertsTheSceneCamera) {
  const float ground[][2] = {{0.0f, 0.0f}, {0.0f, -7.75f}, {6.0f, -0.6f}, {-5.5f, 3.0f}, {9.4f, 4.59f}};
  for (const ViewCase& c : kViews) {
    SCOPED_TRACE(c.name);
    GameViewRecord v;
    game_view_compute(&v, c.w, c.h);
    SceneCamera cam;
    scene_camera_compute(&v, &cam);
    EXPECT_NEAR(cam.eye[1], 40.0f * sinf(c.elevation * 3.14159265f / 180.0f), 1e-4f);
    for (const auto& g : ground) {
      float px, py, x, z;
      project(cam, c.w, c.h, g[0], g[1], &px, &py);
      ASSERT_TRUE(game_view_pointer_to_ground(&v, c.w, c.h, px, py, &x, &z));
      EXPECT_NEAR(x, g[0], 2e-3f) << g[0] << "," << g[1];
      EXPECT_NEAR(z, g[1], 2e-3f) << g[0] << "," << g[1];
    }
    // Screen right is world -x.
    float x, z;
    ASSERT_TRUE(game_view_pointer_to_ground(&v, c.w, c.h, float(c.w), float(c.h) * 0.5f, &x, &z));
    EXPECT_NEAR(x, -v.half_width, 1e-3f);
    EXPECT_NEAR(z, v.target_z, 1e-3f);
  }
}

TEST(RenderView, PointerToGroundFailsWhenItCannotProject) {
  GameViewRecord v;
  game_view_compute(&v, 1280, 720);
  float x = 0, z = 0;
  EXPECT_FALSE(game_view_pointer_to_ground(&v, 0, 720, 1, 1, &x, &z));
  EXPECT_FALSE(game_view_pointer_to_ground(&v, 1280, -1, 1, 1, &x, &z));
  GameViewRecord flat = v;
  flat.half_width = 0.0f;
  EXPECT_FALSE(game_view_pointer_to_ground(&flat, 1280, 720, 1, 1, &x, &z));
  flat = v;
  flat.half_height = -1.0f;
  EXPECT_FALSE(game_view_pointer_to_ground(&flat, 1280, 720, 1, 1, &x, &z));
  flat = v;
  flat.elevation_deg = 0.0f;  // sin e = 0: the camera looks along the ground
  EXPECT_FALSE(game_view_pointer_to_ground(&flat, 1280, 720, 1, 1, &x, &z));
}

std::vector<float> floats(const uint8_t* bytes, size_t n) {
  std::vector<float> f(n / 4);
  memcpy(f.data(), bytes, n);
  return f;
}

TEST(RenderBlocks, GlobalsLayout) {
  GameViewRecord v;
  game_view_compute(&v, 1280, 720);
  SceneCamera cam;
  scene_camera_compute(&v, &cam);
  uint8_t b[RENDER_GLOBALS_BYTES];
  render_globals_block(&cam, 12.5f, 1280, 720, b);
  std::vector<float> f = floats(b, sizeof b);
  EXPECT_EQ(memcmp(b, cam.view_proj, 64), 0);
  EXPECT_EQ(memcmp(b + 64, cam.view, 64), 0);
  EXPECT_EQ(memcmp(b + 128, cam.proj, 64), 0);
  const float tail[16] = {cam.eye[0], cam.eye[1], cam.eye[2], 0, 12.5f, 0, 0, 0, 1280, 720, 0, 0, 0.1f, 100.0f, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[48 + i], tail[i]) << i;
}

TEST(RenderBlocks, LightingByteForByte) {
  GameViewRecord v;
  game_view_compute(&v, 1280, 720);
  SceneCamera cam;
  scene_camera_compute(&v, &cam);
  uint8_t b[RENDER_LIGHTING_BYTES];
  render_lighting_block(cam.view, false, nullptr, b);
  // The light in view space: the view's rotation of the world direction.
  const float* m = cam.view;
  const float* l = kRenderLightDirection;
  float expect[24] = {
      m[0] * l[0] + m[4] * l[1] + m[8] * l[2], m[1] * l[0] + m[5] * l[1] + m[9] * l[2],
      m[2] * l[0] + m[6] * l[1] + m[10] * l[2], 0,
      m[4], m[5], m[6], 0,
      1.0f, 0.98f, 0.95f, 0.73f,
      0.55f, 0.68f, 1.0f, 0.3f,
      0.78f, 0.6f, 0.42f, 0.3f,
      0.92f, 0.94f, 1.0f, 0.18f,
  };
  EXPECT_EQ(memcmp(b, expect, sizeof b), 0);
  // The eye looks down at 45 degrees: up in view space is (0, cos, sin).
  EXPECT_NEAR(expect[5], 0.70710678f, 1e-5f);
  EXPECT_NEAR(expect[6], 0.70710678f, 1e-5f);
  // The diorama's brighter key, and its override only while w > 0.
  render_lighting_block(cam.view, true, nullptr, b);
  EXPECT_EQ(floats(b, sizeof b)[11], 1.5f);
  const float over[4] = {0.2f, 0.3f, 0.4f, 2.0f}, cleared[4] = {0.2f, 0.3f, 0.4f, 0.0f};
  render_lighting_block(cam.view, true, over, b);
  EXPECT_EQ(memcmp(b + 32, over, 16), 0);
  render_lighting_block(cam.view, true, cleared, b);
  EXPECT_EQ(floats(b, sizeof b)[11], 1.5f);
  render_lighting_block(cam.view, false, over, b);  // the scene ignores it
  EXPECT_EQ(floats(b, sizeof b)[11], 0.73f);
}

TEST(RenderBlocks, ShadowByteForByte) {
  SceneCamera light;
  shadow_camera_compute(&light);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(light.eye[i], (i == 1 ? 2.0f : 0.0f) + 32.0f * kRenderLightDirection[i], 1e-5f);
  uint8_t b[RENDER_SHADOW_BYTES];
  for (bool on : {true, false}) {
    render_shadow_block(light.view_proj, on, b);
    EXPECT_EQ(memcmp(b, light.view_proj, 64), 0);
    const float params[4] = {1.0f / 1024.0f, 0.0015f, 0.0f, on ? 1.0f : 0.0f};
    EXPECT_EQ(memcmp(b + 64, params, 16), 0);
  }
  // The scene's centre lies inside the light's box.
  const float p[3] = {0, 0, 0};
  float c[4];
  render_mat4_point(light.view_proj, p, c);
  EXPECT_LT(fabsf(c[0]), 1.0f);
  EXPECT_LT(fabsf(c[1]), 1.0f);
  EXPECT_LT(fabsf(c[2]), 1.0f);
}

TEST(RenderBlocks, DepthKeyPutsFarItemsFirst) {
  GameViewRecord v;
  game_view_compute(&v, 1280, 720);
  SceneCamera cam;
  scene_camera_compute(&v, &cam);
  const float near_p[3] = {0, 0, -7.0f}, far_p[3] = {0, 0, 4.0f}, eye_p[3] = {cam.eye[0], cam.eye[1], cam.eye[2]};
  EXPECT_LT(render_depth_key(&cam, far_p), render_depth_key(&cam, near_p));
  EXPECT_EQ(render_depth_key(&cam, eye_p), 0xFFFFull << 48);  // clamped to the near plane
  EXPECT_EQ(render_depth_key(&cam, near_p) & 0xFFFFFFFFFFFFull, 0u);
  EXPECT_NEAR(render_ground_compensation(45.0f), 0.17f, 1e-6f);
  EXPECT_EQ(render_ground_compensation(2.0f), 0.0f);
}

TEST(RenderMotion, StainCurves) {
  // Growth: from 0.18 at birth up to 1.08 at x = 0.72, settling to 1.
  EXPECT_NEAR(stain_growth(0.0f, false), 0.18f, 1e-6f);
  EXPECT_NEAR(stain_growth(0.72f * 0.34f, false), 1.08f, 1e-5f);
  EXPECT_NEAR(stain_growth(0.34f, false), 1.0f, 1e-5f);
  EXPECT_NEAR(stain_growth(5.0f, false), 1.0f, 1e-5f);
  EXPECT_EQ(stain_growth(0.0f, true), 1.0f);
  EXPECT_NEAR(stain_splash_weight(0.0f), 0.82f, 1e-6f);
  EXPECT_NEAR(stain_splash_weight(0.1f), 0.205f, 1e-6f);
  EXPECT_NEAR(stain_splash_scale(0.82f), 0.95f * 0.18f + 0.65f, 1e-6f);
  // Alpha: kept until 16 s, a smoothstep out to 20 s.
  DeathStain s = {};
  s.alpha = 0.8f;
  s.active = true;
  const struct {
    float age, alpha;
  } alphas[] = {{0.0f, 0.8f}, {16.0f, 0.8f}, {18.0f, 0.4f}, {19.0f, 0.8f * 0.15625f}, {20.0f, 0.0f}};
  for (const auto& a : alphas) {
    s.age = a.age;
    EXPECT_NEAR(kill_reactors_stain_alpha(&s), a.alpha, 1e-5f) << a.age;
  }
}

TEST(RenderMotion, GoldenTint) {
  const float head[3] = {0.62f, 0.61f, 0.59f};
  float c[4];
  track_golden_tint(head, 1.0f, c);
  EXPECT_NEAR(c[0], 1.0f, 1e-6f);
  EXPECT_NEAR(c[1], 0.732f, 1e-5f);
  EXPECT_NEAR(c[2], 0.2478f, 1e-5f);
  EXPECT_EQ(c[3], 1.0f);
  track_golden_tint(head, 0.0f, c);
  EXPECT_EQ(memcmp(c, head, sizeof head), 0);
}

TEST(RenderMotion, DragArrowNeedsRoomForItsShaft) {
  // Points straight out from the rails at the stop (theta = pi: (0, -4.6)).
  const struct {
    float distance;
    int32_t pieces;
  } cases[] = {{0.8f, 0}, {1.0f, 0}, {1.05f, 9}, {2.5f, 9}};
  for (const auto& c : cases) {
    ArrowPiece p[9];
    int32_t n = drag_arrow_layout(0.0f, -4.6f - c.distance, p);
    EXPECT_EQ(n, c.pieces) << c.distance;
    if (n == 9) {
      // The shaft runs towards the rails (+z here), the head 0.26 off the tip.
      EXPECT_NEAR(p[0].yaw, 0.0f, 1e-3f);
      float tip_z = -4.6f - c.distance + (c.distance - 0.42f);
      EXPECT_NEAR(hypotf(p[7].x, p[7].z - tip_z), 0.26f, 1e-3f);
      EXPECT_NEAR(p[6].z + p[6].scale[2] * 7.0f / 1.06f / 14.0f, tip_z, 0.02f);
    }
  }
}

TEST(RenderMotion, ImpactFragmentsFadeOutAtThreeQuartersOfASecond) {
  ImpactFragment f;
  for (int kind : {0, 1}) {
    impact_fragment(77, kind, 1.0f, 2.0f, 0.1f, 3, &f);
    EXPECT_TRUE(f.visible);
    EXPECT_GE(f.position[1], 0.02f);
    EXPECT_EQ(f.color[0], kind == 1 ? 0.17f : 0.62f);
    impact_fragment(77, kind, 1.0f, 2.0f, 0.75f, 3, &f);
    EXPECT_FALSE(f.visible);
    impact_fragment(77, kind, 1.0f, 2.0f, 3.0f, 3, &f);
    EXPECT_FALSE(f.visible);
  }
  // The same flash id and index always give the same fragment.
  ImpactFragment a, b;
  impact_fragment(5, 0, 0, 0, 0.3f, 2, &a);
  impact_fragment(5, 0, 0, 0, 0.3f, 2, &b);
  EXPECT_EQ(memcmp(a.position, b.position, sizeof a.position), 0);
  EXPECT_EQ(a.yaw, b.yaw);
  EXPECT_EQ(a.scale, b.scale);
}

TEST(RenderMotion, BladesAndCoinsAndTram) {
  EXPECT_FALSE(blades_shown(0.002f, 1.2f));
  EXPECT_TRUE(blades_shown(0.0021f, 1.2f));
  EXPECT_FALSE(blades_shown(1.0f, 0.0f));
  CoinPose c;
  coin_burst_out(0x1234, 1.0f, 2.0f, 0.0f, 0, 10, &c);
  EXPECT_NEAR(c.position[0], 1.0f, 1e-6f);
  EXPECT_NEAR(c.position[1], 0.58f, 1e-6f);
  EXPECT_FALSE(c.finished);
  coin_burst_out(0x1234, 1.0f, 2.0f, 0.32f, 0, 10, &c);
  EXPECT_TRUE(c.finished);
  TramPose p;
  tram_body_pose(3.0f, 0.0f, 0.5f, 1.0f, 0.0f, &p);  // standing still: no sway
  EXPECT_EQ(p.body_y, 0.14f);
  EXPECT_EQ(p.lean, 0.0f);
  tram_body_pose(3.0f, 30.0f, 0.0f, 1.0f, 0.0f, &p);  // fast in the far curve: the lean caps
  EXPECT_NEAR(fabsf(p.lean), 0.043633234f, 1e-7f);
}

TEST(RenderMotion, HandCursorJumpsThenFollows) {
  HandCursorState s = {};
  hand_cursor_step(&s, true, 2.0f, 1.0f, 2, 1.0f / 60.0f);
  EXPECT_EQ(s.x, 2.0f);
  EXPECT_EQ(s.grip, 1.0f);
  hand_cursor_step(&s, true, 4.0f, 1.0f, 2, 1.0f / 60.0f);
  EXPECT_NEAR(hypotf(s.x - 4.0f, s.z - 1.0f), 0.18f, 1e-4f);  // held within 0.18
  hand_cursor_step(&s, false, 4.0f, 1.0f, 2, 1.0f / 60.0f);
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_FALSE(s.was_visible);
}

TEST(RenderStains, DecalCutsTheTrackAndAFullBatchRefuses) {
  // Two track-bed-like pieces side by side; a stain over their seam.
  DecalSurface s[2] = {};
  for (int i = 0; i < 2; ++i) {
    float cx = i ? 0.5f : -0.5f;
    s[i] = {{cx, 0.016f, 0.0f}, {0.5f, 0, 0}, {0, 0, 0.5f}, {0, 1, 0}, {{cx - 0.5f, -0.5f}, {cx + 0.5f, -0.5f},
                                                                       {cx + 0.5f, 0.5f}, {cx - 0.5f, 0.5f}}};
  }
  static DecalMesh mesh;
  decal_cut(s, 2, 0.0f, 0.0f, 0.3f, 0.3f, 0.2f, &mesh);
  EXPECT_FALSE(mesh.overflow);
  ASSERT_GE(mesh.vertex_count, 6u);
  for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
    const float* v = mesh.vertices + i * 8;
    EXPECT_GE(v[6], -1e-5f);
    EXPECT_LE(v[6], 1.0f + 1e-5f);
    EXPECT_GE(v[7], -1e-5f);
    EXPECT_LE(v[7], 1.0f + 1e-5f);
  }
  static StainBatch batch;
  stains_clear(&batch);
  ASSERT_TRUE(stains_add(&batch, &mesh, 2, true, 0.7f, 0.0004f));
  EXPECT_NEAR(batch.vertices[0].position[1], 0.016f + 0.0024f, 1e-6f);
  EXPECT_EQ(batch.vertices[0].style[3], 0.0f);  // low surface: no sheen
  // A decal of 8 vertices when 98 300 are already in use is refused.
  static DecalMesh eight;
  eight = {};
  eight.vertex_count = 8;
  eight.index_count = 18;
  batch.vertex_count = 98300;
  batch.index_count = 0;
  EXPECT_FALSE(stains_add(&batch, &eight, 0, false, 1.0f, 0.0f));
  EXPECT_EQ(batch.vertex_count, 98300u);
  batch.vertex_count = 98296;
  EXPECT_TRUE(stains_add(&batch, &eight, 0, false, 1.0f, 0.0f));
  // Far from every piece: nothing is cut.
  decal_cut(s, 2, 30.0f, 0.0f, 0.0f, 0.3f, 0.3f, &mesh);
  EXPECT_EQ(mesh.vertex_count, 0u);
}

TEST(RenderSegments, UnknownNamesHaveNoTime) {
  EXPECT_EQ(game_render_gpu_ms("other"), -1.0f);
  EXPECT_EQ(game_render_gpu_samples("other"), 0u);
  EXPECT_EQ(game_render_gpu_ms(nullptr), -1.0f);
  EXPECT_EQ(game_render_gpu_ms("scene"), -1.0f);  // nothing measured yet
}

}  // namespace

// The diorama's used area: the requested size within 320 x 240 (160 x 64 for
// the tutorial's demonstration) and the 1200 x 900 target.
// A card's picture smaller than the minimum is drawn larger in the same
// shape: a long, low picture (the choice card at 1280 x 720 asks for about
// 600 x 155) was stretched to 600 x 240 and shown squashed to two thirds.
TEST(DioramaUsedArea, ClampsToTheModesMinimumAndTheTargetKeepingTheShape) {
  struct Case {
    uint32_t want_w, want_h;
    int32_t mode;
    uint32_t w, h;
  } cases[] = {
      {640, 480, DIORAMA_MODE_CHOICE, 640, 480},  {100, 50, DIORAMA_MODE_CHOICE, 480, 240},
      {600, 155, DIORAMA_MODE_CHOICE, 929, 240},  {100, 50, DIORAMA_MODE_DEMO, 160, 80},
      {5000, 2000, DIORAMA_MODE_TRAM, 1200, 480}, {1200, 100, DIORAMA_MODE_TRAM, 1200, 240},
      {0, 0, DIORAMA_MODE_TRAM, 320, 240},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    diorama_used_size(c.want_w, c.want_h, c.mode, &w, &h);
    EXPECT_EQ(w, c.w) << c.want_w << " x " << c.want_h << " mode " << c.mode;
    EXPECT_EQ(h, c.h) << c.want_w << " x " << c.want_h << " mode " << c.mode;
  }
}
