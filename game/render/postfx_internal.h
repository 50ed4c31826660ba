// Private to the post-processing files: the target size rules, the shared
// full-screen triangle and pipeline set-up, the format states behind the HDR
// rule, and the embedded shader sources.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/gfx/gfx.h"

// >>target sizes
typedef struct PostfxTargetChoice {
  bool ok;
  uint32_t width, height;
  float scale;
} PostfxTargetChoice;

// The ink target for a w × h output at `bytes_per_texel` (8 for RGBA8, 12 for
// RGBA16F): 2 × 2 supersampling when it fits, else the smallest power-of-two
// divisor that fits, then the native size when it is allowed and the chosen
// scale exceeds `strength`. Not ok when no divisor up to 65536 fits.
PostfxTargetChoice postfx_choose_ink_size(uint32_t width, uint32_t height, uint32_t bytes_per_texel, float strength);

// A choice brought down to half the w x h output (scale 0.5) when it is
// larger; smaller choices stay.
PostfxTargetChoice postfx_halve_ink_size(PostfxTargetChoice choice, uint32_t width, uint32_t height);

// Keeps, resizes or creates `*target` at the choice's size. A failed creation
// halves both sides (at least 1) and the scale and tries again, down to 1 × 1.
// False when nothing could be made (`*target` is then 0).
bool postfx_create_or_resize(qv_render_target* target, PostfxTargetChoice* choice, const qv_render_target_desc* base);

// >>format states (5 RGBA16F, 1 RGBA8, 0 none yet)
void postfx_set_ink_format(uint32_t format);
void postfx_set_compositor_format(uint32_t format);
uint32_t postfx_ink_format(void);
// The format a new target asks for: RGBA16F when the GPU renders to float and
// float targets are not forbidden.
uint32_t postfx_preferred_format(void);

// >>shared GPU objects
typedef struct PostfxPass {
  qv_shader vertex, fragment;
  qv_pipeline pipeline;
  qv_buffer triangle;
} PostfxPass;

// Builds the shaders, the pipeline and the triangle buffer of a pass; false
// (with nothing left behind) when any of them fails.
bool postfx_pass_make(PostfxPass* pass, const char* fragment_source, const char* pipeline_label,
                      const char* triangle_label);
void postfx_pass_release(PostfxPass* pass);
// Binds the pass's pipeline and triangle; false when the pass has none.
bool postfx_pass_bind(const PostfxPass* pass);

// >>shader sources
extern const char* const kPostfxVertexSource;
// The ink's body: define INK_IMAGE (0 native, 1 reduced, 2 supersampled) and
// INK_GRADE (0 or 1) before it. The body with those lines fits the cap.
extern const char* const kPostfxInkFragmentSource;
constexpr size_t kPostfxInkSourceCap = 8192;
extern const char* const kPostfxCompositorFragmentSource;
extern const char* const kPostfxProbeFragmentSource;
