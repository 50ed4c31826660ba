// TTEX, MESH and SHDC blobs: every refusal with its exact message, and
// activation/deactivation on the GPU-less backend.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gfx/basis.h"
#include "null_fixture.h"

namespace {

using gfxtest::Bytes;
using gfxtest::LogCapture;
using gfxtest::MeshBlob;
using gfxtest::ShaderBlob;
using gfxtest::TextureBlob;

// Feeds hand-built blobs to the texture, mesh and shader parsers, then to the activators that turn
// a parsed blob into live GPU resources. The refusal tables start from a valid blob, break it and
// compare the whole captured log, so a second message fails a case just as a wrong one does. The
// activation tests then follow a handle from creation to a repeated deactivation and check through
// the live counts that failures leave nothing behind. These shared capabilities offer no
// compressed format and limit textures to 4096 pixels a side.
const qv_gfx_caps kCaps = {0, 0, 0, 1, 4096};

// >>texture refusals (parse only: no GPU, no init)
TEST(TextureBlob, Refusals) {
  struct Case {
    const char* name;
    std::function<Bytes()> blob;
    const char* message;
  };
  auto raw = [](std::function<void(TextureBlob&)> edit) {
    return [edit] {
      TextureBlob t;
      t.payload = gfxtest::pixels(2, 2, 4);
      edit(t);
      return t.build();
    };
  };
  const Case cases[] = {
      {"27 bytes", [] { return Bytes(27, 0); }, "activate_texture: blob too small"},
      {"bad magic", raw([](TextureBlob&) {}) /* patched below */, "activate_texture: bad magic"},
      {"version 2", raw([](TextureBlob& t) { t.version = 2; }), "activate_texture: unsupported version 2 (expected 3)"},
      {"too wide", raw([](TextureBlob& t) { t.width = 4097; }),
       "activate_texture: 4097x2 exceeds GPU max_texture_size 4096"},
      {"too tall", raw([](TextureBlob& t) { t.height = 70000; }),
       "activate_texture: 2x70000 exceeds GPU max_texture_size 4096"},
      {"truncated", raw([](TextureBlob& t) { t.extra_bytes = -1; }), "activate_texture: v2 blob truncated"},
      {"compression 2", raw([](TextureBlob& t) { t.compression = 2; }), "activate_texture: v2 unknown compression 2"},
      {"mag filter 2", raw([](TextureBlob& t) { t.mag_filter = 2; }), "activate_texture: invalid mag filter 2"},
      {"min filter 6", raw([](TextureBlob& t) { t.min_filter = 6; }), "activate_texture: invalid min filter 6"},
      {"format 5", raw([](TextureBlob& t) { t.format = 5; }), "activate_texture: unsupported format 5"},
      {"format 0", raw([](TextureBlob& t) { t.format = 0; }), "activate_texture: unsupported format 0"},
      {"RGB8 4x4 with 47 bytes",
       [] {
         TextureBlob t;
         t.format = QV_PIXEL_FORMAT_RGB8;
         t.width = t.height = 4;
         t.payload = Bytes(47, 0);
         return t.build();
       },
       "activate_texture: RAW data_size 47 < expected 48"},
      {"size overflows 32 bits",
       [] {
         TextureBlob t;
         t.width = t.height = 40000;
         t.payload = Bytes(16, 0);
         return t.build();
       },
       "activate_texture: RAW data_size 16 < expected 6400000000"},
      {"mipmapped min without the flag", raw([](TextureBlob& t) { t.min_filter = 5; }),
       "activate_texture: mipmapped min filter 5 without the mipmap flag"},
      {"mip levels without the mipmap flag", raw([](TextureBlob& t) { t.flags = QV_TEXTURE_BLOB_FLAG_MIP_LEVELS; }),
       "activate_texture: mip levels without the mipmap flag"},
      // 2 x 2 RGBA8 with its levels needs 16 + 4 bytes.
      {"mip levels missing",
       raw([](TextureBlob& t) { t.flags = QV_TEXTURE_BLOB_FLAG_MIPMAPS | QV_TEXTURE_BLOB_FLAG_MIP_LEVELS; }),
       "activate_texture: RAW data_size 16 < expected 20"},
      {"invalid Basis data",
       [] {
         TextureBlob t;
         t.compression = 1;
         t.payload = Bytes(100, 0);
         return t.build();
       },
       "activate_texture: invalid Basis data"},
  };
  qv_gfx_caps big = kCaps;
  big.max_texture_size = 65536;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = c.blob();
    if (std::string(c.name) == "bad magic") b[3] = 'Y';
    LogCapture log;
    qv_texture_blob out;
    const qv_gfx_caps* caps = std::string(c.name) == "size overflows 32 bits" ? &big : &kCaps;
    EXPECT_FALSE(qv_gfx_parse_texture_blob(b.data(), (uint32_t)b.size(), caps, &out));
    EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
  }
  LogCapture log;
  EXPECT_FALSE(qv_gfx_parse_texture_blob(nullptr, 100, &kCaps, nullptr));
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"activate_texture: blob too small"});
}

TEST(TextureBlob, AcceptedFieldsAndBasisTarget) {
  TextureBlob t;
  t.format = QV_PIXEL_FORMAT_R8;
  t.width = 3;
  t.height = 5;
  t.flags = QV_TEXTURE_BLOB_FLAG_MIPMAPS;
  t.min_filter = QV_FILTER_LINEAR_MIPMAP_LINEAR;
  t.mag_filter = 1;
  t.wrap_u = 1;
  t.wrap_v = 2;
  // One byte per pixel for R8 gives 3 x 5 = 15 bytes, the data size expected below even though 9
  // more bytes follow.
  t.payload = gfxtest::pixels(3, 5, 1);
  t.extra_bytes = 9;  // trailing bytes beyond data size are allowed
  Bytes b = t.build();
  LogCapture log;
  qv_texture_blob out;
  ASSERT_TRUE(qv_gfx_parse_texture_blob(b.data(), (uint32_t)b.size(), &kCaps, &out));
  EXPECT_EQ(out.width, 3u);
  EXPECT_EQ(out.height, 5u);
  EXPECT_EQ(out.data_size, 15u);
  // The payload pointer leads into the caller's blob, right after the 28-byte header. Nothing is
  // copied, so the blob must outlive the parsed result.
  EXPECT_EQ(out.payload, b.data() + 28);
  EXPECT_EQ(out.wrap_v, 2u);
  EXPECT_TRUE(log.lines.empty());

  TextureBlob basis;
  basis.compression = 1;
  basis.format = 1;  // has alpha
  basis.payload = gfxtest::BasisFile().build();
  Bytes bb = basis.build();
  qv_gfx_caps both = {1, 1, 1, 1, 4096};
  ASSERT_TRUE(qv_gfx_parse_texture_blob(bb.data(), (uint32_t)bb.size(), &both, &out));
  EXPECT_EQ(out.basis_target, (uint32_t)QV_BASIS_TARGET_BC7) << "BPTC and ASTC both present: BC7";
  // With ETC2 alone the alpha of format 1 decides the target: RGBA here, where an opaque texture
  // would get ETC1 RGB.
  qv_gfx_caps etc_only = {0, 0, 1, 1, 4096};
  ASSERT_TRUE(qv_gfx_parse_texture_blob(bb.data(), (uint32_t)bb.size(), &etc_only, &out));
  EXPECT_EQ(out.basis_target, (uint32_t)QV_BASIS_TARGET_ETC2_RGBA);
}

// >>mesh refusals
TEST(MeshBlob, Refusals) {
  struct Case {
    const char* name;
    // The edit changes builder fields before build(). The override fields let the header claim
    // sizes or counts that differ from the real contents.
    std::function<void(MeshBlob&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"version 3", [](MeshBlob& m) { m.version = 3; }, "activate_mesh: unsupported version 3 (expected 2)"},
      {"index type 3, 9 streams",
       [](MeshBlob& m) {
         // Two faults in one blob: the index type must be reported, so it is checked before the
         // stream count.
         m.index_type = 3;
         m.stream_count_override = 9;
       },
       "activate_mesh: invalid index_type"},
      {"9 streams", [](MeshBlob& m) { m.stream_count_override = 9; }, "activate_mesh: invalid stream_count"},
      {"0 streams", [](MeshBlob& m) { m.stream_count_override = 0; }, "activate_mesh: invalid stream_count"},
      {"truncated", [](MeshBlob& m) { m.extra_bytes = -1; }, "activate_mesh: blob truncated"},
      {"sizes overflow 32 bits",
       [](MeshBlob& m) {
         // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, and 16 bytes could pass as fitting. The sum
         // has to be taken in 64 bits for this blob to count as truncated.
         m.vertex_data_size_override = 0xFFFFFFF0u;
         m.index_data_size_override = 0x20u;
       },
       "activate_mesh: blob truncated"},
      {"no components", [](MeshBlob& m) { m.streams[0].count = 0; },
       "activate_mesh: stream 0 has 0 components (expected 1 to 4)"},
      {"five components",
       [](MeshBlob& m) {
         // The first stream stays valid, so the message must name stream 1, the one at fault.
         m.streams.push_back(m.streams[0]);
         m.streams[1].count = 5;
       },
       "activate_mesh: stream 1 has 5 components (expected 1 to 4)"},
      {"unknown component type", [](MeshBlob& m) { m.streams[0].type = 6; },
       "activate_mesh: stream 0 has unknown component type 6"},
      {"more vertices than data", [](MeshBlob& m) { m.vertex_data_size_override = 23; },
       "activate_mesh: vertex data 23 bytes < 24 needed for 3 vertices"},
      {"indices without an index type", [](MeshBlob& m) { m.index_count = 3; },
       "activate_mesh: 3 indices without an index type"},
      {"more indices than data",
       [](MeshBlob& m) {
         m.index_type = 1;
         // Four 16-bit indices need 8 bytes, but the three stored ones fill only 6.
         m.index_count = 4;
         m.index_data = gfxtest::u16_indices({0, 1, 2});
       },
       "activate_mesh: index data 6 bytes < 8 needed for 4 indices"},
      {"index out of range",
       [](MeshBlob& m) {
         m.index_type = 2;
         m.index_count = 3;
         // Three vertices allow the indices 0 to 2, so 3 is the first value out of range. It
         // stands in the middle to show that later entries are looked at too.
         m.index_data = gfxtest::u32_indices({0, 3, 1});
       },
       "activate_mesh: index 3 out of range (3 vertices)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshBlob m;
    c.edit(m);
    Bytes b = m.build();
    LogCapture log;
    EXPECT_FALSE(qv_gfx_parse_mesh_blob(b.data(), (uint32_t)b.size(), nullptr));
    EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
  }
  // One byte less than the 48-byte mesh header.
  Bytes small(47, 0);
  Bytes magic = MeshBlob().build();
  // The magic is changed in the finished bytes, so the rest of the blob stays valid and only this
  // check can refuse it.
  magic[0] = 'm';
  LogCapture log;
  EXPECT_FALSE(qv_gfx_parse_mesh_blob(small.data(), 47, nullptr));
  EXPECT_FALSE(qv_gfx_parse_mesh_blob(magic.data(), (uint32_t)magic.size(), nullptr));
  EXPECT_EQ(log.gfx(), (std::vector<std::string>{"activate_mesh: blob too small", "activate_mesh: bad magic"}));
}

TEST(MeshBlob, StrideAndStreams) {
  MeshBlob m;
  m.streams = {{"position", 5, 3, 0}, {"normal", 1, 4, 1}, {"uv", 4, 2, 0}, {"weight", 0, 1, 1}};
  m.vertex_count = 2;
  Bytes b = m.build();
  qv_mesh_blob out;
  ASSERT_TRUE(qv_gfx_parse_mesh_blob(b.data(), (uint32_t)b.size(), &out));
  // The streams are packed without padding: three 4-byte components, four 1-byte, two 2-byte and
  // one 1-byte make a stride of 21.
  EXPECT_EQ(out.stride, 12u + 4u + 4u + 1u);
  // Streams are identified by the hash of their name, not by the text.
  EXPECT_EQ(out.streams[1].name_hash, qv_hash32_str("normal"));
  EXPECT_EQ(out.streams[1].normalized, 1u);
  // The vertex data follows the 48-byte header and a table of four 8-byte stream entries.
  EXPECT_EQ(out.vertex_data, b.data() + 48 + 32);
}

// >>shader refusals
TEST(ShaderBlob, Refusals) {
  struct Case {
    const char* name;
    std::function<void(ShaderBlob&)> edit;
    const char* message;
  };
  // A source size of 0 has no last byte to inspect, so it gets the same message as a missing NUL.
  // The parser must handle it before looking at the byte at size - 1.
  const Case cases[] = {
      {"version 2", [](ShaderBlob& s) { s.version = 2; }, "activate_shader: unsupported version 2 (expected 1)"},
      {"stage 2", [](ShaderBlob& s) { s.stage = 2; }, "activate_shader: invalid stage"},
      {"truncated", [](ShaderBlob& s) { s.source_size_override = 1000; }, "activate_shader: blob truncated"},
      {"no NUL", [](ShaderBlob& s) { s.terminate = false; }, "activate_shader: source is not NUL-terminated"},
      {"empty source", [](ShaderBlob& s) { s.source_size_override = 0; }, "activate_shader: source is not NUL-terminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderBlob s;
    c.edit(s);
    Bytes b = s.build();
    LogCapture log;
    EXPECT_FALSE(qv_gfx_parse_shader_blob(b.data(), (uint32_t)b.size(), nullptr));
    EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
  }
  Bytes small(11, 0);
  Bytes magic = ShaderBlob().build();
  magic[2] = 'X';
  LogCapture log;
  EXPECT_FALSE(qv_gfx_parse_shader_blob(small.data(), 11, nullptr));
  EXPECT_FALSE(qv_gfx_parse_shader_blob(magic.data(), (uint32_t)magic.size(), nullptr));
  EXPECT_EQ(log.gfx(), (std::vector<std::string>{"activate_shader: blob too small", "activate_shader: bad magic"}));
}

// >>activation on the GPU-less backend
TEST_F(NullGfx, ActivateRawTexture) {
  TextureBlob t;
  t.format = QV_PIXEL_FORMAT_RG8;
  t.width = 8;
  t.height = 4;
  t.flags = QV_TEXTURE_BLOB_FLAG_MIPMAPS;
  t.min_filter = QV_FILTER_LINEAR_MIPMAP_NEAREST;
  // The blob carries only the base level, 8 x 4 x 2 = 64 bytes, although the mipmap flag is set.
  t.payload = gfxtest::pixels(8, 4, 2);
  Bytes b = t.build();
  uint32_t value = qv_gfx_activate_texture(b.data(), (uint32_t)b.size());
  ASSERT_NE(value, 0u);
  const qv_texture_info* info = qv_gfx_get_texture_info({value});
  EXPECT_EQ(info->width, 8u);
  EXPECT_EQ(info->format, (uint32_t)QV_PIXEL_FORMAT_RG8);
  // The chain halves down to one pixel: 8x4, 4x2, 2x1, 1x1.
  EXPECT_EQ(info->mip_levels, 4u);
  EXPECT_EQ(info->compressed, 0u);
  qv_gfx_deactivate_texture(value);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_TEXTURE), 0u);
  // The value is stale now. A second deactivation must be reported and change nothing, and the
  // exact log also proves that the steps before it were silent.
  qv_gfx_deactivate_texture(value);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"destroy_texture: invalid handle"});
}

// A blob that carries its mip chain (8 x 4 RG8: 64 + 16 + 4 + 2 bytes) makes
// a texture with every level, as a generated chain would.
TEST_F(NullGfx, ActivateTextureWithItsMipLevels) {
  TextureBlob t;
  t.format = QV_PIXEL_FORMAT_RG8;
  t.width = 8;
  t.height = 4;
  t.flags = QV_TEXTURE_BLOB_FLAG_MIPMAPS | QV_TEXTURE_BLOB_FLAG_MIP_LEVELS;
  t.min_filter = QV_FILTER_LINEAR_MIPMAP_LINEAR;
  t.payload = Bytes(86, 7);
  Bytes b = t.build();
  EXPECT_EQ(qv_gfx_mip_chain_bytes(8, 4, 2), 86u);
  uint32_t value = qv_gfx_activate_texture(b.data(), (uint32_t)b.size());
  ASSERT_NE(value, 0u);
  EXPECT_EQ(qv_gfx_get_texture_info({value})->mip_levels, 4u);
  qv_gfx_deactivate_texture(value);
  EXPECT_TRUE(log.gfx().empty());
}

TEST_F(NullGfx, ZeroSizedTextureReachesMakeTexture) {
  TextureBlob t;
  // A 0x0 texture needs 0 bytes of data, so the 28-byte header alone passes the parser and the
  // refusal is left to texture creation.
  t.width = t.height = 0;
  Bytes b = t.build();
  ASSERT_EQ(b.size(), 28u);
  EXPECT_EQ(qv_gfx_activate_texture(b.data(), 28), 0u);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"make_texture: zero dimension"});
}

TEST_F(NullGfx, ValidBasisTextureIsRefusedCleanly) {
  TextureBlob t;
  t.compression = 1;
  t.width = t.height = 4;
  // The file passes header validation, so the refusal comes from the later activation step and not
  // as invalid Basis data.
  t.payload = gfxtest::BasisFile().build();
  Bytes b = t.build();
  EXPECT_EQ(qv_gfx_activate_texture(b.data(), (uint32_t)b.size()), 0u);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{
                           "activate_texture: Basis Universal texture refused: the Basis transcoder is not part of "
                           "this build"});
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_TEXTURE), 0u);
  EXPECT_EQ(qv_gfx_null_live_objects(), 0u);
}

TEST_F(NullGfx, ActivateMeshRecordsLayout) {
  MeshBlob m;
  m.streams = {{"position", 5, 3, 0}, {"color", 0, 4, 1}};
  m.vertex_count = 4;
  m.index_type = QV_INDEX_U16;
  m.index_count = 6;
  m.index_data = gfxtest::u16_indices({0, 1, 2, 2, 3, 0});
  Bytes b = m.build();
  uint32_t value = qv_gfx_activate_mesh(b.data(), (uint32_t)b.size());
  ASSERT_NE(value, 0u);
  // The activator returns a plain number; wrapping it in braces makes the typed handle that the
  // getters take.
  const qv_mesh_info* mesh = qv_gfx_get_mesh({value});
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertex_count, 4u);
  EXPECT_EQ(mesh->index_count, 6u);
  EXPECT_EQ(mesh->stream_count, 2u);
  EXPECT_EQ(mesh->index_type, (uint32_t)QV_INDEX_U16);
  EXPECT_EQ(mesh->stride, 16u);
  // The hash covers just the stream table, two 8-byte entries after the 48-byte header. Vertex and
  // index data do not affect it.
  EXPECT_EQ(mesh->layout_hash, qv_hash32(b.data() + 48, 16));
  // The stride is 12 + 4 = 16 bytes, and four vertices make 64.
  EXPECT_EQ(qv_gfx_get_buffer_info(mesh->vertex_buffer)->size, 64u);
  EXPECT_EQ(qv_gfx_get_buffer_info(mesh->index_buffer)->index_type, (uint32_t)QV_INDEX_U16);
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_MESH, value), (uint32_t)QV_GFX_STATE_VALID);

  // Same stream table, other data: same layout hash. Another table: another hash.
  MeshBlob same = m;
  same.vertex_count = 3;
  same.index_type = 0;
  // Index type 0 means no indices, so the count has to go to 0 as well or the parser would refuse
  // the blob.
  same.index_count = 0;
  same.index_data.clear();
  Bytes sb = same.build();
  uint32_t v2 = qv_gfx_activate_mesh(sb.data(), (uint32_t)sb.size());
  // The mesh pointer was fetched before two more activations, so this comparison relies on the
  // record staying in place while others are created.
  EXPECT_EQ(qv_gfx_get_mesh({v2})->layout_hash, mesh->layout_hash);
  MeshBlob other = same;
  // A single changed field in the table is enough to give another hash.
  other.streams[1].normalized = 0;
  Bytes ob = other.build();
  uint32_t v3 = qv_gfx_activate_mesh(ob.data(), (uint32_t)ob.size());
  EXPECT_NE(qv_gfx_get_mesh({v3})->layout_hash, mesh->layout_hash);

  for (uint32_t v : {value, v2, v3}) qv_gfx_deactivate_mesh(v);
  // A mesh owns its buffers: deactivating the three meshes must also release their four buffers,
  // two of the first and one of each other.
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_BUFFER), 0u);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_MESH), 0u);
  EXPECT_TRUE(log.gfx().empty());
  // Meshes report a stale value in their own words, where textures and shaders pass on the message
  // of the destroy call.
  qv_gfx_deactivate_mesh(value);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"deactivate_mesh: invalid or stale handle"});
}

TEST_F(NullGfx, MeshWithIndexTypeButNoIndexDataHasNoIndexBuffer) {
  MeshBlob m;
  m.index_type = QV_INDEX_U16;
  Bytes b = m.build();
  uint32_t value = qv_gfx_activate_mesh(b.data(), (uint32_t)b.size());
  ASSERT_NE(value, 0u);
  // The index type alone does not create a buffer. Id 0 means there is none, and the single live
  // buffer holds the vertices.
  EXPECT_EQ(qv_gfx_get_mesh({value})->index_buffer.id, 0u);
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_BUFFER), 1u);
}

TEST_F(NullGfx, MeshCreationFailuresReleaseEverything) {
  MeshBlob m;
  m.index_type = QV_INDEX_U32;
  m.index_count = 3;
  m.index_data = gfxtest::u32_indices({0, 1, 2});
  Bytes b = m.build();
  // A failure is provoked by small pools, by backend failure flags or by meshes that already
  // occupy the pool.
  struct Case {
    const char* name;
    qv_gfx_desc limits;
    uint32_t failures;
    int prior_meshes;
    std::vector<std::string> messages;
  };
  qv_gfx_desc one_buffer = small_limits();
  // The vertex buffer takes the only slot, so the index buffer fails and the vertex buffer has to
  // be given back.
  one_buffer.max_buffers = 1;
  qv_gfx_desc one_mesh = small_limits();
  one_mesh.max_meshes = 1;
  const Case cases[] = {
      {"VBO", small_limits(), QV_GFX_NULL_FAIL_BUFFER, 0,
       {"backend buffer creation failed", "activate_mesh: VBO creation failed"}},
      {"IBO", one_buffer, 0, 0, {"buffer pool full", "activate_mesh: IBO creation failed"}},
      {"mesh slot", one_mesh, 0, 1, {"activate_mesh: mesh pool full"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.limits);
    for (int i = 0; i < c.prior_meshes; ++i) ASSERT_NE(qv_gfx_activate_mesh(b.data(), (uint32_t)b.size()), 0u);
    // In the mesh slot case the earlier mesh holds two buffers that must survive, so the count is
    // compared with this value and not with 0.
    uint32_t buffers_before = qv_gfx_live_count(QV_GFX_KIND_BUFFER);
    // The failures are switched on after the earlier meshes exist, since those have to succeed.
    qv_gfx_null_set_failures(c.failures);
    EXPECT_EQ(qv_gfx_activate_mesh(b.data(), (uint32_t)b.size()), 0u);
    EXPECT_EQ(log.gfx(), c.messages);
    EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_BUFFER), buffers_before);
  }
}

TEST_F(NullGfx, ActivateShader) {
  ShaderBlob s;
  s.stage = QV_SHADER_FRAGMENT;
  Bytes b = s.build();
  uint32_t value = qv_gfx_activate_shader(b.data(), (uint32_t)b.size());
  ASSERT_NE(value, 0u);
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_SHADER, value), (uint32_t)QV_GFX_STATE_VALID);
  qv_gfx_deactivate_shader(value);
  qv_gfx_deactivate_shader(value);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"destroy_shader: invalid handle"});
  // The log still holds the message about the repeated deactivation, which would spoil the next
  // exact comparison.
  log.clear();
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_SHADER);
  EXPECT_EQ(qv_gfx_activate_shader(b.data(), (uint32_t)b.size()), 0u);
  // Only the backend message is logged here; shader activation adds no line of its own, unlike the
  // mesh failures above.
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"backend shader creation failed"});
  EXPECT_EQ(qv_gfx_live_count(QV_GFX_KIND_SHADER), 0u);
}

}  // namespace
