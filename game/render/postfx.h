// Post-processing of the scene image: the ink pass (outlines where depth or
// object classes change, paper tooth on bright areas, and the colour grade
// unless the compositor follows), the compositor (depth of field and the
// grade in its place) and the exposure probe, a development tool that
// measures the brightness of a region. Every pass draws one full-screen
// triangle with shaders embedded here.
//
// Not here: when the passes run (the frame orchestration calls them), the
// scene itself.
//
// Capacities: three effect switches, one ink and one compositor target, one
// probe request at a time.
//
// Error policy: a pass whose GPU objects cannot be made logs "<pass> init
// failed" (or "restore failed") under "game" and stays off, so the frame
// takes the direct path. Targets fall back from RGBA16F to RGBA8, then to
// smaller sizes, then to no pass, with one message each time the request
// changes. Nothing here stops the program. Main thread only.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

// >>effect switches
enum {
  POSTFX_ACES = 0,
  POSTFX_DOF = 1,
  POSTFX_VIGNETTE = 2,
  POSTFX_SETTING_COUNT = 3,
};

typedef struct PostfxSetting {
  const char* name;   // "aces", "dof", "vignette"
  const char* label;  // "ACES tone map", "Depth of field", "Vignette"
  uint8_t active;
  uint8_t default_on;
  uint8_t needs_hdr;
} PostfxSetting;

// Every switch back to its default (the renderer's init).
void postfx_settings_reset(void);
// The table, for a settings or debug screen; returns its length.
uint32_t postfx_settings_list(const PostfxSetting** table);
// A switch by index, or null past the table.
PostfxSetting* postfx_settings_get(uint32_t index);
// Active, and HDR is active when the switch needs it.
bool postfx_enabled(uint32_t index);
// Both the ink and the compositor targets are RGBA16F.
bool postfx_hdr_active(void);
// 0.72 with HDR, 1.55 without.
float postfx_exposure(void);
// (exposure, vibrance 1.5, vignette 0.18 or 0, ACES 1 or 0).
void postfx_grade(float out[4]);
// Development switch: render targets are never float.
void postfx_forbid_float_targets(bool forbid);

// >>ink
bool postfx_ink_init(void);
bool postfx_ink_restore(void);
void postfx_ink_shutdown(void);
// Initialised, strength above 0 and the paper-tooth texture activated.
bool postfx_ink_enabled(void);
// Development setter, clamped to 0–2; 0 switches the effect off.
void postfx_ink_set_strength(float strength);
// The scene's half-size quality: the ink image at most half the window's
// size (its reduced path keeps the lines' width on the screen).
void postfx_ink_set_half_size(bool half);
// The scene target for a w × h output, or 0 (no pass this frame).
qv_render_target postfx_ink_target(uint32_t width, uint32_t height);
// The target's scale against the output: 2 supersampled, 1 native, 1/r reduced.
float postfx_ink_scale(void);
// The composite pass into the bound target; `grade` null leaves the grade
// to a later pass.
void postfx_ink_draw(float line_width, float camera_half_height, uint32_t framebuffer_height, float tooth_strength,
                     float tooth_scale, const float* grade);
qv_texture postfx_ink_depth_texture(void);

// >>compositor
bool postfx_compositor_init(void);
bool postfx_compositor_restore(void);
void postfx_compositor_shutdown(void);
bool postfx_compositor_ready(void);
qv_render_target postfx_compositor_target(uint32_t width, uint32_t height);
// A frame without the compositor: its format state follows the ink's, so
// the HDR rule looks at the ink alone.
void postfx_compositor_skip(void);
// Focus depth and range in normalised depth-buffer units.
void postfx_set_focus(float focus, float range);
// The compositor's output into the bound target; depth 0: no depth of field.
void postfx_compositor_draw(qv_texture depth);

// >>exposure probe
typedef struct PostfxProbeResult {
  uint32_t sequence;  // counts the runs
  bool ready;
  int32_t left, top, right, bottom;  // the measured rectangle, top-left origin
  float exposure;
  float max_luminance;
  float max_channel;
  uint32_t area;  // pixels measured
  bool saturated;  // some tile reached the top of the encodable range
} PostfxProbeResult;

bool postfx_probe_init(void);
bool postfx_probe_restore(void);
void postfx_probe_shutdown(void);
// A rectangle of the scene image in pixels from the top left, for the next run.
void postfx_probe_request(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The last result; false until one is ready.
bool postfx_probe_result(PostfxProbeResult* out);
// Runs a pending request on `target`'s colour (the frame calls this).
void postfx_probe_run(qv_render_target target, float exposure);
