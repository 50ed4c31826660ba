// Quorvane UI renderer: walks the render commands of a finished UI frame in
// order and draws them through the shape renderer (rectangles, borders, with
// corners from the 15 degree arc table), the sprite renderer (images) and the
// GPU text renderer (text and rich-text blocks), or the caller's function
// (custom elements), each with its element's transform and opacity.
// Consecutive commands of one kind share a batch; a batch is flushed when the
// kind, material or texture changes, before every scissor change and custom
// element, and at the end.
//
// Call inside a graphics pass, after qv_ui_end and outside an open frame.
// Fonts that are not valid draw nothing. Programming errors (rendering inside
// an open frame) stop the program.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"
#include "engine/ui/ui.h"

typedef struct qv_ui_render_desc {
  // The UI's area in framebuffer pixels, origin top left.
  int32_t x, y, width, height;
  int32_t framebuffer_height;
  float inset;  // pixels taken off every side of the area
  // When set, the "Globals" block (binding 0) is filled with the UI's
  // projection for the text shaders; otherwise the caller has done so.
  qv_buffer globals;
} qv_ui_render_desc;

void qv_ui_render(qv_ui_context* ctx, const qv_ui_render_desc* desc);

// The column-major projection from layout units (y down) to clip space.
void qv_ui_projection(const qv_ui_context* ctx, float out[16]);

// Measures through the font module (qv_font_measure, qv_font_get_metrics).
qv_ui_font_api qv_ui_font_api_default(void);
// Region sizes from the atlases (for qv_ui_set_region_size_query).
bool qv_ui_atlas_region_size(uint32_t atlas, uint64_t region, float* width, float* height, void* user);

// Draws one rich-text block with its top-left corner at the element's
// origin (called by qv_ui_render for custom commands).
void qv_ui_render_rich(const qv_ui_rich_payload* payload, const qv_layout_rect* rect, const qv_ui_transform* t);
