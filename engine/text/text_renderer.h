// Quorvane GPU text renderer: turns UTF-8 strings into one quad per glyph
// for the outline text shaders (coverage computed from the glyph's curves)
// and draws them in batches of up to 4096 quads with one indexed draw each.
// One current font, one current text material and a text style (skew,
// weight, outline, shadow, underline, strikethrough, depth step) persist
// between draws until changed.
//
// Not here: glyph caching (font.h), layout, wrapping and markup (engine/ui).
//
// Capacities: 4096 quads per batch (72-byte vertices, 16-bit indices).
//
// Error policy: a flush without a pipeline logs a warning with the number of
// quads dropped ("text_renderer"); a material that is not alpha-blended logs
// a warning and draws without blending. Non-finite style values, a missing
// material, drawing without a valid font and a second init stop the program.
// Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/render/material.h"
#include "engine/text/font.h"

enum {
  QV_TEXT_BATCH_QUADS = 4096,
  QV_TEXT_VERTEX_BYTES = 72,
};

// One vertex: attribute locations 0 ... 5 in this order.
typedef struct qv_text_vertex {
  float position[3];
  float glyph[2];        // glyph-space coordinate of the corner (font units)
  float glyph_data[4];   // curve start, band row, vertical curve start, band count (u32 bits)
  float box[4];          // glyph box x min, y min, x max, y max
  float color[4];
  float depth;
} qv_text_vertex;

typedef struct qv_text_renderer_stats {
  uint32_t draws;           // indexed draws issued since init
  uint32_t quads_drawn;
  uint32_t last_draw_quads;
  uint32_t quads_dropped;   // discarded for want of a pipeline
} qv_text_renderer_stats;

// >>lifecycle
void qv_text_renderer_init(void);
void qv_text_renderer_shutdown(void);
bool qv_text_renderer_initialized(void);
// After a GPU context re-creation: new buffers, the pipeline is rebuilt at
// the next flush.
void qv_text_renderer_restore(void);

// >>state
void qv_text_set_font(qv_font font);
void qv_text_set_material(qv_material_handle material);
void qv_text_set_skew(float skew);
void qv_text_set_weight(float em);
void qv_text_set_outline(float width_em, const float color[4]);
void qv_text_set_shadow(float offset_x_em, float offset_y_em, float softness, const float color[4]);
void qv_text_set_underline(bool on);
void qv_text_set_strikethrough(bool on);
void qv_text_set_depth_step(float step);
void qv_text_reset_style(void);

// >>drawing
// `transform` is a column-major 4 × 4 matrix applied to (x, y, 0, 1) in the
// text's own units (y up, first baseline at y = 0).
void qv_text_draw(const char* text, size_t length, const float transform[16], float size, const float color[4],
                  float letter_spacing, float extra_line_spacing);
void qv_text_draw_cstr(const char* text, const float transform[16], float size, const float color[4],
                       float letter_spacing, float extra_line_spacing);
// Draws and empties the batch (inside a pass).
void qv_text_renderer_flush(void);

// >>inspection (tests, tools)
qv_text_renderer_stats qv_text_renderer_get_stats(void);
// The queued vertices (4 per quad) and their quad count.
const qv_text_vertex* qv_text_renderer_batch(uint32_t* quads);
