// The effect switches, the HDR rule, exposure and grade parameters.
#include "game/render/postfx.h"
#include "game/render/postfx_internal.h"

namespace {

// Keeps the effect switches and the formats of the ink and compositor targets, and derives
// exposure and grade values from them. HDR holds only while both formats are RGBA16F. Nothing
// derived is stored, so a changed switch or format shows in the next query.
PostfxSetting g_settings[POSTFX_SETTING_COUNT] = {
    {"aces", "ACES tone map", 1, 1, 1},
    {"dof", "Depth of field", 0, 0, 0},
    {"vignette", "Vignette", 0, 0, 0},
};

// Both start at 0, so HDR stays off until each setter has reported a float format.
uint32_t g_ink_format;
uint32_t g_compositor_format;
bool g_forbid_float;

}  // namespace

void postfx_settings_reset(void) {
  for (PostfxSetting& s : g_settings) s.active = s.default_on;
}

uint32_t postfx_settings_list(const PostfxSetting** table) {
  if (table) *table = g_settings;
  return POSTFX_SETTING_COUNT;
}

// Hands out the live entry: a change to its active field takes effect at the next postfx_enabled
// call.
PostfxSetting* postfx_settings_get(uint32_t index) { return index < POSTFX_SETTING_COUNT ? &g_settings[index] : nullptr; }

bool postfx_hdr_active(void) {
  return g_ink_format == QV_PIXEL_FORMAT_RGBA16F && g_compositor_format == QV_PIXEL_FORMAT_RGBA16F;
}

bool postfx_enabled(uint32_t index) {
  if (index >= POSTFX_SETTING_COUNT) return false;
  const PostfxSetting& s = g_settings[index];
  // An effect that needs HDR keeps its switch while HDR is off and comes back with it.
  return s.active && (!s.needs_hdr || postfx_hdr_active());
}

float postfx_exposure(void) { return postfx_hdr_active() ? 0.72f : 1.55f; }

// The order must match the vec4 g of the shader's grade(). With the initial switches, RGBA8
// targets give 1.55, 1.5, 0, 0 and float targets 0.72, 1.5, 0, 1.
void postfx_grade(float out[4]) {
  out[0] = postfx_exposure();
  out[1] = 1.5f;
  out[2] = postfx_enabled(POSTFX_VIGNETTE) ? 0.18f : 0.0f;
  out[3] = postfx_enabled(POSTFX_ACES) ? 1.0f : 0.0f;
}

void postfx_forbid_float_targets(bool forbid) { g_forbid_float = forbid; }

void postfx_set_ink_format(uint32_t format) { g_ink_format = format; }
void postfx_set_compositor_format(uint32_t format) { g_compositor_format = format; }
uint32_t postfx_ink_format(void) { return g_ink_format; }

uint32_t postfx_preferred_format(void) {
  return qv_gfx_get_caps().float_render_targets && !g_forbid_float ? QV_PIXEL_FORMAT_RGBA16F
                                                                    : QV_PIXEL_FORMAT_RGBA8;
}
