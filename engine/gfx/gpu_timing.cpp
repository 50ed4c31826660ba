// GPU timing rings (see gpu_timing.h).
#include "engine/gfx/gpu_timing.h"

#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/log/log.h"

// Measures the GPU time of named segments without stalling the CPU: a name's hash picks a segment,
// each begin/end pair uses the query at write_index, and reads collect finished results at
// read_index. A pending flag marks a query that was ended but not yet collected, so the two
// indices bound the results still in flight. Init must come first, because it wipes the state and
// stores the operations table that the other calls go through. While queries are unavailable or
// timing is disabled, begin and read do nothing.
void qv_timing_init(qv_timing* t, const qv_timing_ops* ops, bool queries_available, bool debug_groups) {
  memset(t, 0, sizeof *t);
  t->ops = ops;
  t->open_segment = QV_TIMING_NONE_OPEN;
  t->enabled = true;
  t->queries_available = queries_available && ops;
  t->debug_groups = debug_groups && ops && ops->push_group && ops->pop_group;
}

void qv_timing_shutdown(qv_timing* t) {
  if (t->ops && t->queries_available) {
    if (t->open_segment != QV_TIMING_NONE_OPEN) t->ops->end();
    for (uint32_t i = 0; i < t->segment_count; ++i) t->ops->del(QV_GFX_TIMING_RING, t->segments[i].queries);
  }
  t->segment_count = 0;
  t->open_segment = QV_TIMING_NONE_OPEN;
}

// Resetting the count is enough: a later begin finds no segment by hash, zeroes the reused entry
// and generates fresh queries for it.
void qv_timing_context_lost(qv_timing* t) {
  t->segment_count = 0;
  t->open_segment = QV_TIMING_NONE_OPEN;
  t->warned = false;
}

bool qv_timing_active(const qv_timing* t) { return t->queries_available && t->enabled; }

static qv_timing_segment* find_segment(qv_timing* t, uint32_t hash) {
  for (uint32_t i = 0; i < t->segment_count; ++i)
    if (t->segments[i].name_hash == hash) return &t->segments[i];
  return nullptr;
}

static void clear_ring(qv_timing_segment* s) {
  memset(s->pending, 0, sizeof s->pending);
  s->write_index = 0;
  s->read_index = 0;
}

void qv_timing_begin(qv_timing* t, const char* name) {
  if (!qv_timing_active(t) || !name) return;
  if (t->open_segment != QV_TIMING_NONE_OPEN) qv_fatal("qv_gfx_gpu_timing_begin", "a timing segment is already open");
  uint32_t hash = qv_hash32_str(name);
  qv_timing_segment* s = find_segment(t, hash);
  if (!s) {
    if (t->segment_count >= QV_GFX_MAX_TIMING_SEGMENTS)
      qv_fatal("qv_gfx_gpu_timing_begin", "more than 16 timing segments");
    s = &t->segments[t->segment_count++];
    memset(s, 0, sizeof *s);
    s->name_hash = hash;
    t->ops->gen(QV_GFX_TIMING_RING, s->queries);
  }
  // A pending slot here means the ring is full and write_index equals read_index: eight ends
  // without a read bring write_index from 0 back to 0. Freeing the oldest slot therefore frees the
  // one this begin needs.
  if (s->pending[s->write_index]) {
    // All 8 in flight: reclaim the oldest if the GPU is done with it.
    uint32_t oldest = s->queries[s->read_index];
    if (t->ops->available(oldest)) {
      s->last_ns = t->ops->result(oldest);
      s->pending[s->read_index] = false;
      s->read_index = (uint8_t)((s->read_index + 1) % QV_GFX_TIMING_RING);
    } else {
      if (!t->warned)
        qv_log(QV_LOG_WARN, "gfx", "gpu_timing: segment ring full and oldest query not ready — dropping pipeline");
      t->warned = true;
      // Only the flags and indices are dropped; the query ids stay, so timing restarts at slot 0
      // without generating new ones.
      clear_ring(s);
    }
  }
  if (t->debug_groups) t->ops->push_group(hash, name);
  t->ops->begin(s->queries[s->write_index]);
  t->open_segment = (uint8_t)(s - t->segments);
}

void qv_timing_end(qv_timing* t) {
  if (t->open_segment == QV_TIMING_NONE_OPEN) return;
  qv_timing_segment* s = &t->segments[t->open_segment];
  t->ops->end();
  if (t->debug_groups) t->ops->pop_group();
  // Only an ended query becomes pending, so a read cannot pick up the one still open.
  s->pending[s->write_index] = true;
  s->write_index = (uint8_t)((s->write_index + 1) % QV_GFX_TIMING_RING);
  t->open_segment = QV_TIMING_NONE_OPEN;
}

bool qv_timing_read(qv_timing* t, const char* name, uint64_t* nanoseconds) {
  if (!qv_timing_active(t) || !name) return false;
  qv_timing_segment* s = find_segment(t, qv_hash32_str(name));
  if (!s || !s->pending[s->read_index]) return false;
  uint32_t q = s->queries[s->read_index];
  if (!t->ops->available(q)) return false;
  s->last_ns = t->ops->result(q);
  s->pending[s->read_index] = false;
  s->read_index = (uint8_t)((s->read_index + 1) % QV_GFX_TIMING_RING);
  // A successful read shows results are being collected again, so the next overflow may warn once
  // more.
  t->warned = false;
  *nanoseconds = s->last_ns;
  return true;
}

void qv_timing_set_enabled(qv_timing* t, bool enabled) {
  if (enabled) {
    if (!t->enabled) t->warned = false;
    t->enabled = true;
    return;
  }
  // An open query is closed here but not marked pending, so its measurement is discarded. Its
  // later qv_timing_end then finds nothing open and returns.
  if (t->open_segment != QV_TIMING_NONE_OPEN && t->queries_available) {
    t->ops->end();
    if (t->debug_groups) t->ops->pop_group();
  }
  t->open_segment = QV_TIMING_NONE_OPEN;
  for (uint32_t i = 0; i < t->segment_count; ++i) clear_ring(&t->segments[i]);
  t->enabled = false;
}
