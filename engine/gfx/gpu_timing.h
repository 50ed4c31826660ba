// GPU timing rings, private to the graphics module: up to 16 named segments,
// each with 8 timer queries used round-robin so the CPU never waits for the
// GPU. The queries themselves are reached through a small operations table
// (GL timer queries in the backend, a fake in tests).
//
// Misuse (a segment begun while another is open, a 17th segment) aborts.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

typedef struct qv_timing_ops {
  void (*gen)(uint32_t count, uint32_t* ids);
  void (*del)(uint32_t count, const uint32_t* ids);
  void (*begin)(uint32_t id);  // starts a TIME_ELAPSED query
  void (*end)(void);
  bool (*available)(uint32_t id);
  uint64_t (*result)(uint32_t id);
  void (*push_group)(uint32_t id, const char* message);
  void (*pop_group)(void);
} qv_timing_ops;

typedef struct qv_timing_segment {
  uint32_t name_hash;
  uint32_t queries[QV_GFX_TIMING_RING];
  bool pending[QV_GFX_TIMING_RING];
  uint8_t write_index;
  uint8_t read_index;
  uint64_t last_ns;
} qv_timing_segment;

enum { QV_TIMING_NONE_OPEN = 0xFF };

typedef struct qv_timing {
  const qv_timing_ops* ops;
  qv_timing_segment segments[QV_GFX_MAX_TIMING_SEGMENTS];
  uint8_t segment_count;
  uint8_t open_segment;  // QV_TIMING_NONE_OPEN when none
  bool enabled;
  bool warned;
  bool queries_available;
  bool debug_groups;
} qv_timing;

void qv_timing_init(qv_timing* t, const qv_timing_ops* ops, bool queries_available, bool debug_groups);
// Deletes every segment's queries.
void qv_timing_shutdown(qv_timing* t);
// The queries died with the context: forget the segments without deleting.
void qv_timing_context_lost(qv_timing* t);
bool qv_timing_active(const qv_timing* t);
void qv_timing_begin(qv_timing* t, const char* name);
void qv_timing_end(qv_timing* t);
bool qv_timing_read(qv_timing* t, const char* name, uint64_t* nanoseconds);
void qv_timing_set_enabled(qv_timing* t, bool enabled);
