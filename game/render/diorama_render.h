// The choice diorama's drawing: a small scene of its own (the fork with its
// coloured branch strips, rails and markers, the lever and the tram in mode
// 0, the tram alone in mode 1, the straight track of the tutorial's
// demonstration in mode 2) rendered with its own orthographic camera and the
// brighter diorama lighting into "choice_diorama_target" (1200 x 900 RGBA8,
// DEPTH24), and the preview blit of that target into a window rectangle
// (called by the interface where the element showing it is drawn).
// After each pass the lever hint and demonstration anchors go back to the
// diorama model for the screens.
//
// The fork's six people are walker bodies skinned from bones rows 1026-1031.
//
// The demonstration's person (row 1039) with its outline, its shadow stamp
// and the tied marker (row 1040) likewise, and over them the hand that lifts
// the person, an icon of the screens' atlas ("choice_diorama_sprite").
//
// Not here: the request and the animation (game/diorama); the press ring
// the tutorial card draws at the demonstration anchor.
//
// Capacities: 96 draw items. Error policy: a missing target, mesh, atlas or
// pipeline makes the pass, the hand or the blit skip silently. Main thread
// only.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

constexpr uint32_t DIORAMA_TARGET_WIDTH = 1200;
constexpr uint32_t DIORAMA_TARGET_HEIGHT = 900;
constexpr uint32_t DIORAMA_ITEM_CAP = 96;

// The used area for a requested size: at least 320 x 240 (160 x 64 in mode
// 2) and at most the target, grown or shrunk as a whole to keep the
// rectangle's shape.
void diorama_used_size(uint32_t want_w, uint32_t want_h, int32_t mode, uint32_t* w, uint32_t* h);

// Builds the entities (with the scene) and the GPU objects; false leaves
// the diorama disabled.
bool diorama_render_build(void);
void diorama_render_restore(void);
void diorama_render_release(void);
// Renders the current request into the target; false when nothing was
// drawn (disabled request or resources not ready).
bool diorama_render_pass(qv_buffer frame_uniforms, qv_buffer lighting_uniforms, const float key_override[4]);
// Where a preview goes: a window rectangle in pixels (top-left origin),
// `inset` keeping 3 pixels of the element's border clear (false for mode
// 2's card), and the clip it must stay inside (pixels, bottom-left origin,
// as the scissor takes it) when `clipped`.
typedef struct DioramaPreview {
  float x, y, width, height;
  int32_t framebuffer_height;
  bool inset, clipped;
  int32_t clip[4];
} DioramaPreview;
// Draws the last pass into the rectangle (from the interface's custom
// element, in its draw order) and takes the rectangle's size, scaled down to
// fit the target, as the next frame's requested size. Leaves the scissor
// off; the caller restores its own viewport and scissor.
void diorama_render_preview_draw(const DioramaPreview* preview);
qv_render_target diorama_render_target(void);
// The used area of the last pass.
void diorama_render_used(uint32_t* w, uint32_t* h);
