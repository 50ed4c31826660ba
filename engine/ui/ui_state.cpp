// The per-id state store, the tween cache and the transform post-pass.
#include <math.h>
#include <string.h>

#include "engine/ui/ui_internal.h"

// >>state store
uint32_t qv_ui_state_key(uint32_t id, uint32_t constant) {
  // XOR with one constant maps different nonzero ids to different keys, so each constant gives an
  // element one more separate entry. Key 0 has to be avoided because it marks a free slot.
  uint32_t k = id ^ constant;
  return k ? k : constant;  // never 0: a key equal to the constant stays as it is
}

// Finds or creates the entry by linear probing from the slot the id selects. Entries don't move,
// so the pointer holds until the entry is removed.
void* qv_ui_state_get(qv_ui_context* ctx, uint32_t id, uint32_t size, uint32_t tag) {
  if (id == 0 || size == 0 || size > QV_UI_STATE_BYTES) qv_ui_fatal("qv_ui_state_get", "id 0 or size not 1 ... 64");
  uint32_t free_slot = 0xFFFFFFFFu;
  // The scan doesn't stop at a free slot, because removal leaves holes and the entry may lie
  // behind one. With mask 1023, ids 5 and 1029 both start at slot 5; after 5 is removed, 1029 is
  // still found in slot 6.
  for (uint32_t k = 0; k < ctx->config.state_probe_limit; ++k) {
    qv_ui_state_slot* s = &ctx->states[(id + k) & ctx->state_mask];
    if (s->id == id) {
      // Stops when two kinds of state share an id, before one could read the other's bytes as its
      // own struct.
      if (s->size != size || s->tag != tag) qv_ui_fatal("qv_ui_state_get", "state entry exists with another size or tag");
      return s->data;
    }
    if (s->id == 0 && free_slot == 0xFFFFFFFFu) free_slot = (id + k) & ctx->state_mask;
  }
  if (free_slot == 0xFFFFFFFFu) qv_ui_fatal("qv_ui_state_get", "no free state slot within the probe limit");
  qv_ui_state_slot* s = &ctx->states[free_slot];
  s->id = id;
  s->size = size;
  s->tag = tag;
  // Callers rely on a new entry being all zero, for example for "not dragging" or "not seen yet".
  memset(s->data, 0, sizeof(s->data));
  return s->data;
}

void* qv_ui_state_find(qv_ui_context* ctx, uint32_t id) {
  if (id == 0) return nullptr;
  // Walks the same window as qv_ui_state_get, past free slots too, but creates nothing and checks
  // neither size nor tag.
  for (uint32_t k = 0; k < ctx->config.state_probe_limit; ++k) {
    qv_ui_state_slot* s = &ctx->states[(id + k) & ctx->state_mask];
    if (s->id == id) return s->data;
  }
  return nullptr;
}

void qv_ui_state_remove(qv_ui_context* ctx, uint32_t id) {
  if (id == 0) return;
  for (uint32_t k = 0; k < ctx->config.state_probe_limit; ++k) {
    qv_ui_state_slot* s = &ctx->states[(id + k) & ctx->state_mask];
    if (s->id == id) {
      // Zeroing the id frees the slot. No marker for a deleted entry is needed, since lookups scan
      // the whole probe window.
      memset(s, 0, sizeof(*s));
      return;
    }
  }
}

// >>tweens
qv_ui_tween qv_ui_tween_identity(void) {
  // Values that leave an element as it is: factors of 1, a centred pivot, and 0 for the rest, such
  // as offsets and rotation.
  qv_ui_tween t{};
  t.v[QV_UI_TW_SCALE_X] = t.v[QV_UI_TW_SCALE_Y] = t.v[QV_UI_TW_DEPTH] = 1.0f;
  t.v[QV_UI_TW_COLOR_R] = t.v[QV_UI_TW_COLOR_G] = t.v[QV_UI_TW_COLOR_B] = 1.0f;
  t.v[QV_UI_TW_PIVOT_X] = t.v[QV_UI_TW_PIVOT_Y] = 0.5f;
  t.v[QV_UI_TW_OPACITY] = 1.0f;
  return t;
}

void qv_ui_tweens_reset(qv_ui_context* ctx) { memset(ctx->tweens, 0, sizeof(qv_ui_tween_entry) * QV_UI_TWEEN_ENTRIES); }

namespace {

// Checked before anything enters the cache: smoothing builds on the stored value, so a NaN would
// persist into later frames.
void check_tween(const qv_ui_tween* t, const char* call) {
  for (int i = 0; i < QV_UI_TW_COUNT; ++i) {
    if (!isfinite(t->v[i])) qv_ui_fatal(call, "animated values must be finite");
  }
  if (!(t->v[0] > 0 && t->v[1] > 0 && t->v[2] > 0)) qv_ui_fatal(call, "scales must be > 0");
}

// The entry of `id`, or the one to replace: a free one, else the oldest of the set.
qv_ui_tween_entry* tween_slot(qv_ui_context* ctx, uint32_t id, bool* found) {
  // The mask needs QV_UI_TWEEN_ENTRIES to be a power of two. An id can live in any of the four
  // slots from here on, wrapping at the end of the table.
  uint32_t set = id & (QV_UI_TWEEN_ENTRIES - 1);
  qv_ui_tween_entry* victim = nullptr;
  // Ages are 16-bit differences, so they stay right when the counter wraps: a stamp of 65530 seen
  // at frame 4 is 10 frames old.
  uint16_t now = (uint16_t)ctx->frame;
  for (uint32_t k = 0; k < 4; ++k) {
    qv_ui_tween_entry* e = &ctx->tweens[(set + k) & (QV_UI_TWEEN_ENTRIES - 1)];
    if (e->id == id) {
      *found = true;
      return e;
    }
    if (e->id == 0) {
      // The first free slot beats an occupied candidate and isn't replaced by later ones. The loop
      // still goes on, as the id itself may sit further along.
      if (!victim || victim->id != 0) victim = e;
    } else if (!victim || (victim->id != 0 && (uint16_t)(now - e->stamp) > (uint16_t)(now - victim->stamp))) {
      victim = e;
    }
  }
  *found = false;
  // Not null, because the first slot examined becomes the candidate. Unless that slot is free, the
  // caller overwrites another id's tween.
  return victim;
}

}  // namespace

// Searches the same four slots as tween_slot but leaves the stamp alone, so reading a tween
// doesn't protect it from replacement.
const qv_ui_tween_entry* qv_ui_tween_lookup(const qv_ui_context* ctx, uint32_t id) {
  if (id == 0) return nullptr;
  uint32_t set = id & (QV_UI_TWEEN_ENTRIES - 1);
  for (uint32_t k = 0; k < 4; ++k) {
    const qv_ui_tween_entry* e = &ctx->tweens[(set + k) & (QV_UI_TWEEN_ENTRIES - 1)];
    if (e->id == id) return e;
  }
  return nullptr;
}

bool qv_ui_tween_find(const qv_ui_context* ctx, uint32_t id, qv_ui_tween* out) {
  const qv_ui_tween_entry* e = qv_ui_tween_lookup(ctx, id);
  if (!e) return false;
  memcpy(out->v, e->v, sizeof(out->v));
  return true;
}

// Meant to be called every frame, since each call advances the stored values by one step. An id
// that lost its slot starts again at the target.
qv_ui_tween qv_ui_animate(qv_ui_context* ctx, uint32_t id, const qv_ui_tween* target, float rate, float opacity_rate) {
  if (id == 0) qv_ui_fatal("qv_ui_animate", "id 0");
  check_tween(target, "qv_ui_animate");
  if (!(isfinite(rate) && rate >= 0 && isfinite(opacity_rate) && opacity_rate >= 0))
    qv_ui_fatal("qv_ui_animate", "rates must be finite and >= 0");
  bool found = false;
  qv_ui_tween_entry* e = tween_slot(ctx, id, &found);
  if (!found) {
    e->id = id;
    memcpy(e->v, target->v, sizeof(e->v));  // a new entry starts at the target
  } else {
    // A rate of 0 jumps straight to the target. Rate 12 at 1/60 s moves by 0.2 of the remaining
    // distance.
    float k1 = rate == 0 ? 1.0f : fminf(1.0f, rate * ctx->dt);
    float k2 = opacity_rate == 0 ? 1.0f : fminf(1.0f, opacity_rate * ctx->dt);
    // Relies on the order of the value indices: those below QV_UI_TW_OPACITY use the first rate
    // and opacity uses its own.
    for (int i = 0; i < QV_UI_TW_OPACITY; ++i) e->v[i] += (target->v[i] - e->v[i]) * k1;
    e->v[QV_UI_TW_OPACITY] += (target->v[QV_UI_TW_OPACITY] - e->v[QV_UI_TW_OPACITY]) * k2;
  }
  e->stamp = (uint16_t)ctx->frame;
  qv_ui_tween out;
  memcpy(out.v, e->v, sizeof(out.v));
  return out;
}

// Stores the values without smoothing, for callers that do their own timing, as the pop-ups do.
void qv_ui_animate_set(qv_ui_context* ctx, uint32_t id, const qv_ui_tween* values) {
  if (id == 0) qv_ui_fatal("qv_ui_animate_set", "id 0");
  check_tween(values, "qv_ui_animate_set");
  bool found = false;
  qv_ui_tween_entry* e = tween_slot(ctx, id, &found);
  e->id = id;
  memcpy(e->v, values->v, sizeof(e->v));
  e->stamp = (uint16_t)ctx->frame;
}

// >>transforms
namespace {

const qv_ui_transform kIdentity = {1, 0, 0, 1, 0, 0, 1, 1, 1, 1};

// Applies l first and then p, so a child's movement is scaled by its parent: local tx 5 under a
// parent with scale 2 and tx 10 gives 20. Opacity and colour multiply, so 0.5 inside 0.5 shows at
// 0.25.
qv_ui_transform compose(const qv_ui_transform& p, const qv_ui_transform& l) {
  qv_ui_transform r;
  r.a = p.a * l.a + p.c * l.b;
  r.b = p.b * l.a + p.d * l.b;
  r.c = p.a * l.c + p.c * l.d;
  r.d = p.b * l.c + p.d * l.d;
  r.tx = p.a * l.tx + p.c * l.ty + p.tx;
  r.ty = p.b * l.tx + p.d * l.ty + p.ty;
  r.opacity = p.opacity * l.opacity;
  r.r = p.r * l.r;
  r.g = p.g * l.g;
  r.b_mul = p.b_mul * l.b_mul;
  return r;
}

}  // namespace

void qv_ui_transform_pass(qv_ui_context* ctx) {
  uint32_t n = qv_layout_result_count(ctx->layout);
  ctx->transform_count = n;
  for (uint32_t i = 0; i < n; ++i) {
    qv_layout_element_info info = qv_layout_element_at(ctx->layout, i);
    // Reads the parent's finished transform, so the layout has to list parents before their
    // children.
    const qv_ui_transform& parent = info.parent != 0xFFFFFFFFu ? ctx->transforms[info.parent] : kIdentity;
    const qv_ui_tween_entry* tw = qv_ui_tween_lookup(ctx, info.id);
    if (!tw) {
      // Without a tween the element still moves and fades with its parent.
      ctx->transforms[i] = parent;
      continue;
    }
    const float* v = tw->v;
    // Scale and rotate about the pivot, then offset: T(pivot + offset) R S T(-pivot).
    float px = info.rect.x + info.rect.width * v[QV_UI_TW_PIVOT_X];
    float py = info.rect.y + info.rect.height * v[QV_UI_TW_PIVOT_Y];
    float cs = cosf(v[QV_UI_TW_ROTATION]), sn = sinf(v[QV_UI_TW_ROTATION]);
    qv_ui_transform l;
    l.a = cs * v[QV_UI_TW_SCALE_X];
    l.b = sn * v[QV_UI_TW_SCALE_X];
    l.c = -sn * v[QV_UI_TW_SCALE_Y];
    l.d = cs * v[QV_UI_TW_SCALE_Y];
    // The translation keeps the pivot in place apart from the offset. With px 100, scale 2 and no
    // rotation, tx is 100 - 200 = -100, which maps 100 back to 100.
    l.tx = px + v[QV_UI_TW_OFFSET_X] - (l.a * px + l.c * py);
    l.ty = py + v[QV_UI_TW_OFFSET_Y] - (l.b * px + l.d * py);
    l.opacity = v[QV_UI_TW_OPACITY];
    l.r = v[QV_UI_TW_COLOR_R];
    l.g = v[QV_UI_TW_COLOR_G];
    l.b_mul = v[QV_UI_TW_COLOR_B];
    ctx->transforms[i] = compose(parent, l);
  }
}

// An index past the last pass gives the identity, so the result can be used without a null check.
const qv_ui_transform* qv_ui_transform_at(const qv_ui_context* ctx, uint32_t index) {
  return index < ctx->transform_count ? &ctx->transforms[index] : &kIdentity;
}
