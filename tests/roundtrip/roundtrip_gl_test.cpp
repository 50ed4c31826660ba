// GL (llvmpipe under xvfb-run): the pack tool's sample pack, loaded by the
// engine's pack manager with the graphics layer's activators registered as
// the game registers them. Every mesh, texture and shader activates with the
// sizes it was written with, the shader pairs link, a textured mesh from the
// pack draws its texels, and unmounting releases every GPU object once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/hash.h"
#include "engine/gfx/blob.h"
#include "engine/render/atlas.h"
#include "engine/resource/resource.h"
#include "tests/gfx/gl_fixture.h"
#include "tests/qvpack/test_support.h"
#include "tests/roundtrip/roundtrip_support.h"

namespace {

// Both the load in SetUp and the unmount test use this id, so they must refer to the same pack.
const uint32_t kPack = qv_pack_id("roundtrip");

// gtest builds a new fixture for each test, so the pack is written, loaded and torn down every
// time. That lets one test unmount it without disturbing the others.
class GlPack : public GlGfx {
 protected:
  void SetUp() override {
    GlGfx::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // resource calls below would run on a graphics layer that never started.
    if (HasFatalFailure()) return;
    roundtrip::start_resources();
    // The game's registration order: shaders, meshes, textures.
    qv_resource_set_type_callbacks(QV_RESOURCE_SHADER, qv_gfx_activate_shader, qv_gfx_deactivate_shader);
    qv_resource_set_type_callbacks(QV_RESOURCE_MESH, qv_gfx_activate_mesh, qv_gfx_deactivate_mesh);
    qv_resource_set_type_callbacks(QV_RESOURCE_TEXTURE, qv_gfx_activate_texture, qv_gfx_deactivate_texture);
    // Has to come before the load, because the pack holds an atlas and the atlas test looks it up
    // with no further set-up.
    qv_atlas_init();
    std::string path = roundtrip::write_roundtrip_pack(scratch_dir());
    ASSERT_FALSE(path.empty());
    // Requests are made before the load so the resources are active once it reports ready. The
    // comparison relies on the mesh, texture and shader type values being no greater than
    // QV_RESOURCE_SHADER; the atlas type is outside that range and is named separately.
    for (const roundtrip::Resource& r : roundtrip::kResources)
      if (r.type <= QV_RESOURCE_SHADER || r.type == roundtrip::kTypeAtlas) qv_resource_request(qv_resource_id(r.path), r.type);
    ASSERT_EQ(roundtrip::load_pack(kPack, 100, path), QV_PACK_READY) << capture.problems();
  }
  void TearDown() override {
    // Reverse order of SetUp: resources stop while the atlas and graphics layers are still up, so
    // a deactivator that runs here still has something to call. The GL side goes last.
    roundtrip::stop_resources();
    qv_atlas_shutdown();
    GlGfx::TearDown();
  }
  // Requests the path again and returns its current activated value, which is the graphics handle
  // id. Tests call it freely for paths SetUp already requested. A result of 0 means nothing is
  // active, which the unmount test depends on.
  static uint32_t value(const char* path, uint8_t type) {
    return qv_resource_value(qv_resource_request(qv_resource_id(path), type));
  }
  // As a member it exists before SetUp runs, so messages logged while the pack loads also count
  // when a test ends by expecting problems() to be empty.
  roundtrip::LogCapture capture;
};

// The expected 7 mips for the 64x64 pages are the full chain: 64, 32, 16, 8, 4, 2, 1. The other
// textures carry only their base level.
TEST_F(GlPack, EveryTextureActivatesWithItsWrittenSizeAndFormat) {
  const struct {
    const char* path;
    uint32_t width, height, format, mips;
  } cases[] = {
      {"assets/textures/tiny.png", 4, 2, QV_PIXEL_FORMAT_RGBA8, 1},
      {"assets/textures/grey", 3, 3, QV_PIXEL_FORMAT_R8, 1},
      {"assets/textures/ui_page", 64, 64, QV_PIXEL_FORMAT_RGBA8, 7},
      {"assets/textures/ui_page_copy", 64, 64, QV_PIXEL_FORMAT_RGBA8, 7},
      {"assets/textures/fade", 16, 4, QV_PIXEL_FORMAT_RG8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    qv_texture t = {value(c.path, QV_RESOURCE_TEXTURE)};
    // Fatal, since the queries below mean nothing for a null handle.
    ASSERT_NE(t.id, 0u);
    EXPECT_TRUE(qv_gfx_texture_ready(t));
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(qv_gfx_texture_size(t, &w, &h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    const qv_texture_info* info = qv_gfx_get_texture_info(t);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format, c.format);
    EXPECT_EQ(info->mip_levels, c.mips);
    EXPECT_EQ(info->compressed, 0u);
  }
  // Shared bytes in the pack give one GPU texture.
  EXPECT_EQ(value("assets/textures/ui_page", QV_RESOURCE_TEXTURE),
            value("assets/textures/ui_page_copy", QV_RESOURCE_TEXTURE));
  // Five paths are listed but ui_page and its copy share one, leaving four. The atlas pages reuse
  // these same textures and must not add to the count.
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_TEXTURE), 4u);
  EXPECT_EQ(capture.problems(), "");
}

// The large grid has 261 * 261 = 68121 vertices, more than 16-bit indices can address. The small
// grid has only 25 yet still expects 32-bit indices, so the index type must come from the pack and
// not be worked out from the vertex count.
TEST_F(GlPack, EveryMeshActivatesWithItsStreamsAndBuffers) {
  const struct {
    const char* path;
    uint32_t vertices, indices, index_type, streams, stride;
  } cases[] = {
      {"assets/meshes/cube", 24, 36, QV_INDEX_U16, 4, 36},
      {"assets/meshes/ground", 4, 6, QV_INDEX_U16, 3, 32},
      {"assets/meshes/grid", 261 * 261, 260 * 260 * 6, QV_INDEX_U32, 3, 32},
      {"assets/meshes/grid_small", 25, 96, QV_INDEX_U32, 3, 32},
  };
  // Filled by the loop and compared after it. A fatal failure inside the loop leaves the test, so
  // the lookups below never read a default 0 for a path that was skipped.
  std::map<std::string, uint32_t> layout;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const qv_mesh_info* m = qv_gfx_get_mesh({value(c.path, QV_RESOURCE_MESH)});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertex_count, c.vertices);
    EXPECT_EQ(m->index_count, c.indices);
    EXPECT_EQ(m->index_type, c.index_type);
    EXPECT_EQ(m->stream_count, c.streams);
    EXPECT_EQ(m->stride, c.stride);
    EXPECT_EQ(m->streams[0].name_hash, qv_hash32_str("position"));
    const qv_buffer_info* vb = qv_gfx_get_buffer_info(m->vertex_buffer);
    const qv_buffer_info* ib = qv_gfx_get_buffer_info(m->index_buffer);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    // Streams are interleaved in one buffer, so its size is vertices times stride: 24 * 36 = 864
    // bytes for the cube, whose 36 two-byte indices take 72.
    EXPECT_EQ(vb->size, c.vertices * c.stride);
    EXPECT_EQ(ib->size, c.indices * (c.index_type == QV_INDEX_U32 ? 4u : 2u));
    EXPECT_EQ(ib->index_type, c.index_type);
    layout[c.path] = m->layout_hash;
  }
  // Same streams, same layout: the renderer's pipeline cache relies on it.
  EXPECT_EQ(layout["assets/meshes/ground"], layout["assets/meshes/grid"]);
  EXPECT_EQ(layout["assets/meshes/ground"], layout["assets/meshes/grid_small"]);
  EXPECT_NE(layout["assets/meshes/ground"], layout["assets/meshes/cube"]);
  EXPECT_EQ(capture.problems(), "");
}

// A vertex layout from a mesh's streams: attribute `names[i]` at location i.
qv_vertex_layout layout_of(const qv_mesh_info* m, std::vector<const char*> names) {
  qv_vertex_layout l = {};
  // Grows by the size of every stream, including those not named, because they still occupy space
  // in the vertex. If two three-float streams precede uv0, it starts at byte 24.
  uint16_t offset = 0;
  for (uint32_t s = 0; s < m->stream_count; ++s) {
    const qv_mesh_stream& st = m->streams[s];
    for (uint8_t loc = 0; loc < names.size(); ++loc) {
      if (st.name_hash != qv_hash32_str(names[loc])) continue;
      // Non-fatal because gtest's ASSERT macros cannot be used in a function that returns a value.
      // The format below is only right for floats: it counts up from QV_VERTEX_FLOAT, so three
      // components give QV_VERTEX_FLOAT + 2.
      EXPECT_EQ(st.component_type, 5u) << names[loc] << " is not a float stream";
      l.attrs[l.attr_count++] = {loc, uint32_t(QV_VERTEX_FLOAT + st.component_count - 1), offset};
    }
    offset = uint16_t(offset + qv_gfx_mesh_component_size(st.component_type) * st.component_count);
  }
  // Fails when the mesh has no stream for one of the names, which would otherwise leave a shader
  // input without data.
  EXPECT_EQ(l.attr_count, names.size());
  l.stride = m->stride;
  return l;
}

// Fields not set here stay zero. The result has id 0 if linking fails; otherwise the caller must
// destroy it.
qv_pipeline link(uint32_t vs, uint32_t fs, const qv_vertex_layout& layout) {
  qv_pipeline_desc d = {};
  d.vertex_shader = {vs};
  d.fragment_shader = {fs};
  d.layout = layout;
  return qv_gfx_make_pipeline(&d);
}

TEST_F(GlPack, EveryShaderActivatesAndThePairsLink) {
  const char* shaders[] = {"assets/shaders/sample.vert", "assets/shaders/sample.frag", "roundtrip/textured.vert",
                           "roundtrip/textured.frag"};
  for (const char* s : shaders)
    EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_SHADER, value(s, QV_RESOURCE_SHADER)), uint32_t(QV_GFX_STATE_VALID))
        << s;
  const qv_mesh_info* cube = qv_gfx_get_mesh({value("assets/meshes/cube", QV_RESOURCE_MESH)});
  ASSERT_NE(cube, nullptr);
  // Compile errors only surface at link time, with the shader logs.
  qv_pipeline sample = link(value(shaders[0], QV_RESOURCE_SHADER), value(shaders[1], QV_RESOURCE_SHADER),
                            layout_of(cube, {"position"}));
  qv_pipeline textured = link(value(shaders[2], QV_RESOURCE_SHADER), value(shaders[3], QV_RESOURCE_SHADER),
                              layout_of(cube, {"position", "uv0"}));
  EXPECT_NE(sample.id, 0u);
  EXPECT_NE(textured.id, 0u);
  qv_gfx_destroy_pipeline(sample);
  qv_gfx_destroy_pipeline(textured);
  EXPECT_EQ(capture.problems(), "");
}

TEST_F(GlPack, TexturedMeshFromThePackDrawsItsTexels) {
  // The ground quad spans the target with uv 0..3 over a 4x2 texture that
  // repeats: at 12x6 pixels every pixel centre falls on a texel centre.
  const qv_mesh_info* ground = qv_gfx_get_mesh({value("assets/meshes/ground", QV_RESOURCE_MESH)});
  ASSERT_NE(ground, nullptr);
  qv_texture tex = {value("assets/textures/tiny.png", QV_RESOURCE_TEXTURE)};
  qv_pipeline p = link(value("roundtrip/textured.vert", QV_RESOURCE_SHADER),
                       value("roundtrip/textured.frag", QV_RESOURCE_SHADER), layout_of(ground, {"position", "uv0"}));
  ASSERT_NE(p.id, 0u) << capture.problems();
  qv_render_target rt = target(12, 6);
  // Zeroed so that pixels never read back show up as (0, 0, 0, 0), which matches no expected texel
  // because their alphas start at 200.
  std::vector<uint8_t> px(12 * 6 * 4, 0);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {0, 0, 0, 0}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_gfx_bind_pipeline(p);
  qv_gfx_bind_vertex_buffer(ground->vertex_buffer);
  qv_gfx_bind_index_buffer(ground->index_buffer);
  qv_gfx_bind_texture(tex, 0);
  // The sampler value must equal the slot the texture was bound to, here 0.
  qv_gfx_set_uniform_int("u_tex", 0);
  qv_gfx_draw_indexed(0, ground->index_count, ground->vertex_count);
  // Read before the pass ends, while its target is still the one being drawn to.
  EXPECT_TRUE(qv_gfx_read_pixels(0, 0, 12, 6, px.data(), px.size()));
  qv_gfx_end_pass();
  qv_gfx_end_frame();

  // The texels write_sample_manifest put into tiny.png; each covers 9 pixels.
  std::map<std::tuple<int, int, int, int>, int> seen;
  // Counting colours instead of comparing positions keeps the check independent of row order. Any
  // filtering or blending between texels would add a colour that is not in the expected map.
  for (size_t i = 0; i < px.size(); i += 4) seen[{px[i], px[i + 1], px[i + 2], px[i + 3]}]++;
  std::map<std::tuple<int, int, int, int>, int> want;
  // 72 pixels over 8 texels gives 9 each. The last texel, i = 7, is (210, 248, 49, 207).
  for (int i = 0; i < 8; ++i) want[{i * 30, 255 - i, i * 7, 200 + i}] = 9;
  EXPECT_EQ(seen, want);
  qv_gfx_destroy_pipeline(p);
  qv_gfx_destroy_render_target(rt);
  EXPECT_EQ(capture.problems(), "");
}

TEST_F(GlPack, UnmountReleasesEveryGpuObjectOnce) {
  // Shows that something was active beforehand, so the zero counts below are the result of the
  // unmount.
  ASSERT_NE(value("assets/meshes/grid", QV_RESOURCE_MESH), 0u);
  ASSERT_EQ(qv_resource_unmount(kPack), QV_RESOURCE_OK);
  // Lets any release left for the next poll happen before the counts are read.
  qv_resource_poll();
  for (uint32_t kind : {QV_GFX_KIND_SHADER, QV_GFX_KIND_BUFFER, QV_GFX_KIND_TEXTURE, QV_GFX_KIND_MESH})
    EXPECT_EQ(qv_gfx_live_count(kind), 0u) << "kind " << kind;
  for (const roundtrip::Resource& r : roundtrip::kResources) {
    if (r.type > QV_RESOURCE_SHADER) continue;
    // Requesting a path again after the unmount must give 0, not the old handle.
    EXPECT_EQ(value(r.path, r.type), 0u) << r.path;
  }
  // A shared texture released twice would say "destroy_texture: invalid handle".
  EXPECT_EQ(capture.problems(), "");
}

// The pack tool's ATLS writer against the engine's atlas activator: every
// region, page and metadata value arrives as the region list wrote it.
TEST_F(GlPack, TheAtlasActivatesWithEveryRegionAsWritten) {
  const qv_atlas* a = qv_atlas_get(qv_resource_find(qv_resource_id("ui/atlas")));
  ASSERT_NE(a, nullptr) << capture.problems();
  EXPECT_EQ(qv_atlas_region_count(a), 3u);
  EXPECT_EQ(qv_atlas_page_count(a), 2u);
  EXPECT_FLOAT_EQ(qv_atlas_pixels_per_unit(a), 100.0f);
  EXPECT_EQ(qv_atlas_page_texture(a, 0).id, value("assets/textures/ui_page", QV_RESOURCE_TEXTURE));
  EXPECT_EQ(qv_atlas_page_texture(a, 1).id, value("assets/textures/tiny.png", QV_RESOURCE_TEXTURE));
  // Without this, the comparison above would also pass if both sides were 0.
  EXPECT_NE(qv_atlas_page_texture(a, 1).id, 0u);

  uint32_t coin = qv_atlas_find_region(a, qv_hash64_str("coin"));
  uint32_t panel = qv_atlas_find_region(a, qv_hash64_str("panel"));
  uint32_t dot = qv_atlas_find_region(a, qv_hash64_str("dot"));
  // These indices are fatal checks because panel and dot are passed on to the draw info calls.
  ASSERT_EQ(coin, 0u);
  ASSERT_EQ(panel, 1u);
  ASSERT_EQ(dot, 2u);
  qv_atlas_draw_info info;
  ASSERT_TRUE(qv_atlas_region_draw_info(a, panel, &info));
  EXPECT_EQ(info.region->width, 48);
  EXPECT_EQ(info.region->height, 32);
  EXPECT_EQ(info.region->insets[0], 4);
  EXPECT_EQ(info.region->insets[3], 4);
  EXPECT_FLOAT_EQ(info.region->pair[0], 0.5f);
  EXPECT_FLOAT_EQ(info.region->pair[1], 1.0f);
  ASSERT_EQ(info.region->vertex_count, 4);
  ASSERT_EQ(info.region->index_count, 6);
  // Corner 2 of the panel: pixel (48, 32), world (0.48, 0.32), uv of page
  // pixel (64, 32).
  EXPECT_EQ(info.vertices[2].x, 48);
  EXPECT_EQ(info.vertices[2].y, 32);
  // The world array holds two floats per vertex, so vertex 2 is at 4 and 5. At 100 pixels per
  // unit, 48 pixels become 0.48.
  EXPECT_FLOAT_EQ(info.world[4], 0.48f);
  EXPECT_FLOAT_EQ(info.world[5], 0.32f);
  // Coordinates are scaled to 0..65535 across the 64-pixel page: 64 gives 65535, and 32 gives
  // 32767.5, rounded to 32768. Vertex 0 lies at page x 16, where 16383.75 rounds to 16384.
  EXPECT_EQ(info.vertices[2].u, 65535);
  EXPECT_EQ(info.vertices[2].v, 32768);
  EXPECT_EQ(info.vertices[0].u, 16384);
  // Indices count from the region's own first vertex, so with four vertices they must stay within
  // 0..3.
  for (uint32_t k = 0; k < 6; ++k) EXPECT_LT(info.indices[k], 4);

  ASSERT_TRUE(qv_atlas_region_draw_info(a, dot, &info));
  EXPECT_EQ(info.region->page, 1);
  EXPECT_EQ(info.region->flag, 1);
  EXPECT_EQ(info.region->extra, 7);
  EXPECT_EQ(info.region->offset_x, -1);
  // An offset of -1 pixel at 100 pixels per unit is -0.01.
  EXPECT_FLOAT_EQ(info.world[0], -0.01f) << "the offset moves every vertex";
  EXPECT_FLOAT_EQ(info.world[1], -0.01f);
  EXPECT_EQ(info.page.id, qv_atlas_page_texture(a, 1).id);
}

}  // namespace
