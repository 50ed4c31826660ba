// The compositor pass: depth of field and the grade, drawn to the window.
#include "engine/log/log.h"
#include "game/render/postfx.h"
#include "game/render/postfx_internal.h"

namespace {

const char* const kTag = "game";
const char* const kName = "postfx_compositor";

// The request fields describe the last size and format asked for, not necessarily what the target
// has: after a fallback, request_format is still RGBA16F while the target is RGBA8.
struct CompositorState {
  bool ready;
  PostfxPass pass;
  qv_render_target target;
  uint32_t request_width, request_height, request_format;
  // The last request gave no target. It is remembered so the same request is not tried again every
  // frame.
  bool failed;
  float focus, focus_range;
};

CompositorState g_comp;

bool build() {
  return postfx_pass_make(&g_comp.pass, kPostfxCompositorFragmentSource, "postfx_compositor_pipeline",
                          "postfx_compositor_triangle");
}

// Zeroing the handle prevents a second destroy, and zeroing the request forces the next target
// call to allocate, since zero sizes are refused there. Focus and range are left alone.
void release() {
  postfx_pass_release(&g_comp.pass);
  if (g_comp.target.id) qv_gfx_destroy_render_target(g_comp.target);
  g_comp.target = {0};
  g_comp.request_width = g_comp.request_height = g_comp.request_format = 0;
  g_comp.failed = false;
  g_comp.ready = false;
}

// Keeps or resizes the target when its format matches, else makes a new one.
bool make_target(uint32_t width, uint32_t height, uint32_t format) {
  // Resizing passes only a width and height, so a change of format needs a new target.
  if (g_comp.target.id && qv_gfx_texture_format(qv_gfx_render_target_texture(g_comp.target)) != format) {
    qv_gfx_destroy_render_target(g_comp.target);
    g_comp.target = {0};
  }
  if (g_comp.target.id) {
    uint32_t w = 0, h = 0;
    qv_gfx_texture_size(qv_gfx_render_target_texture(g_comp.target), &w, &h);
    if (w == width && h == height) return true;
    if (qv_gfx_resize_render_target(g_comp.target, (uint16_t)width, (uint16_t)height)) return true;
    // After a failed resize the old target is dropped and a fresh one attempted, so a false result
    // leaves the handle at 0.
    qv_gfx_destroy_render_target(g_comp.target);
    g_comp.target = {0};
  }
  // No depth attachment: this target receives an already composed image, and the depth for the
  // blur is handed to the draw as a separate texture.
  const qv_render_target_desc desc = {.width = (uint16_t)width,
                                      .height = (uint16_t)height,
                                      .color_format = format,
                                      .color_min_filter = QV_FILTER_LINEAR,
                                      .color_mag_filter = QV_FILTER_LINEAR,
                                      .color_wrap_u = QV_WRAP_CLAMP,
                                      .color_wrap_v = QV_WRAP_CLAMP,
                                      .depth_mode = QV_DEPTH_MODE_NONE,
                                      .depth_format = QV_PIXEL_FORMAT_NONE,
                                      .depth_min_filter = QV_FILTER_NEAREST,
                                      .depth_mag_filter = QV_FILTER_NEAREST,
                                      .depth_wrap_u = QV_WRAP_CLAMP,
                                      .depth_wrap_v = QV_WRAP_CLAMP,
                                      .label = "compositor_scene_rt"};
  g_comp.target = qv_gfx_make_render_target(&desc);
  return g_comp.target.id != 0;
}

}  // namespace

bool postfx_compositor_init(void) {
  // Overwrites the handles without destroying anything, so a live pass has to go through shutdown
  // or restore instead.
  g_comp = CompositorState{};
  if (!build()) {
    qv_log(QV_LOG_ERROR, kTag, "postfx_compositor init failed");
    release();
    return false;
  }
  g_comp.ready = true;
  return true;
}

// Rebuilds the pass but not the target; the cleared request makes the next
// postfx_compositor_target call do that. The focus settings survive.
bool postfx_compositor_restore(void) {
  float focus = g_comp.focus, range = g_comp.focus_range;
  release();
  g_comp.focus = focus;
  g_comp.focus_range = range;
  g_comp.ready = build();
  if (!g_comp.ready) {
    qv_log(QV_LOG_ERROR, kTag, "postfx_compositor restore failed");
    release();
  }
  return g_comp.ready;
}

void postfx_compositor_shutdown(void) {
  release();
  g_comp = CompositorState{};
}

bool postfx_compositor_ready(void) { return g_comp.ready; }

qv_render_target postfx_compositor_target(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || !g_comp.ready) return {0};
  uint32_t format = postfx_preferred_format();
  // The usual path for a steady window: an unchanged request returns the earlier result, success
  // or failure, without allocating or logging. A new size or preferred format starts over.
  if (width == g_comp.request_width && height == g_comp.request_height && format == g_comp.request_format)
    return g_comp.failed ? qv_render_target{0} : g_comp.target;
  // Recorded before the attempts, so a fallback or failure is remembered too. If 1920x1080 in
  // RGBA16F ends up as RGBA8, the next identical request returns that RGBA8 target without trying
  // float again.
  g_comp.request_width = width;
  g_comp.request_height = height;
  g_comp.request_format = format;
  g_comp.failed = false;
  if (format == QV_PIXEL_FORMAT_RGBA16F) {
    if (make_target(width, height, QV_PIXEL_FORMAT_RGBA16F)) {
      // The format reported is the one actually obtained, which the HDR rule, and through it the
      // exposure, depends on.
      postfx_set_compositor_format(QV_PIXEL_FORMAT_RGBA16F);
      return g_comp.target;
    }
    qv_log(QV_LOG_WARN, kTag, "%s float target unavailable at %ux%u - falling back to RGBA8", kName, width, height);
  }
  // Reached either after the float attempt failed or directly when RGBA8 is the preferred format.
  if (!make_target(width, height, QV_PIXEL_FORMAT_RGBA8)) {
    qv_log(QV_LOG_ERROR, kTag, "%s target allocation failed for %ux%u", kName, width, height);
    g_comp.failed = true;
    return {0};
  }
  postfx_set_compositor_format(QV_PIXEL_FORMAT_RGBA8);
  return g_comp.target;
}

void postfx_compositor_skip(void) { postfx_set_compositor_format(postfx_ink_format()); }

void postfx_set_focus(float focus, float range) {
  g_comp.focus = focus;
  g_comp.focus_range = range;
}

void postfx_compositor_draw(qv_texture depth) {
  // A failed or unusable target means nothing is drawn, and whatever is bound keeps its contents.
  if (!g_comp.ready || g_comp.failed || !qv_gfx_render_target_usable(g_comp.target)) return;
  if (!postfx_pass_bind(&g_comp.pass)) return;
  qv_texture scene = qv_gfx_render_target_texture(g_comp.target);
  qv_gfx_bind_texture(scene, 0);
  // Without a depth texture the scene stands in, so the u_depth sampler still has something bound.
  // The zero blur radius below goes with that case.
  qv_gfx_bind_texture(depth.id ? depth : scene, 2);
  qv_gfx_set_uniform_int("u_scene", 0);
  qv_gfx_set_uniform_int("u_depth", 2);
  qv_gfx_set_uniform_float("u_exposure", postfx_exposure());
  qv_gfx_set_uniform_float("u_saturation", 1.5f);
  qv_gfx_set_uniform_float("u_vignette", postfx_enabled(POSTFX_VIGNETTE) ? 0.18f : 0.0f);
  qv_gfx_set_uniform_float("u_aces", postfx_enabled(POSTFX_ACES) ? 1.0f : 0.0f);
  qv_gfx_set_uniform_float("u_focus", g_comp.focus);
  qv_gfx_set_uniform_float("u_focus_range", g_comp.focus_range);
  // Blur needs both a real depth texture and the depth-of-field switch; otherwise the radius is 0.
  qv_gfx_set_uniform_float("u_focus_radius", depth.id && postfx_enabled(POSTFX_DOF) ? 3.0f : 0.0f);
  qv_gfx_draw(0, 3);
}
