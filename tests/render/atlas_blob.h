// Builds ATLS atlas blobs for the tests, written out from the format table
// (independent of the pack tool's writer, which the round-trip test checks).
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/resource/resource_id.h"

namespace atlastest {

using Bytes = std::vector<uint8_t>;

// Describes atlas regions and turns them into the bytes of a blob, with one quad of 4 vertices and
// 6 indices for each region. A test fills in the regions, may set an override or a cut to spoil
// one thing, and then calls build(), which leaves the description unchanged. The same description
// can therefore be altered and built again.
struct Region {
  std::string name;
  uint16_t w = 16, h = 16;
  int16_t offset_x = 0, offset_y = 0;
  float pair[2] = {0.0f, 0.0f};
  uint8_t page = 0, flag = 0, extra = 0;
  uint16_t insets[4] = {0, 0, 0, 0};
  // Placement on its page (pixels) for the uv of the quad.
  uint16_t x = 0, y = 0;
};

struct AtlasBlob {
  char magic[5] = "ATLS";
  uint16_t version = 7;
  std::vector<std::string> pages = {"textures/test_page"};
  uint16_t page_w = 64, page_h = 64;
  std::vector<Region> regions;
  int64_t vertex_offset_delta = 0;
  // A negative override keeps the true count. The 64-bit type leaves room for each 32-bit value,
  // 0x80000000 included.
  int64_t index_count_override = -1;
  int64_t page_count_override = -1;
  int64_t cut = 0;  // bytes removed from the end
  int bad_index_region = -1;  // this region's first index points past its vertices

  Bytes build() const {
    const uint32_t R = (uint32_t)regions.size(), P = (uint32_t)pages.size();
    const uint32_t V = 4 * R, I = 6 * R;
    // Tables follow each other: a 28-byte header, 8 bytes a page, 48 a region, 8 a vertex, 2 an
    // index. One page and two regions put the vertices at 28 + 8 + 96 = 132, the indices at 196
    // and the end at 220.
    const uint32_t vo = 28 + 8 * P + 48 * R, io = vo + 8 * V;
    // Starts as zeros, so bytes that are not written below, such as the last two of each region
    // record, stay 0.
    Bytes b(io + 2 * I, 0);
    auto p16 = [&](size_t at, uint32_t v) {
      b[at] = (uint8_t)v;
      b[at + 1] = (uint8_t)(v >> 8);
    };
    auto p32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
    };
    auto p64 = [&](size_t at, uint64_t v) {
      for (int i = 0; i < 8; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
    };
    memcpy(b.data(), magic, 4);
    p16(4, version);
    p16(6, R);
    p16(8, page_count_override >= 0 ? (uint32_t)page_count_override : P);
    // Only the stored number moves; the vertices are still written at the true offset.
    p32(12, (uint32_t)(vo + vertex_offset_delta));
    p32(16, V);
    p32(20, io);
    p32(24, index_count_override >= 0 ? (uint32_t)index_count_override : I);
    for (uint32_t p = 0; p < P; ++p) p64(28 + 8 * p, qv_resource_id(pages[p].c_str()));
    for (uint32_t i = 0; i < R; ++i) {
      const Region& r = regions[i];
      size_t at = 28 + 8 * P + 48 * i;
      p64(at, qv_hash64_str(r.name.c_str()));
      p16(at + 8, r.w);
      p16(at + 10, r.h);
      p16(at + 12, (uint16_t)r.offset_x);
      // The cast keeps the two's complement bits, so -4 is stored as 0xFFFC.
      p16(at + 14, (uint16_t)r.offset_y);
      memcpy(&b[at + 16], r.pair, 8);
      p32(at + 24, 4 * i);
      p32(at + 28, 6 * i);
      b[at + 32] = 4;
      b[at + 33] = r.page;
      b[at + 34] = r.flag;
      b[at + 35] = 6;
      b[at + 36] = r.extra;
      for (int k = 0; k < 4; ++k) p16(at + 38 + 2 * k, r.insets[k]);
      const uint32_t xs[4] = {0, r.w, r.w, 0}, ys[4] = {0, 0, r.h, r.h};
      for (int k = 0; k < 4; ++k) {
        size_t v = vo + 8 * (4 * i + k);
        p16(v, xs[k]);
        p16(v + 2, ys[k]);
        // Scales a pixel position to 0..65535 across the page and rounds. On a 64-pixel page x =
        // 16 gives 16383.75, stored as 16384.
        p16(v + 4, (uint32_t)((r.x + xs[k]) * 65535.0 / page_w + 0.5));
        p16(v + 6, (uint32_t)((r.y + ys[k]) * 65535.0 / page_h + 0.5));
      }
      const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
      // Indices count from the region's own first vertex, so 0 to 3 are valid and 4 is the first
      // one past them.
      for (int k = 0; k < 6; ++k) p16(io + 2 * (6 * i + k), (int)i == bad_index_region && k == 0 ? 4 : quad[k]);
    }
    // The cut must not be larger than the blob, or the new size would wrap around.
    if (cut > 0) b.resize(b.size() - (size_t)cut);
    return b;
  }
};

inline Region region(const char* name, uint16_t w, uint16_t h) {
  Region r;
  r.name = name;
  r.w = w;
  r.h = h;
  return r;
}

}  // namespace atlastest
