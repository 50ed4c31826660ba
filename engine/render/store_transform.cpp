// The "transform" store (see stores.h).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/store_internal.h"
#include "engine/render/stores.h"

namespace {

// Keeps position, rotation and scale in packed parallel arrays, next to a cached world matrix for
// each component. Setters change the parts and raise a dirty flag; the matrix stays as it was
// until qv_transform_update_all walks the packed slots and recomposes the flagged ones. Readers of
// world matrices therefore need that update to run after the last setter and before they read. The
// sparse set calls init_slot and move_slot to keep all five arrays in step with its dense order.
struct Transforms {
  RenderStore store;
  float (*position)[3];
  float (*rotation)[4];
  float (*scale)[3];
  float (*world)[16];
  uint8_t* dirty;
};

Transforms g_tf;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Resets the whole slot, since a reused one still holds the values of a removed component.
void init_slot(uint16_t d, void*) {
  memset(g_tf.position[d], 0, sizeof g_tf.position[d]);
  const float q[4] = {0, 0, 0, 1};
  memcpy(g_tf.rotation[d], q, sizeof q);
  const float s[3] = {1, 1, 1};
  memcpy(g_tf.scale[d], s, sizeof s);
  memcpy(g_tf.world[d], kIdentity, sizeof kIdentity);
  g_tf.dirty[d] = 1;
}

void move_slot(uint16_t to, uint16_t from, void*) {
  memcpy(g_tf.position[to], g_tf.position[from], sizeof g_tf.position[0]);
  memcpy(g_tf.rotation[to], g_tf.rotation[from], sizeof g_tf.rotation[0]);
  memcpy(g_tf.scale[to], g_tf.scale[from], sizeof g_tf.scale[0]);
  memcpy(g_tf.world[to], g_tf.world[from], sizeof g_tf.world[0]);
  // The flag travels with the data; otherwise a change still waiting for its rebuild would be lost
  // when the component moves.
  g_tf.dirty[to] = g_tf.dirty[from];
}

uint16_t dense(qv_entity e, const char* fn) { return render_store_dense(&g_tf.store, e, fn); }

// world = translation x rotation(q) x scale, column-major.
void compose(const float* p, const float* q, const float* s, float* m) {
  // Expects a unit quaternion, which init_slot and qv_transform_set_rotation provide; another
  // length would add scale and skew to the matrix.
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
  // Each group of four is one column, a rotated axis times its scale. For a quarter turn about z,
  // q = (0, 0, 0.7071, 0.7071), so zz and wz are 0.5; with unit scale m[0] = 0 and m[1] = 1, and
  // the x axis lands on y.
  m[0] = (1 - 2 * (yy + zz)) * s[0];
  m[1] = 2 * (xy + wz) * s[0];
  m[2] = 2 * (xz - wy) * s[0];
  m[3] = 0;
  m[4] = 2 * (xy - wz) * s[1];
  m[5] = (1 - 2 * (xx + zz)) * s[1];
  m[6] = 2 * (yz + wx) * s[1];
  m[7] = 0;
  m[8] = 2 * (xz + wy) * s[2];
  m[9] = 2 * (yz - wx) * s[2];
  m[10] = (1 - 2 * (xx + yy)) * s[2];
  m[11] = 0;
  // Translation fills the last column and is not affected by scale.
  m[12] = p[0];
  m[13] = p[1];
  m[14] = p[2];
  m[15] = 1;
}

}  // namespace

void qv_transforms_init(uint16_t capacity) {
  const char* fn = "qv_transforms_init";
  render_store_init(&g_tf.store, "transform", capacity, init_slot, move_slot, fn);
  g_tf.position = (float(*)[3])calloc(capacity, sizeof *g_tf.position);
  g_tf.rotation = (float(*)[4])calloc(capacity, sizeof *g_tf.rotation);
  g_tf.scale = (float(*)[3])calloc(capacity, sizeof *g_tf.scale);
  g_tf.world = (float(*)[16])calloc(capacity, sizeof *g_tf.world);
  g_tf.dirty = (uint8_t*)calloc(capacity, 1);
  if (!g_tf.position || !g_tf.rotation || !g_tf.scale || !g_tf.world || !g_tf.dirty) qv_fatal(fn, "out of memory");
}

void qv_transforms_shutdown(void) {
  // Unregisters first, so that destroying an entity can no longer reach the arrays freed below.
  render_store_shutdown(&g_tf.store);
  free(g_tf.position);
  free(g_tf.rotation);
  free(g_tf.scale);
  free(g_tf.world);
  free(g_tf.dirty);
  g_tf = Transforms{};
}

void qv_transform_add(qv_entity e) { render_store_add(&g_tf.store, e, "qv_transform_add"); }
bool qv_transform_has(qv_entity e) { return render_store_has(&g_tf.store, e); }
void qv_transform_remove(qv_entity e) { render_store_remove(&g_tf.store, e); }

// Position, rotation and scale are handed out as const, because a direct write would bypass the
// dirty flag.
const float* qv_transform_position(qv_entity e) { return g_tf.position[dense(e, "qv_transform_position")]; }
const float* qv_transform_rotation(qv_entity e) { return g_tf.rotation[dense(e, "qv_transform_rotation")]; }
const float* qv_transform_scale(qv_entity e) { return g_tf.scale[dense(e, "qv_transform_scale")]; }
// Returns the cached matrix without checking the flag, so after a setter this is still the old one
// until the next update.
const float* qv_transform_world(qv_entity e) { return g_tf.world[dense(e, "qv_transform_world")]; }
bool qv_transform_dirty(qv_entity e) { return g_tf.dirty[dense(e, "qv_transform_dirty")] != 0; }

void qv_transform_set_position(qv_entity e, float x, float y, float z) {
  uint16_t d = dense(e, "qv_transform_set_position");
  g_tf.position[d][0] = x;
  g_tf.position[d][1] = y;
  g_tf.position[d][2] = z;
  g_tf.dirty[d] = 1;
}

void qv_transform_set_scale(qv_entity e, float x, float y, float z) {
  uint16_t d = dense(e, "qv_transform_set_scale");
  g_tf.scale[d][0] = x;
  g_tf.scale[d][1] = y;
  g_tf.scale[d][2] = z;
  g_tf.dirty[d] = 1;
}

void qv_transform_set_rotation(qv_entity e, float x, float y, float z, float w) {
  uint16_t d = dense(e, "qv_transform_set_rotation");
  float len2 = x * x + y * y + z * z + w * w;
  float* q = g_tf.rotation[d];
  // The negated comparison also catches NaN, which fails every ordering test. Components around
  // 1e20 overflow the squared length to infinity and end up as identity too.
  if (!(len2 > 1e-30f) || !isfinite(len2)) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
  } else {
    // For example (0, 0, 0, 2) has squared length 4, so inv is 0.5 and the stored w is 1.
    float inv = 1.0f / sqrtf(len2);
    q[0] = x * inv;
    q[1] = y * inv;
    q[2] = z * inv;
    q[3] = w * inv;
  }
  g_tf.dirty[d] = 1;
}

void qv_transform_update_all(void) {
  if (!g_tf.store.initialized) qv_fatal("qv_transform_update_all", "store not initialised");
  // Live components fill slots 0 to count - 1 without gaps, so no entity lookup is needed.
  for (uint32_t d = 0; d < g_tf.store.set.count; ++d) {
    if (!g_tf.dirty[d]) continue;
    compose(g_tf.position[d], g_tf.rotation[d], g_tf.scale[d], g_tf.world[d]);
    g_tf.dirty[d] = 0;
  }
}

qv_transform_view qv_transform_dense(void) {
  qv_transform_view v = {};
  // An uninitialised store gives an empty view with null pointers instead of stopping the process.
  if (!g_tf.store.initialized) return v;
  v.count = g_tf.store.set.count;
  v.entities = g_tf.store.set.dense;
  // Both pointers alias live storage, so adding or removing transforms can make the copied count
  // and the order out of date.
  v.matrices = &g_tf.world[0][0];
  return v;
}

// Lookups for the mesh renderer's hot loop (store_internal.h users only).
const float* render_transform_world_or_null(qv_entity e) {
  uint16_t d = render_store_find(&g_tf.store, e);
  return d == QV_SPARSE_ABSENT ? nullptr : g_tf.world[d];
}
