// The game view record and the scene camera's ground projection: the layout
// values derived from the framebuffer size each frame, and the mapping of a
// framebuffer position to a point on the ground plane (and back). Pure math,
// headless.
#pragma once

#include <stdint.h>

typedef struct GameViewRecord {
  bool portrait;  // aspect < 1.15
  float aspect;
  float elevation_deg;
  float target_z;
  float half_width;
  float half_height;
} GameViewRecord;

// Recomputes the record from the framebuffer size (16:9 when a size is not
// positive).
void game_view_compute(GameViewRecord* view, int32_t width, int32_t height);
// Framebuffer pixels to a ground point; false when the view or the size
// cannot project. The caller clamps the result to +-10 m.
bool game_view_pointer_to_ground(const GameViewRecord* view, int32_t width, int32_t height, float px, float py,
                                 float* x, float* z);
// The inverse: where a ground point appears in framebuffer pixels.
bool game_view_ground_to_pointer(const GameViewRecord* view, int32_t width, int32_t height, float x, float z,
                                 float* px, float* py);
