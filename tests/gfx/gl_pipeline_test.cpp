// GL: pipelines and draws checked pixel-exactly, uniform reflection, the
// uniform-block registry, texture uploads and the state cache.
#include <algorithm>
#include <string>

#include "gl_fixture.h"

namespace {

// Positions are passed through as clip coordinates, so a vertex buffer states directly which part
// of the target it covers.
const char kVs[] = "layout(location = 0) in vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
const char kColorFs[] = "uniform vec4 u_color;\nout vec4 o;\nvoid main() { o = u_color; }\n";
// A single triangle reaching past the clip square; its long edge passes through (1,1), so every
// pixel is covered.
const std::vector<float> kFullScreen = {-1, -1, 3, -1, -1, 3};

// Runs one frame with one pass on `rt`, calls draw(), reads back w x h.
template <typename Draw>
std::vector<uint8_t> frame(GlGfx* t, qv_render_target rt, int32_t w, int32_t h, Draw draw) {
  // The pass clears to zero in all four channels, so a pixel the draw did not touch reads back
  // with alpha 0. The callback runs between begin_pass and end_pass and should only bind, set
  // uniforms and draw.
  std::vector<uint8_t> px;
  EXPECT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc pass = {rt, {0, 0, 0, 0}, 1.0f};
  qv_gfx_begin_pass(&pass);
  draw();
  px.resize((size_t)w * h * 4);
  // Read before end_pass, while the target is still bound.
  EXPECT_TRUE(qv_gfx_read_pixels(0, 0, w, h, px.data(), px.size()));
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  (void)t;
  return px;
}

// Columns of one row (top row first) that are lit (alpha 255).
std::string lit_columns(const std::vector<uint8_t>& px, int32_t w, int32_t row) {
  // Turns a row into text, so a failure prints as a picture. With w = 8, row 1 and column 2, the
  // alpha byte is at (8 + 2) x 4 + 3 = 43. Any alpha other than 255 counts as unlit.
  std::string s;
  for (int32_t x = 0; x < w; ++x) s += px[((size_t)row * w + x) * 4 + 3] == 255 ? '#' : '.';
  return s;
}

TEST_F(GlGfx, FullScreenTriangleWithAUniformColour) {
  qv_render_target rt = target(8, 8);
  qv_pipeline p = pipeline(kVs, kColorFs, float2_at_0());
  ASSERT_NE(p.id, 0u);
  qv_buffer vb = vertex_buffer(kFullScreen);
  std::vector<uint8_t> px = frame(this, rt, 8, 8, [&] {
    qv_gfx_bind_pipeline(p);
    qv_gfx_bind_vertex_buffer(vb);
    const float c[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    qv_gfx_set_uniform_vec4("u_color", c);
    // Setting a name the program lacks must leave the log empty too, which the last check covers.
    qv_gfx_set_uniform_vec4("u_not_there", c);  // ignored silently
    qv_gfx_draw(0, 3);
  });
  EXPECT_TRUE(all_pixels(px, 51, 102, 153, 204));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlGfx, IndexedDrawsWith16And32BitIndices) {
  // Eight columns over the clip range -1 to 1 are 0.25 wide each, so x from -1 to -0.5 lights
  // columns 0-1 and x from 0 to 1 lights columns 4-7.
  qv_render_target rt = target(8, 2);
  qv_pipeline p = pipeline(kVs, kColorFs, float2_at_0());
  // Two quads: columns 0-1 and columns 4-7.
  qv_buffer vb = vertex_buffer({-1, -1, -0.5f, -1, -0.5f, 1, -1, 1, 0, -1, 1, -1, 1, 1, 0, 1});
  // The start position `first` counts indices, not bytes.
  struct Case {
    uint8_t type;
    gfxtest::Bytes indices;
    uint32_t first, count;
    const char* lit;
  };
  // Starting at index 6 skips the first quad's two triangles and leaves only the right quad.
  // Misread as 16-bit on a little-endian machine, the 32-bit data would begin 0,0,1 and 0,2,0,
  // triangles without area, so the last case would not light columns 0-1.
  const Case cases[] = {
      {QV_INDEX_U16, gfxtest::u16_indices({0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), 0, 12, "##..####"},
      {QV_INDEX_U16, gfxtest::u16_indices({0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), 6, 6, "....####"},
      {QV_INDEX_U32, gfxtest::u32_indices({0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), 0, 6, "##......"},
  };
  for (const Case& c : cases) {
    qv_buffer_desc d = {};
    d.type = QV_BUFFER_INDEX;
    d.index_type = c.type;
    d.data = c.indices.data();
    d.size = (uint32_t)c.indices.size();
    qv_buffer ib = qv_gfx_make_buffer(&d);
    std::vector<uint8_t> px = frame(this, rt, 8, 2, [&] {
      qv_gfx_bind_pipeline(p);
      qv_gfx_bind_vertex_buffer(vb);
      qv_gfx_bind_index_buffer(ib);
      const float white[4] = {1, 1, 1, 1};
      qv_gfx_set_uniform_vec4("u_color", white);
      // The last argument is the number of vertices in the bound buffer: 16 floats, two per
      // vertex.
      qv_gfx_draw_indexed(c.first, c.count, 8);
    });
    EXPECT_EQ(lit_columns(px, 8, 0), c.lit) << "first " << c.first << " type " << (int)c.type;
    qv_gfx_destroy_buffer(ib);
  }
}

TEST_F(GlGfx, InstancedDrawsAndInstanceOffsets) {
  qv_render_target rt = target(8, 1);
  // The second layout describes data that advances once per instance: one float at location 1,
  // four bytes apart.
  qv_vertex_layout inst = {};
  inst.attrs[0] = {1, QV_VERTEX_FLOAT, 0};
  inst.attr_count = 1;
  inst.stride = 4;
  qv_pipeline p = pipeline(
      "layout(location = 0) in vec2 a_pos;\nlayout(location = 1) in float a_offset;\n"
      "void main() { gl_Position = vec4(a_pos.x + a_offset, a_pos.y, 0.0, 1.0); }\n",
      kColorFs, float2_at_0(), &inst);
  ASSERT_NE(p.id, 0u);
  // A quad over columns 0-1, moved by whole quarters of the width per instance.
  qv_buffer vb = vertex_buffer({-1, -1, -0.5f, -1, -0.5f, 1, -1, -1, -0.5f, 1, -1, 1});
  // Per-instance shifts in clip units, where 0.5 is two columns. Instances 0 to 3 therefore land
  // on columns 0-1, 4-5, 2-3 and 6-7; the mixed order makes a wrong starting instance visible.
  qv_buffer ib = vertex_buffer({0.0f, 1.0f, 0.5f, 1.5f});
  auto draw = [&](uint32_t offset_bytes, uint32_t instances) {
    return frame(this, rt, 8, 1, [&] {
      qv_gfx_bind_pipeline(p);
      qv_gfx_bind_vertex_buffer(vb);
      qv_gfx_bind_instance_buffer(ib);
      // The offset is in bytes, so 8 skips two 4-byte instances. For 0 the call is left out, which
      // checks that a freshly bound buffer starts at its beginning.
      if (offset_bytes) qv_gfx_set_instance_offset(offset_bytes);
      const float white[4] = {1, 1, 1, 1};
      qv_gfx_set_uniform_vec4("u_color", white);
      qv_gfx_draw_instanced(0, 6, instances);
    });
  };
  EXPECT_EQ(lit_columns(draw(0, 2), 8, 0), "##..##..");
  EXPECT_EQ(lit_columns(draw(8, 2), 8, 0), "..##..##") << "instances 2 and 3";
  // The counts are still readable after end_frame and cover the last frame only: 2 instances, not
  // the 4 of both draws, and 6 x 2 = 12 vertices.
  qv_gfx_frame_stats s = qv_gfx_get_frame_stats();
  EXPECT_EQ(s.instances, 2u);
  EXPECT_EQ(s.vertices, 12u);
}

TEST_F(GlGfx, TextureRowsAndTheReadBackOrder) {
  // Fragment coordinates count from the bottom left at pixel centres; the conversion to integers
  // cuts off the half, so the fragment at (0.5, 0.5) fetches texel (0, 0).
  const char fs[] =
      "uniform sampler2D u_tex;\nout vec4 o;\n"
      "void main() { o = texelFetch(u_tex, ivec2(gl_FragCoord.xy), 0); }\n";
  qv_pipeline p = pipeline(kVs, fs, float2_at_0());
  qv_buffer vb = vertex_buffer(kFullScreen);
  struct Case {
    uint32_t format;
    uint16_t w, h;
    gfxtest::Bytes data;  // rows of the texture, row 0 first
    gfxtest::Bytes want;  // read back RGBA, top row first
  };
  // Read-back is top row first, so in the 2 x 2 case texture row 1 (blue, white) comes before row
  // 0 (red, green). Formats lacking channels read them as 0, and a lacking alpha as 1, hence the
  // 255s.
  const Case cases[] = {
      // Row 0 is texture row 0 = the bottom row of the render target.
      {QV_PIXEL_FORMAT_RGBA8, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255},
       {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
      // Odd-width RGB8 rows take the byte-aligned upload path.
      {QV_PIXEL_FORMAT_RGB8, 3, 1, {10, 20, 30, 40, 50, 60, 70, 80, 90},
       {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}},
      {QV_PIXEL_FORMAT_R8, 3, 1, {7, 8, 9}, {7, 0, 0, 255, 8, 0, 0, 255, 9, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    qv_texture_desc td = {};
    td.width = c.w;
    td.height = c.h;
    td.data = c.data.data();
    td.format = c.format;
    qv_texture tex = qv_gfx_make_texture(&td);
    ASSERT_NE(tex.id, 0u);
    // The target has the size of the texture, so each fragment matches exactly one texel.
    qv_render_target rt = target(c.w, c.h);
    std::vector<uint8_t> px = frame(this, rt, c.w, c.h, [&] {
      qv_gfx_bind_pipeline(p);
      qv_gfx_bind_vertex_buffer(vb);
      // The sampler uniform holds the unit number, so both calls must name the same unit. Unit 3
      // is used because a sampler left at its default would read unit 0.
      qv_gfx_bind_texture(tex, 3);
      qv_gfx_set_uniform_int("u_tex", 3);
      qv_gfx_draw(0, 3);
    });
    EXPECT_EQ(px, std::vector<uint8_t>(c.want.begin(), c.want.end())) << "format " << c.format;
    qv_gfx_destroy_render_target(rt);
    qv_gfx_destroy_texture(tex);
  }
  // A partial update lands where it is told.
  qv_texture_desc td = {};
  td.width = 2;
  td.height = 1;
  const uint8_t zeros[8] = {};
  td.data = zeros;
  td.format = QV_PIXEL_FORMAT_RGBA8;
  qv_texture tex = qv_gfx_make_texture(&td);
  const uint8_t blue[4] = {0, 0, 255, 255};
  // Writes a 1 x 1 region at x = 1, y = 0; the left texel must keep the zeros it was created with.
  qv_gfx_update_texture(tex, 1, 0, 1, 1, blue);
  qv_render_target rt = target(2, 1);
  std::vector<uint8_t> px = frame(this, rt, 2, 1, [&] {
    qv_gfx_bind_pipeline(p);
    qv_gfx_bind_vertex_buffer(vb);
    qv_gfx_bind_texture(tex, 0);
    qv_gfx_set_uniform_int("u_tex", 0);
    qv_gfx_draw(0, 3);
  });
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 255}));
}

TEST_F(GlGfx, UniformReflectionKeepsTheFirstSixteen) {
  std::string fs = "layout(std140) uniform Globals { vec4 g_tint; };\nout vec4 o;\n";
  std::string sum = "g_tint.x";
  // All twenty uniforms go into the sum because GLSL compilers drop unused ones, and a dropped
  // uniform would not be reflected at all.
  for (int i = 0; i < 20; ++i) {
    fs += "uniform float u" + std::to_string(i) + ";\n";
    sum += " + u" + std::to_string(i);
  }
  fs += "void main() { o = vec4(" + sum + "); }\n";
  qv_pipeline many = pipeline(kVs, fs.c_str(), float2_at_0());
  ASSERT_NE(many.id, 0u);
  // Reflection stops at 16, but the pipeline with 20 uniforms is still created.
  EXPECT_EQ(qv_gfx_pipeline_uniform_count(many), 16u);
  qv_pipeline few = pipeline(kVs,
                             "layout(std140) uniform Globals { vec4 g_tint; };\nuniform vec4 u_a[2];\n"
                             "uniform mat4 u_m;\nout vec4 o;\nvoid main() { o = u_m * (u_a[0] + u_a[1]) + g_tint; }\n",
                             float2_at_0());
  // The array u_a counts once and u_m once; g_tint is fed from a buffer and does not count.
  EXPECT_EQ(qv_gfx_pipeline_uniform_count(few), 2u) << "block members have no location";
  // Array uniforms are reflected under their "[0]" name.
  qv_render_target rt = target(1, 1);
  qv_buffer vb = vertex_buffer(kFullScreen);
  // The shader adds g_tint, so the block needs a buffer behind it: 16 zero bytes, one std140 vec4,
  // which leave the colour unchanged.
  qv_buffer_desc ud = {};
  ud.type = QV_BUFFER_UNIFORM;
  ud.usage = QV_USAGE_DYNAMIC;
  const float zero[4] = {0, 0, 0, 0};
  ud.data = zero;
  ud.size = sizeof zero;
  qv_buffer ubo = qv_gfx_make_buffer(&ud);
  std::vector<uint8_t> px = frame(this, rt, 1, 1, [&] {
    qv_gfx_bind_pipeline(few);
    qv_gfx_bind_vertex_buffer(vb);
    // Slot 0 is where the fixture registered "Globals".
    qv_gfx_bind_uniform_buffer(ubo, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float a[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    qv_gfx_set_uniform_mat4("u_m", identity);
    // Only the first element is set. The second keeps the zero that uniforms have after linking,
    // so the sum is 0.2, 0.4, 0.6, 1.0, or 51, 102, 153, 255.
    qv_gfx_set_uniform_vec4("u_a[0]", a);
    qv_gfx_set_uniform_vec4("u_a", a);  // not the reflected name: ignored
    qv_gfx_draw(0, 3);
  });
  EXPECT_TRUE(all_pixels(px, 51, 102, 153, 255));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlGfx, RegisteredUniformBlocksAreBoundAtCreation) {
  qv_pipeline p = pipeline(kVs,
                           "layout(std140) uniform Lighting { vec4 l_color; };\nout vec4 o;\n"
                           "void main() { o = l_color; }\n",
                           float2_at_0());
  qv_buffer_desc ud = {};
  ud.type = QV_BUFFER_UNIFORM;
  ud.usage = QV_USAGE_DYNAMIC;
  const float red[4] = {1, 0, 0, 1};
  const float green[4] = {0, 1, 0, 1};
  ud.data = red;
  ud.size = sizeof red;
  qv_buffer at1 = qv_gfx_make_buffer(&ud);
  // The descriptor is reused with only the data pointer changed; both buffers have the same size.
  ud.data = green;
  qv_buffer at5 = qv_gfx_make_buffer(&ud);
  qv_render_target rt = target(1, 1);
  qv_buffer vb = vertex_buffer(kFullScreen);
  // Both buffers are bound for each draw, so a change of colour can only come from the pipeline's
  // block binding or from a buffer's contents.
  auto draw = [&] {
    return frame(this, rt, 1, 1, [&] {
      qv_gfx_bind_pipeline(p);
      qv_gfx_bind_vertex_buffer(vb);
      qv_gfx_bind_uniform_buffer(at1, 1);
      qv_gfx_bind_uniform_buffer(at5, 5);
      qv_gfx_draw(0, 3);
    });
  };
  EXPECT_TRUE(all_pixels(draw(), 255, 0, 0, 255)) << "\"Lighting\" is at binding 1";
  // Overrides the registered binding for this pipeline: the block now reads slot 5, the green
  // buffer.
  qv_gfx_set_uniform_block(p, "Lighting", 5);
  qv_gfx_set_uniform_block(p, "NoSuchBlock", 6);  // silently nothing
  EXPECT_TRUE(all_pixels(draw(), 0, 255, 0, 255));
  const float blue[4] = {0, 0, 1, 1};
  // The contents are replaced behind the same handle, so the next draw turns blue without a new
  // buffer or a new block binding.
  qv_gfx_orphan_buffer(at5, blue, sizeof blue);
  EXPECT_TRUE(all_pixels(draw(), 0, 0, 255, 255));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(GlGfx, StateCacheSkipsRedundantBinds) {
  qv_pipeline p = pipeline(kVs, kColorFs, float2_at_0());
  qv_texture_desc td = {};
  td.width = td.height = 2;
  td.format = QV_PIXEL_FORMAT_RGBA8;
  qv_texture a = qv_gfx_make_texture(&td);
  qv_texture b = qv_gfx_make_texture(&td);
  ASSERT_TRUE(qv_gfx_begin_frame());
  // Reset after the resources are made and the frame is begun, so that binds from that work do not
  // enter the counts.
  qv_gfx_reset_backend_counters();
  qv_gfx_bind_texture(a, 2);
  qv_gfx_bind_texture(a, 2);
  EXPECT_EQ(qv_gfx_get_backend_counters().texture_binds, 1u) << "same texture, same unit: one GL bind";
  qv_gfx_bind_texture(b, 2);
  qv_gfx_bind_texture(a, 1);
  // The cache works per unit: b replaces a on unit 2, and a on unit 1 is a new bind although the
  // texture was bound before, giving 1 + 2 = 3.
  EXPECT_EQ(qv_gfx_get_backend_counters().texture_binds, 3u);
  qv_gfx_bind_pipeline(p);
  qv_gfx_bind_pipeline(p);
  EXPECT_EQ(qv_gfx_get_backend_counters().program_binds, 1u);
  // Binding a pipeline sets its program and its vertex array; the repeated call adds neither.
  EXPECT_EQ(qv_gfx_get_backend_counters().vertex_array_binds, 1u);
  qv_gfx_end_frame();
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_gfx_bind_pipeline(p);
  // The counters run on across frames, so the same pipeline bound in a new frame raises the count
  // from 1 to 2.
  EXPECT_EQ(qv_gfx_get_backend_counters().program_binds, 2u) << "each frame starts from the default state";
  qv_gfx_end_frame();
}

// Linking is still attempted after the vertex shader has failed, so both logs appear, and the
// general failure message closes the list.
TEST_F(GlGfx, FailedCompileLogsTheShaderAndLinkLogs) {
  qv_pipeline p = pipeline("void main() { gl_Position = vec4(undeclared); }\n", kColorFs, float2_at_0());
  EXPECT_EQ(p.id, 0u);
  std::vector<std::string> lines = log.gfx();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "vertex shader:");
  // Stays 0 if the heading never appears, which the check below then rejects. An index above 1
  // also proves at least one line of compiler text after "vertex shader:".
  size_t link = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "program link:") link = i;
  EXPECT_GT(link, 1u) << "the vertex log comes first, then the link log";
  EXPECT_EQ(lines.back(), "backend pipeline creation failed");
  for (const std::string& l : lines) EXPECT_FALSE(l.empty());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "fragment shader:"), 0) << "the fragment shader compiled";
}

}  // namespace
