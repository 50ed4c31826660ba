// The frame's passes in their order, the scene pass and the GPU segments.
#include "game/render/game_renderer.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/gfx/capture.h"
#include "engine/log/log.h"
#include "engine/render/shapes.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "engine/text/text_renderer.h"
#include "game/render/diorama_render.h"
#include "game/render/people_render.h"
#include "game/render/postfx.h"
#include "game/render/render_math.h"
#include "game/render/render_quality.h"
#include "game/render/scene.h"

namespace {

const float kClear[4] = {0.9f, 0.89f, 0.86f, 1.0f};
const char* const kSegments[3] = {"scene", "postfx", "ui"};
game_render_ui_pass_fn g_ui_pass;
void* g_ui_pass_user;
game_render_ui_restore_fn g_ui_restore;
void* g_ui_restore_user;

struct Segments {
  float ms[3];
  uint32_t samples[3];
};
Segments g_segments = {{-1, -1, -1}, {0, 0, 0}};
RenderQuality g_quality;
// Applies to the diorama's lighting alone; the scene pass hands over nullptr. All zeros is the
// cleared state.
float g_key_override[4];

qv_draw_item g_opaque[SCENE_OPAQUE_CAP];
qv_draw_item g_stain_items[SCENE_STAIN_QUAD_CAP];
qv_draw_item g_blended[SCENE_BLENDED_CAP];
// Working space for sorting the blended list, so it needs the same capacity as g_blended.
qv_draw_item g_scratch[SCENE_BLENDED_CAP];

int segment_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < 3; ++i)
    if (strcmp(name, kSegments[i]) == 0) return i;
  return -1;
}

// Creates both buffers empty, as each pass uploads before drawing. If one fails, the other stays
// in the renderer for destroy_buffers to free.
bool make_buffers(GameRenderer* r) {
  const qv_buffer_desc frame = {QV_BUFFER_UNIFORM, QV_USAGE_DYNAMIC, nullptr, RENDER_GLOBALS_BYTES, 0,
                                "frame_uniforms"};
  const qv_buffer_desc light = {QV_BUFFER_UNIFORM, QV_USAGE_DYNAMIC, nullptr, RENDER_LIGHTING_BYTES, 0,
                                "lighting_uniforms"};
  r->frame_uniforms = qv_gfx_make_buffer(&frame);
  r->lighting_uniforms = qv_gfx_make_buffer(&light);
  return r->frame_uniforms.id && r->lighting_uniforms.id;
}

void destroy_buffers(GameRenderer* r) {
  if (r->frame_uniforms.id) qv_gfx_destroy_buffer(r->frame_uniforms);
  if (r->lighting_uniforms.id) qv_gfx_destroy_buffer(r->lighting_uniforms);
  r->frame_uniforms = {0};
  r->lighting_uniforms = {0};
}

// The pointer is on the scene when a pointer is active inside the window and
// the screens let the scene take input.
bool pointer_on_scene(const GameApp* app, const GameInput* input) {
  if (!input) return false;
  for (const GameInputPointer& p : input->pointer) {
    if (!p.active) continue;
    // The right and bottom edges are outside: in a window 1280 wide, x = 1279.5 counts and x =
    // 1280 does not.
    if (p.x < 0 || p.y < 0 || p.x >= float(input->framebuffer_width) || p.y >= float(input->framebuffer_height))
      return false;
    if (app->screens.scene_takes_input && !app->screens.scene_takes_input(app->screens.user, input)) return false;
    return true;
  }
  return false;
}

// Tests one basic material and mesh; the lists below deal with the others themselves.
bool scene_drawable(const GameApp* app) {
  return g_scene.setup && app->runtime_ready && scene_material_ready(MAT_MESH) && scene_mesh_value(MESH_CUBE);
}

// `width` x `height`: the pixels of the target it draws into (the ink
// image's size, or the window's), which the shaders see as the resolution.
void scene_pass(GameRenderer* r, GameApp* app, uint32_t width, uint32_t height) {
  if (!scene_drawable(app)) return;
  scene_styles_upload();
  SceneCamera cam;
  scene_camera_compute(&app->view, &cam);
  uint8_t globals[RENDER_GLOBALS_BYTES], lighting[RENDER_LIGHTING_BYTES], shadow[RENDER_SHADOW_BYTES];
  render_globals_block(&cam, app->world.clock, float(width), float(height), globals);
  render_lighting_block(cam.view, false, nullptr, lighting);
  SceneCamera light;
  shadow_camera_compute(&light);
  render_shadow_block(light.view_proj, g_scene.style.shadows && shadow_ready(), shadow);
  qv_gfx_update_buffer(r->frame_uniforms, globals, sizeof globals);
  qv_gfx_bind_uniform_buffer(r->frame_uniforms, 0);
  qv_gfx_update_buffer(r->lighting_uniforms, lighting, sizeof lighting);
  qv_gfx_bind_uniform_buffer(r->lighting_uniforms, 1);
  if (shadow_uniforms().id) {
    qv_gfx_update_buffer(shadow_uniforms(), shadow, sizeof shadow);
    qv_gfx_bind_uniform_buffer(shadow_uniforms(), 2);
  }
  // Opaque list, in the scene's order; unsorted so runs of equal mesh and
  // material become one instanced draw.
  SceneDrawList opaque = {g_opaque, 0, SCENE_OPAQUE_CAP, "opaque draw list full"};
  scene_blockout_list(&opaque);
  scene_objects_list_early(app, &opaque);
  scene_objects_list_hands(&opaque);
  scene_city_list(&opaque);
  scene_objects_list_tram(app, &opaque);
  SceneDrawList stains = {g_stain_items, 0, SCENE_STAIN_QUAD_CAP, "stain draw list full"};
  death_stains_list(&stains);
  // People after the stains.
  bool stains_apart = opaque.count + stains.count > SCENE_OPAQUE_CAP;
  if (!stains_apart) {
    memcpy(opaque.items + opaque.count, stains.items, sizeof(qv_draw_item) * stains.count);
    opaque.count += stains.count;
  }
  scene_people_list(app, &opaque);
  scene_objects_list_coins(&opaque);
  qv_mesh_renderer_submit(opaque.items, opaque.count);
  if (stains_apart) qv_mesh_renderer_submit(stains.items, stains.count);
  stains_draw();
  // Blended list: the people's and the mayor's stamps come first, then the
  // props', hands' and cursor's; far items first.
  SceneDrawList blended = {g_blended, 0, SCENE_BLENDED_CAP, "blended draw list full"};
  scene_people_list_stamps(app, &blended, &cam);
  scene_objects_list_stamps(app, &blended, &cam);
  if (blended.count >= 2) qv_sort_draw_items(blended.items, blended.count, g_scratch);
  qv_mesh_renderer_submit(blended.items, blended.count);
}

// GPU times arrive some frames late and several can be waiting, so each queue is drained and the
// last value stays: 2500000 ns is stored as 2.5.
void read_segments() {
  if (!qv_gfx_gpu_timing_available()) return;
  for (int i = 0; i < 3; ++i) {
    uint64_t ns = 0;
    while (qv_gfx_gpu_timing_read(kSegments[i], &ns)) {
      g_segments.ms[i] = float(double(ns) / 1e6);
      ++g_segments.samples[i];
    }
  }
}

}  // namespace

bool game_render_prepare_resources(void) { return shadow_resources_prepare(); }

bool game_render_init(GameRenderer* r) {
  memset(r, 0, sizeof *r);
  // The text path: the outline text shaders in one alpha-blended material.
  const uint64_t vs = qv_resource_id("assets/shaders/slug_text.vert"), fs = qv_resource_id("assets/shaders/slug_text.frag");
  qv_resource_request(vs, QV_RESOURCE_SHADER);
  qv_resource_request(fs, QV_RESOURCE_SHADER);
  r->font_id = qv_resource_id("game/font");
  if (qv_material_store_initialized()) {
    qv_material_desc text = {};
    text.vertex_shader = vs;
    text.fragment_shader = fs;
    // The cutoff is a single step of 8-bit alpha, about 0.0039.
    text.uniforms[0] = {"u_alpha_cutoff", {1.0f / 255.0f, 0.0f, 0.0f, 0.0f}};
    text.uniform_count = 1;
    text.blend_mode = QV_MATERIAL_BLEND_ALPHA;
    text.label = "text";
    r->text_material = qv_material_create(&text);
    if (r->text_material && qv_text_renderer_initialized()) qv_text_set_material(r->text_material);
  }
  postfx_settings_reset();
  // The HUD's text and the diorama's draw hook join here.
  bool buffers = make_buffers(r);
  bool compositor = postfx_compositor_init();
  bool probe = postfx_probe_init();
  // The three results were stored first, so that each initialiser runs even if an earlier one
  // fails; calling them inside this && chain would skip the rest.
  r->ready = buffers && compositor && probe && shadow_ready();
  g_segments = {{-1, -1, -1}, {0, 0, 0}};
  return r->ready;
}

// Does nothing once the scene is set up. A failed scene is an error, a failed diorama is not.
bool game_render_scene_setup(GameApp* app) {
  if (g_scene.setup) return true;
  if (!scene_setup_all(app)) {
    qv_log(2, nullptr, "game_render: scene set-up failed");
    return false;
  }
  // Without its target the diorama stays disabled; the scene goes on.
  if (!diorama_render_build()) {
    // Frees what a partial build made and clears its state, so later diorama passes return false
    // early.
    diorama_render_release();
    qv_log(2, nullptr, "game_render: choice diorama set-up failed");
  }
  return true;
}

bool game_render_scene_built(void) { return g_scene.setup; }

bool game_render_scene_ready(const GameRenderer* r, const GameApp* app) {
  bool hud = !app->screens.hud_ready || app->screens.hud_ready(app->screens.user);
  return r->ready && shadow_ready() && g_scene.setup && scene_resources_active() && people_render_ready() && hud;
}

bool game_render_begin_frame(GameRenderer* r) {
  if (!qv_gfx_begin_frame()) return false;
  if (qv_gfx_restored_this_frame()) {
    // Shaders first, then fonts, meshes and textures.
    qv_resource_invalidate_type(QV_RESOURCE_SHADER);
    qv_resource_invalidate_type(5);
    qv_resource_invalidate_type(QV_RESOURCE_MESH);
    qv_resource_invalidate_type(QV_RESOURCE_TEXTURE);
    destroy_buffers(r);
    make_buffers(r);
    // Every renderer is rebuilt before anything of this frame draws.
    if (qv_text_renderer_initialized()) qv_text_renderer_restore();
    if (g_scene.setup) {
      qv_mesh_renderer_restore();
      death_stains_restore();
    }
    if (g_scene.setup) people_render_restore();
    if (g_scene.setup) diorama_render_restore();
    if (g_scene.setup) postfx_ink_restore();
    postfx_compositor_restore();
    postfx_probe_restore();
    shadow_resources_rebuild();
    if (qv_shapes_ready()) qv_shapes_restore();
    if (g_ui_restore) g_ui_restore(g_ui_restore_user);
    r->ready = r->frame_uniforms.id && r->lighting_uniforms.id && shadow_ready();
  } else if (shadow_ready()) {
    return true;
  } else {
    shadow_resources_rebuild();
    r->ready = r->frame_uniforms.id && r->lighting_uniforms.id && shadow_ready();
  }
  qv_resource_poll();
  qv_material_refresh_all();
  return true;
}

void game_render_frame(GameRenderer* r, GameApp* app, const GameInput* input, bool started, bool scene) {
  read_segments();
  scene_styles_upload();
  qv_gfx_gpu_timing_begin("scene");
  const bool drawable = scene && scene_drawable(app);
  if (drawable) {
    // The objects follow the simulation before the shadow pass, so the
    // shadows and the scene show the same frame.
    scene_objects_place(app, input, pointer_on_scene(app, input), qv_frame_state()->dt);
    scene_people_update(app);
    death_stains_rebuild(app);
    qv_transform_update_all();
    if (g_scene.style.shadows) shadow_pass(app, r->frame_uniforms);
  }
  // The ink target when the ink runs; the compositor only for depth of
  // field, otherwise the ink composite grades the image itself.
  uint32_t fw = 0, fh = 0;
  qv_gfx_framebuffer_size(&fw, &fh);
  qv_render_target ink = {0}, comp = {0};
  if (drawable && postfx_ink_enabled()) {
    postfx_ink_set_half_size(render_quality_half(&g_quality));
    ink = postfx_ink_target(fw, fh);
    if (ink.id && postfx_settings_get(POSTFX_DOF)->active && postfx_compositor_ready())
      comp = postfx_compositor_target(fw, fh);
  }
  if (!comp.id) postfx_compositor_skip();
  float grade[4];
  postfx_grade(grade);
  const SceneStyle& style = g_scene.style;
  auto ink_composite = [&](const float* with_grade) {
    postfx_ink_draw(style.ink_line_width, app->view.half_height, fh, style.tooth_strength, style.tooth_scale,
                    with_grade);
  };
  if (ink.id) {
    uint32_t iw = 0, ih = 0;
    qv_gfx_texture_size(qv_gfx_render_target_texture(ink), &iw, &ih);
    qv_pass_desc ink_pass = {ink, {kClear[0], kClear[1], kClear[2], kClear[3]}, 1.0f};
    qv_gfx_begin_pass(&ink_pass);
    scene_pass(r, app, iw, ih);
    qv_gfx_end_pass();
  }
  // The choice diorama renders into its own target, without shadows.
  if (started && g_scene.setup) {
    if (shadow_uniforms().id) {
      uint8_t shadow[RENDER_SHADOW_BYTES];
      SceneCamera light;
      shadow_camera_compute(&light);
      render_shadow_block(light.view_proj, false, shadow);
      qv_gfx_update_buffer(shadow_uniforms(), shadow, sizeof shadow);
      qv_gfx_bind_uniform_buffer(shadow_uniforms(), 2);
    }
    diorama_render_pass(r->frame_uniforms, r->lighting_uniforms, g_key_override);
  }
  qv_pass_desc pass = {};
  memcpy(pass.clear_color, kClear, sizeof kClear);
  pass.clear_depth = 1.0f;
  if (comp.id) {
    qv_pass_desc comp_pass = {comp, {0, 0, 0, 1}, 1.0f};
    qv_gfx_begin_pass(&comp_pass);
    ink_composite(nullptr);
    qv_gfx_end_pass();
    qv_gfx_gpu_timing_end();
    qv_gfx_gpu_timing_begin("postfx");
    // Focus at the camera's target distance: (40 - 0.1) / 99.9, range 6 m.
    postfx_set_focus(0.3993994f, 0.060060058f);
    qv_gfx_begin_pass(&pass);
    postfx_compositor_draw(postfx_ink_depth_texture());
  } else {
    qv_gfx_begin_pass(&pass);
    if (ink.id)
      ink_composite(grade);
    else if (drawable)
      scene_pass(r, app, fw, fh);
  }
  qv_gfx_gpu_timing_end();
  qv_gfx_gpu_timing_begin("ui");
  if (g_scene.setup && g_scene.style.shadow_debug) shadow_debug_draw();
  if (drawable && g_scene.style.debug_overlay) scene_debug_lines(app);
  // The scene capture sees the scene, post-processing and debug lines but
  // not the interface.
  capture_run_pending();
  postfx_probe_run(ink, postfx_exposure());
  // The game interface (it draws the diorama's picture in its place).
  if (started && g_ui_pass) g_ui_pass(app, input, g_ui_pass_user);
  qv_gfx_gpu_timing_end();
  qv_gfx_end_pass();
  if (drawable) {
    bool was_half = render_quality_half(&g_quality);
    double frame_ms = g_quality.frame_ms;
    render_quality_note_frame(&g_quality, qv_time_now());
    if (render_quality_half(&g_quality) != was_half)
      qv_log(QV_LOG_INFO, nullptr, "game_render: the scene is drawn at %s size now (frames took %.0f ms)",
             was_half ? "full" : "half", frame_ms);
  }
}

void game_render_set_quality(uint8_t mode) { render_quality_set_mode(&g_quality, mode); }

bool game_render_half_size(void) { return render_quality_half(&g_quality); }

// Passing nullptr as the function switches the interface off. The user pointer is kept and handed
// back in each frame, so it must stay valid while registered.
void game_render_set_ui_pass(game_render_ui_pass_fn fn, void* user) {
  g_ui_pass = fn;
  g_ui_pass_user = user;
}

void game_render_set_ui_restore(game_render_ui_restore_fn fn, void* user) {
  g_ui_restore = fn;
  g_ui_restore_user = user;
}

// Frees the diorama before the scene, then clears the renderer, which leaves it not ready until
// init runs again.
void game_render_shutdown(GameRenderer* r) {
  diorama_render_release();
  postfx_compositor_shutdown();
  postfx_probe_shutdown();
  scene_shutdown_all();
  shadow_resources_release();
  destroy_buffers(r);
  if (r->text_material) qv_material_destroy(r->text_material);
  memset(r, 0, sizeof *r);
}

// Adds the latest readings, skipping those at or below 0: 2.5, -1 and 0.5 give 3.0. With no
// reading at all it returns -1 rather than 0, so unknown differs from fast.
float game_render_gpu_ms_total(void) {
  if (!qv_gfx_gpu_timing_available()) return -1.0f;
  read_segments();
  float total = 0.0f;
  bool any = false;
  for (float ms : g_segments.ms)
    if (ms > 0.0f) total += ms, any = true;
  return any ? total : -1.0f;
}

// Returns what the last read left and does not fetch new results; an unknown name and a segment
// without readings both give -1.
float game_render_gpu_ms(const char* name) {
  int i = segment_index(name);
  return i < 0 ? -1.0f : g_segments.ms[i];
}

uint32_t game_render_gpu_samples(const char* name) {
  int i = segment_index(name);
  return i < 0 ? 0u : g_segments.samples[i];
}

void game_render_set_key_light(const float* rgb, float intensity) {
  // Written as a negated test so that a NaN intensity also clears the override.
  if (!rgb || !(intensity > 0.0f)) {
    memset(g_key_override, 0, sizeof g_key_override);
    return;
  }
  g_key_override[0] = rgb[0], g_key_override[1] = rgb[1], g_key_override[2] = rgb[2], g_key_override[3] = intensity;
}

// Packs the arguments for the preview; a null clip means unclipped. The clip is copied, so the
// caller's array need not outlive the call.
void game_render_draw_diorama(float x, float y, float width, float height, int32_t framebuffer_height, bool inset,
                              const int32_t clip[4]) {
  DioramaPreview p = {x, y, width, height, framebuffer_height, inset, clip != nullptr, {0, 0, 0, 0}};
  if (clip) memcpy(p.clip, clip, sizeof p.clip);
  diorama_render_preview_draw(&p);
}

void game_render_set_shadows(bool on) { g_scene.style.shadows = on; }

void game_render_set_debug_overlay(bool on) { g_scene.style.debug_overlay = on; }

void game_render_set_preset_override(uint32_t preset, const float* value) {
  if (preset > 2) qv_fatal("game_render_set_preset_override", "preset index above 2");
  // Null just drops the flag and leaves the old four values in place, so whoever reads them must
  // test the flag first.
  g_scene.style.preset_overridden[preset] = value != nullptr;
  if (value) memcpy(g_scene.style.preset_override[preset], value, sizeof(float) * 4);
}
