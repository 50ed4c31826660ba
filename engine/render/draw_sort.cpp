// Stable LSD radix sort of draw items by their 64-bit key (see
// mesh_renderer.h). One counting pass fills all eight histograms; a byte
// position in which every key agrees is skipped.
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/mesh_renderer.h"

void qv_sort_draw_items(qv_draw_item* items, uint32_t count, qv_draw_item* scratch) {
  if (count < 2) return;
  if (!items || !scratch) qv_fatal("qv_sort_draw_items", "items and scratch are required");
  static uint32_t counts[8][256];
  memset(counts, 0, sizeof counts);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t k = items[i].sort_key;
    for (int b = 0; b < 8; ++b) counts[b][(k >> (8 * b)) & 0xFF]++;
  }
  int passes[8];
  int pass_count = 0;
  uint64_t first = items[0].sort_key;
  for (int b = 0; b < 8; ++b)
    if (counts[b][(first >> (8 * b)) & 0xFF] != count) passes[pass_count++] = b;
  if (pass_count == 0) return;
  // With an odd number of passes start from the scratch copy, so that the
  // last pass writes into the caller's array.
  qv_draw_item* src = items;
  qv_draw_item* dst = scratch;
  if (pass_count & 1) {
    memcpy(scratch, items, (size_t)count * sizeof *items);
    src = scratch;
    dst = items;
  }
  for (int p = 0; p < pass_count; ++p) {
    int b = passes[p];
    uint32_t offsets[256];
    uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      offsets[v] = sum;
      sum += counts[b][v];
    }
    const int shift = 8 * b;
    for (uint32_t i = 0; i < count; ++i) dst[offsets[(src[i].sort_key >> shift) & 0xFF]++] = src[i];
    qv_draw_item* t = src;
    src = dst;
    dst = t;
  }
}
