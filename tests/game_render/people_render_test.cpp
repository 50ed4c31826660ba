// People rendering on the GPU-less graphics backend: which outfit a person
// wears and its tint, a carried person drawn twice, dying people shrinking,
// the crowd's rows and the single upload, overrides serving only their own
// person, the draw-list order, and nothing drawn before the meshes are in.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "game/records/gameplay_records.h"
#include "game/records/gameplay_types.h"
#include "game/render/people_render.h"
#include "game/systems/crowd_pose_overrides.h"
#include "game/systems/walker_pose.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

// The order matters: mesh() indexes this table with the PEOPLE_MESH_* values, so an entry moved
// here without the enum makes a test compare against the wrong mesh. Entry 17, the quad, is also
// handed to the reticle init in SetUp.
const char* const kMeshes[] = {
    "assets/meshes/people_v3_standard_runtime_v003",     "assets/meshes/people_v3_round_runtime_v001",
    "assets/meshes/people_v3_kid_runtime_v001",          "assets/meshes/people_v3_rich_broker_runtime_v003",
    "assets/meshes/people_v3_rare_celebrity_runtime_v004", "assets/meshes/people_v3_vip_tycoon_runtime_v004",
    "assets/meshes/people_v3_clown_runtime_v001",        "assets/meshes/people_v3_mime_runtime_v001",
    "assets/meshes/people_v3_scientist_runtime_v001",    "assets/meshes/people_v3_rich_effect_runtime_v001",
    "assets/meshes/people_v3_rare_effect_runtime_v001",  "assets/meshes/people_v3_vip_effect_runtime_v001",
    "assets/meshes/people_v3_boss_runtime_v005",         "assets/meshes/people_v3_mayor_runtime_v001",
    "assets/meshes/mayor_hat_white",                     "assets/meshes/mayor_hat_gray",
    "assets/meshes/mayor_sash_dark",                     "assets/meshes/stop_sign_quad",
};
// The first four go to people_render_init and the last two to people_render_init_reticle, by
// index. SetUp picks the shader stage from the ".vert" in the name.
const char* const kShaders[] = {"assets/shaders/walker_body_skin.vert", "assets/shaders/walker_body_soft.frag",
                                "assets/shaders/walker_tier_effect.vert", "assets/shaders/walker_tier_effect.frag",
                                "assets/shaders/mesh_tex.vert", "assets/shaders/marked_reticle.frag"};

// The mount in SetUp and each registration in publish() must use the same pack id, so both take it
// from here.
uint32_t pack() { return qv_pack_id("people_tests"); }

// One world shared by all tests in this file. SetUp zeroes it, so a test sees only the people and
// drag state it adds itself.
GameWorld g_world;

class PeopleRenderTest : public ::testing::Test {
 protected:
  // Builds the stack from the bottom up: backend, graphics, resources, stores, then people
  // rendering. Shaders and the tooth texture are published before people_render_init, but the
  // meshes are left to publish_meshes(), so a test can look at the state before they arrive.
  void SetUp() override {
    // The backend has to be chosen before qv_gfx_init, which starts whichever one is selected.
    qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
    qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
    ASSERT_TRUE(qv_gfx_init(&d));
    qv_resource_init();
    ASSERT_EQ(qv_resource_mount_virtual(pack(), 100), QV_RESOURCE_OK);
    qv_material_store_init(32);
    qv_entities_init(7022);
    qv_render_stores_init(7022);
    for (size_t i = 0; i < sizeof kShaders / sizeof kShaders[0]; ++i) {
      // A path without ".vert" is built as a fragment shader. The source can be a stub because
      // nothing is compiled on the null backend.
      qv_shader_desc sd = {strstr(kShaders[i], ".vert") ? (uint32_t)QV_SHADER_VERTEX : (uint32_t)QV_SHADER_FRAGMENT,
                           "void main() {}", kShaders[i]};
      qv_shader s = qv_gfx_make_shader(&sd);
      publish(kShaders[i], QV_RESOURCE_SHADER, s.id);
    }
    // 2 x 2 texels of 4 bytes each give the 16 bytes. The tests never look at the colour, only at
    // the published handle.
    const uint8_t px[16] = {};
    qv_texture_desc td = {};
    td.width = td.height = 2;
    td.data = px;
    td.format = QV_PIXEL_FORMAT_RGBA8;
    tooth = qv_gfx_make_texture(&td);
    publish("assets/textures/graphite_tooth", QV_RESOURCE_TEXTURE, tooth.id);
    ASSERT_TRUE(people_render_init(id(kShaders[0]), id(kShaders[1]), id(kShaders[2]), id(kShaders[3])));
    ASSERT_TRUE(people_render_init_reticle(id(kShaders[4]), id(kShaders[5]), id(kMeshes[17])));
    people_render_set_meshes();
    // Fields that person() does not write, such as gait, phase_time, mesh_kind and marked, keep
    // the zero from here. The lines below set what must not be zero.
    memset(&g_world, 0, sizeof g_world);
    g_world.running = true;
    for (bool& f : g_world.feature) f = true;
    // The memset leaves act at 0, so it is set to -1 by hand to keep the boss out of the draw
    // lists that the crowd tests count exactly. The boss test fills in its own.
    g_world.boss.act = -1;
    g_world.pointer_x = 20.0f;  // off the rails
  }
  // Runs in the reverse order of SetUp: people rendering goes before the meshes, texture and
  // stores it draws with, and graphics goes last. The backend returns to GL so that later tests do
  // not inherit the null one.
  void TearDown() override {
    people_render_shutdown();
    for (uint32_t m : meshes) qv_gfx_deactivate_mesh(m);
    qv_gfx_destroy_texture(tooth);
    qv_render_stores_shutdown();
    qv_entities_shutdown();
    qv_material_store_shutdown();
    qv_resource_shutdown();
    qv_gfx_shutdown();
    qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  }
  static uint64_t id(const char* path) { return qv_resource_id(path); }
  // Registers a handle under its path and polls at once, so the next lookup sees it. Handle 0
  // means that creation failed and is refused here, with the path in the message. A failed ASSERT
  // leaves only this helper; the caller carries on.
  void publish(const char* path, uint8_t type, uint32_t value) {
    ASSERT_NE(value, 0u) << path;
    ASSERT_EQ(qv_resource_register(pack(), qv_resource_id(path), type, value), QV_RESOURCE_OK);
    qv_resource_poll();
  }
  // Activates every people mesh and lets the materials resolve.
  void publish_meshes() {
    // Each path gets its own activation of the same default blob. Tests therefore tell meshes
    // apart by handle, not by geometry.
    for (const char* path : kMeshes) {
      gfxtest::MeshBlob blob;
      gfxtest::Bytes b = blob.build();
      uint32_t m = qv_gfx_activate_mesh(b.data(), (uint32_t)b.size());
      // Kept so that TearDown can deactivate it; the resource registry only holds the number.
      meshes.push_back(m);
      publish(path, QV_RESOURCE_MESH, m);
    }
    qv_material_refresh_all();
  }
  // Takes a PEOPLE_MESH_* value and goes through the registry, so it gives the handle that was
  // published for that path.
  uint32_t mesh(uint8_t which) { return qv_resource_value(qv_resource_find(id(kMeshes[which]))); }

  int32_t person(uint8_t tier, uint8_t variant, uint8_t phase, float x = 0.0f, float z = -1.0f) {  // inside the track
    int32_t i = g_world.person_count++;
    CrowdPeople& p = g_world.people;
    p.stable_id[i] = 100 + (uint64_t)i;
    p.tier[i] = tier;
    p.variant[i] = variant;
    p.phase[i] = phase;
    p.size[i] = 1.0f;
    p.scale2[i] = 1.0f;
    p.x[i] = x;
    p.z[i] = z;
    p.walk_speed[i] = 1.0f;
    return i;
  }
  // The boss of act 1, alive, at the origin.
  void boss(float size) {
    g_world.boss = {};
    g_world.boss.act = 1;
    g_world.boss.alive = true;
    g_world.boss.size = size;
  }
  // A carried person, the player's drag chain of one.
  void drag_one_carried() {
    int32_t held = person(TIER_NORMAL, VARIANT_NONE, PHASE_CARRIED);
    g_world.drag.active = true;
    g_world.drag.count = 1;
    g_world.drag.slot[0] = (int16_t)held;
    g_world.drag.id[0] = g_world.people.stable_id[held];
  }
  PeopleFrame frame(float time = 1.0f) {
    PeopleFrame f = {};
    f.draw_people = true;
    f.game_time = time;
    f.view = view;
    return f;
  }
  std::vector<qv_draw_item> items() {
    std::vector<qv_draw_item> out(8192);
    uint32_t n = 0;
    people_render_add_items(&g_world, out.data(), &n, (uint32_t)out.size());
    out.resize(n);
    return out;
  }
  static uint32_t material_of(const qv_draw_item& it) { return (uint32_t)(it.sort_key >> 32); }
  static uint32_t mesh_of(const qv_draw_item& it) { return (uint32_t)it.sort_key; }
  static int find(const std::vector<qv_draw_item>& list, qv_entity e) {
    for (size_t k = 0; k < list.size(); ++k)
      if (list[k].entity == e) return (int)k;
    return -1;
  }

  // A camera above and in front of the block, looking down at 45 degrees.
  float view[16] = {1, 0, 0, 0, 0, 0.70710678f, 0.70710678f, 0, 0, -0.70710678f, 0.70710678f, 0, 0, 0, -7, 1};
  // Filled by publish_meshes() and emptied of live handles in TearDown.
  std::vector<uint32_t> meshes;
  qv_texture tooth = {0};
};

// The same person is updated twice, once before and once after the meshes arrive. The early update
// must neither add items nor upload bones, and it must not stop the later one from working.
TEST_F(PeopleRenderTest, NothingIsDrawnUntilEveryMeshIsActivated) {
  person(TIER_RICH, VARIANT_NONE, PHASE_WANDER);
  EXPECT_FALSE(people_render_ready());
  PeopleFrame early = frame();
  people_render_update(&g_world, &early);
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(people_render_stats().crowd_uploads, 0u);
  publish_meshes();
  EXPECT_TRUE(people_render_ready());
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  EXPECT_EQ(items().size(), 3u);  // body, outfit, outline
}

// Rich, rare and VIP tiers choose the outfit whatever the variant; the variant counts only for the
// normal tier. The tint is 0.18 in each row except the normal scientist's 0.44, and a rich
// scientist keeps 0.18.
TEST_F(PeopleRenderTest, OutfitsFollowTierBeforeVariantAndTintTheNormalScientist) {
  publish_meshes();
  struct Case {
    uint8_t tier, variant;
    uint8_t outfit;  // PEOPLE_MESH_COUNT: none
    float tint;
  } cases[] = {
      {TIER_RICH, VARIANT_SCIENTIST, PEOPLE_MESH_OUTFIT_RICH, 0.18f},
      {TIER_NORMAL, VARIANT_SCIENTIST, PEOPLE_MESH_OUTFIT_SCIENTIST, 0.44f},
      {TIER_VIP, VARIANT_CLOWN, PEOPLE_MESH_OUTFIT_VIP, 0.18f},
      {TIER_NORMAL, VARIANT_MIME, PEOPLE_MESH_OUTFIT_MIME, 0.18f},
      {TIER_RARE, VARIANT_NONE, PEOPLE_MESH_OUTFIT_RARE, 0.18f},
      {TIER_NORMAL, VARIANT_NONE, PEOPLE_MESH_COUNT, 0.18f},
  };
  // People are added in table order, so slot i belongs to cases[i] and the loop below can use one
  // index for both.
  for (const Case& c : cases) person(c.tier, c.variant, PHASE_WANDER);
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  std::vector<qv_draw_item> list = items();
  for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    EXPECT_EQ(people_outfit_mesh(c.tier, c.variant), c.outfit);
    int k = find(list, people_render_outfit(i));
    // A normal person without a variant has no outfit, so its outfit entity must be missing from
    // the list, not merely drawn with some default mesh.
    if (c.outfit == PEOPLE_MESH_COUNT) {
      EXPECT_EQ(k, -1);
      continue;
    }
    ASSERT_GE(k, 0);
    EXPECT_EQ(mesh_of(list[k]), mesh(c.outfit));
    EXPECT_EQ(material_of(list[k]), people_render_material(PEOPLE_MAT_SKIN_SOFT));
    const float* v = qv_drawable_vec4(people_render_outfit(i));
    EXPECT_FLOAT_EQ(v[0], c.tint);
    EXPECT_FLOAT_EQ(v[3], (float)i);  // no override: the plain slot
  }
}

// The people are created in an order that differs from the expected one, so a renderer that simply
// walked the slots would fail. The VIP in slot 0, for example, comes after the rich person in slot
// 1 in each pass.
TEST_F(PeopleRenderTest, TheDrawListKeepsItsOrder) {
  publish_meshes();
  int32_t kid_vip = person(TIER_VIP, VARIANT_NONE, PHASE_WANDER);
  // mesh_kind picks the body: 0 is the standard one, 1 the round one and 2 the kid.
  g_world.people.mesh_kind[kid_vip] = 2;
  int32_t rich = person(TIER_RICH, VARIANT_NONE, PHASE_WANDER);
  int32_t clown = person(TIER_NORMAL, VARIANT_CLOWN, PHASE_WANDER);
  g_world.people.mesh_kind[clown] = 1;
  int32_t carried = person(TIER_NORMAL, VARIANT_NONE, PHASE_CARRIED);
  int32_t marked = person(TIER_NORMAL, VARIANT_NONE, PHASE_WANDER);
  g_world.people.marked[marked] = 1;
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  std::vector<qv_draw_item> list = items();
  // Four bodies grouped by mesh (standard, round, kid), three outfits, two tier outlines, the
  // carried pair and the reticle make 12 items. The carried person is missing from the body group
  // at the front and appears only in its own pair.
  const qv_entity want[] = {
      people_render_body(rich),         people_render_body(marked),       people_render_body(clown),
      people_render_body(kid_vip),      people_render_outfit(rich),       people_render_outfit(kid_vip),
      people_render_outfit(clown),      people_render_outline(rich),      people_render_outline(kid_vip),
      people_render_outline(carried),   people_render_body(carried),      people_render_reticle(marked),
  };
  ASSERT_EQ(list.size(), sizeof want / sizeof want[0]);
  for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k].entity, want[k]) << "item " << k;
  // Keys and batch keys pair the material with the mesh.
  for (const qv_draw_item& it : list) EXPECT_EQ(it.batch_key, mesh_of(it) ^ (material_of(it) * 0x9E3779B9u));
  EXPECT_EQ(mesh_of(list[3]), mesh(PEOPLE_MESH_BODY_KID));
  EXPECT_EQ(material_of(list[11]), people_render_material(PEOPLE_MAT_MARKED_RETICLE));
}

// The outline must come directly before the body. Although this person is rare, the outline uses
// the held material and the person's own round body mesh, not the rare tier effect.
TEST_F(PeopleRenderTest, ACarriedPersonIsDrawnTwiceHeldOutlineFirst) {
  publish_meshes();
  int32_t i = person(TIER_RARE, VARIANT_NONE, PHASE_CARRIED);
  g_world.people.mesh_kind[i] = 1;
  g_world.people.phase_time[i] = 1.0f;
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  std::vector<qv_draw_item> list = items();
  int outline = find(list, people_render_outline(i)), body = find(list, people_render_body(i));
  ASSERT_GE(outline, 0);
  ASSERT_EQ(body, outline + 1);
  EXPECT_EQ(material_of(list[outline]), people_render_material(PEOPLE_MAT_HELD_OUTLINE));
  EXPECT_EQ(mesh_of(list[outline]), mesh(PEOPLE_MESH_BODY_ROUND));
  EXPECT_EQ(material_of(list[body]), people_render_material(PEOPLE_MAT_SKIN_PEOPLE_V3));
  // Counts the body entity over the whole list, since find() stops at the first match and would
  // miss a second copy.
  int bodies = 0;
  for (const qv_draw_item& it : list) bodies += it.entity == people_render_body(i);
  EXPECT_EQ(bodies, 1);
  // Carried mode 1 off the rails, 2 over them; the figure is lifted larger.
  EXPECT_FLOAT_EQ(qv_drawable_vec4(people_render_outline(i))[1], 1.0f);
  EXPECT_NEAR(qv_transform_scale(people_render_body(i))[0], 1.22f, 1e-5f);
  // The first update ran at z = -1, off the rails. Moving the person to z = 3.4 and updating again
  // must change the second component from 1 to 2; no new draw list is needed to read it.
  g_world.people.x[i] = 0.0f;
  g_world.people.z[i] = 3.4f;  // on the track
  people_render_update(&g_world, &f);
  EXPECT_FLOAT_EQ(qv_drawable_vec4(people_render_outline(i))[1], 2.0f);
}

// The factor falls in a straight line, 1 - t / 0.28, and multiplies the person's size. At 0.07 s
// it is 0.75, which gives 1.1 x 0.75 = 0.825. At 0.6 s it must stay at 0 and not turn negative,
// which would flip the mesh.
TEST_F(PeopleRenderTest, DyingPeopleShrinkToNothingIn028Seconds) {
  publish_meshes();
  int32_t i = person(TIER_NORMAL, VARIANT_NONE, PHASE_DYING);
  g_world.people.size[i] = 1.1f;
  const float times[][2] = {{0.0f, 1.0f}, {0.07f, 0.75f}, {0.14f, 0.5f}, {0.28f, 0.0f}, {0.6f, 0.0f}};
  for (const auto& t : times) {
    g_world.people.phase_time[i] = t[0];
    PeopleFrame f = frame();
    people_render_update(&g_world, &f);
    // Body, outfit and outline must shrink together. Their transforms are checked even though this
    // normal person has no outfit to draw.
    for (qv_entity e : {people_render_body(i), people_render_outfit(i), people_render_outline(i)})
      EXPECT_NEAR(qv_transform_scale(e)[1], 1.1f * t[1], 1e-5f) << "t " << t[0];
  }
}

TEST_F(PeopleRenderTest, AFullCrowdFillsItsRowsInOneUploadAndLeavesTheSpecialRows) {
  publish_meshes();
  // A copy of the rows behind the crowd, taken before the update, to prove later that filling the
  // crowd does not spill into them.
  std::vector<float> special((size_t)(PEOPLE_BONE_ROWS - (int)GAME_PEOPLE_CAP) * PEOPLE_ROW_FLOATS);
  memcpy(special.data(), people_render_bone_row(GAME_PEOPLE_CAP), special.size() * sizeof(float));
  for (int32_t i = 0; i < GAME_PEOPLE_CAP; ++i) {
    // Tier and variant cycle with different lengths and the gait differs in each slot, so a row
    // written to the wrong slot shows up as a wrong pose.
    person((uint8_t)(i % 4), (uint8_t)(i % 3), PHASE_WANDER, (float)(i % 32) * 0.3f - 5.0f, (float)(i / 32) * 0.2f);
    g_world.people.gait[i] = 1.0f + 0.01f * (float)i;
  }
  // A dead slot keeps what its row held.
  g_world.people.phase[700] = PHASE_DEAD;
  float marker[PEOPLE_ROW_FLOATS];
  for (int k = 0; k < PEOPLE_ROW_FLOATS; ++k) marker[k] = 7.0f + (float)k;
  // Written before the update, so the comparison further down shows whether the crowd pass
  // overwrote the dead slot.
  people_render_write_row(700, marker);
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  PeopleRenderStats st = people_render_stats();
  EXPECT_EQ(st.crowd_uploads, 1u);
  EXPECT_EQ(st.last_rows, (uint32_t)GAME_PEOPLE_CAP);
  // The dead slot still lies inside the uploaded range, so the row count is the full cap while the
  // drawn count is one less.
  EXPECT_EQ(st.drawn_people, (uint32_t)GAME_PEOPLE_CAP - 1);
  // The expected pose is rebuilt from the id hash, tier and gait, and compared byte for byte. The
  // slots cover the start, the middle and the far end of the crowd.
  for (int32_t i : {0, 1, 511, 1023}) {
    WalkerLook look;
    walker_look_from_hash(id_hash(g_world.people.stable_id[i]), g_world.people.tier[i], &look);
    WalkerPose want;
    walker_pose_build(PHASE_WANDER, g_world.people.gait[i], 0.0f, 1.0f, 0, &look, &want);
    EXPECT_EQ(memcmp(people_render_bone_row((uint32_t)i), want.m, sizeof want.m), 0) << "row " << i;
  }
  EXPECT_EQ(memcmp(people_render_bone_row(700), marker, sizeof marker), 0);
  EXPECT_EQ(memcmp(people_render_bone_row(GAME_PEOPLE_CAP), special.data(), special.size() * sizeof(float)), 0);
  // The counter adds up over updates: a second update brings it to 2, so each of them made one
  // upload.
  people_render_update(&g_world, &f);
  EXPECT_EQ(people_render_stats().crowd_uploads, 2u);
}

// An override is matched by slot and stable id together. While both match, its pose is copied to
// the row and the row value carries a fraction; once the id differs, the slot must behave as if
// there were no override.
TEST_F(PeopleRenderTest, AnOverrideServesOnlyItsOwnPerson) {
  publish_meshes();
  int32_t i = person(TIER_NORMAL, VARIANT_NONE, PHASE_WANDER);
  static PoseOverrides table;
  // The table is static and outlives the test body, so it is cleared by hand before use.
  memset(&table, 0, sizeof table);
  crowd_pose_overrides_update(&table, &g_world);
  ASSERT_NE(crowd_pose_override_get(&table, (uint32_t)i, g_world.people.stable_id[i]), nullptr);
  // A constant pose stands out from a built one, so a single float of the row is enough to tell
  // which source was used.
  for (int k = 0; k < PEOPLE_ROW_FLOATS; ++k) table.entry[i].pose[k] = 0.25f;
  PeopleFrame f = frame();
  f.overrides = &table;
  people_render_update(&g_world, &f);
  EXPECT_EQ(people_render_bone_row((uint32_t)i)[5], 0.25f);
  // The whole part is the row and the fraction, above 0 and at most 0.5, comes from the id hash.
  // For slot 0 the value lies in (0, 0.5], so it still leads to row 0.
  float w = qv_drawable_vec4(people_render_body(i))[3];
  EXPECT_FLOAT_EQ(w, people_row_value((uint32_t)i, true, table.entry[i].id_hash));
  EXPECT_GT(w, (float)i);
  EXPECT_LE(w - (float)i, 0.5f);
  // The slot now holds someone else: the builder poses them, no fraction.
  g_world.people.stable_id[i] = 999;
  people_render_update(&g_world, &f);
  EXPECT_NE(people_render_bone_row((uint32_t)i)[5], 0.25f);
  EXPECT_FLOAT_EQ(qv_drawable_vec4(people_render_body(i))[3], (float)i);
}

// All three people stand at the same spot in the world, so the spread in their drawn positions can
// come only from the pointer and their place in the chain.
TEST_F(PeopleRenderTest, DragChainMembersHangUnderThePointerSideBySide) {
  publish_meshes();
  for (int k = 0; k < 3; ++k) person(TIER_NORMAL, VARIANT_NONE, PHASE_CARRIED);
  g_world.drag.active = true;
  g_world.drag.count = 3;
  for (int k = 0; k < 3; ++k) {
    // Slot and stable id are stored as a pair, so that a link refers to one person and not just to
    // whoever occupies the slot.
    g_world.drag.slot[k] = (int16_t)k;
    g_world.drag.id[k] = g_world.people.stable_id[k];
  }
  g_world.pointer_x = 1.0f;
  g_world.pointer_z = 9.0f;
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  for (int k = 0; k < 3; ++k) {
    const float* pos = qv_transform_position(people_render_body(k));
    // The middle member hangs at the pointer and the others one step to each side: x = 0, 1 and 2
    // for a pointer at 1.
    EXPECT_NEAR(pos[0], 1.0f + (float)(k - 1) * 1.0f, 1e-5f) << k;  // size 1 within 0.84 ... 1.1
    // Camera at 45 degrees: z moves back by the lifted figure's height.
    EXPECT_NEAR(pos[2], 9.0f - (0.5f * 1.22f - 0.75f), 1e-4f) << k;
  }
}

}  // namespace

namespace {

TEST_F(PeopleRenderTest, TheBossIsDrawnAfterTheOutlinesOrHeldLikeACarriedPerson) {
  publish_meshes();
  int32_t rich = person(TIER_RICH, VARIANT_NONE, PHASE_WANDER);
  int32_t carried = person(TIER_NORMAL, VARIANT_NONE, PHASE_CARRIED);
  boss(1.6f);
  g_world.boss.x = 2.0f;
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  std::vector<qv_draw_item> list = items();
  // rich body, outfit, outline; boss body, boss outline; carried outline, body
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[2].entity, people_render_outline(rich));
  EXPECT_EQ(mesh_of(list[3]), mesh(PEOPLE_MESH_BOSS));
  EXPECT_EQ(material_of(list[3]), people_render_material(PEOPLE_MAT_SKIN_PEOPLE_V3));
  EXPECT_EQ(material_of(list[4]), people_render_material(PEOPLE_MAT_TIER_OUTLINE));
  const float* v = qv_drawable_vec4(list[4].entity);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 2.0f);
  EXPECT_FLOAT_EQ(v[3], (float)PEOPLE_ROW_BOSS);
  EXPECT_NEAR(qv_transform_scale(list[3].entity)[0], 1.6f, 1e-6f);
  EXPECT_EQ(list[5].entity, people_render_outline(carried));
  // Dragged: held at 1.15 m and drawn last, held outline first.
  g_world.boss.dragged = true;
  people_render_update(&g_world, &f);
  list = items();
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(material_of(list[5]), people_render_material(PEOPLE_MAT_HELD_OUTLINE));
  EXPECT_EQ(mesh_of(list[5]), mesh(PEOPLE_MESH_BOSS));
  EXPECT_EQ(mesh_of(list[6]), mesh(PEOPLE_MESH_BOSS));
  EXPECT_FLOAT_EQ(qv_drawable_vec4(list[5].entity)[2], 0.0f);
  EXPECT_FLOAT_EQ(qv_transform_position(list[6].entity)[1], 1.15f);
}

TEST_F(PeopleRenderTest, DragPreviewMarkersLieTiedAcrossTheRails) {
  publish_meshes();
  drag_one_carried();
  g_world.drag.preview_count = 40;  // more than the markers there are
  for (int k = 0; k < 40; ++k) {
    g_world.drag.preview_x[k % GAME_DRAG_CHAIN_CAP] = 0.2f * (float)k;
    g_world.drag.preview_z[k % GAME_DRAG_CHAIN_CAP] = 3.4f;
  }
  g_world.pointer_x = 0.0f;
  g_world.pointer_z = 3.4f;  // on the rails
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  std::vector<qv_draw_item> list = items();
  // held outline and body of the carried person, then 32 markers
  ASSERT_EQ(list.size(), 2u + PEOPLE_MARKER_CAP);
  for (size_t k = 2; k < list.size(); ++k) {
    EXPECT_EQ(material_of(list[k]), people_render_material(PEOPLE_MAT_HELD_OUTLINE));
    EXPECT_EQ(mesh_of(list[k]), mesh(PEOPLE_MESH_BODY_STANDARD));
    EXPECT_FLOAT_EQ(qv_drawable_vec4(list[k].entity)[3], (float)PEOPLE_ROW_MARKERS);
    EXPECT_FLOAT_EQ(qv_transform_position(list[k].entity)[1], 0.14f);
    EXPECT_FLOAT_EQ(qv_transform_scale(list[k].entity)[0], 0.82f);
  }
  WalkerPose tied;
  walker_pose_build(PHASE_TIED, 0.0f, 0.0f, 0.0f, 0, nullptr, &tied);
  EXPECT_EQ(memcmp(people_render_bone_row(PEOPLE_ROW_MARKERS), tied.m, sizeof tied.m), 0);
  // Off the rails: no markers.
  g_world.pointer_z = -1.0f;
  people_render_update(&g_world, &f);
  EXPECT_EQ(items().size(), 2u);
}

// The reticle over a marked person stands behind it (away from the
// camera), so the ring shows round the person, never across its face.
TEST_F(PeopleRenderTest, AReticleStandsBehindItsPerson) {
  publish_meshes();
  int32_t marked = person(TIER_NORMAL, VARIANT_NONE, PHASE_WANDER, 1.0f, 2.0f);
  g_world.people.marked[marked] = true;
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  const float* r = qv_transform_position(people_render_reticle(marked));
  const float back[3] = {view[2], view[6], view[10]};  // the view's third row: towards the camera
  float d = (r[0] - 1.0f) * back[0] + (r[1] - 0.52f) * back[1] + (r[2] - 2.0f) * back[2];
  EXPECT_NEAR(d, -0.7f, 1e-4f);
}

// The drag-preview markers follow the pointer over the rails while the
// scene takes input (switch 3), whatever the stop platform's switch.
TEST_F(PeopleRenderTest, ThePreviewFollowsTheSceneInputSwitch) {
  publish_meshes();
  drag_one_carried();
  g_world.drag.preview_count = 1;
  g_world.drag.preview_x[0] = 0.0f, g_world.drag.preview_z[0] = 3.4f;
  g_world.pointer_x = 0.0f, g_world.pointer_z = 3.4f;  // on the rails
  const struct {
    bool scene_input, stop;
    size_t items;
  } rows[] = {{true, false, 3}, {false, true, 2}};
  for (const auto& row : rows) {
    g_world.feature[WORLD_FEATURE_SCENE_INPUT] = row.scene_input;
    g_world.feature[WORLD_FEATURE_STOP] = row.stop;
    PeopleFrame f = frame();
    people_render_update(&g_world, &f);
    EXPECT_EQ(items().size(), row.items) << row.scene_input;
  }
}

// The boss walks with the stride of its own speed: standing still and
// walking at 0.55 m/s give different poses at the same gait.
TEST_F(PeopleRenderTest, TheBossWalksAtItsOwnSpeed) {
  publish_meshes();
  boss(2.6f);
  g_world.boss.anim_phase = 0.7f;
  PeopleFrame f = frame();
  people_render_update(&g_world, &f);
  std::vector<float> still(people_render_bone_row(PEOPLE_ROW_BOSS),
                           people_render_bone_row(PEOPLE_ROW_BOSS) + PEOPLE_ROW_FLOATS);
  g_world.boss.vx = 0.33f, g_world.boss.vz = 0.44f;
  people_render_update(&g_world, &f);
  std::vector<float> walking(people_render_bone_row(PEOPLE_ROW_BOSS),
                             people_render_bone_row(PEOPLE_ROW_BOSS) + PEOPLE_ROW_FLOATS);
  EXPECT_NE(still, walking) << "the lean follows the speed";
}

// A restore replaces the texture object, so a handle kept from before is stale. Users reach the
// new one through the resource name, and the row contents must survive the change.
TEST_F(PeopleRenderTest, ARestoreMakesANewBonesTextureUnderTheSameNameWithTheSameRows) {
  publish_meshes();
  float row[PEOPLE_ROW_FLOATS];
  for (int k = 0; k < PEOPLE_ROW_FLOATS; ++k) row[k] = (float)k;
  people_render_write_row(PEOPLE_ROW_SHOWCASE, row);
  qv_texture before = people_render_bones_texture();
  uint32_t res = qv_resource_find(qv_resource_id("runtime/walker_bones"));
  EXPECT_EQ(qv_resource_value(res), before.id);
  people_render_restore();
  // The registration made by the restore has to be polled before a lookup by name gives the new
  // handle.
  qv_resource_poll();
  qv_texture after = people_render_bones_texture();
  EXPECT_NE(after.id, 0u);
  EXPECT_NE(after.id, before.id);
  EXPECT_EQ(qv_resource_value(qv_resource_find(qv_resource_id("runtime/walker_bones"))), after.id);
  EXPECT_EQ(memcmp(people_render_bone_row(PEOPLE_ROW_SHOWCASE), row, sizeof row), 0);
  // Called here to check that the name resolves to 0 afterwards. TearDown calls it again, so
  // shutdown must accept being run twice.
  people_render_shutdown();
  qv_resource_poll();
  EXPECT_EQ(qv_resource_value(qv_resource_find(qv_resource_id("runtime/walker_bones"))), 0u);
}

}  // namespace
