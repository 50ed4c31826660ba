// Bounded random mutation of valid packs (the normal suite's share of the
// fuzzing): bit flips, truncation, extension, and rewritten header and entry
// fields, with the CRC repaired so that mutations get past it, each run
// through the same driver as the libFuzzer target. Passing means no crash, no
// sanitizer report, and no registry entry left behind.
#include <random>

#include "fuzz/resource/pack_exercise.h"
#include "tests/resource/pack_fixture.h"

using namespace packfix;

namespace {

std::vector<std::vector<uint8_t>> base_packs() {
  std::vector<std::vector<uint8_t>> out;
  Spec a;
  a.entries.push_back(entry("meshes/tram", QV_RESOURCE_MESH, "MESH-tram-bytes"));
  a.entries.push_back(entry("textures/ground", QV_RESOURCE_TEXTURE, "TTEX-ground"));
  a.entries.push_back(raw_entry("audio/music/relax", "OggS...."));
  out.push_back(build(a));

  Spec b;  // metadata, duplicates, the hooked types
  Entry atlas = entry("atlas/ui", 6, "ATLS-ui-bytes");
  atlas.meta = {{0x1111, bytes_of("ppu!")}, {0x2222, bytes_of("pivot")}};
  b.entries.push_back(atlas);
  Entry dup = entry("atlas/ui2", 6, "");
  dup.share_with = 0;
  dup.meta = {{0x3333, bytes_of("x")}};
  b.entries.push_back(dup);
  b.entries.push_back(entry("fonts/body", 5, "FONT-body"));
  b.entries.push_back(entry("shaders/a.vert", QV_RESOURCE_SHADER, std::string("\0fails", 6)));
  out.push_back(build(b));

  Spec c;  // many small entries and padding after the table
  c.header_padding = 40;
  for (int i = 0; i < 40; ++i) c.entries.push_back(entry(("r/" + std::to_string(i)).c_str(), (uint8_t)(1 + i % 7), "e"));
  out.push_back(build(c));
  return out;
}

void mutate(std::vector<uint8_t>& b, std::mt19937& rng) {
  auto pick = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
  const uint32_t interesting[] = {0, 1, 8, 31, 32, 0x7FFFFFFF, 0xFFFFFFFF, (uint32_t)b.size(), (uint32_t)b.size() - 1,
                                  (uint32_t)b.size() + 1};
  int count = 1 + (int)pick(4);
  for (int k = 0; k < count && !b.empty(); ++k) {
    switch (pick(6)) {
      case 0:  // bit flip anywhere
        b[pick(b.size())] ^= (uint8_t)(1u << pick(8));
        break;
      case 1:  // truncate
        b.resize(pick(b.size() + 1));
        break;
      case 2:  // extend with junk
        for (size_t n = 1 + pick(64); n > 0; --n) b.push_back((uint8_t)rng());
        break;
      case 3: {  // a header field
        const size_t fields[] = {H_META_FLAGS, H_HEADER_SIZE, H_TOTAL, H_META_OFFSET};
        size_t at = fields[pick(4)];
        if (at + 4 <= b.size()) put32(b, at, interesting[pick(10)]);
        break;
      }
      case 4: {  // an entry field: offset, size or metadata offset
        if (b.size() < 32) break;
        uint32_t n = (uint32_t)b[H_COUNT] | (uint32_t)b[H_COUNT + 1] << 8;
        const size_t fields[] = {8, 12, 20};
        size_t at = entry_at((uint32_t)pick(n ? n : 1)) + fields[pick(3)];
        if (at + 4 <= b.size()) put32(b, at, pick(2) ? interesting[pick(10)] : (uint32_t)pick(b.size() + 8));
        break;
      }
      default:  // the entry count
        if (b.size() >= 12) put16(b, H_COUNT, (uint32_t)pick(64));
        break;
    }
  }
}

TEST(PackMutationTest, MutatedPacksNeverCrashOrLeak) {
  pack_exercise::setup();
  // The unmutated bases must parse: otherwise the mutations test nothing.
  std::vector<std::vector<uint8_t>> bases = base_packs();
  for (const std::vector<uint8_t>& b : bases) {
    ASSERT_EQ(qv_resource_mount(1, 0), QV_RESOURCE_OK);
    EXPECT_EQ(qv_resource_parse_pack(1, b.data(), b.size()), QV_RESOURCE_OK);
    qv_resource_unmount(1);
  }
  std::mt19937 rng(20240611u);
  int parsed = 0;
  const int kRuns = 30000;
  for (int i = 0; i < kRuns; ++i) {
    std::vector<uint8_t> b = bases[(size_t)i % bases.size()];
    mutate(b, rng);
    bool fix = (rng() % 8) != 0;  // now and then leave the CRC as mutated
    if (fix) fix_crc(b);
    size_t before = qv_resource_entry_count();
    ASSERT_EQ(before, 0u);
    ASSERT_TRUE(pack_exercise::run(b.data(), b.size(), false)) << "run " << i;
    // Count how many got through the checks, to see that mutations reach deep.
    if (fix && b.size() >= 32) {
      qv_resource_mount(2, 0);
      parsed += qv_resource_parse_pack(2, b.data(), b.size()) == QV_RESOURCE_OK;
      qv_resource_unmount(2);
    }
  }
  EXPECT_GT(parsed, kRuns / 20);
  pack_exercise::teardown();
  qv_log_set_level(QV_LOG_INFO);
}

}  // namespace
