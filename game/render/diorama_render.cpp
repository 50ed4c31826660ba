// The choice diorama's entities, camera, pass and preview blit.
#include "game/render/diorama_render.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/atlas.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "engine/core/hash.h"
#include "game/diorama/diorama.h"
#include "game/diorama/diorama_demo.h"
#include "game/diorama/diorama_view.h"
#include "game/render/people_render.h"
#include "game/render/postfx_internal.h"
#include "game/render/render_math.h"
#include "game/render/scene.h"
#include "game/systems/walker_pose.h"

namespace {

const float kBackground[4] = {0.94f, 0.92f, 0.87f, 1.0f};
// The demonstration's hand: tinted (0.13, 0.12, 0.11) as packed RGBA8; where
// the script lets the person go (the fall's start) and the carried lift.
const uint32_t kDemoHandTint = 0xFF1C1F21u;
const float kDemoReleaseX = -0.4119073f, kDemoReleaseZ = 0.21053794f, kDemoCarryLift = 1.15f;
// The fork's people's contour width (the outline's diorama form), and their
// size over the slots' scale: at the slots' own 0.74 they read as specks on
// the card, a row of dark lumps across the rails.
const float kForkContour = 0.9f;
const float kForkPeopleSize = 1.5f;

// The pass fills just the lower left corner of the target, so the full 0 to 1 coordinates are
// shrunk to it. A used area of 640 x 480 in 1200 x 900 gives a scale of 0.533 on both axes.
constexpr char kBlitSource[] = R"(
uniform sampler2D u_scene;
uniform vec4 u_uv_scale;
in vec2 v_uv;
out vec4 frag_color;
void main() { frag_color = texture(u_scene, v_uv * u_uv_scale.xy); }
)";

// One piece of the fork's track, 12 draw items in all (1 + 2 + 2 + 7). The strip is recoloured in
// each choice pass; the other pieces keep the colour they were built with.
struct Segment {
  qv_entity strip, web[2], head[2], marker[7];
};

struct Diorama {
  bool built;
  Segment seg[DIORAMA_SEGMENTS];
  qv_entity tram[2], lever[5], people[DIORAMA_PEOPLE], contour[DIORAMA_PEOPLE];
  qv_entity featured[3];  // body, outline, tied marker
  qv_entity bed, demo_web[2], demo_head[2], sleeper[6], plate[6], stamp;
  uint32_t sprite_material, icon_atlas;  // the demonstration's hand
  qv_render_target target;
  PostfxPass blit;
  // want is written by the preview draw and used is derived from it when a pass starts, so a
  // resized rectangle changes the picture one pass later. The blit has to read used, since want
  // may already describe the next picture.
  uint32_t want_w, want_h, used_w, used_h;
  // Cleared on entry to each pass and set at its end; it gates both the blit and the size reported
  // by diorama_render_used.
  bool drawn;
};
Diorama g_dio;
// Backing store for the pass's draw list, refilled from index 0 each time, so nothing may hold on
// to its items between passes.
qv_draw_item g_items[DIORAMA_ITEM_CAP];

float seg_len(const DioramaSegment& s) { return sqrtf((s.x1 - s.x0) * (s.x1 - s.x0) + (s.z1 - s.z0) * (s.z1 - s.z0)); }
// Measured from +z towards +x, hence the swapped atan2 arguments: a segment along +z has yaw 0,
// one along +x a quarter turn. This suits boxes whose length is scaled along their own z.
float seg_yaw(const DioramaSegment& s) { return atan2f(s.x1 - s.x0, s.z1 - s.z0); }

// Makes the target and the blit as a pair. If the blit fails, the target is destroyed and its
// handle zeroed, so a nonzero target id after this call means both exist.
bool make_target() {
  // Allocated at full size once; a different preview size changes the viewport and the blit's
  // scale, not the allocation. Linear colour filtering matters because the picture is usually
  // stretched a little when copied.
  const qv_render_target_desc desc = {.width = (uint16_t)DIORAMA_TARGET_WIDTH,
                                      .height = (uint16_t)DIORAMA_TARGET_HEIGHT,
                                      .color_format = QV_PIXEL_FORMAT_RGBA8,
                                      .color_min_filter = QV_FILTER_LINEAR,
                                      .color_mag_filter = QV_FILTER_LINEAR,
                                      .color_wrap_u = QV_WRAP_CLAMP,
                                      .color_wrap_v = QV_WRAP_CLAMP,
                                      .depth_mode = QV_DEPTH_MODE_RENDERBUFFER,
                                      .depth_format = QV_PIXEL_FORMAT_DEPTH24,
                                      .depth_min_filter = QV_FILTER_NEAREST,
                                      .depth_mag_filter = QV_FILTER_NEAREST,
                                      .depth_wrap_u = QV_WRAP_CLAMP,
                                      .depth_wrap_v = QV_WRAP_CLAMP,
                                      .label = "choice_diorama_target"};
  g_dio.target = qv_gfx_make_render_target(&desc);
  if (!g_dio.target.id) return false;
  if (postfx_pass_make(&g_dio.blit, kBlitSource, "choice_diorama_blit", "choice_diorama_triangle")) return true;
  qv_gfx_destroy_render_target(g_dio.target);
  g_dio.target = {0};
  return false;
}

// The handle is zeroed after the destroy, so a second call, or a call after a failed make_target,
// does not destroy the target twice.
void release_gpu() {
  postfx_pass_release(&g_dio.blit);
  if (g_dio.target.id) qv_gfx_destroy_render_target(g_dio.target);
  g_dio.target = {0};
}

// Strips, rails and markers along each segment; they stay where they are.
void build_segments() {
  for (int i = 0; i < DIORAMA_SEGMENTS; ++i) {
    const DioramaSegment& s = kDioramaSegments[i];
    Segment& g = g_dio.seg[i];
    float len = seg_len(s), yaw = seg_yaw(s);
    // Boxes are placed by their centre, so each long piece sits at the middle of its segment and
    // is scaled to the length.
    float mx = 0.5f * (s.x0 + s.x1), mz = 0.5f * (s.z0 + s.z1);
    // Unit direction along the segment. The two ends must differ, because the length is the
    // divisor.
    float dx = (s.x1 - s.x0) / len, dz = (s.z1 - s.z0) / len;
    float rgb[3];
    // A starting colour with no branch chosen; place_choice replaces it before the strip is drawn.
    diorama_strip_color(i, DIORAMA_BRANCH_NONE, rgb);
    g.strip = scene_entity(MESH_CUBE, MAT_MESH, rgb[0], rgb[1], rgb[2]);
    // The factor 1.03 lets each piece run past both ends and overlap its neighbour where segments
    // meet: a length of 2 gives a box of 2.06, 0.03 beyond each end.
    scene_place_yaw(g.strip, mx, 0.015f, mz, yaw, 0.62f, 0.022f, 1.03f * len);
    for (int r = 0; r < 2; ++r) {
      float side = r ? 0.23f : -0.23f;
      // (dz, -dx) is the level direction at right angles to the segment. For one along +z it is
      // (1, 0), which puts the rails at x offsets of -0.23 and 0.23.
      float ox = dz * side, oz = -dx * side;
      g.web[r] = scene_entity(MESH_CUBE, MAT_MESH, 0.2f, 0.19f, 0.18f);
      // The web spans heights 0.045 to 0.165 and the head below 0.163 to 0.175. The overlap of
      // 0.002 leaves no gap between them, so move both together.
      scene_place_yaw(g.web[r], mx + ox, 0.105f, mz + oz, yaw, 0.055f, 0.12f, 1.03f * len);
      g.head[r] = scene_entity(MESH_CUBE, MAT_MESH, 0.72f, 0.7f, 0.66f);
      scene_place_yaw(g.head[r], mx + ox, 0.169f, mz + oz, yaw, 0.032f, 0.012f, 1.03f * len);
    }
    for (int m = 0; m < 7; ++m) {
      // Centres of seven equal parts, 1/14, 3/14 up to 13/14. No marker lands on a segment's end,
      // where it would coincide with one of the next segment.
      float f = (2.0f * m + 1.0f) / 14.0f;
      g.marker[m] = scene_entity(MESH_CUBE, MAT_MESH, 0.35f, 0.33f, 0.3f);
      scene_place_yaw(g.marker[m], s.x0 + (s.x1 - s.x0) * f, 0.055f, s.z0 + (s.z1 - s.z0) * f, yaw, 0.72f, 0.045f,
                      0.11f);
    }
  }
}

// Places the straight track once, along z and centred on x = -0.35, with each rail 0.33 to the
// side. place_demo relies on this and merely lists the pieces.
void build_demo_track() {
  g_dio.bed = scene_entity(MESH_CUBE, MAT_MESH, 0.75f, 0.74f, 0.72f);
  scene_place_yaw(g_dio.bed, -0.35f, 0.008f, 0.0f, 0.0f, 0.95f, 0.016f, 5.2f);
  const float xs[2] = {-0.68f, -0.02f};
  for (int r = 0; r < 2; ++r) {
    g_dio.demo_web[r] = scene_entity(MESH_CUBE, MAT_MESH, 0.24f, 0.23f, 0.22f);
    scene_place_yaw(g_dio.demo_web[r], xs[r], 0.075f, 0.0f, 0.0f, 0.07f, 0.15f, 5.2f);
    g_dio.demo_head[r] = scene_entity(MESH_CUBE, MAT_MESH, 0.62f, 0.61f, 0.59f);
    scene_place_yaw(g_dio.demo_head[r], xs[r], 0.153f, 0.0f, 0.0f, 0.04f, 0.012f, 5.2f);
  }
  // Centres of six equal parts of the 5.2 long track: the spacing is 5.2 / 6 = 0.8667, starting
  // half a step from either end.
  const float zs[6] = {-2.16667f, -1.3f, -0.43333f, 0.43333f, 1.3f, 2.16667f};
  for (int i = 0; i < 6; ++i) {
    g_dio.sleeper[i] = scene_entity(MESH_CUBE, MAT_MESH, 0.4f, 0.39f, 0.37f);
    scene_place_yaw(g_dio.sleeper[i], -0.35f, 0.028f, zs[i], 0.0f, 0.92f, 0.055f, 0.14f);
    g_dio.plate[i] = scene_entity(MESH_CUBE, MAT_MESH, 0.54f, 0.53f, 0.51f);
    scene_place_yaw(g_dio.plate[i], -0.35f, 0.059f, zs[i], 0.0f, 0.84f, 0.012f, 0.095f);
  }
}

void add(SceneDrawList* l, qv_entity e) { scene_list_add(l, e); }

void add_person(SceneDrawList* l, qv_entity e, uint8_t material) {
  people_render_add_figure(l->items, &l->count, l->cap, e, material, PEOPLE_MESH_BODY_STANDARD);
}

// The six people of the fork, posed tied or knocked, skinned from rows
// 1026-1031 of the walker bones texture.
void place_people(const DioramaChoiceState& st, SceneDrawList* l) {
  if (!people_render_ready()) return;
  for (int i = 0; i < DIORAMA_PEOPLE; ++i) {
    const DioramaPersonSlot& slot = kDioramaPeople[i];
    const DioramaPersonPose& pp = st.person[i];
    WalkerPose pose;
    walker_pose_build(pp.phase, pp.gait, pp.phase_time, 1.0f, 0, nullptr, &pose);
    uint32_t row = DIORAMA_BONES_ROW_FIRST + uint32_t(i);
    people_render_write_row(row, pose.m);
    qv_entity e = g_dio.people[i], c = g_dio.contour[i];
    float size = slot.scale * kForkPeopleSize;
    scene_place_yaw(e, slot.x, slot.y, slot.z, slot.yaw, size, size, size);
    scene_place_yaw(c, slot.x, slot.y, slot.z, slot.yaw, size, size, size);
    qv_drawable_set_color(e, 1.0f, 1.0f, 1.0f, float(row));
    // An ink contour, as the demonstration's person has: the small figures
    // keep their shape against the coloured strips.
    qv_drawable_set_color(c, kForkContour, 0.0f, 1.0f, float(row));
    add_person(l, e, PEOPLE_MAT_SKIN_PEOPLE_V3);
    add_person(l, c, PEOPLE_MAT_TIER_OUTLINE);
  }
}

// The tram's body for a request: its generation's, or the city's tram.
void set_tram_generation(const diorama_request* req) {
  int32_t g = req->tram_generation >= 1 && req->tram_generation <= DIORAMA_TRAM_GENERATIONS ? req->tram_generation
                                                                                                : scene_tram_generation();
  scene_entity_set_mesh(g_dio.tram[0], scene_tram_body_mesh(g));
}

// Takes one snapshot of the animation for the request and draws the lever, people and tram from
// it, so they agree within a frame. The track pieces were placed at build and are just listed
// again.
void place_choice(const diorama_request* req, SceneDrawList* l) {
  DioramaChoiceState st;
  diorama_choice_state(req, &st);
  for (int i = 0; i < DIORAMA_SEGMENTS; ++i) {
    Segment& g = g_dio.seg[i];
    qv_drawable_set_color(g.strip, st.strip_rgb[i][0], st.strip_rgb[i][1], st.strip_rgb[i][2], 1.0f);
    add(l, g.strip);
    for (qv_entity e : g.web) add(l, e);
    for (qv_entity e : g.head) add(l, e);
    for (qv_entity e : g.marker) add(l, e);
  }
  const float up[4] = {0, 0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    scene_place(g_dio.lever[i], st.lever_x, 0.02f, st.lever_z, up, 0.86f, 0.86f, 0.86f);
    add(l, g_dio.lever[i]);
  }
  // The handle turns about its own origin, so it is placed at the pivot. The height 0.6392 equals
  // 0.02 + 0.86 * 0.72, so a change to the stand's base or scale means working it out again.
  for (int i = 3; i < 5; ++i) {
    scene_place(g_dio.lever[i], st.lever_x, 0.6392f, st.lever_z, st.lever_quat, 0.86f, 0.86f, 0.86f);
    add(l, g_dio.lever[i]);
  }
  place_people(st, l);
  for (qv_entity e : g_dio.tram) {
    scene_place_yaw(e, st.tram_x, 0.14f, st.tram_z, st.tram_yaw, 0.68f, 0.68f, 0.68f);
    qv_drawable_set_color(e, 0.8f, 0.16f, 0.13f, 1.0f);
    add(l, e);
  }
}

void place_tram(SceneDrawList* l, float aspect) {
  for (qv_entity e : g_dio.tram) {
    scene_place_yaw(e, DIORAMA_TRAM_PREVIEW_X, DIORAMA_TRAM_PREVIEW_Y, DIORAMA_TRAM_PREVIEW_Z, diorama_tram_yaw(aspect),
                    1.0f, 1.0f, 1.0f);
    qv_drawable_set_color(e, 0.8f, 0.16f, 0.13f, 1.0f);
    add(l, e);
  }
}

// The demonstration at the request's clock for the used area's aspect: its
// framing, the script's state and the figure drawn from it.
struct DemoMoment {
  DioramaDemoView view;
  tutorial_demo_state state;
  DioramaDemoFigure figure;
};

// The steps depend on each other: the view supplies the start offset for the script's state, and
// the state shapes the figure. It is computed once per pass so that camera, person, anchor and
// hand share the same instant.
DemoMoment demo_moment(const diorama_request* req, float aspect) {
  DemoMoment m;
  m.view = diorama_demo_view(aspect);
  m.state = tutorial_demo_state_at(req->time, m.view.start_offset);
  m.figure = diorama_demo_figure(&m.state, req->time, 0.0f);
  return m;
}

// The demonstration's person (row 1039) with its outline, and the tied
// marker (row 1040) where the script shows it.
void place_featured(const DemoMoment& m, SceneDrawList* l) {
  // Between two takes (the loop's last quarter second) the script holds no
  // person: none is drawn, rather than one standing on the track's middle.
  if (!people_render_ready() || m.state.stage == TUTORIAL_DEMO_STAGE_NONE) return;
  const tutorial_demo_state& s = m.state;
  const DioramaDemoFigure& f = m.figure;
  WalkerPose pose;
  walker_pose_build(f.phase, f.gait, f.phase_time, 1.0f, 0, nullptr, &pose);
  people_render_write_row(DIORAMA_DEMO_PERSON_ROW, pose.m);
  for (int i = 0; i < 2; ++i) scene_place_yaw(g_dio.featured[i], f.x, f.y, f.z, f.yaw, f.scale, f.scale, f.scale);
  qv_drawable_set_color(g_dio.featured[0], 1.0f, 1.0f, 1.0f, float(DIORAMA_DEMO_PERSON_ROW));
  qv_drawable_set_color(g_dio.featured[1], f.outline[0], f.outline[1], f.outline[2], f.outline[3]);
  add_person(l, g_dio.featured[0], PEOPLE_MAT_SKIN_PEOPLE_V3);
  add_person(l, g_dio.featured[1], PEOPLE_MAT_TIER_OUTLINE);
  scene_place_yaw(g_dio.stamp, f.stamp_pos[0], f.stamp_pos[1], f.stamp_pos[2], f.stamp_yaw, f.stamp_scale[0],
                  f.stamp_scale[1], f.stamp_scale[2]);
  add(l, g_dio.stamp);
  if (s.marker_shown) {
    walker_pose_build(DIORAMA_POSE_TIED, 0.0f, 0.0f, 1.0f, 0, nullptr, &pose);
    people_render_write_row(DIORAMA_DEMO_MARKER_ROW, pose.m);
    // Where the person will lie: at the tied person's own height.
    scene_place_yaw(g_dio.featured[2], s.marker_x, 0.0f, s.marker_z, s.marker_yaw, 1.0f, 1.0f, 1.0f);
    qv_drawable_set_color(g_dio.featured[2], 1.0f, 0.0f, 1.0f, float(DIORAMA_DEMO_MARKER_ROW));
    add_person(l, g_dio.featured[2], PEOPLE_MAT_TIER_OUTLINE);
  }
}

// Lists 17 items. With the person, outline, stamp and marker a demonstration pass reaches at most
// 21 of the 96.
void place_demo(SceneDrawList* l) {
  add(l, g_dio.bed);
  for (qv_entity e : g_dio.demo_web) add(l, e);
  for (qv_entity e : g_dio.demo_head) add(l, e);
  for (int i = 0; i < 6; ++i) add(l, g_dio.sleeper[i]), add(l, g_dio.plate[i]);
}

// The demonstration's hand: the palm-up "lift_hand" icon of the screens'
// atlas, tinted to the diorama's ink, its palm under the person's feet, so
// the picture reads as a hand lifting the person onto the track: it slides in
// along the ground to the standing person, carries the person over the track
// and draws back from where it let go while the person falls. Its size
// follows the press (the cue value); it stays inside the used area.
void draw_demo_hand(const DemoMoment& m, const SceneCamera* cam, qv_buffer frame_uniforms) {
  const qv_atlas* atlas = g_dio.icon_atlas ? qv_atlas_get(g_dio.icon_atlas) : nullptr;
  const qv_material* material = qv_material_get(g_dio.sprite_material);
  if (!atlas || !material || !material->ready || !qv_sprite_renderer_initialized()) return;
  uint32_t region = qv_atlas_find_region(atlas, qv_hash64_str("lift_hand"));
  if (region == QV_ATLAS_NO_REGION) return;
  const tutorial_demo_state& s = m.state;
  if (!s.cue_visible || s.stage == TUTORIAL_DEMO_STAGE_TIED || s.stage == TUTORIAL_DEMO_STAGE_NONE) return;
  // Where the palm is: at the cue while it reaches the standing person, under
  // the carried person, at the release point while the person falls.
  float p[3] = {s.x, m.figure.y, s.z};
  if (s.stage == TUTORIAL_DEMO_STAGE_STANDING) p[0] = s.cue_x, p[1] = 0.0f, p[2] = s.cue_z;
  if (s.stage == TUTORIAL_DEMO_STAGE_FALLING) p[0] = kDemoReleaseX, p[1] = kDemoCarryLift, p[2] = kDemoReleaseZ;
  float clip[4], ax, ay;
  render_mat4_point(cam->view_proj, p, clip);
  if (!diorama_anchor_from_clip(clip[0], clip[1], clip[3], &ax, &ay)) return;
  float w = float(g_dio.used_w), h = float(g_dio.used_h);
  float size = diorama_demo_sprite_size(s.cue) * h;
  // The icon's palm centre (23, 30) of its 64 x 64 cell at the feet; while
  // the person falls the hand draws back the way its forearm points.
  float x = ax * w - size * (23.0f / 64.0f), y = ay * h - size * (30.0f / 64.0f);
  if (s.stage == TUTORIAL_DEMO_STAGE_FALLING) {
    float back = s.stage_time / 0.4f;
    back = back > 1.0f ? 1.0f : back;
    x += 0.6f * size * back, y += 0.25f * size * back;
  }
  x = x < 0 ? 0 : (x + size > w ? w - size : x);
  y = y < 0 ? 0 : (y + size > h ? h - size : y);
  SceneCamera pixels = *cam;
  render_mat4_ortho(0.0f, w, h, 0.0f, -1.0f, 1.0f, pixels.view_proj);
  uint8_t globals[RENDER_GLOBALS_BYTES];
  render_globals_block(&pixels, 0.0f, w, h, globals);
  qv_gfx_update_buffer(frame_uniforms, globals, sizeof globals);
  qv_gfx_bind_uniform_buffer(frame_uniforms, 0);
  qv_sprite_renderer_begin(g_dio.sprite_material);
  qv_sprite_renderer_draw_nine_slice(atlas, region, x, y, size, size, 1.0f, kDemoHandTint, 0.0f);
  qv_sprite_renderer_flush();
}

// `demo`: the demonstration's framing in mode 2. The fork and the tram are
// framed to what they must show for the picture's aspect (diorama_view.h):
// a fixed window cut the lever's ring off in narrow cards and left wide ones
// mostly empty paper.
void camera_for(const diorama_request* req, float aspect, const DioramaDemoView* demo, SceneCamera* cam) {
  float eye[3], target[3] = {0, 0, 0};
  DioramaFrame f = {1.0f, 0.0f, 0.0f};
  DioramaFitPoint points[DIORAMA_FIT_POINT_CAP];
  if (req->mode == DIORAMA_MODE_DEMO) {
    DioramaDemoCamera c = diorama_demo_camera(demo, aspect);
    memcpy(eye, c.eye, sizeof eye);
    memcpy(target, c.target, sizeof target);
    f = {c.half_height, c.center_x, c.center_y};
  } else if (req->mode == DIORAMA_MODE_TRAM) {
    eye[0] = -6.5f, eye[1] = 5.8f, eye[2] = 4.2f;
    target[2] = 0.55f;
    // The generation's name runs along the preview's foot.
    int32_t n = diorama_tram_points(aspect, points, DIORAMA_FIT_POINT_CAP);
    f = diorama_fit(eye, target, points, n, aspect, {0.06f, 0.06f, 0.15f});
  } else {
    diorama_choice_eye(aspect, eye);
    int32_t n = diorama_choice_points(req->alternate_layout != 0, points, DIORAMA_FIT_POINT_CAP);
    f = diorama_fit(eye, target, points, n, aspect, {0.04f, 0.04f, 0.04f});
  }
  const float up[3] = {0, 1, 0};
  memcpy(cam->eye, eye, sizeof eye);
  memcpy(cam->target, target, sizeof target);
  cam->near_plane = 0.1f, cam->far_plane = 100.0f;
  render_mat4_look_at(eye, target, up, cam->view);
  const float h = f.half_height;
  render_mat4_ortho(f.center_x - aspect * h, f.center_x + aspect * h, f.center_y - h, f.center_y + h, 0.1f, 100.0f,
                    cam->proj);
  render_mat4_mul(cam->proj, cam->view, cam->view_proj);
}

// Projects a world point and publishes it as one of the two anchors. A failed projection is
// published as well, as not valid, so that an old position does not linger.
void project_anchor(const SceneCamera* cam, const float p[3], bool lever) {
  float clip[4], ax = 0, ay = 0;
  render_mat4_point(cam->view_proj, p, clip);
  bool ok = diorama_anchor_from_clip(clip[0], clip[1], clip[3], &ax, &ay);
  if (lever)
    diorama_set_lever_anchor(ok, ax, ay);
  else
    diorama_set_demo_anchor(ok, ax, ay);
}

}  // namespace

void diorama_used_size(uint32_t want_w, uint32_t want_h, int32_t mode, uint32_t* w, uint32_t* h) {
  const float min_w = mode == DIORAMA_MODE_DEMO ? 160.0f : 320.0f, min_h = mode == DIORAMA_MODE_DEMO ? 64.0f : 240.0f;
  const float max_w = float(DIORAMA_TARGET_WIDTH), max_h = float(DIORAMA_TARGET_HEIGHT);
  if (want_w == 0 || want_h == 0) {
    *w = uint32_t(min_w), *h = uint32_t(min_h);
    return;
  }
  // Grown or shrunk as a whole, so the picture keeps the rectangle's shape
  // (the blit stretches the used area over the rectangle); only a shape too
  // long for both limits is clamped side by side.
  float fw = float(want_w), fh = float(want_h);
  float k = fmaxf(1.0f, fmaxf(min_w / fw, min_h / fh));
  k = fminf(k, fminf(max_w / fw, max_h / fh));
  fw = fminf(fmaxf(fw * k, min_w), max_w);
  fh = fminf(fmaxf(fh * k, min_h), max_h);
  *w = uint32_t(fw + 0.5f), *h = uint32_t(fh + 0.5f);
}

bool diorama_render_build(void) {
  if (g_dio.built) return true;
  g_dio = {};
  build_segments();
  build_demo_track();
  g_dio.tram[0] = scene_entity(MESH_TRAM_BODY, MAT_TRAM, 0.8f, 0.16f, 0.13f);
  g_dio.tram[1] = scene_entity(MESH_TRAM_UNDER, MAT_TRAM, 0.8f, 0.16f, 0.13f);
  const uint8_t lever[5] = {MESH_LEVER_STAND_WHITE, MESH_LEVER_STAND_GRAY, MESH_LEVER_STAND_DARK,
                            MESH_LEVER_HANDLE_WHITE, MESH_LEVER_HANDLE_DARK};
  const float tone[5][3] = {
      {0.88f, 0.87f, 0.85f}, {0.55f, 0.54f, 0.52f}, {0.22f, 0.21f, 0.2f}, {0.88f, 0.87f, 0.85f}, {0.15f, 0.14f, 0.14f}};
  for (int i = 0; i < 5; ++i) g_dio.lever[i] = scene_entity(lever[i], MAT_PROP_LEVER, tone[i][0], tone[i][1], tone[i][2]);
  for (qv_entity& e : g_dio.people) e = people_render_figure_entity();
  for (qv_entity& e : g_dio.contour) e = people_render_figure_entity();
  for (qv_entity& e : g_dio.featured) e = people_render_figure_entity();
  g_dio.stamp = scene_entity(MESH_CUBE, MAT_SHADOW_STAMP, 0.2f, 0.23f, 0.29f);
  qv_material_desc sd = {};
  sd.vertex_shader = qv_resource_id("assets/shaders/ui_sprite.vert");
  sd.fragment_shader = qv_resource_id("assets/shaders/ui_sprite.frag");
  sd.textures[0] = {"u_page", 0, qv_sampler{0}};
  sd.texture_count = 1;
  sd.blend_mode = QV_MATERIAL_BLEND_ALPHA;
  sd.label = "choice_diorama_sprite";
  g_dio.sprite_material = qv_material_create(&sd);
  g_dio.icon_atlas = qv_resource_request(qv_resource_id("ui/screen_icons"), QV_RESOURCE_ATLAS);
  g_dio.want_w = 640, g_dio.want_h = 480;
  g_dio.built = make_target();
  return g_dio.built;
}

// Replaces the target and the blit after the graphics context was restored. If that fails, built
// turns false and passes return false until a later build succeeds.
void diorama_render_restore(void) {
  if (!g_dio.built) return;
  release_gpu();
  g_dio.built = make_target();
}

void diorama_render_release(void) {
  release_gpu();
  if (g_dio.sprite_material) qv_material_destroy(g_dio.sprite_material);
  g_dio = {};
}

bool diorama_render_pass(qv_buffer frame_uniforms, qv_buffer lighting_uniforms, const float key_override[4]) {
  g_dio.drawn = false;
  const diorama_request* req = diorama_request_current();
  if (!req->enabled) {
    diorama_set_lever_anchor(false, 0, 0);
    diorama_set_demo_anchor(false, 0, 0);
    return false;
  }
  if (!g_dio.built || !g_dio.target.id || !scene_material_ready(MAT_MESH) || !scene_mesh_value(MESH_CUBE))
    return false;
  diorama_used_size(g_dio.want_w, g_dio.want_h, req->mode, &g_dio.used_w, &g_dio.used_h);
  float aspect = float(g_dio.used_w) / float(g_dio.used_h);
  bool demo = req->mode == DIORAMA_MODE_DEMO;
  DemoMoment moment = {};
  if (demo) moment = demo_moment(req, aspect);
  SceneCamera cam;
  camera_for(req, aspect, &moment.view, &cam);
  SceneDrawList list = {g_items, 0, DIORAMA_ITEM_CAP, "diorama draw list full"};
  set_tram_generation(req);
  if (req->mode == DIORAMA_MODE_TRAM)
    place_tram(&list, aspect);
  else if (demo)
    place_demo(&list), place_featured(moment, &list);
  else
    place_choice(req, &list);
  qv_transform_update_all();
  // The hint anchors for the screens.
  if (req->mode == DIORAMA_MODE_CHOICE) {
    float lx, lz;
    diorama_lever_position(req->alternate_layout != 0, &lx, &lz);
    const float p[3] = {lx, 0.55f, lz};
    project_anchor(&cam, p, true);
  } else {
    diorama_set_lever_anchor(false, 0, 0);
  }
  if (demo) {
    const float p[3] = {moment.state.x, 0.17f, moment.state.z - 0.14264694f};
    project_anchor(&cam, p, false);
  } else {
    diorama_set_demo_anchor(false, 0, 0);
  }
  uint8_t globals[RENDER_GLOBALS_BYTES], lighting[RENDER_LIGHTING_BYTES];
  render_globals_block(&cam, 0.0f, float(g_dio.used_w), float(g_dio.used_h), globals);
  render_lighting_block(cam.view, true, key_override, lighting);
  // The preview is copied without blending, so the demonstration gets the
  // card's paper as its background too.
  qv_pass_desc pass = {g_dio.target, {0, 0, 0, 0}, 1.0f};
  memcpy(pass.clear_color, kBackground, sizeof kBackground);
  qv_gfx_begin_pass(&pass);
  qv_gfx_set_viewport(0, 0, int32_t(g_dio.used_w), int32_t(g_dio.used_h));
  qv_gfx_update_buffer(frame_uniforms, globals, sizeof globals);
  qv_gfx_bind_uniform_buffer(frame_uniforms, 0);
  qv_gfx_update_buffer(lighting_uniforms, lighting, sizeof lighting);
  qv_gfx_bind_uniform_buffer(lighting_uniforms, 1);
  qv_mesh_renderer_submit(list.items, list.count);
  if (demo) draw_demo_hand(moment, &cam, frame_uniforms);
  qv_gfx_end_pass();
  g_dio.drawn = true;
  return true;
}

// Records the rectangle's size before testing whether there is a picture, so the first call can
// draw nothing and still set the size of the next pass.
void diorama_render_preview_draw(const DioramaPreview* p) {
  if (p->width <= 0 || p->height <= 0) return;
  // The next frame's size: the rectangle scaled down to fit the target.
  float s = fminf(1.0f, fminf(float(DIORAMA_TARGET_WIDTH) / p->width, float(DIORAMA_TARGET_HEIGHT) / p->height));
  g_dio.want_w = uint32_t(p->width * s), g_dio.want_h = uint32_t(p->height * s);
  if (!g_dio.drawn || p->width <= 8 || p->height <= 8) return;
  float in = p->inset ? 3.0f : 0.0f;
  float x = p->x + in, y = p->y + in, w = p->width - 2 * in, h = p->height - 2 * in;
  if (w <= 6 || h <= 6 || !postfx_pass_bind(&g_dio.blit)) return;
  // Turns the top-left origin into the bottom-left one of the viewport. With a framebuffer 900
  // high, y = 100 and h = 300, the lower edge is at 900 - 400 = 500.
  int32_t gx = int32_t(x), gy = int32_t(float(p->framebuffer_height) - (y + h)), gw = int32_t(w), gh = int32_t(h);
  // The scissor is the rectangle, inside the clip of what encloses it.
  int32_t sx0 = gx, sy0 = gy, sx1 = gx + gw, sy1 = gy + gh;
  // Works on corners instead of sizes, so the overlap is the larger start and the smaller end: 100
  // to 400 against a clip of 50 to 250 leaves 100 to 250.
  if (p->clipped) {
    sx0 = sx0 > p->clip[0] ? sx0 : p->clip[0];
    sy0 = sy0 > p->clip[1] ? sy0 : p->clip[1];
    sx1 = sx1 < p->clip[0] + p->clip[2] ? sx1 : p->clip[0] + p->clip[2];
    sy1 = sy1 < p->clip[1] + p->clip[3] ? sy1 : p->clip[1] + p->clip[3];
    // With no overlap it returns before the viewport and scissor are touched.
    if (sx1 <= sx0 || sy1 <= sy0) return;
  }
  // The viewport keeps the whole rectangle and the scissor does the cutting, so a partly hidden
  // preview is cropped rather than squeezed.
  qv_gfx_set_viewport(gx, gy, gw, gh);
  qv_gfx_set_scissor(sx0, sy0, sx1 - sx0, sy1 - sy0);
  qv_gfx_set_scissor_enabled(true);
  qv_gfx_bind_texture(qv_gfx_render_target_texture(g_dio.target), 0);
  qv_gfx_set_uniform_int("u_scene", 0);
  const float scale[4] = {float(g_dio.used_w) / float(DIORAMA_TARGET_WIDTH),
                          float(g_dio.used_h) / float(DIORAMA_TARGET_HEIGHT), 0, 0};
  qv_gfx_set_uniform_vec4("u_uv_scale", scale);
  qv_gfx_draw(0, 3);
  qv_gfx_set_scissor_enabled(false);
}

qv_render_target diorama_render_target(void) { return g_dio.target; }

// Reports 0 x 0 unless the latest pass drew something, so a disabled request gives 0 as well.
void diorama_render_used(uint32_t* w, uint32_t* h) {
  *w = g_dio.drawn ? g_dio.used_w : 0;
  *h = g_dio.drawn ? g_dio.used_h : 0;
}
