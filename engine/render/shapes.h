// Quorvane shape renderer: immediate-mode coloured debug and overlay
// geometry. Lines of a world width that always face the camera, instanced
// template shapes (rectangles, cubes, circles, spheres, cylinders, capsules)
// and free triangles. Calls only record into CPU batches; a batch goes to the
// GPU when it fills, when the view-projection, camera position, line width or
// depth mode changes, and at qv_shapes_flush (inside a graphics pass).
//
// Not here: text, sprites.
//
// Capacities: 8192 lines, 1024 instances per template kind, 16384 triangle
// vertices and 32768 indices between flushes.
//
// Error policy: when any shader, pipeline or buffer cannot be made, init logs
// "init failed -- resource creation error" ("shape_renderer"), releases what
// it made and returns false; every later call is then a no-op. Main thread.
#pragma once

#include <stdint.h>

enum {
  QV_SHAPES_MAX_LINES = 8192,
  QV_SHAPES_MAX_INSTANCES = 1024,
  QV_SHAPES_MAX_VERTICES = 16384,
  QV_SHAPES_MAX_INDICES = 32768,
};

// Template kinds, in flush order.
enum {
  QV_SHAPE_RECT = 0,      // unit square in x, y (-1 ... 1) scaled by the half sizes
  QV_SHAPE_CUBE = 1,      // unit cube (-1 ... 1)
  QV_SHAPE_CIRCLE = 2,    // unit disc in x, z
  QV_SHAPE_SPHERE = 3,
  QV_SHAPE_CYLINDER = 4,  // radius 1 about y, y -1 ... 1
  QV_SHAPE_CAPSULE = 5,   // scale x = radius, scale y = half body length
  QV_SHAPE_KIND_COUNT = 6,
};

bool qv_shapes_init(void);
void qv_shapes_shutdown(void);
bool qv_shapes_restore(void);
bool qv_shapes_ready(void);

// Each flushes what is recorded first when the value differs.
void qv_shapes_set_view_proj(const float* m16);
void qv_shapes_set_camera_pos(const float* v3);
void qv_shapes_set_line_width(float width);  // world units; default 0.02
void qv_shapes_set_depth_mode(bool tested);  // default tested; false draws on top

// Colours are four floats 0 ... 1.
void qv_shapes_line(const float* a3, const float* b3, const float* color4);
void qv_shapes_circle_xz(const float* centre3, float radius, const float* color4);
// A template instance: centre, per-axis scale, rotation quaternion (x, y, z,
// w; null = none) and colour.
void qv_shapes_instance(uint32_t kind, const float* centre3, const float* scale3, const float* rotation4,
                        const float* color4);
void qv_shapes_rect(const float* centre3, float half_width, float half_height, const float* rotation4,
                    const float* color4);
void qv_shapes_cube(const float* centre3, const float* half_size3, const float* rotation4, const float* color4);
void qv_shapes_circle(const float* centre3, float radius, const float* rotation4, const float* color4);
void qv_shapes_sphere(const float* centre3, float radius, const float* color4);
void qv_shapes_cylinder(const float* centre3, float radius, float half_height, const float* rotation4,
                        const float* color4);
void qv_shapes_capsule(const float* centre3, float radius, float half_body, const float* rotation4,
                       const float* color4);
void qv_shapes_triangle(const float* a3, const float* b3, const float* c3, const float* color4);

void qv_shapes_flush(void);

typedef struct qv_shapes_counters {
  uint32_t flushes;        // flushes that drew something
  uint32_t pending_lines;  // recorded, not yet drawn
  uint32_t line_draws;     // instanced line draws so far
} qv_shapes_counters;
qv_shapes_counters qv_shapes_stats(void);
