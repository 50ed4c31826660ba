// Bounded random mutation of valid blobs through the activators on the
// GPU-less backend: no crash, no stray object, every refusal explained.
// (Run under the sanitizer build to catch out-of-bounds reads.)
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "null_fixture.h"

namespace {

using gfxtest::Bytes;

struct Rng {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

Bytes mutate(const Bytes& seed, Rng& rng) {
  Bytes b = seed;
  uint32_t edits = 1 + rng.below(4);
  for (uint32_t e = 0; e < edits; ++e) {
    switch (rng.below(5)) {
      case 0:  // flip a bit
        if (!b.empty()) b[rng.below((uint32_t)b.size())] ^= (uint8_t)(1u << rng.below(8));
        break;
      case 1:  // random byte, biased to the header
        if (!b.empty()) b[rng.below(b.size() < 64 ? (uint32_t)b.size() : 64u)] = (uint8_t)rng.next();
        break;
      case 2:  // truncate
        b.resize(rng.below((uint32_t)b.size() + 1));
        break;
      case 3:  // extend
        b.resize(b.size() + rng.below(16), (uint8_t)rng.next());
        break;
      default:  // an extreme 32-bit field
        if (b.size() >= 28) {
          uint32_t at = 4 * (1 + rng.below(6));
          uint32_t v = rng.below(2) ? 0xFFFFFFFFu : rng.below(3);
          gfxtest::put32(b, at, v);
        }
        break;
    }
  }
  return b;
}

TEST_F(NullGfx, RandomMutationsOfBlobs) {
  qv_gfx_desc limits = small_limits();
  limits.max_buffers = 16;
  start(limits);
  gfxtest::TextureBlob t;
  t.payload = gfxtest::pixels(2, 2, 4);
  gfxtest::TextureBlob basis;
  basis.compression = 1;
  basis.payload = gfxtest::BasisFile().build();
  gfxtest::MeshBlob m;
  m.streams = {{"position", 5, 2, 0}, {"uv", 2, 2, 1}};
  m.index_type = QV_INDEX_U16;
  m.index_count = 3;
  m.index_data = gfxtest::u16_indices({0, 1, 2});
  gfxtest::ShaderBlob s;
  const Bytes seeds[] = {t.build(), basis.build(), m.build(), s.build()};
  uint32_t (*const activate[])(const uint8_t*, uint32_t) = {qv_gfx_activate_texture, qv_gfx_activate_texture,
                                                          qv_gfx_activate_mesh, qv_gfx_activate_shader};
  void (*const deactivate[])(uint32_t) = {qv_gfx_deactivate_texture, qv_gfx_deactivate_texture,
                                          qv_gfx_deactivate_mesh, qv_gfx_deactivate_shader};
  Rng rng = {0x9E3779B9u};
  uint32_t accepted = 0;
  for (int i = 0; i < 6000; ++i) {
    uint32_t kind = rng.below(4);
    // Exactly sized heap copies so that a read past the end is a real overrun.
    Bytes b = mutate(seeds[kind], rng);
    uint8_t* heap = b.empty() ? nullptr : (uint8_t*)malloc(b.size());
    if (heap) memcpy(heap, b.data(), b.size());
    log.clear();
    uint32_t value = activate[kind](heap, (uint32_t)b.size());
    free(heap);
    if (value) {
      ++accepted;
      deactivate[kind](value);
    } else {
      ASSERT_FALSE(log.gfx().empty()) << "a refused blob is always explained (case " << i << ")";
    }
  }
  EXPECT_GT(accepted, 0u);
  for (uint32_t kind : {QV_GFX_KIND_SHADER, QV_GFX_KIND_BUFFER, QV_GFX_KIND_TEXTURE, QV_GFX_KIND_MESH})
    EXPECT_EQ(qv_gfx_live_count(kind), 0u) << kind;
}

}  // namespace
