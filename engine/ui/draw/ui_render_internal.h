// Helpers shared by the UI renderer's files.
#pragma once

#include "engine/render/atlas.h"
#include "engine/ui/ui.h"

// Text units (y up, baseline at 0) to the screen: at layout point (x, y) through `t`.
void qv_ui_text_matrix(const qv_ui_transform* t, float x, float y, float out[16]);
uint32_t qv_ui_hash_name(const char* name);
// The texture-coordinate bounds of a region's vertices: min u, min v, max u, max v.
void qv_ui_region_uv_bounds(const qv_atlas* atlas, const qv_atlas_region* region, float out[4]);
