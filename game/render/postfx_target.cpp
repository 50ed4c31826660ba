// Ink target sizes and the create-or-resize step with its halving fallback.
#include "game/render/postfx_internal.h"

namespace {

// Picks a size for the ink target from side and byte limits, then makes a target of that size. The
// creation step may shrink the choice it is given, so callers must read size and scale back from
// it afterwards.
constexpr uint32_t kMaxSide = 4096;
constexpr uint32_t kMaxSupersampledSide = 2048;

// The byte limits of a target: RGBA8 (colour and depth, 8 bytes a texel)
// against 112 MiB; RGBA16F (12 bytes) against the same budget with the
// bounds its formula was tuned to.
bool fits_supersampled(uint64_t texels, uint32_t bytes_per_texel) {
  return bytes_per_texel == 12 ? texels * 12 < 117440520ull : texels * bytes_per_texel <= 117440512ull;
}
bool fits_reduced(uint64_t texels, uint32_t bytes_per_texel) {
  return bytes_per_texel == 12 ? texels * 12 < 117440516ull : texels * bytes_per_texel <= 117440512ull;
}

uint32_t divided(uint32_t side, uint32_t r) {
  // Rounds to the nearest: 5 by 2 gives (5 + 1) / 2 = 3. The 64-bit sum cannot wrap.
  uint32_t v = (uint32_t)(((uint64_t)side + r / 2) / r);
  return v < 1 ? 1 : v;
}

}  // namespace

PostfxTargetChoice postfx_choose_ink_size(uint32_t w, uint32_t h, uint32_t bytes_per_texel, float strength) {
  PostfxTargetChoice c = {};
  // The side test also keeps 2 * w and 2 * h from overflowing. 1920 x 1080 at 8 bytes doubles to
  // about 66 million bytes and fits; 2048 x 2048 would need 134 million and falls to the loop,
  // which accepts it undivided.
  if (w <= kMaxSupersampledSide && h <= kMaxSupersampledSide &&
      fits_supersampled((uint64_t)(2 * w) * (2 * h), bytes_per_texel)) {
    c = {true, 2 * w, 2 * h, 2.0f};
  } else {
    for (uint32_t r = 1; r <= 65536; r *= 2) {
      uint32_t rw = divided(w, r), rh = divided(h, r);
      if (rw <= kMaxSide && rh <= kMaxSide && fits_reduced((uint64_t)rw * rh, bytes_per_texel)) {
        c = {true, rw, rh, 1.0f / (float)r};
        break;
      }
    }
  }
  // With a scale of 2 and a strength of 1.5 the native size wins.
  if (c.ok && w <= kMaxSide && h <= kMaxSide && c.scale > strength) c = {true, w, h, 1.0f};
  return c;
}

PostfxTargetChoice postfx_halve_ink_size(PostfxTargetChoice c, uint32_t w, uint32_t h) {
  if (!c.ok || c.scale <= 0.5f) return c;
  return {true, divided(w, 2), divided(h, 2), 0.5f};
}

bool postfx_create_or_resize(qv_render_target* target, PostfxTargetChoice* choice, const qv_render_target_desc* base) {
  if (target->id) {
    uint32_t tw = 0, th = 0;
    qv_gfx_texture_size(qv_gfx_render_target_texture(*target), &tw, &th);
    if (tw == choice->width && th == choice->height) return true;
    // A failed resize gives up the old target, and the loop below starts afresh.
    if (qv_gfx_resize_render_target(*target, (uint16_t)choice->width, (uint16_t)choice->height)) return true;
    qv_gfx_destroy_render_target(*target);
    *target = {0};
  }
  qv_render_target_desc desc = *base;
  for (;;) {
    desc.width = (uint16_t)choice->width;
    desc.height = (uint16_t)choice->height;
    *target = qv_gfx_make_render_target(&desc);
    if (target->id) return true;
    // Halving reaches 1 x 1 in the end, so the loop terminates.
    if (choice->width == 1 && choice->height == 1) return false;
    choice->width = choice->width / 2 < 1 ? 1 : choice->width / 2;
    choice->height = choice->height / 2 < 1 ? 1 : choice->height / 2;
    choice->scale *= 0.5f;
  }
}
