// GL: activating texture, mesh and shader blobs built here and drawing with
// them; the context loss/restore protocol through the backend's hook.
#include "engine/gfx/blob.h"
#include "gl_fixture.h"

namespace {

using gfxtest::Bytes;

// Ids of one set of activated blobs and the pipeline made from them. Zero means "not made", so a
// scene whose mesh could not be looked up still returns, with pipeline id 0.
struct BlobScene {
  uint32_t vs = 0, fs = 0, mesh = 0, texture = 0;
  qv_pipeline pipeline = {0};
};

// Neither source carries a version line; the shader loader has to add it. The fragment shader
// fetches texel (0, 0) for each fragment, so the result depends on no texture coordinates and no
// filtering.
const char kBlobVs[] = "layout(location = 0) in vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char kBlobFs[] = "uniform sampler2D u_tex;\nout vec4 o;\nvoid main() { o = texelFetch(u_tex, ivec2(0), 0); }\n";

// `fragment`: the shader's source; `texture`: the texture blob.
BlobScene activate_scene(const char* fragment = kBlobFs, const gfxtest::TextureBlob* texture = nullptr) {
  BlobScene s;
  gfxtest::ShaderBlob vs;
  vs.stage = QV_SHADER_VERTEX;
  vs.source = kBlobVs;
  gfxtest::ShaderBlob fs;
  fs.stage = QV_SHADER_FRAGMENT;
  fs.source = fragment;
  Bytes vb = vs.build(), fb = fs.build();
  s.vs = qv_gfx_activate_shader(vb.data(), (uint32_t)vb.size());
  s.fs = qv_gfx_activate_shader(fb.data(), (uint32_t)fb.size());

  gfxtest::MeshBlob m;
  m.streams = {{"position", 5, 2, 0}};
  m.vertex_count = 3;
  m.vertex_data = gfxtest::float_bytes({-1, -1, 3, -1, -1, 3});
  m.index_type = QV_INDEX_U16;
  m.index_count = 3;
  m.index_data = gfxtest::u16_indices({0, 1, 2});
  Bytes mb = m.build();
  s.mesh = qv_gfx_activate_mesh(mb.data(), (uint32_t)mb.size());

  gfxtest::TextureBlob t;
  t.width = t.height = 1;
  t.payload = {51, 102, 153, 204};
  Bytes tb = texture ? texture->build() : t.build();
  s.texture = qv_gfx_activate_texture(tb.data(), (uint32_t)tb.size());

  const qv_mesh_info* mesh = qv_gfx_get_mesh({s.mesh});
  if (!mesh) return s;
  qv_pipeline_desc d = {};
  d.vertex_shader = {s.vs};
  d.fragment_shader = {s.fs};
  d.layout.attrs[0] = {0, QV_VERTEX_FLOAT2, 0};
  d.layout.attr_count = 1;
  d.layout.stride = mesh->stride;
  s.pipeline = qv_gfx_make_pipeline(&d);
  return s;
}

// Gives everything back, the pipeline before the shaders it was made from. The render target
// belongs to the caller and stays alive.
void deactivate_scene(const BlobScene& s) {
  qv_gfx_destroy_pipeline(s.pipeline);
  qv_gfx_deactivate_shader(s.vs);
  qv_gfx_deactivate_shader(s.fs);
  qv_gfx_deactivate_mesh(s.mesh);
  qv_gfx_deactivate_texture(s.texture);
}

// Runs a complete frame, so it must not be called inside another one. The mesh must be live,
// because its info is used without a null check.
std::vector<uint8_t> draw_scene(const BlobScene& s, qv_render_target rt) {
  std::vector<uint8_t> px(4 * 4 * 4, 0);
  EXPECT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {0, 0, 0, 0}, 1.0f};
  qv_gfx_begin_pass(&pass);
  const qv_mesh_info* mesh = qv_gfx_get_mesh({s.mesh});
  qv_gfx_bind_pipeline(s.pipeline);
  qv_gfx_bind_vertex_buffer(mesh->vertex_buffer);
  qv_gfx_bind_index_buffer(mesh->index_buffer);
  qv_gfx_bind_texture({s.texture}, 0);
  qv_gfx_set_uniform_int("u_tex", 0);
  qv_gfx_draw_indexed(0, mesh->index_count, mesh->vertex_count);
  // The read comes before the pass ends, while the pass's target is still the bound framebuffer. 4
  // x 4 pixels of four bytes fill the 64-byte vector.
  EXPECT_TRUE(qv_gfx_read_pixels(0, 0, 4, 4, px.data(), px.size()));
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  return px;
}

TEST_F(GlGfx, ActivatedBlobsDraw) {
  BlobScene s = activate_scene();
  ASSERT_NE(s.vs, 0u);
  ASSERT_NE(s.fs, 0u);
  ASSERT_NE(s.mesh, 0u);
  ASSERT_NE(s.texture, 0u);
  ASSERT_NE(s.pipeline.id, 0u) << "the loader prepended the version line";
  qv_render_target rt = target(4, 4);
  EXPECT_TRUE(all_pixels(draw_scene(s, rt), 51, 102, 153, 204));
  deactivate_scene(s);
  EXPECT_TRUE(log.lines.empty());
  // Textures are left out of the list: the render target is still alive here and has a colour
  // texture of its own.
  for (uint32_t kind : {QV_GFX_KIND_SHADER, QV_GFX_KIND_BUFFER, QV_GFX_KIND_MESH})
    EXPECT_EQ(qv_gfx_live_count(kind), 0u);
}

// A texture that carries its mip levels samples them as given: the 1 x 1
// level of a 2 x 2 image is what the blob says, not its parents' average.
TEST_F(GlGfx, ShippedMipLevelsAreTheOnesSampled) {
  gfxtest::TextureBlob t;
  t.width = t.height = 2;
  t.flags = QV_TEXTURE_BLOB_FLAG_MIPMAPS | QV_TEXTURE_BLOB_FLAG_MIP_LEVELS;
  t.min_filter = QV_FILTER_NEAREST_MIPMAP_NEAREST;
  t.payload = Bytes(16, 255);
  for (uint8_t v : {10, 20, 30, 40}) t.payload.push_back(v);
  const char level_one[] = "uniform sampler2D u_tex;\nout vec4 o;\nvoid main() { o = texelFetch(u_tex, ivec2(0), 1); }\n";
  BlobScene s = activate_scene(level_one, &t);
  ASSERT_NE(s.texture, 0u);
  ASSERT_NE(s.pipeline.id, 0u);
  EXPECT_TRUE(all_pixels(draw_scene(s, target(4, 4)), 10, 20, 30, 40));
  deactivate_scene(s);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlGfx, ContextLossAndRestoreThroughTheHook) {
  BlobScene s = activate_scene();
  qv_render_target rt = target(4, 4, QV_DEPTH_MODE_TEXTURE);
  ASSERT_TRUE(all_pixels(draw_scene(s, rt), 51, 102, 153, 204));

  // The loss is noticed by the next begin_frame, which returns false and logs it once.
  qv_gfx_simulate_context_loss(true, 1);
  EXPECT_FALSE(qv_gfx_begin_frame());
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"WebGL context lost"});
  qv_pass_desc pass = {rt, {1, 1, 1, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);  // no-ops while lost
  qv_gfx_bind_pipeline(s.pipeline);
  qv_gfx_draw(0, 3);
  qv_gfx_end_pass();
  qv_gfx_end_frame();

  // Recovery takes two calls: the first begin_frame after the hook still returns false, the second
  // returns true. The log is cleared in between so that only the restore message is compared.
  qv_gfx_simulate_context_loss(false, 1);
  EXPECT_FALSE(qv_gfx_begin_frame());
  log.clear();
  ASSERT_TRUE(qv_gfx_begin_frame());
  EXPECT_EQ(log.gfx(), std::vector<std::string>{
                           "WebGL context restored -- render targets restored, game must re-create other resources"});
  EXPECT_TRUE(qv_gfx_restored_this_frame());
  EXPECT_TRUE(qv_gfx_render_target_usable(rt));
  // 0.2 x 255 = 51, and likewise 102, 153 and 204: the clear alone gives the bytes of the textured
  // draw, without needing any of the lost resources.
  qv_pass_desc clear = {rt, {0.2f, 0.4f, 0.6f, 0.8f}, 1.0f};
  qv_gfx_begin_pass(&clear);
  std::vector<uint8_t> px(4 * 4 * 4);
  ASSERT_TRUE(qv_gfx_read_pixels(0, 0, 4, 4, px.data(), px.size()));
  EXPECT_TRUE(all_pixels(px, 51, 102, 153, 204)) << "the rebuilt target renders";
  qv_gfx_end_pass();
  qv_gfx_end_frame();

  // What the game does on the restored frame: re-activate its resources.
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_MESH, s.mesh), (uint32_t)QV_GFX_STATE_ALLOC);
  // The old ids still exist after the loss, so they are released before a second scene is
  // activated. The render target handle is used again as it is.
  deactivate_scene(s);
  BlobScene again = activate_scene();
  ASSERT_NE(again.pipeline.id, 0u);
  EXPECT_TRUE(all_pixels(draw_scene(again, rt), 51, 102, 153, 204));
}

}  // namespace
