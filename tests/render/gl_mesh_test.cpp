// The mesh renderer on llvmpipe: instanced quads of known colours land where
// their transforms put them, with every instance kind and a mesh stream the
// material does not read.
#include <stdio.h>

#include "engine/gfx/blob.h"
#include "engine/render/mesh_renderer.h"
#include "tests/render/gl_render_fixture.h"

namespace {

// Instance rows at 4-6 rebuild the world matrix; location 7 is the instance
// colour (a constant (1, 1, 1, 1) for kind 0); the vertex colour multiplies.
const char* const kVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
layout(location = 7) in vec4 i_color;
out vec4 v_color;
void main() {
  vec4 p = vec4(a_position, 1.0);
  gl_Position = vec4(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p), 1.0);
  v_color = a_color * i_color;
}
)";
const char* const kFs = R"(
in vec4 v_color;
uniform vec4 u_tint;
out vec4 o_color;
void main() { o_color = v_color * u_tint; }
)";

class GlMeshTest : public GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    ASSERT_EQ(qv_mesh_renderer_init(4096, 64), QV_MESH_RENDERER_OK);
    publish_shader("shaders/test_mesh.vert", QV_SHADER_VERTEX, kVs);
    publish_shader("shaders/test_mesh.frag", QV_SHADER_FRAGMENT, kFs);
    // A unit quad (-0.5 ... 0.5) with a uv stream the material does not
    // name between the position and the white vertex colour.
    gfxtest::MeshBlob blob;
    blob.streams = {{"position", 5, 3, 0}, {"uv", 5, 2, 0}, {"color", 0, 4, 1}};
    blob.vertex_count = 4;
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& c : corners) {
      gfxtest::Bytes v = gfxtest::float_bytes({c[0], c[1], 0.0f, 0.25f, 0.75f});
      blob.vertex_data.insert(blob.vertex_data.end(), v.begin(), v.end());
      for (int k = 0; k < 4; ++k) blob.vertex_data.push_back(255);
    }
    blob.index_type = 1;
    blob.index_count = 6;
    blob.index_data = gfxtest::u16_indices({0, 1, 2, 0, 2, 3});
    gfxtest::Bytes b = blob.build();
    mesh = qv_gfx_activate_mesh(b.data(), (uint32_t)b.size());
    ASSERT_NE(mesh, 0u);
  }
  void TearDown() override {
    qv_mesh_renderer_shutdown();
    if (mesh) qv_gfx_deactivate_mesh(mesh);
    GlRender::TearDown();
  }

  qv_material_handle material(uint32_t kind, const float tint[4]) {
    qv_material_desc d = {};
    d.vertex_shader = qv_resource_id("shaders/test_mesh.vert");
    d.fragment_shader = qv_resource_id("shaders/test_mesh.frag");
    d.uniforms[0] = {"u_tint", {tint[0], tint[1], tint[2], tint[3]}};
    d.uniform_count = 1;
    d.attributes[0] = {"position", 0};
    d.attributes[1] = {"color", 2};
    d.attribute_count = 2;
    d.instance_kind = kind;
    return resolved_material(d);
  }

  qv_entity quad(qv_material_handle m, float x, float y, float size, float r, float g, float b) {
    qv_entity e = qv_entity_create();
    qv_transform_add(e);
    qv_transform_set_position(e, x, y, 0.0f);
    qv_transform_set_scale(e, size, size, 1.0f);
    qv_mesh_component_add(e);
    *qv_mesh_component_ref(e) = mesh;
    qv_material_component_add(e);
    *qv_material_component_ref(e) = m;
    qv_drawable_add(e);
    qv_drawable_set_color(e, r, g, b, 1.0f);
    return e;
  }

  uint32_t mesh = 0;
};

TEST_F(GlMeshTest, InstancedQuadsLandWhereTheirTransformsPutThem) {
  const float white[4] = {1, 1, 1, 1};
  const float half_red[4] = {1, 0.5f, 0.5f, 1};
  qv_material_handle rgba8 = material(QV_INSTANCE_KIND_MATRIX_RGBA8, white);
  qv_material_handle vec4 = material(QV_INSTANCE_KIND_MATRIX_VEC4, white);
  qv_material_handle plain = material(QV_INSTANCE_KIND_MATRIX, half_red);
  // A 64 x 64 target; clip space -1 ... 1, so a 0.25 quad is 8 pixels wide.
  std::vector<qv_draw_item> items = {
      {0, quad(rgba8, -0.5f, 0.5f, 0.25f, 1, 0, 0), 1},     // top left: red
      {0, quad(rgba8, 0.5f, 0.5f, 0.25f, 0, 1, 0), 1},      // top right: green
      {0, quad(vec4, -0.5f, -0.5f, 0.25f, 0, 0, 1), 2},     // bottom left: blue, from the vec4
      {0, quad(plain, 0.5f, -0.5f, 0.25f, 0, 0, 0), 3},     // bottom right: location 7 constant x tint
  };
  qv_transform_update_all();
  qv_render_target rt = target(64, 64, QV_DEPTH_MODE_RENDERBUFFER);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {0, 0, 0, 1}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_mesh_renderer_submit(items.data(), (uint32_t)items.size());
  std::vector<uint8_t> px = read(64, 64);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  dump("mesh_quads", px, 64, 64);
  EXPECT_EQ(qv_mesh_renderer_stats().draws, 3u);
  EXPECT_EQ(qv_mesh_renderer_stats().instances, 4u);
  // Quad centres: clip (+-0.5, +-0.5) is pixel (16 or 48, 16 or 48) from the top left.
  EXPECT_TRUE(pixel_is(at(px, 64, 16, 16), 255, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 48, 16), 0, 255, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 16, 48), 0, 0, 255, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 48, 48), 255, 128, 128, 255));
  // Edges: 8 pixels wide around the centre, background outside.
  EXPECT_TRUE(pixel_is(at(px, 64, 13, 16), 255, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 10, 16), 0, 0, 0, 255));
  EXPECT_TRUE(pixel_is(at(px, 64, 32, 32), 0, 0, 0, 255));
  EXPECT_EQ(problems(log), "");
}

}  // namespace
