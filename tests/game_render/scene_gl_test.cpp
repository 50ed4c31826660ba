// GL (llvmpipe under xvfb-run): the scene built from the game's own pack on a
// new game, drawn with every indicator and effect switched on at once -
// golden rails and sparks, blades, boxes, impact fragments, coins, a stain,
// the player's drag and hand, automatic hands, a marked person - without a graphics error,
// with the golden glow on the rails, and the picture written to
// build/captures/scene_objects.ppm to look at. With the scene flag off only
// the paper clear is drawn.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/blob.h"
#include "engine/gfx/capture.h"
#include "game/render/postfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/atlas.h"
#include "engine/render/material.h"
#include "engine/render/shapes.h"
#include "engine/render/sprite.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "game/events/game_events.h"
#include "game/diorama/diorama.h"
#include "game/render/diorama_render.h"
#include "game/render/game_renderer.h"
#include "game/render/people_internal.h"
#include "game/render/people_render.h"
#include "game/render/scene.h"
#include "game/systems/walker_pose.h"
#include "game/runtime/game_app.h"
#include "game/save/storage.h"
#include "tests/gfx/gl_fixture.h"

namespace {

GameApp g_app;

int64_t fixed_wall(void*) { return 1767225600000LL; }

class SceneGl : public GlGfx {
 protected:
  void SetUp() override {
    GlGfx::SetUp();
    if (HasFatalFailure()) return;
    qv_resource_io_file_init();
    qv_resource_init();
    qv_resource_set_budget(0.0f);
    qv_resource_set_type_callbacks(QV_RESOURCE_SHADER, qv_gfx_activate_shader, qv_gfx_deactivate_shader);
    qv_resource_set_type_callbacks(QV_RESOURCE_MESH, qv_gfx_activate_mesh, qv_gfx_deactivate_mesh);
    qv_resource_set_type_callbacks(QV_RESOURCE_TEXTURE, qv_gfx_activate_texture, qv_gfx_deactivate_texture);
    qv_atlas_init();  // the demonstration's hand comes from the screens' atlas
    ASSERT_EQ(qv_sprite_renderer_init(nullptr), QV_SPRITE_RENDERER_OK);
    qv_material_store_init(26);
    // A save folder of this test's own, named before the save system starts
    // (it settles on its folder then): the game claims the folder it plays
    // in, and the player's real one may be in use.
    char root[1024];
    ASSERT_TRUE(qv_platform_make_temp_dir("scene_gl", root, sizeof root));
    save_root = root;
    ASSERT_TRUE(game_storage_set_root_override(root, nullptr, 0));
    game_events_init();
    game_app_install_events();
    game_app_register_documents();
    game_runtime_set_wall_clock(fixed_wall, nullptr);
    game_app_reset(&g_app);
    game_view_compute(&g_app.view, 1280, 720);
    game_app_build_state(&g_app, true, nullptr);
    g_app.started = true;
    ASSERT_TRUE(game_render_prepare_resources());
    ASSERT_TRUE(game_render_init(&renderer));
    const uint32_t pack = qv_pack_id("game");
    ASSERT_EQ(qv_resource_mount(pack, 100), 0);
    ASSERT_EQ(qv_resource_load_file(pack, QV_TEST_GAME_PACK), 0);
    ASSERT_TRUE(game_render_scene_setup(&g_app));
    for (int i = 0; i < 1000 && !game_render_scene_ready(&renderer, &g_app); ++i) {
      qv_resource_poll();
      qv_material_refresh_all();
      qv_platform_sleep_ms(2);
    }
    ASSERT_TRUE(game_render_scene_ready(&renderer, &g_app));
  }
  void TearDown() override {
    // The save system lets go of its folder (Windows keeps a folder whose
    // lock file is open) before the folder goes.
    game_app_shutdown_state(&g_app, true);
    game_render_shutdown(&renderer);
    qv_sprite_renderer_shutdown();
    qv_material_store_shutdown();
    qv_resource_shutdown();
    qv_atlas_shutdown();
    qv_resource_io_file_shutdown();
    game_app_uninstall_events();
    game_events_shutdown();
    GlGfx::TearDown();
    if (!save_root.empty()) std::filesystem::remove_all(save_root);
  }
  // One frame into the window; the scene image is captured to `path`.
  void frame(const GameInput& input, bool scene, const std::string& path) {
    ASSERT_TRUE(game_render_begin_frame(&renderer));
    capture_arm_scene(path.c_str());
    game_render_frame(&renderer, &g_app, &input, true, scene);
    qv_gfx_end_frame();
  }
  GameRenderer renderer;
  std::string save_root;
};

// No input, a 1280 x 720 framebuffer.
GameInput window_input() {
  GameInput input = {};
  input.framebuffer_width = 1280;
  input.framebuffer_height = 720;
  return input;
}

// The folder for the pictures to look at, made when missing.
std::string capture_dir() {
  const std::string dir = QV_TEST_CAPTURE_DIR;
  qv_platform_make_dirs(dir.c_str(), nullptr, 0);
  return dir;
}

size_t header_size() { return std::string("P6\n1280 720\n255\n").size(); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SceneGl, EveryObjectDrawsTogetherAndTheRailsGlowGolden) {
  GameWorld* w = &g_app.world;
  GameSim* sim = &g_app.sim;
  w->golden_glow = 1.0f;
  w->blades_glow = 1.0f;
  sim->snapshot.blade_radius = 1.5f;
  w->box_count = 2;
  w->box[0] = {1, 2.0f, 1.0f, 1.0f, 0};
  w->box[1] = {2, -2.5f, -1.5f, 1.0f, 1};
  sim->flashes.flash[0] = {9, 1.0f, -2.0f, 0.2f, 0, true};
  sim->bursts.burst[0] = {77, -1.0f, 1.5f, 0.1f, 10, true};
  DeathStain& st = sim->stains.active[0];
  st = {};
  st.active = true;
  st.cx = 5.9f, st.cz = -0.6f;  // on the rails at theta = pi / 2
  st.size1 = st.size2 = 1.0f;
  st.alpha = 1.0f;
  st.age = 0.1f;
  st.serial = 1;
  w->hand[0].shown = true;
  w->hand[0].model = 1;
  w->hand[0].x = -3.0f, w->hand[0].y = 1.2f, w->hand[0].z = 1.0f;
  w->hand[0].scale = 1.0f;
  w->pointer_x = 3.0f, w->pointer_z = 0.5f;
  w->drag.active = true;
  w->drag.count = 1;
  // A marked person in the middle of the plaza, with its reticle.
  w->people.marked[2] = true;
  w->people.phase[2] = PHASE_WANDER;
  w->people.x[2] = -1.8f, w->people.z[2] = 0.2f, w->people.lift[2] = 0.0f;
  GameInput input = window_input();
  input.pointer[0].active = true;
  input.pointer[0].mouse = true;
  input.pointer[0].x = 400, input.pointer[0].y = 300;
  const std::string dir = capture_dir();
  const std::string path = dir + "/scene_objects.ppm";
  for (int i = 0; i < 3; ++i) {
    frame(input, true, path);
    w->clock += 1.0f / 60.0f;
  }
  std::string errors;
  for (const gfxtest::LogLine& l : log.lines)
    if (l.level >= QV_LOG_WARN) errors += l.tag + ": " + l.text + "\n";
  EXPECT_EQ(errors, "") << "no warnings or errors while drawing";
  std::string ppm = read_file(path);
  const std::string header = "P6\n1280 720\n255\n";
  ASSERT_EQ(ppm.size(), header.size() + 2764800u);
  size_t golden = 0;
  for (size_t i = header.size(); i + 2 < ppm.size(); i += 3) {
    int r = uint8_t(ppm[i]), g = uint8_t(ppm[i + 1]), b = uint8_t(ppm[i + 2]);
    if (r > 200 && g > 120 && g < 215 && b < 110) ++golden;
  }
  EXPECT_GT(golden, 1500u) << "golden rails and sparks";
  // Without the scene flag: only the paper.
  const std::string off = dir + "/scene_off.ppm";
  frame(input, false, off);
  ppm = read_file(off);
  ASSERT_EQ(ppm.size(), header.size() + 2764800u);
  size_t other = 0;
  for (size_t i = header.size(); i + 2 < ppm.size(); i += 3)
    if (uint8_t(ppm[i]) != 230 || uint8_t(ppm[i + 1]) != 227 || uint8_t(ppm[i + 2]) != 219) ++other;
  EXPECT_EQ(other, 0u);
}

// After a lost and restored context the renderer re-activates the pack
// resources, rebuilds its buffers, the mesh renderer, the stains and the
// shadow map, and the next frames draw the same picture as before.
TEST_F(SceneGl, AContextRestoreRebuildsTheSceneAsItWas) {
  GameInput input = window_input();
  const std::string dir = capture_dir();
  const std::string before = dir + "/scene_before_restore.ppm", after = dir + "/scene_after_restore.ppm";
  frame(input, true, before);
  qv_gfx_simulate_context_loss(true, 0);
  EXPECT_FALSE(game_render_begin_frame(&renderer));
  qv_gfx_end_frame();
  qv_gfx_simulate_context_loss(false, 0);
  log.clear();
  for (int i = 0; i < 3; ++i) frame(input, true, after);
  EXPECT_TRUE(game_render_scene_ready(&renderer, &g_app));
  std::string a = read_file(before), b = read_file(after);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 2764800u);
  size_t differ = 0;
  for (size_t i = 16; i < a.size(); ++i)
    if (abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) > 8) ++differ;
  EXPECT_LT(differ, a.size() / 200) << "the restored scene looks as before";
  std::string errors;
  for (const gfxtest::LogLine& l : log.lines)
    if (l.level >= QV_LOG_ERROR) errors += l.tag + ": " + l.text + "\n";
  EXPECT_EQ(errors, "");
}

// The light never moves, so the shadow map is drawn again only when a
// caster moved: a frame of the same scene draws fewer calls and the same
// picture; a hand that moves brings the shadow pass back.
TEST_F(SceneGl, TheShadowMapIsRedrawnOnlyWhenACasterMoves) {
  GameWorld* w = &g_app.world;
  w->hand[0].shown = true;
  w->hand[0].model = 1;
  w->hand[0].x = -3.0f, w->hand[0].y = 1.2f, w->hand[0].z = 1.0f;
  w->hand[0].scale = 1.0f;
  GameInput input = window_input();
  const std::string dir = capture_dir();
  const std::string first = dir + "/shadow_first.ppm", again = dir + "/shadow_again.ppm";
  uint32_t draws[3];
  frame(input, true, first);
  draws[0] = qv_gfx_get_frame_stats().draw_calls;
  frame(input, true, again);
  draws[1] = qv_gfx_get_frame_stats().draw_calls;
  w->hand[0].x = -2.0f;
  frame(input, true, dir + "/shadow_moved.ppm");
  draws[2] = qv_gfx_get_frame_stats().draw_calls;
  EXPECT_LT(draws[1], draws[0]) << "nothing moved: no shadow pass";
  EXPECT_EQ(draws[2], draws[0]) << "the hand moved: the shadow pass again";
  EXPECT_EQ(read_file(first), read_file(again)) << "the same picture from the map drawn before";
}

// The scene goes through the ink pass, which grades the image itself while
// depth of field is off; with it on, the compositor grades instead and the
// picture stays the same where everything is in focus. Without the ink the
// scene goes straight to the window, ungraded and without lines.
TEST_F(SceneGl, InkGradesWithoutDepthOfFieldAndTheCompositorTakesOverWithIt) {
  GameInput input = window_input();
  const std::string dir = capture_dir();
  const std::string ink = dir + "/scene_ink.ppm", dof = dir + "/scene_dof.ppm", direct = dir + "/scene_direct.ppm";
  frame(input, true, ink);
  frame(input, true, ink);
  uint32_t targets = qv_gfx_live_count(QV_GFX_KIND_RENDER_TARGET);
  postfx_settings_get(POSTFX_DOF)->active = 1;
  frame(input, true, dof);
  frame(input, true, dof);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_RENDER_TARGET), targets + 1) << "the compositor's target";
  postfx_ink_set_strength(0.0f);
  frame(input, true, direct);
  std::string a = read_file(ink), b = read_file(dof), c = read_file(direct);
  ASSERT_EQ(a.size(), header_size() + 2764800u);
  ASSERT_EQ(b.size(), a.size());
  ASSERT_EQ(c.size(), a.size());
  // The middle of the picture: the plaza, in focus.
  auto mean_difference = [](const std::string& x, const std::string& y) {
    double sum = 0;
    size_t n = 0;
    for (int row = 260; row < 460; ++row)
      for (int col = 400; col < 880; ++col) {
        size_t i = header_size() + (size_t(row) * 1280 + col) * 3;
        for (int k = 0; k < 3; ++k) sum += abs(int(uint8_t(x[i + k])) - int(uint8_t(y[i + k])));
        n += 3;
      }
    return sum / double(n);
  };
  EXPECT_LT(mean_difference(a, b), 2.0) << "both paths grade alike";
  EXPECT_GT(mean_difference(a, c), 4.0) << "the direct path is neither inked nor graded";
  std::string errors;
  for (const gfxtest::LogLine& l : log.lines)
    if (l.level >= QV_LOG_WARN) errors += l.tag + ": " + l.text + "\n";
  EXPECT_EQ(errors, "");
}

// The half-size quality draws the scene into an ink image of half the
// window's sides and the same picture comes out at the window's size, a
// little coarser; full quality brings the window-sized image back.
TEST_F(SceneGl, HalfQualityDrawsTheSceneAtHalfSize) {
  GameInput input = window_input();
  const std::string dir = capture_dir();
  const std::string full = dir + "/scene_quality_full.ppm", half = dir + "/scene_quality_half.ppm";
  frame(input, true, full);
  game_render_set_quality(GAME_RENDER_QUALITY_HALF);
  frame(input, true, half);
  EXPECT_TRUE(game_render_half_size());
  EXPECT_EQ(postfx_ink_scale(), 0.5f);
  uint32_t w = 0, h = 0;
  qv_gfx_texture_size(qv_gfx_render_target_texture(postfx_ink_target(1280, 720)), &w, &h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 360u);
  game_render_set_quality(GAME_RENDER_QUALITY_FULL);
  frame(input, true, dir + "/scene_quality_full_again.ppm");
  EXPECT_EQ(postfx_ink_scale(), 1.0f);
  std::string a = read_file(full), b = read_file(half);
  ASSERT_EQ(a.size(), header_size() + 2764800u);
  ASSERT_EQ(b.size(), a.size());
  double sum = 0;
  for (size_t i = header_size(); i < a.size(); ++i) sum += abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  double mean = sum / double(a.size() - header_size());
  EXPECT_GT(mean, 0.0) << "a coarser picture";
  EXPECT_LT(mean, 8.0) << "of the same scene";
}

// A shadow blob darkens what lies under it but leaves the alpha there, the
// object class the ink pass reads: a plain surface (class 2) keeps its class
// under a person's stamp, so no ink contour follows the shadow's edge.
TEST_F(SceneGl, AShadowStampLeavesTheObjectClassUnderIt) {
  GameWorld* w = &g_app.world;
  ASSERT_GT(w->person_count, 0);
  w->people.x[0] = 2.0f, w->people.z[0] = 1.0f, w->people.lift[0] = 0.0f;
  w->people.phase[0] = PHASE_WANDER;
  GameInput input = window_input();
  ASSERT_TRUE(game_render_begin_frame(&renderer));
  game_render_frame(&renderer, &g_app, &input, true, true);
  ASSERT_TRUE(people_render_stamp_shown(0));
  // The stamp again, alone, over a surface of class 2 (alpha 0.8) with the
  // scene's camera still bound.
  qv_render_target t = target(1280, 720);
  qv_pass_desc pass = {t, {0.8f, 0.8f, 0.8f, 0.8f}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_draw_item item[1];
  SceneDrawList list = {item, 0, 1, "stamp"};
  SceneCamera cam;
  scene_camera_compute(&g_app.view, &cam);
  scene_list_add_blended(&list, people_render_stamp(0), &cam);
  ASSERT_EQ(list.count, 1u);
  qv_mesh_renderer_submit(list.items, list.count);
  std::vector<uint8_t> px = read(1280, 720);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  float clip[4];
  render_mat4_point(cam.view_proj, qv_transform_position(people_render_stamp(0)), clip);
  int cx = int((clip[0] / clip[3] * 0.5f + 0.5f) * 1280), cy = int((0.5f - clip[1] / clip[3] * 0.5f) * 720);
  const uint8_t* at = &px[(size_t(cy) * 1280 + cx) * 4];
  EXPECT_LT(at[0], 190) << "the stamp darkens the surface";
  EXPECT_NEAR(at[3], 204, 1) << "and leaves its alpha (0.8) as it was";
}

// The debug overlay's world lines are drawn over the scene image (the
// track's centre line among them), and only while the switch is on.
TEST_F(SceneGl, TheDebugOverlayDrawsTheWorldLines) {
  ASSERT_TRUE(qv_shapes_init());
  GameInput input = window_input();
  frame(input, true, "");
  uint32_t before = qv_shapes_stats().line_draws;
  EXPECT_EQ(before, 0u) << "no lines while the switch is off";
  game_render_set_debug_overlay(true);
  const std::string dir = capture_dir();
  frame(input, true, dir + "/scene_debug_lines.ppm");  // to look at
  EXPECT_GT(qv_shapes_stats().line_draws, before);
  game_render_set_debug_overlay(false);
  qv_shapes_shutdown();
}

// A box keeps its place for its whole life: when another box opens, the
// boxes after it in the live list stay where and how they stood.
TEST_F(SceneGl, ABoxKeepsItsPlaceWhenAnotherOpens) {
  GameWorld* w = &g_app.world;
  GameInput input = window_input();
  w->box_count = 2;
  w->box[0] = {1, 2.0f, 1.0f, 1.0f, 0};
  w->box[1] = {2, -2.5f, -1.5f, 1.0f, 5};
  frame(input, true, "");
  qv_entity kept = scene_objects_box_body(5), opened = scene_objects_box_body(0);
  float where[3], turn[4];
  memcpy(where, qv_transform_position(kept), sizeof where);
  memcpy(turn, qv_transform_rotation(kept), sizeof turn);
  EXPECT_NEAR(where[0], -2.5f, 1e-5f);
  EXPECT_NEAR(where[2], -1.5f, 1e-5f);
  // The first box opens: the live list holds the second alone.
  w->box_count = 1;
  w->box[0] = {2, -2.5f, -1.5f, 1.0f, 5};
  frame(input, true, "");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(qv_transform_position(kept)[k], where[k]) << k;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(qv_transform_rotation(kept)[k], turn[k]) << k;
  EXPECT_EQ(qv_transform_scale(opened)[0], 0.0f) << "the opened box's place is empty";
}

// The drag-reach ring follows the pointer over the scene, but after a drop
// it waits for the pointer to move (left where the people were let go, it
// read as a mark on the rails); a pointer gone off the window takes the ring
// and the hand cursor with it.
TEST_F(SceneGl, TheReachRingWaitsAfterADropAndLeavesWithThePointer) {
  GameInput input = {};
  input.framebuffer_width = 1280;
  input.framebuffer_height = 720;
  GameInputPointer& p = input.pointer[0];
  p.active = p.mouse = true;
  p.x = 640, p.y = 420;
  g_app.world.feature[WORLD_FEATURE_SCENE_INPUT] = 1;
  frame(input, true, "");
  EXPECT_TRUE(scene_objects_ring_shown());
  g_app.world.drag.active = true;
  g_app.world.drag.count = 1;
  frame(input, true, "");
  EXPECT_TRUE(scene_objects_ring_shown()) << "while carrying";
  g_app.world.drag = CrowdDrag{};
  p.dx = 4;  // the release's own frame may move
  frame(input, true, "");
  EXPECT_FALSE(scene_objects_ring_shown()) << "dropped";
  p.dx = 0;
  frame(input, true, "");
  EXPECT_FALSE(scene_objects_ring_shown()) << "the pointer rests";
  EXPECT_TRUE(scene_objects_cursor_shown());
  p.dy = -2;
  frame(input, true, "");
  EXPECT_TRUE(scene_objects_ring_shown()) << "the pointer moved";
  p.x = -1, p.y = -1;  // how the window reports a cursor that left it
  frame(input, true, "");
  EXPECT_FALSE(scene_objects_ring_shown());
  EXPECT_FALSE(scene_objects_cursor_shown());
}

// The showcase's six miniature people stand on its table: their rows hold
// the tied pose while it rests, and they go into the scene's list with the
// body material and mesh.
TEST_F(SceneGl, TheShowcasePeopleAreDrawnOnTheTable) {
  GameInput input = window_input();
  frame(input, true, "");
  WalkerPose tied;
  walker_pose_build(PHASE_TIED, 0.0f, 0.0f, 1.0f, 0, nullptr, &tied);
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    qv_entity e = scene_objects_showcase_person(i);
    ASSERT_NE(e, 0u);
    const float* p = qv_transform_position(e);
    EXPECT_LT(fabsf(p[0]), 0.56f);
    EXPECT_LT(fabsf(p[2]), 0.37f);
    EXPECT_GT(p[1], 0.19f) << "on the table top";
    EXPECT_EQ(*qv_mesh_component_ref(e), people_mesh_value(PEOPLE_MESH_BODY_STANDARD));
    EXPECT_EQ(*qv_material_component_ref(e), people_render_material(PEOPLE_MAT_SKIN_PEOPLE_V3));
    const float* row = people_render_bone_row(PEOPLE_ROW_SHOWCASE + i);
    if (i == 0) {
      for (int k = 0; k < PEOPLE_ROW_FLOATS; ++k) EXPECT_NEAR(row[k], tied.m[k], 1e-5f) << k;
    }
  }
}

}  // namespace

// The choice diorama: with the request cleared nothing goes into its target;
// in mode 0 the fork is drawn there and the preview blit shows it in the
// window rectangle - the red tram and both branch strips in their colours,
// branch B brighter when highlighted - and the lever hint anchor comes back.
struct DioramaCounts {
  size_t red, blue, bright_blue;
};

DioramaCounts diorama_counts(const std::vector<uint8_t>& px) {
  DioramaCounts c = {0, 0, 0};
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    int r = px[i], g = px[i + 1], b = px[i + 2];
    if (r > 140 && g < 90 && b < 90) ++c.red;
    if (b > r + 50 && b > 90) ++c.blue;
    if (b > r + 50 && b > 170) ++c.bright_blue;
  }
  return c;
}

// The interface's part: the picture's element (x, y, width, height in
// window pixels), 640 x 480 at (100, 100) unless a case moves it.
float g_picture[4] = {100, 100, 640, 480};
void draw_picture_element(GameApp*, const GameInput*, void*) {
  game_render_draw_diorama(g_picture[0], g_picture[1], g_picture[2], g_picture[3], 720, true, nullptr);
}

std::vector<uint8_t> diorama_window_frame(GameRenderer* renderer, const diorama_request* req) {
  if (req)
    diorama_request_set(req);
  else
    diorama_request_clear();
  game_render_set_ui_pass(draw_picture_element, nullptr);
  GameInput input = window_input();
  EXPECT_TRUE(game_render_begin_frame(renderer));
  game_render_frame(renderer, &g_app, &input, true, false);
  std::vector<uint8_t> px(size_t(qv_gfx_read_pixels_size(1280, 720)));
  EXPECT_TRUE(qv_gfx_read_pixels(0, 0, 1280, 720, px.data(), px.size()));
  qv_gfx_end_frame();
  game_render_set_ui_pass(nullptr, nullptr);
  return px;
}

TEST_F(SceneGl, TheDioramaDrawsTheForkOnlyWhenRequested) {
  uint32_t w = 1, h = 1;
  std::vector<uint8_t> off = diorama_window_frame(&renderer, nullptr);
  diorama_render_used(&w, &h);
  EXPECT_EQ(w, 0u) << "nothing drawn without a request";
  float ax, ay;
  EXPECT_FALSE(diorama_lever_anchor(&ax, &ay));
  DioramaCounts none = diorama_counts(off);
  EXPECT_EQ(none.red + none.blue, 0u) << "no preview without a request";

  diorama_request req = {};
  req.enabled = 1;
  req.mode = DIORAMA_MODE_CHOICE;
  DioramaCounts plain = diorama_counts(diorama_window_frame(&renderer, &req));
  diorama_render_used(&w, &h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  EXPECT_GT(plain.red, 400u) << "the tram and branch A's strip";
  EXPECT_GT(plain.blue, 300u) << "branch B's strip";
  ASSERT_TRUE(diorama_lever_anchor(&ax, &ay));
  EXPECT_GT(ax, 0.5f) << "the lever stands right of the fork";
  EXPECT_LT(ay, 0.5f);

  req.highlighted_branch = DIORAMA_BRANCH_B;
  std::vector<uint8_t> lit_px = diorama_window_frame(&renderer, &req);
  DioramaCounts lit = diorama_counts(lit_px);
  // The picture to look at: build/captures/diorama_fork.ppm.
  const std::string dir = capture_dir();
  std::ofstream out(dir + "/diorama_fork.ppm", std::ios::binary);
  out << "P6\n1280 720\n255\n";
  for (size_t i = 0; i + 3 < lit_px.size(); i += 4) out.write(reinterpret_cast<const char*>(&lit_px[i]), 3);
  EXPECT_GT(lit.bright_blue, plain.bright_blue + 200) << "highlighted branch B is brighter";

  // The demonstration (mode 2) in a square card picture, at four moments
  // side by side: standing, carried over the track, falling, tied.
  // The picture to look at: build/captures/diorama_demo.ppm (1200 x 300).
  diorama_request demo = {};
  demo.enabled = 1;
  demo.mode = DIORAMA_MODE_DEMO;
  const float moments[4] = {0.3f, 2.5f, 3.45f, 4.5f};
  const int side = 300;
  std::vector<uint8_t> strip(size_t(4 * side) * side * 3);
  g_picture[0] = 0, g_picture[1] = 0, g_picture[2] = float(side), g_picture[3] = float(side);
  for (int k = 0; k < 4; ++k) {
    demo.time = moments[k];
    diorama_window_frame(&renderer, &demo);  // the first takes the square size
    std::vector<uint8_t> px = diorama_window_frame(&renderer, &demo);
    EXPECT_TRUE(diorama_demo_anchor(&ax, &ay));
    EXPECT_FALSE(diorama_lever_anchor(&ax, &ay));
    for (int row = 0; row < side; ++row)
      for (int col = 0; col < side; ++col) {
        const uint8_t* from = &px[(size_t(row) * 1280 + col) * 4];
        uint8_t* to = &strip[(size_t(row) * 4 * side + k * side + col) * 3];
        to[0] = from[0], to[1] = from[1], to[2] = from[2];
      }
  }
  g_picture[0] = 100, g_picture[1] = 100, g_picture[2] = 640, g_picture[3] = 480;
  std::ofstream demo_out(dir + "/diorama_demo.ppm", std::ios::binary);
  demo_out << "P6\n" << 4 * side << " " << side << "\n255\n";
  demo_out.write(reinterpret_cast<const char*>(strip.data()), std::streamsize(strip.size()));

  std::string errors;
  for (const gfxtest::LogLine& l : log.lines)
    if (l.level >= QV_LOG_WARN) errors += l.tag + ": " + l.text + "\n";
  EXPECT_EQ(errors, "");
  diorama_request_clear();
}

// The tram ladder's preview (mode 1) shows each generation's own tram, all
// of it inside a portrait card's low picture (about 416 x 170 at 480 x 854)
// with the caption's room along the foot: no two generations give the same
// picture, and nothing but paper in the top and bottom rows. The pictures to
// look at: build/captures/diorama_trams.ppm (mk1 ... mk6, two rows).
TEST_F(SceneGl, TheLadderPreviewShowsEachGenerationsTram) {
  const int pw = 416, ph = 170;
  g_picture[0] = 0, g_picture[1] = 0, g_picture[2] = float(pw), g_picture[3] = float(ph);
  std::vector<std::vector<uint8_t>> pictures;
  for (int32_t g = 1; g <= DIORAMA_TRAM_GENERATIONS; ++g) {
    SCOPED_TRACE(g);
    diorama_request req = {};
    req.enabled = 1;
    req.mode = DIORAMA_MODE_TRAM;
    req.tram_generation = g;
    diorama_window_frame(&renderer, &req);  // the first takes the picture's size
    std::vector<uint8_t> px = diorama_window_frame(&renderer, &req);
    // The picture's own pixels (inside the 3-pixel inset), top row first.
    std::vector<uint8_t> pic(size_t(pw) * ph * 3);
    for (int row = 0; row < ph; ++row)
      for (int col = 0; col < pw; ++col) {
        const uint8_t* from = &px[(size_t(row) * 1280 + col) * 4];
        uint8_t* to = &pic[(size_t(row) * pw + col) * 3];
        to[0] = from[0], to[1] = from[1], to[2] = from[2];
      }
    auto drawn_in_rows = [&](int r0, int r1) {
      size_t n = 0;
      for (int row = r0; row < r1; ++row)
        for (int col = 4; col < pw - 4; ++col) {
          const uint8_t* p = &pic[(size_t(row) * pw + col) * 3];
          n += abs(p[0] - 240) + abs(p[1] - 235) + abs(p[2] - 222) > 30;
        }
      return n;
    };
    size_t red = 0;
    for (size_t i = 0; i + 2 < pic.size(); i += 3) red += pic[i] > 90 && pic[i] > 2 * pic[i + 1] && pic[i] > 2 * pic[i + 2];
    EXPECT_GT(red, 1200u) << "the red tram is there";
    EXPECT_EQ(drawn_in_rows(3, 9), 0u) << "the tram keeps clear of the top edge";
    EXPECT_EQ(drawn_in_rows(ph - 24, ph - 3), 0u) << "the caption's room along the foot";
    for (size_t k = 0; k < pictures.size(); ++k) {
      size_t differ = 0;
      for (size_t i = 0; i < pic.size(); i += 3)
        differ += abs(pic[i] - pictures[k][i]) + abs(pic[i + 1] - pictures[k][i + 1]) +
                      abs(pic[i + 2] - pictures[k][i + 2]) > 60;
      EXPECT_GT(differ, 300u) << "mk" << g << " looks like mk" << k + 1;
    }
    pictures.push_back(pic);
  }
  g_picture[0] = 100, g_picture[1] = 100, g_picture[2] = 640, g_picture[3] = 480;
  const std::string dir = QV_TEST_CAPTURE_DIR;
  qv_platform_make_dirs(dir.c_str(), nullptr, 0);
  std::ofstream out(dir + "/diorama_trams.ppm", std::ios::binary);
  out << "P6\n" << 3 * pw << " " << 2 * ph << "\n255\n";
  for (int r = 0; r < 2; ++r)
    for (int row = 0; row < ph; ++row)
      for (int c = 0; c < 3; ++c)
        out.write(reinterpret_cast<const char*>(&pictures[size_t(r * 3 + c)][size_t(row) * pw * 3]), pw * 3);
  diorama_request_clear();
}
