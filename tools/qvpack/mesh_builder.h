// qvpack mesh builder: the small modelling kit the scene's mesh generators
// compose their pieces from - flat-shaded convex polygons, boxes with or
// without bevelled edges, vertical prisms over a plan outline, extrusions of
// a side profile and lathes - each placed through the builder's current
// frame and painted with its current colour. Arrays grow as shapes are added
// (a build tool, not a game frame); out of memory stops the tool.
//
// Vertices carry position, a flat normal, uv (metres along the face, so
// tiling textures keep their scale) and an RGBA8 colour. Faces are emitted
// counter-clockwise seen from outside: every primitive is given an outward
// direction and flips its winding to match.
#pragma once

#include <stdint.h>

#include "tools/qvpack/generators.h"

struct qvpack_mesh_builder {
  float* position;
  float* normal;
  float* uv;
  uint8_t* color;
  uint32_t vertex_count, vertex_cap;
  uint32_t* indices;
  uint32_t index_count, index_cap;
  uint8_t paint[4];      // colour of the next faces
  float origin[3];       // frame: world = origin + axis[0] x + axis[1] y + axis[2] z
  float axis[3][3];
  bool fixed_uv;         // uv = uv_fixed for every vertex (palette lookups)
  float uv_fixed[2];
};

void qvpack_mb_init(qvpack_mesh_builder* b);
void qvpack_mb_free(qvpack_mesh_builder* b);
// Moves the result into a generator mesh (the builder is emptied).
void qvpack_mb_finish(qvpack_mesh_builder* b, qvpack_gen_mesh* out);

void qvpack_mb_color(qvpack_mesh_builder* b, float r, float g, float bl, float a = 1.0f);
// Frame: identity, then translated, turned about +Y by yaw and about the
// frame's +Z by roll (applied in that order: roll first, then yaw).
void qvpack_mb_frame(qvpack_mesh_builder* b, float x, float y, float z, float yaw = 0.0f, float roll = 0.0f);

// A convex polygon (n <= 16 points, frame space); the winding is flipped when
// its normal points against `outward`.
void qvpack_mb_poly(qvpack_mesh_builder* b, const float (*p)[3], int n, const float outward[3]);
// Axis-aligned box (frame space) from its centre and half sizes; `bevel`
// > 0 chamfers every edge by that much (26 faces instead of 6). `skip_bottom`
// leaves out the face at -Y (boxes standing on the ground).
void qvpack_mb_box(qvpack_mesh_builder* b, float cx, float cy, float cz, float hx, float hy, float hz,
                   float bevel = 0.0f, bool skip_bottom = false);
// Vertical prism: a plan outline (x, z) star-shaped around its centroid,
// counter-clockwise or clockwise, between heights y0 and y1, with caps.
void qvpack_mb_prism(qvpack_mesh_builder* b, const float (*xz)[2], int n, float y0, float y1, bool bottom_cap = true);
// Side profile (z, y) extruded along x from x0 to x1, with end caps; the
// profile must be star-shaped around its centroid.
void qvpack_mb_extrude_x(qvpack_mesh_builder* b, const float (*zy)[2], int n, float x0, float x1);
// Lathe: a profile of (radius, y) points revolved about the frame's Y axis
// in `segments` steps; a radius of 0 closes the shape on the axis.
void qvpack_mb_lathe(qvpack_mesh_builder* b, const float (*ry)[2], int n, int segments);
// Cylinder along the frame's Z axis (radius, from z0 to z1), with caps.
void qvpack_mb_cylinder_z(qvpack_mesh_builder* b, float radius, float z0, float z1, int segments);
// Box from a to b (frame space) with a square section of half size h.
void qvpack_mb_beam(qvpack_mesh_builder* b, const float a[3], const float c[3], float h);
