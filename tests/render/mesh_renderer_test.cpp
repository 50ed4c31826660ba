// The mesh renderer on the GPU-less backend: chunks and runs, draw counts,
// the pipeline cache and its key, vertex layouts from mesh streams, the
// stream format table, init failures.
#include <string.h>

#include <vector>

#include "engine/core/hash.h"
#include "engine/gfx/blob.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/stores.h"
#include "tests/render/render_fixture.h"

using rendertest::NullRender;
using rendertest::publish;

namespace {

// Checks how draw items become instanced draws, how pipelines are cached by mesh layout and
// material state, and how mesh streams turn into vertex layouts, on a backend without a GPU. The
// fixture publishes a shader pair, activates a triangle mesh and resolves a material against the
// shaders. Tests attach mesh and material to entities, then pass items naming those entities
// through a helper that wraps the submission in a frame and a pass. Results are read from the
// renderer's counters, the backend's frame statistics and the captured log.
class MeshRendererTest : public NullRender {
 protected:
  void SetUp() override {
    NullRender::SetUp();
    qv_entities_init(7022);
    qv_render_stores_init(7022);
    // The first argument sets the chunk size that the 5000-item test relies on: 4096 instances per
    // draw at most.
    ASSERT_EQ(qv_mesh_renderer_init(4096, 64), QV_MESH_RENDERER_OK);
    vs = make_shader(QV_SHADER_VERTEX);
    fs = make_shader(QV_SHADER_FRAGMENT);
    // Both shaders must be published before the material is made, because its refresh looks them
    // up by id and an unready material stops a submission.
    publish("shaders/unlit.vert", QV_RESOURCE_SHADER, vs.id);
    publish("shaders/unlit.frag", QV_RESOURCE_SHADER, fs.id);
    gfxtest::MeshBlob blob;
    // A vertex takes 12 + 8 + 4 = 24 bytes: three floats, two floats and four normalized bytes.
    blob.streams = {{"position", 5, 3, 0}, {"uv", 5, 2, 0}, {"color", 0, 4, 1}};
    blob.vertex_count = 3;
    blob.index_type = 1;
    blob.index_count = 3;
    blob.index_data = gfxtest::u16_indices({0, 1, 2});
    gfxtest::Bytes b = blob.build();
    mesh = qv_gfx_activate_mesh(b.data(), (uint32_t)b.size());
    ASSERT_NE(mesh, 0u);
    material = make_material(QV_INSTANCE_KIND_MATRIX_RGBA8);
    // Drops whatever the setup logged, so tests that count lines start from zero.
    log.clear();
  }
  void TearDown() override {
    // The renderer goes first, then the stores it reads from, then the entities: the reverse of
    // the setup.
    qv_mesh_renderer_shutdown();
    qv_render_stores_shutdown();
    qv_entities_shutdown();
    NullRender::TearDown();
  }

  // Every call makes a new shader with its own id, which lets a test stand in a re-activated
  // shader for the first one.
  static qv_shader make_shader(uint32_t stage) {
    qv_shader_desc d = {stage, "void main() {}\n", nullptr};
    return qv_gfx_make_shader(&d);
  }

  // Returns a material that is ready to draw as long as both unlit shaders are published. It
  // leaves out the mesh's uv stream, which the layout tests depend on.
  static qv_material_handle make_material(uint32_t kind) {
    qv_material_desc d = {};
    d.vertex_shader = qv_resource_id("shaders/unlit.vert");
    d.fragment_shader = qv_resource_id("shaders/unlit.frag");
    d.attributes[0] = {"position", 0};
    d.attributes[1] = {"color", 2};
    d.attribute_count = 2;
    d.depth_test = 1;
    d.depth_write = 1;
    d.instance_kind = kind;
    d.label = "unlit";
    qv_material_handle h = qv_material_create(&d);
    qv_resource_poll();  // resolves the handles the material requested
    qv_material_refresh_all();
    return h;
  }

  // Gives the entity all that a submission asks for. The material is not checked here, so a test
  // may pass one that is not ready.
  qv_entity drawn_entity(qv_material_handle m) {
    qv_entity e = qv_entity_create();
    qv_transform_add(e);
    qv_mesh_component_add(e);
    *qv_mesh_component_ref(e) = mesh;
    qv_material_component_add(e);
    *qv_material_component_ref(e) = m;
    qv_drawable_add(e);
    return e;
  }

  // The assertion leaves only this helper when it fails; the calling test runs on.
  void submit(const std::vector<qv_draw_item>& items) {
    ASSERT_TRUE(qv_gfx_begin_frame());
    qv_pass_desc pass = {};
    qv_gfx_begin_pass(&pass);
    qv_mesh_renderer_submit(items.data(), (uint32_t)items.size());
    qv_gfx_end_pass();
    // Copied while the frame is still open, so tests can compare the values after it has ended.
    stats = qv_gfx_get_frame_stats();
    qv_gfx_end_frame();
  }

  qv_shader vs{}, fs{};
  uint32_t mesh = 0;
  qv_material_handle material = 0;
  qv_gfx_frame_stats stats{};
};

TEST_F(MeshRendererTest, FiveThousandItemsOfOneKeyAreTwoChunksAndTwoDraws) {
  std::vector<qv_draw_item> items;
  // Entity aside, the items are identical, so only the chunk size can split the run.
  for (int i = 0; i < 5000; ++i) items.push_back({0, drawn_entity(material), 7});
  submit(items);
  qv_mesh_renderer_counters c = qv_mesh_renderer_stats();
  EXPECT_EQ(c.draws, 2u) << "4096 + 904";
  EXPECT_EQ(c.instances, 5000u);
  // The second chunk finds the pipeline that the first one built.
  EXPECT_EQ(c.cached_pipelines, 1u);
  EXPECT_EQ(stats.instanced_draw_calls, 2u);
  EXPECT_EQ(stats.instances, 5000u);
  // Indices are counted once per instance: 3 for the triangle times 5000 is 15000.
  EXPECT_EQ(stats.indices, 3u * 5000u);
}

TEST_F(MeshRendererTest, EveryRunOfEqualBatchKeysIsOneDraw) {
  qv_material_handle plain = make_material(QV_INSTANCE_KIND_MATRIX);
  // The keys read 1 1, 2 2 2, 1. Items are drawn in the order given, so the last one does not join
  // the first run, and three draws result.
  std::vector<qv_draw_item> items = {
      {0, drawn_entity(material), 1}, {0, drawn_entity(material), 1}, {0, drawn_entity(plain), 2},
      {0, drawn_entity(plain), 2},    {0, drawn_entity(plain), 2},    {0, drawn_entity(material), 1},
  };
  submit(items);
  qv_mesh_renderer_counters c = qv_mesh_renderer_stats();
  EXPECT_EQ(c.draws, 3u);
  EXPECT_EQ(c.instances, 6u);
  EXPECT_EQ(c.cached_pipelines, 2u) << "the instance kind is part of the key";
  // Counters are per submission.
  submit({items[0]});
  EXPECT_EQ(qv_mesh_renderer_stats().draws, 1u);
  // Draws and instances start over with each submission, but the cache lives on.
  EXPECT_EQ(qv_mesh_renderer_stats().cached_pipelines, 2u);
  // An empty submission still resets the counters, so the draw count falls from 1 to 0.
  submit({});
  EXPECT_EQ(qv_mesh_renderer_stats().draws, 0u);
}

TEST_F(MeshRendererTest, AReactivatedShaderGetsANewPipeline) {
  std::vector<qv_draw_item> items = {{0, drawn_entity(material), 1}};
  submit(items);
  const qv_material* m = qv_material_get(material);
  uint32_t version = m->version;
  // The key is taken now because the refresh below changes the same material record.
  uint64_t old_key = qv_mesh_pipeline_key(qv_gfx_get_mesh(qv_mesh{mesh})->layout_hash, m);
  qv_shader vs2 = make_shader(QV_SHADER_VERTEX);
  publish("shaders/unlit.vert", QV_RESOURCE_SHADER, vs2.id);
  // Without this refresh the material would keep the old shader handle, and with it the old key.
  qv_material_refresh_all();
  EXPECT_EQ(m->version, version + 1);
  EXPECT_NE(qv_mesh_pipeline_key(qv_gfx_get_mesh(qv_mesh{mesh})->layout_hash, m), old_key);
  submit(items);
  EXPECT_EQ(qv_mesh_renderer_stats().cached_pipelines, 2u) << "the old pipeline stays cached";
  EXPECT_EQ(qv_mesh_renderer_stats().draws, 1u);
}

TEST_F(MeshRendererTest, APipelineThatFailsToBuildDrawsNothingAndIsNotRetried) {
  std::vector<qv_draw_item> items = {{0, drawn_entity(material), 1}};
  // Set before the first submission, while the cache is still empty; a pipeline already cached
  // would need no build and so could not fail.
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_PIPELINE);
  submit(items);
  // The first failure sets the baseline; the second submission must add no line to it.
  size_t lines = log.lines.size();
  EXPECT_GT(lines, 0u);
  submit(items);
  qv_gfx_null_set_failures(0);
  EXPECT_EQ(log.lines.size(), lines) << "the failure is remembered, not rebuilt every frame";
  EXPECT_EQ(qv_mesh_renderer_stats().draws, 0u);
  EXPECT_EQ(stats.draw_calls, 0u);
}

TEST_F(MeshRendererTest, PipelineKeyFollowsTheFormula) {
  const qv_material* m = qv_material_get(material);
  const uint64_t phi = 0x9E3779B97F4A7C15ull;
  // The state is 16 + 32 + 256 = 304: depth test and depth write give bits 4 and 5, and instance
  // kind 1 gives bit 8. Fields the descriptor leaves at zero add nothing.
  uint64_t state = 0 | 1u << 4 | 1u << 5 | 0u << 6 | 1u << 8;
  // Multiplying between the parts makes their order count, so swapped shader ids give another key.
  // Overflow wraps, as it does for unsigned 64-bit values.
  uint64_t want = ((0x1234ull * phi + m->vertex_shader.id) * phi + m->fragment_shader.id) * phi + state;
  EXPECT_EQ(qv_mesh_pipeline_key(0x1234u, m), want);
}

TEST_F(MeshRendererTest, StreamsTheMaterialDoesNotNameKeepTheirBytes) {
  const qv_mesh_info* info = qv_gfx_get_mesh(qv_mesh{mesh});
  ASSERT_EQ(info->stride, 12 + 8 + 4);
  qv_vertex_layout l = qv_mesh_vertex_layout(info, qv_material_get(material));
  ASSERT_EQ(l.attr_count, 2);
  EXPECT_EQ(l.attrs[0].location, 0);
  EXPECT_EQ(l.attrs[0].format, (uint32_t)QV_VERTEX_FLOAT3);
  EXPECT_EQ(l.attrs[0].offset, 0);
  EXPECT_EQ(l.attrs[1].location, 2);
  EXPECT_EQ(l.attrs[1].format, (uint32_t)QV_VERTEX_UBYTE4N);
  EXPECT_EQ(l.attrs[1].offset, 20) << "the unnamed uv stream still takes its 8 bytes";
  EXPECT_EQ(l.stride, 24);
}

// Activation refuses a stream of an unknown component type; a mesh record
// that carries one anyway (patched here by hand) still never makes the
// layout read beyond the vertex.
TEST_F(MeshRendererTest, AnUnmappedStreamReadsFloat4OnlyInsideTheVertex) {
  gfxtest::MeshBlob blob;
  blob.streams = {{"color", 9, 4, 0}, {"position", 5, 3, 0}};
  gfxtest::Bytes b = blob.build();
  EXPECT_EQ(qv_gfx_activate_mesh(b.data(), (uint32_t)b.size()), 0u);
  EXPECT_TRUE(log.has("activate_mesh: stream 0 has unknown component type 9"));
  // A record whose first stream has type 9 (no bytes) before its position.
  auto patched = [](std::vector<gfxtest::StreamDesc> streams) {
    gfxtest::MeshBlob m;
    m.streams = streams;
    gfxtest::Bytes bytes = m.build();
    // Activation would refuse type 9, so the mesh is activated with a valid color stream and the
    // record is changed afterwards.
    uint32_t value = qv_gfx_activate_mesh(bytes.data(), (uint32_t)bytes.size());
    EXPECT_NE(value, 0u);
    // A copy, so the patch leaves the activated mesh as it was.
    qv_mesh_info info = *qv_gfx_get_mesh(qv_mesh{value});
    info.streams[0].component_type = 9;
    info.stride = (uint16_t)(info.stride - 16);  // the color's 16 bytes are gone
    return info;
  };
  // The stride is 16 + 12 = 28, less 16 makes 12. The unknown stream takes up no bytes, so
  // position also starts at 0.
  qv_mesh_info odd = patched({{"color", 5, 4, 0}, {"position", 5, 3, 0}});
  qv_vertex_layout l = qv_mesh_vertex_layout(&odd, qv_material_get(material));
  ASSERT_EQ(l.attr_count, 1) << "FLOAT4 at 0 would read 16 bytes of a 12-byte vertex: left out";
  EXPECT_EQ(l.attrs[0].location, 0);
  EXPECT_EQ(l.attrs[0].offset, 0);
  EXPECT_TRUE(log.has("unmapped stream type in vertex layout"));
  // With uv the stride is 36 - 16 = 20, so the 16 bytes of a FLOAT4 at offset 0 fit inside the
  // vertex.
  qv_mesh_info fits = patched({{"color", 5, 4, 0}, {"position", 5, 3, 0}, {"uv", 5, 2, 0}});
  l = qv_mesh_vertex_layout(&fits, qv_material_get(material));
  ASSERT_EQ(l.attr_count, 2);
  EXPECT_EQ(l.attrs[0].location, 2);
  EXPECT_EQ(l.attrs[0].format, (uint32_t)QV_VERTEX_FLOAT4) << "the unknown type still draws, as FLOAT4";
}

TEST_F(MeshRendererTest, StreamFormatTable) {
  struct Case {
    uint8_t type, count, normalized;
    uint32_t format;
  };
  // Some rows are not plain lookups: type 2 ignores the normalized flag, shorts with 3 components
  // widen to 4 and with 1 to 2, and the odd counts 0 and 7 fall back to four components.
  const Case cases[] = {
      {0, 4, 1, QV_VERTEX_UBYTE4N}, {0, 4, 0, QV_VERTEX_UBYTE4},  {1, 4, 1, QV_VERTEX_BYTE4N},
      {2, 4, 1, QV_VERTEX_SHORT4},  {2, 2, 0, QV_VERTEX_SHORT2},  {3, 3, 1, QV_VERTEX_SHORT4N},
      {3, 4, 0, QV_VERTEX_SHORT4},  {3, 2, 1, QV_VERTEX_SHORT2N}, {3, 1, 0, QV_VERTEX_SHORT2},
      {4, 1, 0, QV_VERTEX_HALF},    {4, 3, 0, QV_VERTEX_HALF3},   {4, 7, 0, QV_VERTEX_HALF4},
      {5, 1, 0, QV_VERTEX_FLOAT},   {5, 2, 0, QV_VERTEX_FLOAT2},  {5, 4, 0, QV_VERTEX_FLOAT4},
      {5, 0, 0, QV_VERTEX_FLOAT4},
  };
  for (const Case& c : cases) {
    qv_mesh_stream s = {0, c.type, c.count, c.normalized, 0};
    EXPECT_EQ(qv_mesh_stream_format(&s), c.format) << "type " << (int)c.type << " count " << (int)c.count;
  }
  // Odd counts of a known type pass without a warning; only an unknown type logs one.
  EXPECT_TRUE(log.lines.empty());
  qv_mesh_stream odd = {0, 9, 4, 0, 0};
  EXPECT_EQ(qv_mesh_stream_format(&odd), (uint32_t)QV_VERTEX_FLOAT4);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].tag, "mesh_renderer");
  EXPECT_EQ(log.lines[0].text, "unmapped stream type in vertex layout");
}

TEST_F(MeshRendererTest, InitFailuresAreLoggedAndReturnOne) {
  // The fixture has already started the renderer, so it is shut down to let init run again.
  qv_mesh_renderer_shutdown();
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_BUFFER);
  EXPECT_EQ(qv_mesh_renderer_init(4096, 64), QV_MESH_RENDERER_ERROR);
  qv_gfx_null_set_failures(0);
  EXPECT_TRUE(log.has("failed to create instance buffer"));
  // Init works after a failed attempt with no shutdown in between, and leaves the renderer running
  // for the teardown.
  EXPECT_EQ(qv_mesh_renderer_init(4096, 64), QV_MESH_RENDERER_OK);
  uint32_t buffers = qv_gfx_live_count(QV_GFX_KIND_BUFFER);
  EXPECT_EQ(qv_mesh_renderer_restore(), QV_MESH_RENDERER_OK);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_BUFFER), buffers) << "restore replaces the instance buffer";
}

using MeshRendererDeathTest = MeshRendererTest;

TEST_F(MeshRendererDeathTest, UndrawableItemsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qv_entity bare = qv_entity_create();
  // The items are repaired step by step, and each repair exposes the next check: transform,
  // material, material readiness, mesh.
  std::vector<qv_draw_item> items = {{0, bare, 1}};
  EXPECT_DEATH(submit(items), "a draw item's entity has no transform");
  qv_transform_add(bare);
  // The entity has no mesh either, so this message shows that the material is checked before the
  // mesh.
  EXPECT_DEATH(submit(items), "no valid material");
  qv_material_desc none = {};
  none.vertex_shader = qv_resource_id("shaders/missing.vert");
  qv_material_handle unready = qv_material_create(&none);
  // The handle is valid, but its vertex shader id was never published, so the refresh leaves the
  // material unready.
  qv_entity e = drawn_entity(unready);
  items[0].entity = e;
  EXPECT_DEATH(submit(items), "material is not ready");
  *qv_material_component_ref(e) = material;
  *qv_mesh_component_ref(e) = 0;
  EXPECT_DEATH(submit(items), "mesh is not activated");
}

}  // namespace
