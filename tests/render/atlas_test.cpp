// Atlases through the real registry: blob refusals, activation with
// "pixels_per_unit", merges that keep region indices, page textures, and the
// sprite store resolving by id once the atlas arrives.
#include <string.h>

#include "engine/render/atlas.h"
#include "engine/render/sprite.h"
#include "engine/render/stores.h"
#include "tests/render/atlas_blob.h"
#include "tests/render/render_fixture.h"
#include "tests/resource/pack_fixture.h"

using atlastest::AtlasBlob;
using atlastest::region;
using rendertest::NullRender;

namespace {

// Runs atlases from pack bytes to the objects that drawing reads. Tests request a handle, mount a
// pack built in memory and poll, and only then look for the atlas behind the handle. Mounting a
// second pack with the same resource id and a higher priority merges into the object already
// there. The log kept by the fixture is shared by the whole test, so it is cleared before its
// lines are counted.
class AtlasTest : public NullRender {
 protected:
  void SetUp() override {
    NullRender::SetUp();
    qv_atlas_init();
  }
  void TearDown() override {
    qv_resource_shutdown();  // releases the handles before the objects go
    qv_atlas_shutdown();
    NullRender::TearDown();
  }

  // A 16x16 coin without offset, and a 32x8 gear placed beside it at x = 16 and moved by (-4, 2).
  // Coin is index 0 and gear index 1; the tests rely on this order, these sizes and the coin's
  // pair.
  static AtlasBlob two_regions() {
    AtlasBlob a;
    a.regions = {region("icons/coin", 16, 16), region("icons/gear", 32, 8)};
    a.regions[0].pair[0] = 0.5f;
    a.regions[0].pair[1] = 0.25f;
    a.regions[1].offset_x = -4;
    a.regions[1].offset_y = 2;
    a.regions[1].x = 16;
    return a;
  }

  // Mounts a pack holding the atlas "ui/icons" (and its ppu record when > 0).
  static void mount_atlas(const char* pack, int16_t priority, const AtlasBlob& atlas, float ppu) {
    packfix::Entry e;
    e.id = qv_resource_id("ui/icons");
    e.type = QV_RESOURCE_ATLAS;
    e.format_version = 7;
    e.bytes = atlas.build();
    if (ppu > 0) {
      // The record's value is the four raw bytes of the float.
      packfix::MetaRecord m{qv_hash64_str("pixels_per_unit"), std::vector<uint8_t>(4)};
      memcpy(m.bytes.data(), &ppu, 4);
      e.meta.push_back(m);
    }
    packfix::Spec spec;
    spec.entries.push_back(e);
    uint32_t id = qv_pack_id(pack);
    // The pack is mounted under its id first, then its bytes are handed over under the same id. A
    // failed ASSERT leaves only this helper, and the test that called it goes on.
    ASSERT_EQ(qv_resource_mount(id, priority), QV_RESOURCE_OK);
    std::vector<uint8_t> bytes = packfix::build(spec);
    ASSERT_EQ(qv_resource_parse_pack(id, bytes.data(), bytes.size()), QV_RESOURCE_OK);
  }

  static uint32_t icons() { return qv_resource_request(qv_resource_id("ui/icons"), QV_RESOURCE_ATLAS); }
};

// Spoils one thing at a time in a good blob and expects a refusal with exactly one log line giving
// the reason. The validator is called directly, without a pack or a poll.
TEST_F(AtlasTest, RefusedBlobsAreFalseWithAReason) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(AtlasBlob&);
    const char* reason;
  };
  // Some rows need two changes to reach their check. An index count of 6 alone would leave bytes
  // over, so the second region's 6 indices, 12 bytes, are cut as well: the tables then end with
  // the blob and only that region's range is wrong.
  const Case cases[] = {
      {"9 pages", [](AtlasBlob& a) { a.pages.assign(9, "textures/p"); }, "more than 8 pages"},
      {"page index = page count", [](AtlasBlob& a) { a.regions[1].page = 1; }, "a region's page index is out of range"},
      {"another magic", [](AtlasBlob& a) { memcpy(a.magic, "ATLX", 4); }, "bad magic"},
      {"another version", [](AtlasBlob& a) { a.version = 6; }, "version is not 7"},
      {"vertex offset off by 8", [](AtlasBlob& a) { a.vertex_offset_delta = 8; },
       "vertex offset does not follow the regions"},
      {"negative index count", [](AtlasBlob& a) { a.index_count_override = 0x80000000u; }, "negative index count"},
      {"truncated indices", [](AtlasBlob& a) { a.cut = 2; }, "tables run past the end of the blob"},
      {"index count too small for a region", [](AtlasBlob& a) { a.index_count_override = 6; a.cut = 12; },
       "a region's indices are out of range"},
      {"an index past its region's vertices", [](AtlasBlob& a) { a.bad_index_region = 1; },
       "a region's index points past its vertices"},
      {"reserved region id", [](AtlasBlob& a) { a.regions[0].name = ""; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AtlasBlob a = two_regions();
    c.change(a);
    atlastest::Bytes b = a.build();
    // Lines from the previous case would spoil the count of one.
    log.clear();
    bool ok = qv_atlas_validate(b.data(), (uint32_t)b.size());
    // A null reason marks a blob that must be accepted.
    if (!c.reason) {
      EXPECT_TRUE(ok) << "an empty name hashes to an ordinary id";
      continue;
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].tag, "atlas");
    EXPECT_EQ(log.lines[0].text, std::string("atlas blob refused: ") + c.reason);
  }
  atlastest::Bytes good = two_regions().build();
  EXPECT_TRUE(qv_atlas_validate(good.data(), (uint32_t)good.size()));
  // The fixed header takes 28 bytes, so 27 is the longest blob that cannot hold it.
  EXPECT_FALSE(qv_atlas_validate(good.data(), 27));
}

TEST_F(AtlasTest, ActivationReadsPixelsPerUnitAndPlacesVertices) {
  // The page texture is published before the atlas is activated, so the draw info can already name
  // it.
  rendertest::publish("textures/test_page", QV_RESOURCE_TEXTURE, 0x70001);
  uint32_t h = icons();
  mount_atlas("ui", 100, two_regions(), 100.0f);
  qv_resource_poll();
  const qv_atlas* a = qv_atlas_get(h);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(qv_atlas_region_count(a), 2u);
  EXPECT_EQ(qv_atlas_vertex_count(a), 8u);
  EXPECT_EQ(qv_atlas_page_count(a), 1u);
  // The record says 100 pixels to a unit, so one pixel is 1 / 100 = 0.01 units.
  EXPECT_FLOAT_EQ(qv_atlas_units_per_pixel(a), 0.01f);
  EXPECT_FLOAT_EQ(qv_atlas_pixels_per_unit(a), 100.0f);
  uint32_t gear = qv_atlas_find_region(a, qv_hash64_str("icons/gear"));
  ASSERT_EQ(gear, 1u);
  EXPECT_EQ(qv_atlas_find_region(a, qv_hash64_str("icons/none")), QV_ATLAS_NO_REGION);
  qv_atlas_draw_info info;
  ASSERT_TRUE(qv_atlas_region_draw_info(a, gear, &info));
  EXPECT_EQ(info.region->width, 32);
  EXPECT_EQ(info.page.id, 0x70001u);
  // Vertex (32, 8) with offset (-4, 2): (0.28, 0.10) world units.
  EXPECT_FLOAT_EQ(info.world[4], 0.28f);
  EXPECT_FLOAT_EQ(info.world[5], 0.10f);
  // The first corner is (0, 0), so only the offset is left: -4 / 100 = -0.04.
  EXPECT_FLOAT_EQ(info.world[0], -0.04f);
  // The blob's own vertices stay in pixels, without the offset: the second corner is at the full
  // width, 32.
  EXPECT_EQ(info.vertices[1].x, 32);
  EXPECT_EQ(info.indices[2], 2);
  EXPECT_EQ(a->generation, 1u);
}

TEST_F(AtlasTest, WithoutARecordPixelsPerUnitIsOne) {
  uint32_t h = icons();
  // A value of 0 makes the helper leave the record out.
  mount_atlas("ui", 100, two_regions(), 0.0f);
  qv_resource_poll();
  const qv_atlas* a = qv_atlas_get(h);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(qv_atlas_units_per_pixel(a), 1.0f);
  EXPECT_EQ(qv_atlas_page_texture(a, 0).id, 0u) << "the page texture has not arrived: nothing to draw with";
  // The atlas is not mounted or fetched again; the pointer from before must see the new texture.
  rendertest::publish("textures/test_page", QV_RESOURCE_TEXTURE, 0x70002);
  EXPECT_EQ(qv_atlas_page_texture(a, 0).id, 0x70002u) << "pages resolve when they arrive";
}

// Region indices are held by others, sprites for instance, so a merge must not shift them. Gear,
// index 1, disappears and flame has to stay at 2 although it is second in the new blob.
TEST_F(AtlasTest, AMergeWithOneRegionFewerKeepsTheOtherIndices) {
  uint32_t h = icons();
  AtlasBlob three = two_regions();
  three.regions.push_back(region("icons/flame", 8, 8));
  // Priority 90 lets the later pack with 100 win.
  mount_atlas("base", 90, three, 1.0f);
  qv_resource_poll();
  const qv_atlas* a = qv_atlas_get(h);
  ASSERT_NE(a, nullptr);
  uint32_t flame = qv_atlas_find_region(a, qv_hash64_str("icons/flame"));
  ASSERT_EQ(flame, 2u);
  // A pack of higher priority holds the atlas without "icons/gear".
  AtlasBlob two = three;
  // Works on a copy; `three` still has all its regions.
  two.regions.erase(two.regions.begin() + 1);
  log.clear();
  mount_atlas("patch", 100, two, 1.0f);
  qv_resource_poll();
  const qv_atlas* b = qv_atlas_get(h);
  ASSERT_EQ(b, a) << "the same object, merged";
  EXPECT_EQ(qv_atlas_region_count(b), 3u) << "the removed region keeps its slot";
  EXPECT_EQ(qv_atlas_find_region(b, qv_hash64_str("icons/coin")), 0u);
  EXPECT_EQ(qv_atlas_find_region(b, qv_hash64_str("icons/flame")), 2u);
  const qv_atlas_region* gone = qv_atlas_region_at(b, 1);
  // The emptied slot has no vertices and no indices, so an old index to it draws nothing.
  EXPECT_EQ(gone->vertex_count, 0);
  EXPECT_EQ(gone->index_count, 0);
  // The generation goes up with each change of content, 1 at activation and 2 after the merge, so
  // a holder can tell that its cached data is old.
  EXPECT_EQ(b->generation, 2u);
  char want[96];
  snprintf(want, sizeof want, "atlas merge: region 0x%016llx removed (not in new blob)",
           (unsigned long long)qv_hash64_str("icons/gear"));
  int warnings = 0;
  // Text, level and tag must all match, and the count has to be exactly one.
  for (const gfxtest::LogLine& l : log.lines)
    if (l.text == want && l.level == QV_LOG_WARN && l.tag == "atlas") warnings++;
  EXPECT_EQ(warnings, 1);
  // The flame's vertices follow the new blob's layout (it moved from 8 to 4).
  EXPECT_EQ(qv_atlas_region_at(b, 2)->first_vertex, 4u);
  // The next change of the atlas does not report the same removal again.
  log.clear();
  // The base pack was already overruled by the patch, so taking it away changes nothing: the
  // generation below is 3, one step for "patch2" alone.
  qv_resource_unmount(qv_pack_id("base"));
  qv_resource_poll();
  AtlasBlob two_again = two;
  // A different pair makes this blob's content differ from the one in "patch".
  two_again.regions[0].pair[0] = 9.0f;
  mount_atlas("patch2", 110, two_again, 1.0f);
  qv_resource_poll();
  EXPECT_EQ(qv_atlas_get(h)->generation, 3u);
  EXPECT_FALSE(log.has(want));
}

// Here the refusal comes through the registry: the handle stays valid to ask about, but it yields
// no atlas and the reason is in the log.
TEST_F(AtlasTest, ARefusedBlobLeavesTheResourceInactive) {
  uint32_t h = icons();
  AtlasBlob bad = two_regions();
  bad.version = 3;
  mount_atlas("ui", 100, bad, 1.0f);
  qv_resource_poll();
  EXPECT_EQ(qv_atlas_get(h), nullptr);
  EXPECT_TRUE(log.has("atlas blob refused: version is not 7"));
}

// Adds entities and sprites to the atlas fixture. Sprites are attached to entities and point at
// atlases, so they are set up last and shut down first.
class SpriteStoreTest : public AtlasTest {
 protected:
  void SetUp() override {
    AtlasTest::SetUp();
    qv_entities_init(64);
    qv_sprites_init(64);
  }
  void TearDown() override {
    qv_sprites_shutdown();
    qv_entities_shutdown();
    AtlasTest::TearDown();
  }
};

// Follows one sprite through its whole life: set before its atlas exists, resolved after the mount
// and a refresh, unresolved again after the unmount. Resolution by id happens in the refresh, so
// each step polls the registry first and refreshes the sprites after.
TEST_F(SpriteStoreTest, ASpriteSetByIdResolvesOnceItsAtlasArrives) {
  uint32_t h = icons();
  qv_entity e = qv_entity_create();
  qv_sprite_add(e);
  EXPECT_EQ(qv_sprite_value(e), 1.0f);
  qv_sprite_set_by_id(e, h, qv_hash64_str("icons/gear"));
  // With no atlas yet, the refresh must leave the sprite unresolved and keep the wanted id for
  // later.
  qv_sprite_refresh_all();
  EXPECT_EQ(qv_sprite_draw_info(e), nullptr);
  EXPECT_FALSE(qv_sprite_flags(e) & QV_SPRITE_FLAG_RESOLVED);

  AtlasBlob a = two_regions();
  // A pair other than the sprite's starting values shows that it was copied from the region.
  a.regions[1].pair[0] = 3.0f;
  a.regions[1].pair[1] = 4.0f;
  mount_atlas("ui", 100, a, 1.0f);
  qv_resource_poll();
  qv_sprite_refresh_all();
  ASSERT_NE(qv_sprite_draw_info(e), nullptr);
  EXPECT_EQ(qv_sprite_region_index(e), 1u);
  EXPECT_EQ(qv_sprite_draw_info(e)->region->width, 32);
  EXPECT_EQ(qv_sprite_pair(e)[0], 3.0f) << "the region's default pair";
  EXPECT_TRUE(qv_sprite_flags(e) & QV_SPRITE_FLAG_RESOLVED);

  // An explicit pair survives re-resolution; a removed atlas unresolves.
  qv_sprite_set_pair(e, 7.0f, 8.0f);
  qv_resource_unmount(qv_pack_id("ui"));
  qv_resource_poll();
  qv_sprite_refresh_all();
  EXPECT_EQ(qv_sprite_draw_info(e), nullptr);
  // The pair set by hand outlives the atlas it was used with.
  EXPECT_EQ(qv_sprite_pair(e)[1], 8.0f);
}

// With the atlas already active, setting by index needs no refresh: the draw info and the region's
// pair are there right after the call.
TEST_F(SpriteStoreTest, SetByIndexResolvesAtOnce) {
  uint32_t h = icons();
  mount_atlas("ui", 100, two_regions(), 1.0f);
  qv_resource_poll();
  qv_entity e = qv_entity_create();
  qv_sprite_add(e);
  // Index 0 is the coin, whose default pair is (0.5, 0.25).
  qv_sprite_set(e, h, 0);
  ASSERT_NE(qv_sprite_draw_info(e), nullptr);
  EXPECT_EQ(qv_sprite_pair(e)[0], 0.5f);
  EXPECT_EQ(qv_sprite_pair(e)[1], 0.25f);
}

}  // namespace
