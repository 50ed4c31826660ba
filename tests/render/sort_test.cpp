// The draw-list radix sort against std::stable_sort.
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/mesh_renderer.h"

namespace {

// Checks the radix sort of draw items against std::stable_sort, which supplies the expected order.
// Each table case generates items from a fixed seed, sorts a copy here, sorts the original in
// place with a scratch array of the same length, and compares the two item by item. A second test
// covers lists that need no sorting pass.
std::vector<qv_draw_item> reference(std::vector<qv_draw_item> v) {
  std::stable_sort(v.begin(), v.end(),
                   [](const qv_draw_item& a, const qv_draw_item& b) { return a.sort_key < b.sort_key; });
  return v;
}

void expect_same(const std::vector<qv_draw_item>& got, const std::vector<qv_draw_item>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].sort_key, want[i].sort_key) << "item " << i;
    ASSERT_EQ(got[i].entity, want[i].entity) << "item " << i << ": equal keys keep their order";
    ASSERT_EQ(got[i].batch_key, want[i].batch_key) << "item " << i;
  }
}

TEST(SortDrawItems, MatchesAStableSort) {
  struct Case {
    const char* name;
    uint32_t count;
    uint64_t (*key)(std::mt19937_64& rng);
  };
  // The byte-limited keys control how many passes do work. After an odd number of passes, data
  // that alternates between two arrays ends in the scratch array, so the one-pass case checks that
  // the result still arrives in items.
  const Case cases[] = {
      {"random 64-bit keys", 7022, [](std::mt19937_64& r) { return (uint64_t)r(); }},
      {"few distinct keys (many ties)", 5000, [](std::mt19937_64& r) { return (uint64_t)(r() % 7) << 32 | 3; }},
      {"keys differing in byte 3 only (one pass, odd)", 3000,
       [](std::mt19937_64& r) -> uint64_t { return 0x1122334400556677ull | (uint64_t)(r() & 0xFF) << 24; }},
      {"keys differing in bytes 0 and 7 (two passes)", 3000,
       [](std::mt19937_64& r) -> uint64_t { return 0x00AABBCCDDEEFF00ull | (r() & 0xFF) | (r() & 0xFF) << 56; }},
      {"material << 32 | mesh", 4096,
       [](std::mt19937_64& r) { return (uint64_t)(r() % 26 + 1) << 32 | (uint64_t)(r() % 128 + 1); }},
      {"three items", 3, [](std::mt19937_64& r) { return (uint64_t)r(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(12345);
    std::vector<qv_draw_item> items(c.count);
    // The entity numbers are unique and rise with the index, so a swap between equal keys shows up
    // in expect_same.
    for (uint32_t i = 0; i < c.count; ++i) items[i] = {c.key(rng), i + 1, i * 7};
    std::vector<qv_draw_item> want = reference(items);
    std::vector<qv_draw_item> scratch(c.count);
    qv_sort_draw_items(items.data(), c.count, scratch.data());
    expect_same(items, want);
  }
}

TEST(SortDrawItems, EqualKeysAndTinyListsAreLeftAlone) {
  std::vector<qv_draw_item> items = {{5, 3, 0}, {5, 1, 0}, {5, 2, 0}};
  // The 99s are markers that a pass would overwrite.
  std::vector<qv_draw_item> scratch(3, qv_draw_item{99, 99, 99});
  qv_sort_draw_items(items.data(), 3, scratch.data());
  EXPECT_EQ(items[0].entity, 3u);
  EXPECT_EQ(items[2].entity, 2u);
  EXPECT_EQ(scratch[0].sort_key, 99u) << "no pass ran: the scratch area is untouched";
  qv_draw_item one = {7, 1, 0};
  // With one item or none the sort must return before it touches the scratch pointer.
  qv_sort_draw_items(&one, 1, nullptr);
  qv_sort_draw_items(nullptr, 0, nullptr);
  EXPECT_EQ(one.sort_key, 7u);
}

}  // namespace
