// The material store: descriptor copies and hashes, the pool limit, the
// per-frame resolution of shaders and textures with its versions, uniforms,
// handles and the contract checks.
#include <string.h>

#include "engine/core/hash.h"
#include "tests/render/render_fixture.h"

using rendertest::NullRender;
using rendertest::publish;

namespace {

// Checks the material store through one shared descriptor: a test creates a material from it,
// publishes shader and texture handles under the ids it names, and refreshes the store so that the
// material picks them up. The tests hold a pointer to the stored record and read the results
// there, since a refresh or a uniform write updates it in place. Published handles reach a
// material only at the next refresh, so the order is publish, refresh, check. Failures show up as
// a zero handle with a log line, or as a stopped process for broken contracts.
class MaterialTest : public NullRender {};

// Its counts stay inside the store's limits, so a test can break one rule by changing a single
// field.
qv_material_desc lit_desc() {
  qv_material_desc d = {};
  d.vertex_shader = qv_resource_id("shaders/lit.vert");
  d.fragment_shader = qv_resource_id("shaders/lit.frag");
  d.textures[0] = {"u_albedo", qv_resource_id("textures/paper"), qv_sampler{0}};
  // Id 0 means no texture for this slot; it must not keep the material from becoming ready.
  d.textures[1] = {"u_noise", 0, qv_sampler{0}};
  d.texture_count = 2;
  d.uniforms[0] = {"u_tint", {1.0f, 0.5f, 0.25f, 1.0f}};
  d.uniforms[1] = {"u_params", {0.0f, 0.0f, 0.0f, 0.0f}};
  d.uniform_count = 2;
  d.attributes[0] = {"position", 0};
  d.attributes[1] = {"normal", 1};
  d.attributes[2] = {"color", 2};
  d.attribute_count = 3;
  d.names[0] = "shadow_caster";
  d.name_count = 1;
  d.blend_mode = QV_MATERIAL_BLEND_ALPHA;
  d.depth_test = 1;
  d.depth_write = 0;
  d.cull_mode = QV_CULL_BACK;
  d.instance_kind = QV_INSTANCE_KIND_MATRIX_RGBA8;
  d.label = "lit";
  return d;
}

TEST_F(MaterialTest, CreateCopiesAndHashesTheDescriptor) {
  qv_material_desc d = lit_desc();
  qv_material_handle h = qv_material_create(&d);
  ASSERT_NE(h, 0u);
  // The low 16 bits hold the slot, counted from 1, so the first material of a fresh store gets 1
  // and a valid handle is never 0.
  EXPECT_EQ(h & 0xFFFFu, 1u);
  const qv_material* m = qv_material_get(h);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertex_shader_id, qv_resource_id("shaders/lit.vert"));
  EXPECT_EQ(m->fragment_shader_id, qv_resource_id("shaders/lit.frag"));
  EXPECT_EQ(m->texture_count, 2);
  EXPECT_EQ(m->texture_hashes[0], qv_hash32_str("u_albedo"));
  EXPECT_STREQ(m->texture_names[1], "u_noise");
  EXPECT_EQ(m->texture_ids[0], qv_resource_id("textures/paper"));
  EXPECT_EQ(m->uniform_count, 2);
  EXPECT_EQ(m->uniform_hashes[0], qv_hash32_str("u_tint"));
  EXPECT_EQ(m->uniforms[0][1], 0.5f);
  EXPECT_EQ(m->attribute_count, 3);
  EXPECT_EQ(m->attribute_hashes[1], qv_hash32_str("normal"));
  EXPECT_EQ(m->attribute_locations[2], 2);
  EXPECT_EQ(m->name_count, 1);
  EXPECT_EQ(m->name_hashes[0], qv_hash32_str("shadow_caster"));
  EXPECT_EQ(m->blend_mode, 1u);
  EXPECT_EQ(m->depth_test, 1);
  EXPECT_EQ(m->depth_write, 0);
  EXPECT_EQ(m->cull_mode, (uint32_t)QV_CULL_BACK);
  EXPECT_EQ(m->instance_kind, 1u);
  EXPECT_STREQ(m->label, "lit");
  EXPECT_EQ(m->ready, 0);
  EXPECT_EQ(m->version, 0u);
  // The descriptor's texts are copied: the caller's buffers may go away.
  char label[8] = "temp";
  d.label = label;
  qv_material_handle h2 = qv_material_create(&d);
  // Overwrites seven of the eight bytes and leaves the final zero, so a store that had kept the
  // pointer would read "xxxxxxx" here.
  memset(label, 'x', 7);
  EXPECT_STREQ(qv_material_get(h2)->label, "temp");
}

TEST_F(MaterialTest, RefreshResolvesShadersAndTexturesAndCountsVersions) {
  qv_material_desc d = lit_desc();
  qv_material_handle h = qv_material_create(&d);
  const qv_material* m = qv_material_get(h);

  qv_material_refresh_all();
  EXPECT_EQ(m->ready, 0);
  EXPECT_EQ(m->version, 0u) << "nothing resolved yet: nothing changed";

  publish("shaders/lit.vert", QV_RESOURCE_SHADER, 0x10001);
  // The vertex handle went from 0 to a value, which counts as a change even though the material
  // still cannot draw.
  qv_material_refresh_all();
  EXPECT_EQ(m->ready, 0) << "one shader is not ready";
  EXPECT_EQ(m->version, 1u);
  EXPECT_EQ(m->vertex_shader.id, 0x10001u);

  publish("shaders/lit.frag", QV_RESOURCE_SHADER, 0x10002);
  publish("textures/paper", QV_RESOURCE_TEXTURE, 0x10007);
  // Two handles changed since the last refresh, yet the version goes from 1 to 2: it counts
  // refreshes that saw a change, not changed handles.
  qv_material_refresh_all();
  EXPECT_EQ(m->ready, 1);
  EXPECT_EQ(m->version, 2u);
  EXPECT_EQ(m->fragment_shader.id, 0x10002u);
  EXPECT_EQ(m->textures[0].id, 0x10007u);
  EXPECT_EQ(m->textures[1].id, 0u) << "a slot without a texture id stays empty";

  qv_material_refresh_all();
  EXPECT_EQ(m->version, 2u) << "unchanged handles keep the version";

  // A re-activated shader: a new handle under the same id.
  publish("shaders/lit.vert", QV_RESOURCE_SHADER, 0x20001);
  qv_material_refresh_all();
  EXPECT_EQ(m->version, 3u);
  EXPECT_EQ(m->vertex_shader.id, 0x20001u);
  // After the refresh the previous handle has caught up with the current one.
  EXPECT_EQ(m->previous_vertex_shader.id, 0x20001u);

  // The shader goes away (its pack unmounted): not ready, a new version.
  ASSERT_EQ(qv_resource_unregister(rendertest::test_pack(), qv_resource_id("shaders/lit.frag")), QV_RESOURCE_OK);
  qv_resource_poll();
  // Losing a handle is a change like gaining one, so the version goes from 3 to 4.
  qv_material_refresh_all();
  EXPECT_EQ(m->ready, 0);
  EXPECT_EQ(m->version, 4u);
}

TEST_F(MaterialTest, PoolFullIsLoggedAndAnsweredWithZero) {
  qv_material_desc d = lit_desc();
  // Equal descriptors do not share a slot: 26 creates from the same one fill the pool, and the
  // 27th fails.
  for (int i = 0; i < 26; ++i) ASSERT_NE(qv_material_create(&d), 0u);
  EXPECT_EQ(qv_material_count(), 26u);
  log.clear();
  EXPECT_EQ(qv_material_create(&d), 0u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, QV_LOG_ERROR);
  EXPECT_EQ(log.lines[0].tag, "material");
  EXPECT_EQ(log.lines[0].text, "pool full -- increase max_materials");
}

TEST_F(MaterialTest, DestroyedHandlesAreStale) {
  qv_material_desc d = lit_desc();
  qv_material_handle a = qv_material_create(&d);
  qv_material_destroy(a);
  EXPECT_FALSE(qv_material_valid(a));
  EXPECT_EQ(qv_material_get(a), nullptr);
  // A lookup through a stale handle answers false, whereas setting a uniform through one stops the
  // process.
  EXPECT_FALSE(qv_material_has_uniform(a, "u_tint"));
  qv_material_handle b = qv_material_create(&d);
  EXPECT_EQ(b & 0xFFFFu, a & 0xFFFFu) << "the slot is reused";
  // The slot bits match, so the difference lies above them; that is how the old handle is told
  // from the new one.
  EXPECT_NE(b, a);
  // Both handles name the same slot, so without the stale check this call would free b.
  qv_material_destroy(a);  // stale: ignored
  EXPECT_TRUE(qv_material_valid(b));
  EXPECT_FALSE(qv_material_valid(0));
  qv_material_refresh_all();  // skips freed slots
}

TEST_F(MaterialTest, UniformsByNameAndByHash) {
  qv_material_desc d = lit_desc();
  qv_material_handle h = qv_material_create(&d);
  const qv_material* m = qv_material_get(h);
  const float v[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  qv_material_set_uniform(h, "u_params", v);
  EXPECT_EQ(memcmp(m->uniforms[1], v, sizeof v), 0);
  qv_material_set_uniform_component(h, "u_tint", 3, 0.5f);
  // Only the named component changes: u_tint goes from (1, 0.5, 0.25, 1) to (2, 0.5, 0.25, 0.5)
  // over these two calls.
  qv_material_set_uniform_component_hash(h, qv_hash32_str("u_tint"), 0, 2.0f);
  EXPECT_EQ(m->uniforms[0][3], 0.5f);
  EXPECT_EQ(m->uniforms[0][0], 2.0f);
  qv_material_set_uniform_hash(h, qv_hash32_str("u_tint"), v);
  EXPECT_EQ(m->uniforms[0][2], 0.3f);
  EXPECT_TRUE(qv_material_has_uniform(h, "u_tint"));
  EXPECT_TRUE(qv_material_has_uniform_hash(h, qv_hash32_str("u_params")));
  EXPECT_FALSE(qv_material_has_uniform(h, "u_albedo")) << "texture names are not uniforms";
}

using MaterialDeathTest = MaterialTest;

TEST_F(MaterialDeathTest, ContractViolationsStop) {
  // This style runs the test again in a fresh child process for each death check, so the parent
  // carries on with its own state intact.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qv_material_desc d = lit_desc();
  qv_material_handle h = qv_material_create(&d);
  const float v[4] = {};
  EXPECT_DEATH(qv_material_set_uniform(h, "u_missing", v), "qv_material_set_uniform: the material has no uniform");
  EXPECT_DEATH(qv_material_set_uniform_component(h, "u_tint", 4, 1.0f), "component must be 0");
  // Adding 0x10000 keeps the slot and changes the bits above it, like a handle from another use of
  // that slot.
  EXPECT_DEATH(qv_material_set_uniform(h + 0x10000u, "u_tint", v), "invalid material handle");
  qv_material_desc bad = lit_desc();
  bad.instance_kind = 3;
  EXPECT_DEATH(qv_material_create(&bad), "instance kind above 2");
  // Starting again from the good descriptor leaves one broken rule per case, so the expected
  // message cannot come from an earlier one.
  bad = lit_desc();
  bad.uniform_count = 5;
  EXPECT_DEATH(qv_material_create(&bad), "more than 4 uniforms");
  bad = lit_desc();
  bad.label = "a label that is far longer than thirty-one bytes";
  // The label is 48 bytes long and falls under the same limit as the names.
  EXPECT_DEATH(qv_material_create(&bad), "name longer than 31 bytes");
}

}  // namespace
