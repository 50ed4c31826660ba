// The exposure probe: measures a rectangle of the scene image on the GPU
// into a small grid of encoded maxima, reads it back and decodes it.
#include <math.h>
#include <stdlib.h>

#include "engine/log/log.h"
#include "game/render/postfx.h"
#include "game/render/postfx_internal.h"

namespace {

// Measures how bright a rectangle of the scene is, in steps that share g_probe. A request only
// stores the rectangle; the next run with a usable target clamps it, draws one pair of pixels per
// tile into the framebuffer, reads them back and folds them into a single result. That result
// stays available until a later run replaces it. Init must succeed before a run does anything.
const char* const kTag = "game";
constexpr int32_t kMaxSpan = 2048;
constexpr int32_t kTileSide = 32;
constexpr int32_t kMaxGrid = 64;
constexpr float kRange = 16.0f;  // the largest value the encoding holds

struct ProbeState {
  bool ready;
  PostfxPass pass;
  bool requested;
  int32_t left, top, right, bottom;
  PostfxProbeResult result;
  // Two pixels per tile and four bytes per pixel: 2 * 64 * 64 * 4 = 32768 bytes for the largest
  // grid.
  uint8_t pixels[2 * kMaxGrid * kMaxGrid * 4];
};

ProbeState g_probe;

bool build() {
  return postfx_pass_make(&g_probe.pass, kPostfxProbeFragmentSource, "postfx_probe_pipeline", "postfx_probe_triangle");
}

int32_t clamp_to(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

bool postfx_probe_init(void) {
  // Overwrites the handles without destroying them, so a second init needs a shutdown before it.
  g_probe = ProbeState{};
  g_probe.ready = build();
  if (!g_probe.ready) qv_log(QV_LOG_ERROR, kTag, "postfx_probe init failed");
  return g_probe.ready;
}

bool postfx_probe_restore(void) {
  // Only the GPU objects are rebuilt; a pending request and the last result survive.
  postfx_pass_release(&g_probe.pass);
  g_probe.ready = build();
  if (!g_probe.ready) qv_log(QV_LOG_ERROR, kTag, "postfx_probe restore failed");
  return g_probe.ready;
}

void postfx_probe_shutdown(void) {
  postfx_pass_release(&g_probe.pass);
  g_probe = ProbeState{};
}

void postfx_probe_request(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // A new request replaces one that is still pending. The corners are stored as given, since the
  // target size is known only in the run.
  g_probe.requested = true;
  g_probe.left = left;
  g_probe.top = top;
  g_probe.right = right;
  g_probe.bottom = bottom;
}

bool postfx_probe_result(PostfxProbeResult* out) {
  if (out) *out = g_probe.result;
  return g_probe.result.ready;
}

void postfx_probe_run(qv_render_target target, float exposure) {
  // Leaving here keeps the request pending for a later call. Once the flag is cleared below, an
  // empty rectangle, a small framebuffer or a failed read drops it.
  if (!g_probe.requested || !g_probe.ready || !qv_gfx_render_target_usable(target)) return;
  qv_texture scene = qv_gfx_render_target_texture(target);
  uint32_t tw = 0, th = 0;
  if (!scene.id || !qv_gfx_texture_size(scene, &tw, &th)) return;
  g_probe.requested = false;  // one shot per request

  int32_t left = clamp_to(g_probe.left, 0, (int32_t)tw), right = clamp_to(g_probe.right, 0, (int32_t)tw);
  int32_t top = clamp_to(g_probe.top, 0, (int32_t)th), bottom = clamp_to(g_probe.bottom, 0, (int32_t)th);
  if (right <= left || bottom <= top) return;
  if (right - left > kMaxSpan) right = left + kMaxSpan;
  if (bottom - top > kMaxSpan) bottom = top + kMaxSpan;
  int32_t span_x = right - left, span_y = bottom - top;
  // Rounds up so a partial tile still counts: 100 texels give (100 + 31) / 32 = 4 tiles, which the
  // shader spreads evenly at 25 texels each. The span limit of 2048 gives exactly 64.
  int32_t cols = (span_x + kTileSide - 1) / kTileSide, rows = (span_y + kTileSide - 1) / kTileSide;
  cols = clamp_to(cols, 1, kMaxGrid);
  rows = clamp_to(rows, 1, kMaxGrid);
  uint32_t fw = 0, fh = 0;
  qv_gfx_framebuffer_size(&fw, &fh);
  if ((int32_t)fw < 2 * cols || (int32_t)fh < rows) return;

  // Texel rows count from the bottom in GL.
  const float rect[4] = {(float)left, (float)((int32_t)th - bottom), (float)right, (float)((int32_t)th - top)};
  const float grid[4] = {(float)cols, (float)rows, 0.0f, 0.0f};
  const float params[4] = {exposure, kRange, 0.0f, 0.0f};
  bool scissor_was_on = qv_gfx_scissor_enabled();
  qv_gfx_set_viewport(0, 0, 2 * cols, rows);
  qv_gfx_set_scissor(0, 0, 2 * cols, rows);
  qv_gfx_set_scissor_enabled(true);
  if (postfx_pass_bind(&g_probe.pass)) {
    qv_gfx_bind_texture(scene, 0);
    qv_gfx_set_uniform_int("u_scene", 0);
    qv_gfx_set_uniform_vec4("u_rect", rect);
    qv_gfx_set_uniform_vec4("u_grid", grid);
    qv_gfx_set_uniform_vec4("u_params", params);
    qv_gfx_draw(0, 3);
  }
  // The viewport and scissor rectangle go back to the full framebuffer, not to their earlier
  // values; only the scissor switch is restored.
  qv_gfx_set_viewport(0, 0, (int32_t)fw, (int32_t)fh);
  qv_gfx_set_scissor(0, 0, (int32_t)fw, (int32_t)fh);
  qv_gfx_set_scissor_enabled(scissor_was_on);
  // Read-back is top row first: the grid sits in the bottom rows of the window.
  if (!qv_gfx_read_pixels(0, 0, 2 * cols, rows, g_probe.pixels, sizeof g_probe.pixels)) return;

  // Starting from the old result carries the sequence number on, so a reader can tell a new
  // measurement from the last one.
  PostfxProbeResult r = g_probe.result;
  r.sequence += 1;
  r.ready = true;
  r.left = left, r.top = top, r.right = right, r.bottom = bottom;
  r.exposure = exposure;
  r.max_luminance = r.max_channel = 0.0f;
  r.area = (uint32_t)(span_x * span_y);
  r.saturated = false;
  for (int32_t i = 0; i < 2 * cols * rows; ++i) {
    const uint8_t* p = g_probe.pixels + i * 4;
    // Undoes the shader's split into coarse and fine bytes: a value of 8 is stored as about 127
    // and 128, and (127 + 128 / 255) / 255 * 16 gives 8.0001.
    float value = ((float)p[0] + (float)p[1] / 255.0f) / 255.0f * kRange;
    // A row holds 2 * cols pixels, an even number, so the parity of i is the parity of the column
    // in every row.
    if (i % 2 == 0)
      r.max_luminance = fmaxf(r.max_luminance, value);
    else
      r.max_channel = fmaxf(r.max_channel, value);
    // The coarse byte reaches 255 only when the value was clamped at kRange, so the true maximum
    // may be higher.
    if (p[0] == 255) r.saturated = true;
  }
  g_probe.result = r;
}
