// The mesh builder's primitives.
#include "tools/qvpack/mesh_builder.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/buf.h"

namespace {

const float kPi = 3.14159265358979f;

// Makes room for need more elements by doubling from 256: count 250 plus 16 is 266, so the
// capacity becomes 512. The array may move, so pointers into it must not be kept across this call.
void grow(void** p, uint32_t count, uint32_t* cap, uint32_t need, size_t elem) {
  if (count + need <= *cap) return;
  uint32_t n = *cap ? *cap : 256;
  while (n < count + need) n *= 2;
  *p = qvpack_realloc(*p, size_t(n) * elem, "mesh builder");
  *cap = n;
}

void reserve(qvpack_mesh_builder* b, uint32_t vertices, uint32_t indices) {
  // The four vertex arrays share one capacity. Each grow call gets a fresh copy of the old value;
  // passing b->vertex_cap itself would raise it on the first call and leave the other three arrays
  // short.
  uint32_t cap = b->vertex_cap;
  grow(reinterpret_cast<void**>(&b->position), b->vertex_count, &cap, vertices, sizeof(float) * 3);
  cap = b->vertex_cap;
  grow(reinterpret_cast<void**>(&b->normal), b->vertex_count, &cap, vertices, sizeof(float) * 3);
  cap = b->vertex_cap;
  grow(reinterpret_cast<void**>(&b->uv), b->vertex_count, &cap, vertices, sizeof(float) * 2);
  cap = b->vertex_cap;
  grow(reinterpret_cast<void**>(&b->color), b->vertex_count, &cap, vertices, 4);
  b->vertex_cap = cap;
  grow(reinterpret_cast<void**>(&b->indices), b->index_count, &b->index_cap, indices, sizeof(uint32_t));
}

// axis[i] holds the world direction of local axis i, so a point is the origin plus a weighted sum
// of the axes.
void to_world(const qvpack_mesh_builder* b, const float p[3], float out[3]) {
  for (int a = 0; a < 3; ++a) out[a] = b->origin[a] + b->axis[0][a] * p[0] + b->axis[1][a] * p[1] + b->axis[2][a] * p[2];
}

void dir_to_world(const qvpack_mesh_builder* b, const float d[3], float out[3]) {
  for (int a = 0; a < 3; ++a) out[a] = b->axis[0][a] * d[0] + b->axis[1][a] * d[1] + b->axis[2][a] * d[2];
}

float dot3(const float a[3], const float c[3]) { return a[0] * c[0] + a[1] * c[1] + a[2] * c[2]; }

}  // namespace

// Must run before any shape is added: a zeroed builder has zero axes, which collapse a polygon to
// one point, and qvpack_mb_poly drops it.
void qvpack_mb_init(qvpack_mesh_builder* b) {
  memset(b, 0, sizeof *b);
  qvpack_mb_color(b, 1, 1, 1, 1);
  qvpack_mb_frame(b, 0, 0, 0);
}

void qvpack_mb_free(qvpack_mesh_builder* b) {
  free(b->position);
  free(b->normal);
  free(b->uv);
  free(b->color);
  free(b->indices);
  memset(b, 0, sizeof *b);
}

// Hands the arrays to out, which owns them from then on. The pointers are cleared first so that
// qvpack_mb_free releases nothing and just resets the rest; the builder needs qvpack_mb_init
// before it is used again.
void qvpack_mb_finish(qvpack_mesh_builder* b, qvpack_gen_mesh* out) {
  memset(out, 0, sizeof *out);
  out->position = b->position;
  out->normal = b->normal;
  out->uv = b->uv;
  out->color = b->color;
  out->vertex_count = b->vertex_count;
  out->indices = b->indices;
  out->index_count = b->index_count;
  b->position = b->normal = b->uv = nullptr;
  b->color = nullptr;
  b->indices = nullptr;
  qvpack_mb_free(b);
}

// Applies to polygons added later; those already stored keep their colour. Channels are clamped to
// 0..1 and rounded, so 0.5 becomes 127.5 and is stored as 128.
void qvpack_mb_color(qvpack_mesh_builder* b, float r, float g, float bl, float a) {
  const float v[4] = {r, g, bl, a};
  for (int c = 0; c < 4; ++c) {
    float x = v[c] < 0 ? 0 : (v[c] > 1 ? 1 : v[c]);
    b->paint[c] = uint8_t(lroundf(x * 255.0f));
  }
}

void qvpack_mb_frame(qvpack_mesh_builder* b, float x, float y, float z, float yaw, float roll) {
  b->origin[0] = x;
  b->origin[1] = y;
  b->origin[2] = z;
  // roll about Z, then yaw about Y.
  float cr = cosf(roll), sr = sinf(roll), cy = cosf(yaw), sy = sinf(yaw);
  const float rx[3] = {cr, sr, 0}, ry[3] = {-sr, cr, 0}, rz[3] = {0, 0, 1};
  const float* r[3] = {rx, ry, rz};
  // At yaw 90 degrees without roll, local +x points to world -z and local +z to world +x. The axes
  // stay unit length and at right angles, so shapes keep their size.
  for (int i = 0; i < 3; ++i) {
    b->axis[i][0] = cy * r[i][0] + sy * r[i][2];
    b->axis[i][1] = r[i][1];
    b->axis[i][2] = -sy * r[i][0] + cy * r[i][2];
  }
}

// Adds one flat, convex polygon of 3 to 16 local points; other counts are ignored. outward need
// only point roughly to the visible side: it picks the sign of the normal and the winding, so
// callers may list the points in either direction. Vertices are not shared between polygons, which
// keeps edges hard.
void qvpack_mb_poly(qvpack_mesh_builder* b, const float (*p)[3], int n, const float outward[3]) {
  if (n < 3 || n > 16) return;
  float w[16][3], out_w[3];
  for (int i = 0; i < n; ++i) to_world(b, p[i], w[i]);
  dir_to_world(b, outward, out_w);
  // Newell's normal.
  float nrm[3] = {0, 0, 0};
  // The sum over the edges lies along the normal and is twice the area long: a unit square in the
  // xy plane, listed counter-clockwise, gives (0, 0, 2).
  for (int i = 0; i < n; ++i) {
    const float* c = w[i];
    const float* d = w[(i + 1) % n];
    nrm[0] += (c[1] - d[1]) * (c[2] + d[2]);
    nrm[1] += (c[2] - d[2]) * (c[0] + d[0]);
    nrm[2] += (c[0] - d[0]) * (c[1] + d[1]);
  }
  float len = sqrtf(dot3(nrm, nrm));
  // Drops polygons with practically no area, which have no usable normal and would lead to a
  // division by zero.
  if (len < 1e-12f) return;
  for (float& c : nrm) c /= len;
  bool flip = dot3(nrm, out_w) < 0;
  if (flip)
    for (float& c : nrm) c = -c;
  reserve(b, uint32_t(n), uint32_t(n - 2) * 3);
  uint32_t base = b->vertex_count;
  // uv in metres on the face: ground-like faces use (x, z), walls run along
  // their horizontal direction and up.
  float t[3];
  if (fabsf(nrm[1]) > 0.7f) {
    t[0] = 1, t[1] = 0, t[2] = 0;
  } else {
    // nrm[1] is at most 0.7 in size here, so h is at least about 0.71 and cannot be zero.
    float h = sqrtf(nrm[0] * nrm[0] + nrm[2] * nrm[2]);
    t[0] = -nrm[2] / h, t[1] = 0, t[2] = nrm[0] / h;
  }
  for (int i = 0; i < n; ++i) {
    uint32_t v = base + uint32_t(i);
    memcpy(b->position + v * 3, w[i], sizeof(float) * 3);
    memcpy(b->normal + v * 3, nrm, sizeof(float) * 3);
    memcpy(b->color + v * 4, b->paint, 4);
    if (b->fixed_uv) {
      b->uv[v * 2] = b->uv_fixed[0];
      b->uv[v * 2 + 1] = b->uv_fixed[1];
    } else if (fabsf(nrm[1]) > 0.7f) {
      b->uv[v * 2] = w[i][0];
      b->uv[v * 2 + 1] = w[i][2];
    } else {
      b->uv[v * 2] = dot3(w[i], t);
      b->uv[v * 2 + 1] = -w[i][1];
    }
  }
  b->vertex_count += uint32_t(n);
  // A fan from the first corner, which is why the polygon must be convex. Four corners give
  // (0,1,2) and (0,2,3), or with flip (0,2,1) and (0,3,2), so the winding agrees with the stored
  // normal.
  for (int i = 1; i + 1 < n; ++i) {
    uint32_t a = base, c = base + uint32_t(i), d = base + uint32_t(i + 1);
    b->indices[b->index_count++] = a;
    b->indices[b->index_count++] = flip ? d : c;
    b->indices[b->index_count++] = flip ? c : d;
  }
}

void qvpack_mb_box(qvpack_mesh_builder* b, float cx, float cy, float cz, float hx, float hy, float hz, float bevel,
                   bool skip_bottom) {
  const float h[3] = {hx, hy, hz}, c[3] = {cx, cy, cz};
  float bv = bevel;
  // Holds the bevel to 45% of the smallest half-size so that the inset faces keep some width:
  // half-sizes 1, 0.1 and 1 with bevel 0.2 give 0.045.
  for (float e : h)
    if (bv > e * 0.45f) bv = e * 0.45f;
  if (bv < 0) bv = 0;
  // Faces: axis a, sign s; corners inset by the bevel on the other two axes.
  for (int a = 0; a < 3; ++a) {
    for (int s = -1; s <= 1; s += 2) {
      if (skip_bottom && a == 1 && s < 0) continue;
      int u = (a + 1) % 3, v = (a + 2) % 3;
      float p[4][3];
      const float k[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int i = 0; i < 4; ++i) {
        p[i][a] = c[a] + s * h[a];
        p[i][u] = c[u] + k[i][0] * (h[u] - bv);
        p[i][v] = c[v] + k[i][1] * (h[v] - bv);
      }
      float out[3] = {0, 0, 0};
      out[a] = float(s);
      qvpack_mb_poly(b, p, 4, out);
    }
  }
  if (bv <= 0) return;
  // Edge chamfers: between faces (a, sa) and (u, su), running along the third axis.
  for (int a = 0; a < 3; ++a) {
    // (a, u, r) runs through (0,1,2), (1,2,0) and (2,0,1), so each pair of axes comes up once;
    // with four sign choices that makes the box's 12 edges.
    int u = (a + 1) % 3, r = (a + 2) % 3;
    for (int sa = -1; sa <= 1; sa += 2) {
      for (int su = -1; su <= 1; su += 2) {
        if (skip_bottom && ((a == 1 && sa < 0) || (u == 1 && su < 0))) continue;
        float p[4][3];
        for (int i = 0; i < 4; ++i) {
          // Points 0 and 1 lie on the border of the a face, 2 and 3 on that of the u face. along
          // goes -1, 1, 1, -1, so the points run round the strip instead of crossing it.
          bool on_a = i < 2;
          float along = (i == 0 || i == 3) ? -1.0f : 1.0f;
          p[i][a] = c[a] + sa * (on_a ? h[a] : h[a] - bv);
          p[i][u] = c[u] + su * (on_a ? h[u] - bv : h[u]);
          p[i][r] = c[r] + along * (h[r] - bv);
        }
        float out[3] = {0, 0, 0};
        out[a] = float(sa);
        out[u] = float(su);
        qvpack_mb_poly(b, p, 4, out);
      }
    }
  }
  // Corner triangles.
  for (int sx = -1; sx <= 1; sx += 2)
    for (int sy = -1; sy <= 1; sy += 2)
      for (int sz = -1; sz <= 1; sz += 2) {
        if (skip_bottom && sy < 0) continue;
        const float sg[3] = {float(sx), float(sy), float(sz)};
        float p[3][3];
        // Point i has full size on axis i and is inset on the other two, so it falls on a corner
        // of that axis's face and the triangle closes the gap.
        for (int i = 0; i < 3; ++i)
          for (int a = 0; a < 3; ++a) p[i][a] = c[a] + sg[a] * (a == i ? h[a] : h[a] - bv);
        qvpack_mb_poly(b, p, 3, sg);
      }
}

// The outline may run either way round. A side's outward hint goes from the average of the points
// to the middle of the edge, so that average must lie inside with a clear line to each edge. y0
// must be below y1, since the caps face down at y0 and up at y1.
void qvpack_mb_prism(qvpack_mesh_builder* b, const float (*xz)[2], int n, float y0, float y1, bool bottom_cap) {
  if (n < 3) return;
  float cx = 0, cz = 0;
  for (int i = 0; i < n; ++i) cx += xz[i][0], cz += xz[i][1];
  cx /= float(n), cz /= float(n);
  for (int i = 0; i < n; ++i) {
    const float* p = xz[i];
    const float* q = xz[(i + 1) % n];
    const float quad[4][3] = {{p[0], y0, p[1]}, {q[0], y0, q[1]}, {q[0], y1, q[1]}, {p[0], y1, p[1]}};
    const float out[3] = {(p[0] + q[0]) * 0.5f - cx, 0, (p[1] + q[1]) * 0.5f - cz};
    qvpack_mb_poly(b, quad, 4, out);
  }
  // Caps as fans around the centroid (star-shaped outlines).
  for (int cap = 0; cap < 2; ++cap) {
    if (cap == 0 && !bottom_cap) continue;
    float y = cap ? y1 : y0;
    const float out[3] = {0, cap ? 1.0f : -1.0f, 0};
    // Separate triangles instead of one polygon allow an outline that is not convex or has more
    // than 16 points.
    for (int i = 0; i < n; ++i) {
      const float tri[3][3] = {{cx, y, cz}, {xz[i][0], y, xz[i][1]}, {xz[(i + 1) % n][0], y, xz[(i + 1) % n][1]}};
      qvpack_mb_poly(b, tri, 3, out);
    }
  }
}

// The points are (z, y), in that order. Both ends are closed, and x0 must be less than x1 for them
// to face outward.
void qvpack_mb_extrude_x(qvpack_mesh_builder* b, const float (*zy)[2], int n, float x0, float x1) {
  if (n < 3) return;
  float cz = 0, cy = 0;
  for (int i = 0; i < n; ++i) cz += zy[i][0], cy += zy[i][1];
  cz /= float(n), cy /= float(n);
  for (int i = 0; i < n; ++i) {
    const float* p = zy[i];
    const float* q = zy[(i + 1) % n];
    const float quad[4][3] = {{x0, p[1], p[0]}, {x1, p[1], p[0]}, {x1, q[1], q[0]}, {x0, q[1], q[0]}};
    const float out[3] = {0, (p[1] + q[1]) * 0.5f - cy, (p[0] + q[0]) * 0.5f - cz};
    qvpack_mb_poly(b, quad, 4, out);
  }
  for (int cap = 0; cap < 2; ++cap) {
    float x = cap ? x1 : x0;
    const float out[3] = {cap ? 1.0f : -1.0f, 0, 0};
    for (int i = 0; i < n; ++i) {
      const float tri[3][3] = {{x, cy, cz}, {x, zy[i][1], zy[i][0]}, {x, zy[(i + 1) % n][1], zy[(i + 1) % n][0]}};
      qvpack_mb_poly(b, tri, 3, out);
    }
  }
}

// Turns a profile of (radius, y) points about the Y axis. The profile must run from bottom to top
// for the sides to face outward. No caps are added, so a closed end needs a point at radius 0.
void qvpack_mb_lathe(qvpack_mesh_builder* b, const float (*ry)[2], int n, int segments) {
  if (n < 2 || segments < 3) return;
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * kPi * float(s) / float(segments), a1 = 2 * kPi * float(s + 1) / float(segments);
    float am = (a0 + a1) * 0.5f;
    for (int i = 0; i + 1 < n; ++i) {
      float r0 = ry[i][0], y0 = ry[i][1], r1 = ry[i + 1][0], y1 = ry[i + 1][1];
      const float p[4][3] = {{r0 * sinf(a0), y0, r0 * cosf(a0)},
                             {r0 * sinf(a1), y0, r0 * cosf(a1)},
                             {r1 * sinf(a1), y1, r1 * cosf(a1)},
                             {r1 * sinf(a0), y1, r1 * cosf(a0)}};
      // Outward: radial, tilted by the profile's slope.
      float dr = r1 - r0, dy = y1 - y0;
      float out[3] = {dy * sinf(am), -dr, dy * cosf(am)};
      // A flat ring has no radial part: a shrinking radius closes the top and faces up, a growing
      // one starts from the bottom and faces down.
      if (fabsf(dy) < 1e-6f) out[0] = out[2] = 0, out[1] = dr < 0 ? 1.0f : -1.0f;
      // At radius 0 two corners of the quad fall together, so a triangle is made from the tip and
      // the two points on the other ring.
      if (r0 < 1e-6f) {
        const float tri[3][3] = {{p[0][0], p[0][1], p[0][2]}, {p[2][0], p[2][1], p[2][2]}, {p[3][0], p[3][1], p[3][2]}};
        qvpack_mb_poly(b, tri, 3, out);
      } else if (r1 < 1e-6f) {
        qvpack_mb_poly(b, p, 3, out);
      } else {
        qvpack_mb_poly(b, p, 4, out);
      }
    }
  }
}

void qvpack_mb_cylinder_z(qvpack_mesh_builder* b, float radius, float z0, float z1, int segments) {
  // At most 15 segments, because each cap is a single polygon held in p[15], within the 16 points
  // qvpack_mb_poly accepts.
  if (segments < 3 || segments > 15) segments = segments < 3 ? 3 : 15;
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * kPi * float(s) / float(segments), a1 = 2 * kPi * float(s + 1) / float(segments);
    float am = (a0 + a1) * 0.5f;
    const float p[4][3] = {{radius * cosf(a0), radius * sinf(a0), z0},
                           {radius * cosf(a1), radius * sinf(a1), z0},
                           {radius * cosf(a1), radius * sinf(a1), z1},
                           {radius * cosf(a0), radius * sinf(a0), z1}};
    const float out[3] = {cosf(am), sinf(am), 0};
    qvpack_mb_poly(b, p, 4, out);
  }
  for (int cap = 0; cap < 2; ++cap) {
    float p[15][3];
    for (int s = 0; s < segments; ++s) {
      float a = 2 * kPi * float(s) / float(segments);
      p[s][0] = radius * cosf(a), p[s][1] = radius * sinf(a), p[s][2] = cap ? z1 : z0;
    }
    // The second factor turns both caps round when z1 is below z0, so they still face away from
    // the body.
    const float out[3] = {0, 0, (cap ? 1.0f : -1.0f) * (z1 >= z0 ? 1.0f : -1.0f)};
    qvpack_mb_poly(b, p, segments, out);
  }
}

// h is half the thickness: 0.05 gives a square section 0.1 wide. The ends lie exactly at a and c,
// and a beam of almost no length adds nothing.
void qvpack_mb_beam(qvpack_mesh_builder* b, const float a[3], const float c[3], float h) {
  float d[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float len = sqrtf(dot3(d, d));
  if (len < 1e-6f) return;
  for (float& v : d) v /= len;
  // Two perpendicular axes.
  float up[3] = {0, 1, 0};
  // For a vertical beam the cross product with (0, 1, 0) would be zero and s could not be
  // normalised, so a steep beam uses X as its helper axis.
  if (fabsf(d[1]) > 0.9f) up[0] = 1, up[1] = 0;
  float s[3] = {d[1] * up[2] - d[2] * up[1], d[2] * up[0] - d[0] * up[2], d[0] * up[1] - d[1] * up[0]};
  float sl = sqrtf(dot3(s, s));
  for (float& v : s) v /= sl;
  float t[3] = {s[1] * d[2] - s[2] * d[1], s[2] * d[0] - s[0] * d[2], s[0] * d[1] - s[1] * d[0]};
  const float k[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  float ring[2][4][3];
  for (int e = 0; e < 2; ++e)
    for (int i = 0; i < 4; ++i)
      for (int x = 0; x < 3; ++x) ring[e][i][x] = (e ? c[x] : a[x]) + h * (k[i][0] * s[x] + k[i][1] * t[x]);
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) % 4;
    const float q[4][3] = {{ring[0][i][0], ring[0][i][1], ring[0][i][2]},
                           {ring[0][j][0], ring[0][j][1], ring[0][j][2]},
                           {ring[1][j][0], ring[1][j][1], ring[1][j][2]},
                           {ring[1][i][0], ring[1][i][1], ring[1][i][2]}};
    // Adding two neighbouring corner offsets gives the direction straight out of the side between
    // them: (-1,-1) and (1,-1) make (0,-2), which is along -t.
    const float out[3] = {(k[i][0] + k[j][0]) * s[0] + (k[i][1] + k[j][1]) * t[0],
                          (k[i][0] + k[j][0]) * s[1] + (k[i][1] + k[j][1]) * t[1],
                          (k[i][0] + k[j][0]) * s[2] + (k[i][1] + k[j][1]) * t[2]};
    qvpack_mb_poly(b, q, 4, out);
  }
  for (int e = 0; e < 2; ++e) {
    const float out[3] = {e ? d[0] : -d[0], e ? d[1] : -d[1], e ? d[2] : -d[2]};
    qvpack_mb_poly(b, ring[e], 4, out);
  }
}
