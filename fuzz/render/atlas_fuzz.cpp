// libFuzzer target: validate an atlas blob and, when it is accepted, merge it
// into a fresh atlas and then into one that already holds a valid atlas, the
// way a re-activation does. Every merged region must stay inside the arrays
// and every index inside its region; anything else aborts.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/render/atlas.h"

namespace {

// A valid two-region atlas (one page) to merge into.
const uint8_t* base_blob(uint32_t* size) {
  static uint8_t b[28 + 8 + 96 + 64 + 24];
  static bool built = false;
  *size = sizeof b;
  if (built) return b;
  built = true;
  memcpy(b, "ATLS", 4);
  b[4] = 7;
  b[6] = 2;   // regions
  b[8] = 1;   // pages
  uint32_t vo = 28 + 8 + 96, io = vo + 64;
  memcpy(b + 12, &vo, 4);
  b[16] = 8;  // vertices
  memcpy(b + 20, &io, 4);
  b[24] = 12;  // indices
  b[28] = 1;   // page id
  for (int r = 0; r < 2; ++r) {
    uint8_t* p = b + 36 + 48 * r;
    p[0] = (uint8_t)(r + 1);  // id
    p[8] = p[10] = 4;         // 4 x 4 pixels
    p[24] = (uint8_t)(4 * r);
    p[28] = (uint8_t)(6 * r);
    p[32] = 4;
    p[35] = 6;
  }
  static const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (int k = 0; k < 12; ++k) memcpy(b + io + 2 * k, &quad[k % 6], 2);
  return b;
}

void check(const qv_atlas* a) {
  for (uint32_t i = 0; i < a->region_count; ++i) {
    const qv_atlas_region* r = &a->regions[i];
    if ((uint64_t)r->first_vertex + r->vertex_count > a->vertex_count) abort();
    if ((uint64_t)r->first_index + r->index_count > a->index_count) abort();
    for (uint32_t k = 0; k < r->index_count; ++k)
      if (a->indices[r->first_index + k] >= r->vertex_count) abort();
    if (qv_atlas_find_region(a, r->id) != i) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv_log_set_level(QV_LOG_NONE);  // refusals are expected; keep the fuzzer fast
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  if (!qv_atlas_validate(data, (uint32_t)size)) return 0;
  qv_atlas fresh = {};
  if (qv_atlas_merge(&fresh, data, (uint32_t)size)) check(&fresh);
  qv_atlas_free(&fresh);
  qv_atlas merged = {};
  uint32_t base_size = 0;
  const uint8_t* base = base_blob(&base_size);
  if (!qv_atlas_merge(&merged, base, base_size)) abort();
  if (qv_atlas_merge(&merged, data, (uint32_t)size)) check(&merged);
  qv_atlas_free(&merged);
  return 0;
}
