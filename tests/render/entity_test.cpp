// Entities and component stores: handles and generations, destruction across
// stores, swap-remove, the store registry, transforms, drawable colours.
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "engine/render/entity.h"
#include "engine/render/stores.h"

namespace {

// Exercises entities and the component stores attached to them, with small limits so that running
// out can be tested. An entity handle is the key to each store, and its generation tells a live
// entity from an older one in the same slot. Destroying an entity also clears its components,
// which ties the stores to the entity table. Entities are therefore set up before the stores and
// shut down after them.
class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Room for 16 entities but only 8 components a store, so a store can fill up while entities
    // are still to be had.
    qv_entities_init(16);
    qv_render_stores_init(8);
  }
  void TearDown() override {
    qv_render_stores_shutdown();
    qv_entities_shutdown();
  }
};

// The upper 16 bits of a handle are the generation, the lower 16 the index. The first handle is
// 0x00010001; after a destroy and a create the same slot gives 0x00030001, so the old handle no
// longer matches. Index 0 is not given out, which leaves 0 free to mean no entity.
TEST_F(EntityTest, HandlesCarryGenerations) {
  qv_entity a = qv_entity_create();
  EXPECT_EQ(a, 1u << 16 | 1u) << "the first entity has index 1 and generation 1";
  qv_entity b = qv_entity_create();
  EXPECT_EQ(qv_entity_index(b), 2u);
  EXPECT_TRUE(qv_entity_valid(a));
  EXPECT_TRUE(qv_entity_enabled(a));
  qv_entity_set_enabled(a, false);
  EXPECT_FALSE(qv_entity_enabled(a));
  qv_entity_destroy(a);
  EXPECT_FALSE(qv_entity_valid(a));
  EXPECT_FALSE(qv_entity_enabled(a));
  qv_entity c = qv_entity_create();
  EXPECT_EQ(qv_entity_index(c), 1u) << "the freed index is reused";
  EXPECT_EQ(c >> 16, 3u) << "create and destroy both advance the generation";
  EXPECT_TRUE(qv_entity_enabled(c)) << "a new entity starts enabled";
  EXPECT_EQ(qv_entity_from_index(1), c);
  EXPECT_EQ(qv_entity_from_index(5), 0u);
  EXPECT_FALSE(qv_entity_valid(0));
  // Entities b and c are alive; a is gone.
  EXPECT_EQ(qv_entity_count(), 2u);
}

// All 16 entities asked for at init can be created, so the unused index 0 does not take one away.
// The next request answers 0 and does not stop the program.
TEST_F(EntityTest, RunningOutAnswersZero) {
  for (int i = 0; i < 16; ++i) ASSERT_NE(qv_entity_create(), 0u);
  EXPECT_EQ(qv_entity_create(), 0u);
}

TEST_F(EntityTest, DestroyRemovesTheEntityFromEveryStore) {
  qv_entity e = qv_entity_create();
  qv_entity other = qv_entity_create();
  qv_transform_add(e);
  qv_mesh_component_add(e);
  qv_drawable_add(e);
  qv_transform_add(other);
  uint8_t stores[8];
  // The stores come back as transform, mesh, drawable, and the checks below depend on this order.
  ASSERT_EQ(qv_entity_stores(e, stores, 8), 3u);
  EXPECT_EQ(stores[0], qv_store_find("transform"));
  EXPECT_EQ(stores[1], qv_store_find("mesh"));
  EXPECT_EQ(stores[2], qv_store_find("drawable"));
  qv_entity_destroy(e);
  EXPECT_FALSE(qv_transform_has(e));
  EXPECT_FALSE(qv_mesh_component_has(e));
  EXPECT_FALSE(qv_drawable_has(e));
  // The handle is stale by now, and asking about it is allowed: it has no stores.
  EXPECT_EQ(qv_entity_stores(e, stores, 8), 0u);
  // The slot's next entity is a different handle and starts with nothing.
  qv_entity again = qv_entity_create();
  EXPECT_EQ(qv_entity_index(again), qv_entity_index(e));
  // Same index but a newer generation, so the handles differ.
  EXPECT_NE(again, e);
  EXPECT_EQ(qv_entity_stores(again, stores, 8), 0u);
  EXPECT_TRUE(qv_transform_has(other));
  EXPECT_EQ(qv_transform_dense().count, 1u);
}

// Components are kept packed. Removing the middle one of three moves the last into its place, so
// the order becomes 0, 2, and the moved entity must still find its own data.
TEST_F(EntityTest, SwapRemoveMovesTheLastComponentAndItsSparseEntry) {
  qv_entity e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = qv_entity_create();
    qv_transform_add(e[i]);
    qv_transform_set_position(e[i], (float)i, 0, 0);
    qv_mesh_component_add(e[i]);
    *qv_mesh_component_ref(e[i]) = 100u + (uint32_t)i;
  }
  qv_transform_remove(e[1]);
  qv_mesh_component_remove(e[1]);
  qv_transform_view v = qv_transform_dense();
  ASSERT_EQ(v.count, 2u);
  // The dense list holds entity indices, not whole handles.
  EXPECT_EQ(v.entities[0], qv_entity_index(e[0]));
  EXPECT_EQ(v.entities[1], qv_entity_index(e[2])) << "the last element fills the hole";
  EXPECT_EQ(qv_transform_position(e[2])[0], 2.0f) << "its data moved with it";
  EXPECT_EQ(*qv_mesh_component_ref(e[2]), 102u);
  EXPECT_EQ(*qv_mesh_component_ref(e[0]), 100u);
  qv_transform_remove(e[1]);  // absent: nothing happens
  EXPECT_EQ(qv_transform_dense().count, 2u);
  // Re-adding starts from the defaults again.
  qv_mesh_component_add(e[1]);
  // The old value was 101; seeing 0 proves that nothing was left in the slot.
  EXPECT_EQ(*qv_mesh_component_ref(e[1]), 0u);
}

TEST_F(EntityTest, StoreRegistryFindsByName) {
  EXPECT_NE(qv_store_find("transform"), QV_STORE_NONE);
  EXPECT_NE(qv_store_find("material"), QV_STORE_NONE);
  // The sprite store is registered by its own init, which this fixture does not call.
  EXPECT_EQ(qv_store_find("sprite"), QV_STORE_NONE);
  const qv_store_info* s = qv_store_get(qv_store_find("drawable"));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "drawable");
  EXPECT_EQ(qv_store_get(100), nullptr);
}

// Sines and square roots leave small rounding errors, so elements are compared with a tolerance.
void expect_near16(const float* got, const float* want) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "element " << i;
}

TEST_F(EntityTest, WorldIsTranslationTimesRotationTimesScale) {
  qv_entity e = qv_entity_create();
  qv_transform_add(e);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The matrix can be used right after the add, even though the transform is still marked dirty.
  expect_near16(qv_transform_world(e), identity);
  EXPECT_TRUE(qv_transform_dirty(e));
  qv_transform_set_position(e, 1, 2, 3);
  qv_transform_set_scale(e, 2, 3, 4);
  // 90 degrees about +Y (given unnormalised): x goes to -z.
  float h = sqrtf(0.5f);
  // The quaternion given has length 2; stored, it must have length 1, so its y part is h, about
  // 0.707.
  qv_transform_set_rotation(e, 0, 2 * h, 0, 2 * h);
  EXPECT_NEAR(qv_transform_rotation(e)[1], h, 1e-6f);
  qv_transform_update_all();
  EXPECT_FALSE(qv_transform_dirty(e));
  // Stored column by column. Scale 2 on x turned to -z gives (0, 0, -2), scale 4 on z turned to x
  // gives (4, 0, 0), and the last four hold the position.
  const float want[16] = {0, 0, -2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 1, 2, 3, 1};
  expect_near16(qv_transform_world(e), want);
  // A zero quaternion becomes the identity rotation.
  qv_transform_set_rotation(e, 0, 0, 0, 0);
  const float* q = qv_transform_rotation(e);
  EXPECT_EQ(q[0], 0.0f);
  EXPECT_EQ(q[3], 1.0f);
  // Setters only mark the transform; the matrix changes with this update.
  qv_transform_update_all();
  const float want2[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  expect_near16(qv_transform_world(e), want2);
}

// Red is the lowest byte and alpha the highest. Each channel is clamped to 0..1, multiplied by 255
// and rounded: 0.25 gives 63.75, stored as 64 or 0x40, and 0.002 gives 0.51, stored as 1. A NaN
// becomes 0.
TEST_F(EntityTest, DrawableColoursPackRoundedAndClamped) {
  struct Case {
    float r, g, b, a;
    uint32_t packed;
  };
  const Case cases[] = {
      {1.2f, -0.1f, 0.5f, 1.0f, 0xFF8000FFu},  // 255, 0, 128, 255
      {0.0f, 1.0f, 0.25f, 0.0f, 0x0040FF00u},
      {NAN, 0.999f, 0.002f, 2.0f, 0xFF01FF00u},
  };
  qv_entity e = qv_entity_create();
  qv_drawable_add(e);
  EXPECT_EQ(qv_drawable_rgba8(e), 0xFFFFFFFFu);
  EXPECT_EQ(*qv_drawable_visible(e), 1);
  EXPECT_EQ(*qv_drawable_layer(e), 0u);
  for (const Case& c : cases) {
    qv_drawable_set_color(e, c.r, c.g, c.b, c.a);
    EXPECT_EQ(qv_drawable_rgba8(e), c.packed) << c.r << "," << c.g << "," << c.b << "," << c.a;
    // The float colour is kept as given, so -0.1 stays -0.1 here. Green is the channel compared
    // because a NaN, as in one row's red, is not equal to itself.
    EXPECT_EQ(qv_drawable_vec4(e)[1], c.g);
  }
  qv_drawable_set_color(e, 1.2f, -0.1f, 0.5f, 1.0f);
  qv_drawable_set_alpha(e, 0.5f);
  // Only the top byte changes, to 0x80 for 0.5; the colour below it stays.
  EXPECT_EQ(qv_drawable_rgba8(e), 0x808000FFu);
  EXPECT_EQ(qv_drawable_vec4(e)[3], 0.5f);
}

using EntityDeathTest = EntityTest;

// Each statement under EXPECT_DEATH runs in a child process, so what it does never reaches this
// one. In the threadsafe style the child runs the test again from its start up to that statement.
TEST_F(EntityDeathTest, MisuseStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qv_entity e = qv_entity_create();
  qv_transform_add(e);
  EXPECT_DEATH(qv_transform_add(e), "qv_transform_add: the entity is already in the store");
  EXPECT_DEATH(qv_mesh_component_ref(e), "the entity has no such component");
  // This destroy happens in the test's own process, so the next two checks both use a stale
  // handle.
  qv_entity_destroy(e);
  EXPECT_DEATH(qv_entity_destroy(e), "qv_entity_destroy: invalid entity handle");
  EXPECT_DEATH(qv_drawable_add(e), "invalid entity handle");
  EXPECT_DEATH(qv_store_register("transform", nullptr, nullptr, nullptr), "has and remove callbacks");
  // Fills the drawable store to its limit of 8. The ninth entity can still be created, so the
  // failure comes from the store and not from the entity table.
  std::vector<qv_entity> many;
  for (int i = 0; i < 8; ++i) {
    many.push_back(qv_entity_create());
    qv_drawable_add(many.back());
  }
  qv_entity ninth = qv_entity_create();
  EXPECT_DEATH(qv_drawable_add(ninth), "store full");
}

}  // namespace
