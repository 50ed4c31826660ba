// Mesh generators: simple shapes that exercise the mesh format until real
// geometry arrives.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/generators.h"

static void* xcalloc(size_t n, size_t size) { return qvpack_calloc(n, size, "mesh generator"); }

// Zeroes *m first, so arrays that are not requested (joints, weights, perhaps color) stay null,
// which is how qvpack_gen_mesh_desc knows to leave a stream out. Anything *m pointed to before is
// forgotten, not freed.
static void alloc_mesh(uint32_t vertices, uint32_t indices, bool color, qvpack_gen_mesh* m) {
  memset(m, 0, sizeof *m);
  m->vertex_count = vertices;
  m->index_count = indices;
  m->position = static_cast<float*>(xcalloc(vertices * 3, sizeof(float)));
  m->normal = static_cast<float*>(xcalloc(vertices * 3, sizeof(float)));
  m->uv = static_cast<float*>(xcalloc(vertices * 2, sizeof(float)));
  m->color = color ? static_cast<uint8_t*>(xcalloc(vertices * 4, 1)) : nullptr;
  m->indices = static_cast<uint32_t*>(xcalloc(indices, sizeof(uint32_t)));
}

// free accepts null, so absent arrays need no test. The final memset clears pointers and counts,
// so a second call frees nothing.
void qvpack_gen_mesh_free(qvpack_gen_mesh* m) {
  free(m->position);
  free(m->normal);
  free(m->uv);
  free(m->color);
  free(m->joints);
  free(m->weights);
  free(m->indices);
  memset(m, 0, sizeof *m);
}

// One quad: centre c, half axes u and v (u x v = normal n), uv 0..s with
// (0,0) at the corner -u+v (the image's top-left).
static void put_quad(qvpack_gen_mesh* m, uint32_t* vi, uint32_t* ii, const float c[3], const float u[3],
                     const float v[3], const float n[3], float s) {
  static const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  static const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  // Kept because the loop moves *vi on by four, while the indices count from this quad's first
  // corner.
  uint32_t base = *vi;
  for (int k = 0; k < 4; ++k, ++*vi) {
    for (int a = 0; a < 3; ++a) {
      m->position[*vi * 3 + a] = c[a] + corner[k][0] * u[a] + corner[k][1] * v[a];
      m->normal[*vi * 3 + a] = n[a];
    }
    m->uv[*vi * 2 + 0] = uvs[k][0] * s;
    m->uv[*vi * 2 + 1] = uvs[k][1] * s;
  }
  // Both triangles run counter-clockwise seen from the side u x v points to. If u and v were
  // swapped, the quad would face away from its normal.
  static const uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t t : tri) m->indices[(*ii)++] = base + t;
}

void qvpack_gen_cube(float size, const uint8_t* color, qvpack_gen_mesh* m) {
  // Corners are not shared between faces, since each face needs its own normal and uv: 6 faces x 4
  // vertices = 24, and 6 x 2 triangles x 3 = 36 indices.
  alloc_mesh(24, 36, color != nullptr, m);
  const float h = size * 0.5f;
  // normal, u, v per face with u x v = normal.
  static const float faces[6][3][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  uint32_t vi = 0, ii = 0;
  for (const auto& f : faces) {
    float c[3], u[3], v[3];
    for (int a = 0; a < 3; ++a) {
      c[a] = f[0][a] * h;
      u[a] = f[1][a] * h;
      v[a] = f[2][a] * h;
    }
    put_quad(m, &vi, &ii, c, u, v, f[0], 1.0f);
  }
  if (color)
    for (uint32_t i = 0; i < m->vertex_count; ++i) memcpy(m->color + i * 4, color, 4);
}

void qvpack_gen_ground_quad(float size_x, float size_z, float uv_scale, qvpack_gen_mesh* m) {
  alloc_mesh(4, 6, false, m);
  const float c[3] = {0, 0, 0}, u[3] = {size_x * 0.5f, 0, 0}, v[3] = {0, 0, -size_z * 0.5f}, n[3] = {0, 1, 0};
  uint32_t vi = 0, ii = 0;
  put_quad(m, &vi, &ii, c, u, v, n, uv_scale);
}

void qvpack_gen_grid(uint32_t cells, float size, qvpack_gen_mesh* m) {
  // Zero cells would divide by zero in fx and fz, so the smallest grid is one quad.
  if (cells == 0) cells = 1;
  const uint32_t side = cells + 1;
  alloc_mesh(side * side, cells * cells * 6, false, m);
  for (uint32_t j = 0; j < side; ++j) {
    for (uint32_t i = 0; i < side; ++i) {
      uint32_t k = j * side + i;
      float fx = float(i) / float(cells), fz = float(j) / float(cells);
      // Centred on the origin: with 2 cells and size 10, x runs -5, 0, 5. The height and the
      // normal's x and z are not written and rely on zeroed memory.
      m->position[k * 3 + 0] = (fx - 0.5f) * size;
      m->position[k * 3 + 2] = (fz - 0.5f) * size;
      m->normal[k * 3 + 1] = 1.0f;
      m->uv[k * 2 + 0] = fx;
      m->uv[k * 2 + 1] = fz;
    }
  }
  uint32_t ii = 0;
  for (uint32_t j = 0; j < cells; ++j) {
    for (uint32_t i = 0; i < cells; ++i) {
      // d and c lie in row j, a and b in the next row. With 2 cells (side 3), cell (1, 1) has d 4,
      // c 5, a 7, b 8, giving triangles 7 8 5 and 7 5 4, which face +y.
      uint32_t d = j * side + i, c = d + 1, a = d + side, b = a + 1;
      const uint32_t tri[6] = {a, b, c, a, c, d};
      for (uint32_t t : tri) m->indices[ii++] = t;
    }
  }
}

// The description points into m's arrays, so m must stay allocated while d is in use. Optional
// streams are packed after the three fixed ones: joints are stream 3 without color and 4 with it.
void qvpack_gen_mesh_desc(const qvpack_gen_mesh* m, uint8_t index_type, qvpack_mesh_desc* d) {
  memset(d, 0, sizeof *d);
  d->streams[0] = {"position", QVPACK_COMP_F32, 3, 0, m->position};
  d->streams[1] = {"normal", QVPACK_COMP_F32, 3, 0, m->normal};
  d->streams[2] = {"uv0", QVPACK_COMP_F32, 2, 0, m->uv};
  d->stream_count = 3;
  if (m->color) d->streams[d->stream_count++] = {"color0", QVPACK_COMP_U8, 4, 1, m->color};
  if (m->joints) d->streams[d->stream_count++] = {"joints", QVPACK_COMP_U8, 4, 0, m->joints};
  if (m->weights) d->streams[d->stream_count++] = {"weights", QVPACK_COMP_U8, 4, 1, m->weights};
  d->vertex_count = m->vertex_count;
  d->indices = m->indices;
  d->index_count = m->index_count;
  d->index_type = index_type;
}
