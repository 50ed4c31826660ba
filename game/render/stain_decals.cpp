// Decal cutting and the stain batch.
#include "game/render/stain_decals.h"

#include <math.h>
#include <string.h>

namespace {

// A polygon corner with its world position and its place in the stain's rectangle, where u and v
// run from 0 to 1 inside.
struct Corner {
  float p[3];
  float u, v;
};

// One Sutherland-Hodgman step against the half plane sign * (c - edge) >= 0
// of coordinate uv (0 = u, 1 = v).
int clip(const Corner* in, int n, int axis, float edge, float sign, Corner* out) {
  // Walks the edges of a convex polygon in order and returns the new corner count. One cut adds at
  // most one corner, so out needs room for n + 1. A polygon wholly outside gives 0, and an input
  // of 0 corners stays 0.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const Corner& a = in[i];
    const Corner& b = in[(i + 1) % n];
    float da = sign * ((axis ? a.v : a.u) - edge), db = sign * ((axis ? b.v : b.u) - edge);
    // A corner exactly on the edge counts as inside, so pieces that only touch the limit keep that
    // corner.
    if (da >= 0) out[m++] = a;
    if ((da >= 0) != (db >= 0)) {
      // The two distances lie on different sides here, so the divisor cannot be zero. For u going
      // from -0.5 to 1.5 against edge 0, da is -0.5, db is 1.5 and t is 0.25, which gives u = 0.
      float t = da / (da - db);
      Corner c;
      for (int k = 0; k < 3; ++k) c.p[k] = a.p[k] + (b.p[k] - a.p[k]) * t;
      c.u = a.u + (b.u - a.u) * t;
      c.v = a.v + (b.v - a.v) * t;
      out[m++] = c;
    }
  }
  return m;
}

}  // namespace

void decal_cut(const DecalSurface* surfaces, uint32_t count, float cx, float cz, float rotation, float half_u,
               float half_v, DecalMesh* out) {
  out->vertex_count = 0;
  out->index_count = 0;
  out->overflow = false;
  // Rejects zero, negative and NaN sizes, which would spoil the divisions below; the caller gets
  // an empty mesh.
  if (!(half_u > 0) || !(half_v > 0)) return;
  // The rectangle's axes after the yaw (as the ground quad turns).
  const float ux = cosf(rotation), uz = -sinf(rotation), vx = sinf(rotation), vz = cosf(rotation);
  // Projects a ground point onto the rectangle's axes. The centre gives 0.5 and the rims 0 and 1:
  // with half_u 0.5, a point 0.25 along the u axis gets u = 0.25 / 1 + 0.5 = 0.75.
  auto uv_of = [&](float x, float z, float* u, float* v) {
    float dx = x - cx, dz = z - cz;
    *u = (dx * ux + dz * uz) / (2.0f * half_u) + 0.5f;
    *v = (dx * vx + dz * vz) / (2.0f * half_v) + 0.5f;
  };
  // Candidates, nearest first (insertion into a short sorted list).
  uint32_t cand[STAIN_DECAL_CANDIDATES];
  float cand_d[STAIN_DECAL_CANDIDATES];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    float lo_u = 1e30f, hi_u = -1e30f, lo_v = 1e30f, hi_v = -1e30f, fx = 0, fz = 0;
    for (int k = 0; k < 4; ++k) {
      float u, v;
      uv_of(surfaces[i].footprint[k][0], surfaces[i].footprint[k][1], &u, &v);
      lo_u = fminf(lo_u, u), hi_u = fmaxf(hi_u, u), lo_v = fminf(lo_v, v), hi_v = fmaxf(hi_v, v);
      fx += surfaces[i].footprint[k][0] * 0.25f;
      fz += surfaces[i].footprint[k][1] * 0.25f;
    }
    // A coarse test on the footprint's bounding box in uv. It may keep a diagonal piece that
    // misses the stain; the clipping below then leaves nothing of it.
    if (hi_u < 0 || lo_u > 1 || hi_v < 0 || lo_v > 1) continue;
    // Squared distance is enough, as it is only used for ordering.
    float d = (fx - cx) * (fx - cx) + (fz - cz) * (fz - cz);
    // With the list full, a nearer piece replaces the farthest one. If the last entry has 9.0, a
    // piece at 4.0 pushes it out and one at 9.0 is skipped. The overflow flag is set in both
    // cases, because a piece was lost either way.
    if (n == STAIN_DECAL_CANDIDATES) {
      out->overflow = true;
      if (d >= cand_d[n - 1]) continue;
      --n;  // the farthest gives way
    }
    uint32_t at = n;
    // The strict comparison keeps pieces at equal distance in their input order, so the result
    // does not flicker between calls.
    while (at > 0 && cand_d[at - 1] > d) {
      cand[at] = cand[at - 1];
      cand_d[at] = cand_d[at - 1];
      --at;
    }
    cand[at] = i;
    cand_d[at] = d;
    ++n;
  }
  for (uint32_t c = 0; c < n; ++c) {
    const DecalSurface& s = surfaces[cand[c]];
    // Room for the four corners plus one more for each of the four cuts.
    Corner a[8], b[8];
    // The signs go round the rim of the face, as clip treats neighbouring entries as edges. A
    // different order would make a crossed polygon.
    static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
      for (int x = 0; x < 3; ++x)
        a[k].p[x] = s.centre[x] + kSigns[k][0] * s.half_u[x] + kSigns[k][1] * s.half_v[x];
      // Only x and z enter, so the stain is projected straight down and a sloping face keeps its
      // own heights.
      uv_of(a[k].p[0], a[k].p[2], &a[k].u, &a[k].v);
    }
    // Cuts to u >= 0, u <= 1, v >= 0 and v <= 1, swapping the two buffers each time; after the
    // fourth cut the result is back in a.
    int m = clip(a, 4, 0, 0.0f, 1.0f, b);
    m = clip(b, m, 0, 1.0f, -1.0f, a);
    m = clip(a, m, 1, 0.0f, 1.0f, b);
    m = clip(b, m, 1, 1.0f, -1.0f, a);
    if (m < 3) continue;
    uint32_t tris = uint32_t(m - 2);
    // The capacities match the worst case: 96 pieces of 8 corners make 768 vertices, and 6
    // triangles each make 1728 indices. These constants have to be changed together.
    if (out->vertex_count + uint32_t(m) > STAIN_DECAL_VERTICES || out->index_count + tris * 3 > STAIN_DECAL_INDICES) {
      out->overflow = true;
      return;
    }
    uint32_t base = out->vertex_count;
    for (int k = 0; k < m; ++k) {
      float* v = out->vertices + (base + uint32_t(k)) * 8;
      memcpy(v, a[k].p, sizeof(float) * 3);
      memcpy(v + 3, s.normal, sizeof(float) * 3);
      v[6] = a[k].u;
      v[7] = a[k].v;
    }
    for (uint32_t t = 0; t < tris; ++t) {
      // A fan from the first corner, which is valid because the clipped polygon stays convex. Five
      // corners give 0-1-2, 0-2-3 and 0-3-4.
      out->indices[out->index_count++] = base;
      out->indices[out->index_count++] = base + t + 1;
      out->indices[out->index_count++] = base + t + 2;
    }
    out->vertex_count += uint32_t(m);
  }
}

void stains_clear(StainBatch* batch) {
  batch->vertex_count = 0;
  batch->index_count = 0;
}

bool stains_add(StainBatch* batch, const DecalMesh* mesh, int32_t variant, bool core, float alpha, float lift) {
  // Subtracting the counts from the capacities cannot wrap, since neither count ever passes its
  // capacity. Both checks come before any write, so a refused stain leaves the batch unchanged.
  if (STAIN_BATCH_VERTICES - batch->vertex_count < mesh->vertex_count ||
      STAIN_BATCH_INDICES - batch->index_count < mesh->index_count)
    return false;
  const uint32_t base = batch->vertex_count;
  for (uint32_t i = 0; i < mesh->vertex_count; ++i) {
    const float* s = mesh->vertices + i * 8;
    StainVertex& v = batch->vertices[base + i];
    // The fixed part keeps a stain with lift 0 off its surface, where equal depths would flicker.
    const float off = lift + 0.002f;
    for (int k = 0; k < 3; ++k) v.position[k] = s[k] + s[3 + k] * off;
    v.uv[0] = s[6];
    v.uv[1] = s[7];
    v.style[0] = float(variant);
    v.style[1] = core ? 1.0f : 0.0f;
    v.style[2] = alpha;
    // Sheen needs an upward face, with a normal y above 0.5, and a height above 0.1, taken before
    // the lift is added.
    v.style[3] = (s[4] > 0.5f && s[1] > 0.1f) ? 1.0f : 0.0f;
  }
  // Moves the decal's own numbering to its place in the batch: with 10 vertices already there,
  // index 2 becomes 12.
  for (uint32_t i = 0; i < mesh->index_count; ++i) batch->indices[batch->index_count + i] = mesh->indices[i] + base;
  batch->vertex_count += mesh->vertex_count;
  batch->index_count += mesh->index_count;
  return true;
}
