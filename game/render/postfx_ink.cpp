// The ink pass: its state, its target with the float and size fallbacks, and
// the composite draw.
#include <math.h>
#include <stdio.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "game/render/postfx.h"
#include "game/render/postfx_internal.h"

namespace {

const char* const kTag = "game";
const char* const kName = "postfx_ink";
constexpr uint8_t kResourceTexture = 2;

// The pass is compiled for one kind of image and with or without the grade
// (the shader's INK_IMAGE and INK_GRADE); another kind builds it again.
enum InkImage { kInkNative = 0, kInkReduced = 1, kInkSupersampled = 2 };

struct InkVariant {
  int image;
  bool grade;
};

struct InkState {
  bool enabled;
  float strength;
  bool half;  // the half-size quality
  qv_resource_handle tooth;
  PostfxPass pass;
  InkVariant variant;  // what `pass` was built for
  qv_render_target target;
  // The last request and what it gave.
  uint32_t request_width, request_height, request_format;
  bool failed;
  // Target pixels per output pixel, written when a target is obtained. The draw needs it to keep
  // line widths constant on screen.
  float scale;
};

InkState g_ink;
char g_source[kPostfxInkSourceCap];

bool build_pass(InkVariant v) {
  postfx_pass_release(&g_ink.pass);
  int n = snprintf(g_source, sizeof g_source, "#define INK_IMAGE %d\n#define INK_GRADE %d\n%s", v.image,
                   v.grade ? 1 : 0, kPostfxInkFragmentSource);
  if (n < 0 || size_t(n) >= sizeof g_source) qv_fatal("postfx_ink", "the shader's defines do not fit");
  g_ink.variant = v;
  return postfx_pass_make(&g_ink.pass, g_source, "postfx_ink_pipeline", "postfx_ink_triangle");
}

// The game's way: a native image, graded here.
bool build() {
  g_ink.tooth = qv_resource_request(qv_resource_id("assets/textures/graphite_tooth"), kResourceTexture);
  return build_pass({kInkNative, true});
}

// Leaves enabled, strength and scale to the callers, which set them around this call.
void release() {
  postfx_pass_release(&g_ink.pass);
  if (g_ink.target.id) qv_gfx_destroy_render_target(g_ink.target);
  g_ink.target = {0};
  g_ink.request_width = g_ink.request_height = g_ink.request_format = 0;
  g_ink.failed = false;
}

// Width and height stay 0 because the size travels separately in the PostfxTargetChoice. Depth is
// a texture, not a plain buffer, since the ink draw samples it to find outlines.
qv_render_target_desc ink_target_desc(uint32_t format) {
  return {.width = 0,
          .height = 0,
          .color_format = format,
          .color_min_filter = QV_FILTER_NEAREST,
          .color_mag_filter = QV_FILTER_NEAREST,
          .color_wrap_u = QV_WRAP_CLAMP,
          .color_wrap_v = QV_WRAP_CLAMP,
          .depth_mode = QV_DEPTH_MODE_TEXTURE,
          .depth_format = QV_PIXEL_FORMAT_DEPTH24,
          .depth_min_filter = QV_FILTER_NEAREST,
          .depth_mag_filter = QV_FILTER_NEAREST,
          .depth_wrap_u = QV_WRAP_CLAMP,
          .depth_wrap_v = QV_WRAP_CLAMP,
          .label = "ink_scene_rt"};
}

// One attempt at a format; false leaves no target behind.
bool make_target(PostfxTargetChoice choice, uint32_t format) {
  if (g_ink.target.id && qv_gfx_texture_format(qv_gfx_render_target_texture(g_ink.target)) != format) {
    qv_gfx_destroy_render_target(g_ink.target);
    g_ink.target = {0};
  }
  qv_render_target_desc desc = ink_target_desc(format);
  if (!postfx_create_or_resize(&g_ink.target, &choice, &desc)) return false;
  uint32_t w = 0, h = 0;
  qv_gfx_texture_size(qv_gfx_render_target_texture(g_ink.target), &w, &h);
  // The real texture size is compared with the choice because the stored scale is true only for
  // that exact size. On a mismatch the target is discarded, so the caller can fall back.
  if (w != choice.width || h != choice.height) {
    qv_gfx_destroy_render_target(g_ink.target);
    g_ink.target = {0};
    return false;
  }
  g_ink.scale = choice.scale;
  return true;
}

}  // namespace

bool postfx_ink_init(void) {
  // Clears the handles without destroying them, so it is meant for a pass that is not live.
  g_ink = InkState{};
  g_ink.strength = 1.0f;
  g_ink.scale = 1.0f;
  if (!build()) {
    qv_log(QV_LOG_ERROR, kTag, "postfx_ink init failed");
    release();
    return false;
  }
  g_ink.enabled = true;
  return true;
}

bool postfx_ink_restore(void) {
  float strength = g_ink.strength;
  release();
  // The strength set by the development setter is kept across a restore. The target returns with
  // the next postfx_ink_target call, as release cleared the request.
  g_ink.strength = strength;
  g_ink.enabled = build();
  if (!g_ink.enabled) {
    qv_log(QV_LOG_ERROR, kTag, "postfx_ink restore failed");
    release();
  }
  return g_ink.enabled;
}

void postfx_ink_shutdown(void) {
  release();
  g_ink = InkState{};
}

bool postfx_ink_enabled(void) {
  return g_ink.enabled && g_ink.strength > 0.0f && qv_resource_is_active(g_ink.tooth);
}

void postfx_ink_set_strength(float strength) {
  float s = !(strength > 0.0f) ? 0.0f : (strength > 2.0f ? 2.0f : strength);
  // The strength decides the target's size: the next request chooses again.
  if (s != g_ink.strength) g_ink.request_width = g_ink.request_height = 0;
  g_ink.strength = s;
}

void postfx_ink_set_half_size(bool half) {
  // The size is chosen again at the next request.
  if (half != g_ink.half) g_ink.request_width = g_ink.request_height = 0;
  g_ink.half = half;
}

qv_render_target postfx_ink_target(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || !g_ink.enabled) return {0};
  uint32_t format = postfx_preferred_format();
  if (width == g_ink.request_width && height == g_ink.request_height && format == g_ink.request_format)
    return g_ink.failed ? qv_render_target{0} : g_ink.target;
  if (format != g_ink.request_format && g_ink.target.id) {
    qv_gfx_destroy_render_target(g_ink.target);
    g_ink.target = {0};
  }
  g_ink.request_width = width;
  g_ink.request_height = height;
  g_ink.request_format = format;
  g_ink.failed = false;

  PostfxTargetChoice plain = postfx_choose_ink_size(width, height, 8, g_ink.strength);
  if (g_ink.half) plain = postfx_halve_ink_size(plain, width, height);
  PostfxTargetChoice wide = {};
  if (format == QV_PIXEL_FORMAT_RGBA16F) {
    wide = postfx_choose_ink_size(width, height, 12, g_ink.strength);
    if (g_ink.half) wide = postfx_halve_ink_size(wide, width, height);
    if (!plain.ok || !wide.ok || wide.scale < plain.scale) wide.ok = false;
  }
  if (!plain.ok && !wide.ok) {
    qv_log(QV_LOG_ERROR, kTag, "postfx_ink has no viable target for %ux%u output", width, height);
    g_ink.failed = true;
    return {0};
  }
  if (wide.ok) {
    if (make_target(wide, QV_PIXEL_FORMAT_RGBA16F)) {
      postfx_set_ink_format(QV_PIXEL_FORMAT_RGBA16F);
      return g_ink.target;
    }
    qv_log(QV_LOG_WARN, kTag, "%s float target unavailable at %ux%u - falling back to RGBA8", kName, wide.width,
           wide.height);
  }
  if (!make_target(plain, QV_PIXEL_FORMAT_RGBA8)) {
    qv_log(QV_LOG_ERROR, kTag, "%s target allocation failed for %ux%u", kName, plain.width, plain.height);
    g_ink.failed = true;
    return {0};
  }
  postfx_set_ink_format(QV_PIXEL_FORMAT_RGBA8);
  return g_ink.target;
}

float postfx_ink_scale(void) { return g_ink.scale; }

qv_texture postfx_ink_depth_texture(void) {
  if (!g_ink.target.id) return {0};
  return qv_gfx_render_target_depth_texture(g_ink.target);
}

void postfx_ink_draw(float line_width, float camera_half_height, uint32_t framebuffer_height, float tooth_strength,
                     float tooth_scale, const float* grade) {
  if (!postfx_ink_enabled() || g_ink.failed || !qv_gfx_render_target_usable(g_ink.target)) return;
  float scale = g_ink.scale;
  const InkVariant want = {scale > 1.0f ? kInkSupersampled : (line_width * scale < 0.999f ? kInkReduced : kInkNative),
                           grade != nullptr};
  if ((want.image != g_ink.variant.image || want.grade != g_ink.variant.grade) && !build_pass(want)) {
    qv_log(QV_LOG_ERROR, kTag, "%s pass for this image could not be built; the ink is off", kName);
    g_ink.enabled = false;
    return;
  }
  if (!postfx_pass_bind(&g_ink.pass)) return;
  qv_texture tooth = {qv_resource_value(g_ink.tooth)};
  qv_gfx_bind_texture(qv_gfx_render_target_texture(g_ink.target), 0);
  qv_gfx_bind_texture(qv_gfx_render_target_depth_texture(g_ink.target), 1);
  qv_gfx_bind_texture(tooth, 2);
  qv_gfx_set_uniform_int("u_color", 0);
  qv_gfx_set_uniform_int("u_depth", 1);
  qv_gfx_set_uniform_int("u_paper_tooth", 2);
  const float paper[4] = {tooth_strength, tooth_scale, scale > 1.0f ? 1.0f : 0.0f, grade ? 1.0f : 0.0f};
  // The crease limit: how far depth may bend over three line widths of
  // screen before a class break counts, in normalised depth.
  float fb = framebuffer_height > 0 ? (float)framebuffer_height : 1.0f;
  const float params[4] = {line_width * scale, 0.0005005005f,
                           line_width * scale * 3.0f * (2.0f * camera_half_height / (fb * scale)) / 99.9f, 5.0f};
  const float ink[4] = {0.16f, 0.15f, 0.14f, 1.0f};
  const float no_grade[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  qv_gfx_set_uniform_vec4("u_paper", paper);
  qv_gfx_set_uniform_vec4("u_params", params);
  qv_gfx_set_uniform_vec4("u_ink", ink);
  qv_gfx_set_uniform_vec4("u_grade", grade ? grade : no_grade);
  qv_gfx_draw(0, 3);
}
