// The graphics front end on the GPU-less backend: handles, pools, creation
// checks and messages, samplers, binding, draws and read-back.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "null_fixture.h"

namespace {

using gfxtest::LogCapture;

qv_shader make_shader(uint32_t stage = QV_SHADER_VERTEX) {
  qv_shader_desc d = {stage, "void main() {}", nullptr};
  return qv_gfx_make_shader(&d);
}

// Each call takes two shader slots and one pipeline slot. The shader handles are not handed back,
// so a test that counts shaders or uses one pair for several pipelines has to fill in the
// descriptor by hand.
qv_pipeline make_pipeline() {
  qv_pipeline_desc d = {};
  d.vertex_shader = make_shader(QV_SHADER_VERTEX);
  d.fragment_shader = make_shader(QV_SHADER_FRAGMENT);
  return qv_gfx_make_pipeline(&d);
}

// The index type follows from the buffer type: U16 for index buffers, NONE for the rest. The
// defaults give a static vertex buffer without initial data, so a test that updates its buffer
// must ask for another usage.
qv_buffer make_buffer(uint32_t type = QV_BUFFER_VERTEX, uint32_t usage = QV_USAGE_STATIC, uint32_t size = 64) {
  qv_buffer_desc d = {};
  d.type = type;
  d.usage = usage;
  d.size = size;
  d.index_type = type == QV_BUFFER_INDEX ? QV_INDEX_U16 : QV_INDEX_NONE;
  return qv_gfx_make_buffer(&d);
}

// Filters, wraps and mipmap generation stay zero, a state that RG16UI and depth textures also
// accept. The data pointer is stored, not copied, so the pixels have to stay alive until the
// texture has been made.
qv_texture_desc texture_desc(uint16_t w, uint16_t h, const void* data = nullptr) {
  qv_texture_desc d = {};
  d.width = w;
  d.height = h;
  d.data = data;
  d.format = QV_PIXEL_FORMAT_RGBA8;
  return d;
}

qv_texture make_texture(uint16_t w = 4, uint16_t h = 4) {
  qv_texture_desc d = texture_desc(w, h);
  return qv_gfx_make_texture(&d);
}

// >>handles and pools
TEST_F(NullGfx, FirstHandleAndReuseGenerations) {
  qv_buffer a = make_buffer();
  // The low 16 bits are the slot and the high 16 bits the generation, so this is slot 1,
  // generation 1. Slots count from 1, which leaves id 0 to mean no resource.
  EXPECT_EQ(a.id, 0x00010001u);
  qv_gfx_destroy_buffer(a);
  qv_buffer b = make_buffer();
  EXPECT_EQ(b.id, 0x00030001u) << "same slot, generation 3";
  // The old handle names the same slot as b, but its generation 1 no longer matches 3. That
  // mismatch keeps a stale handle from reaching the buffer that now lives in the slot.
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_BUFFER, a.id), (uint32_t)QV_GFX_STATE_INVALID);
  EXPECT_EQ(qv_gfx_resource_state(QV_GFX_KIND_BUFFER, b.id), (uint32_t)QV_GFX_STATE_VALID);
}

TEST_F(NullGfx, DestroyingTwiceLogsTheKindsMessageOnce) {
  struct Case {
    const char* message;
    // The four resource kinds have different handle types, so the table passes bare ids and each
    // destroy lambda wraps the id in its own type again.
    std::function<uint32_t()> make;
    std::function<void(uint32_t)> destroy;
  };
  const Case cases[] = {
      {"destroy_shader: invalid handle", [] { return make_shader().id; },
       [](uint32_t h) { qv_gfx_destroy_shader({h}); }},
      {"destroy_pipeline: invalid handle", [] { return make_pipeline().id; },
       [](uint32_t h) { qv_gfx_destroy_pipeline({h}); }},
      {"destroy_buffer: invalid handle", [] { return make_buffer().id; },
       [](uint32_t h) { qv_gfx_destroy_buffer({h}); }},
      {"destroy_texture: invalid handle", [] { return make_texture().id; },
       [](uint32_t h) { qv_gfx_destroy_texture({h}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    uint32_t h = c.make();
    ASSERT_NE(h, 0u);
    log.clear();
    c.destroy(h);
    EXPECT_TRUE(log.gfx().empty());
    // The id is now stale. The second destroy must log one line and return, which is how invalid
    // handles differ from the broken preconditions in the death tests below.
    c.destroy(h);
    EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
  }
}

TEST_F(NullGfx, FullPoolsReportAndDoNotLeak) {
  struct Case {
    const char* message;
    uint32_t capacity;
    std::function<uint32_t()> make;
  };
  // Pool sizes from small_limits(); pipelines also take two shaders each, so
  // their pool is probed with shaders to spare.
  const Case cases[] = {
      {"shader pool full", 4, [] { return make_shader().id; }},
      {"buffer pool full", 8, [] { return make_buffer().id; }},
      {"texture pool full", 8, [] { return make_texture().id; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    start(small_limits());
    for (uint32_t i = 0; i < c.capacity; ++i) ASSERT_NE(c.make(), 0u);
    EXPECT_EQ(c.make(), 0u);
    EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
  }
  qv_gfx_desc limits = small_limits();
  // Two shaders are enough because both pipelines use the same descriptor. The second creation
  // then fails for want of a pipeline slot, not for want of a shader.
  limits.max_shaders = 2;
  limits.max_pipelines = 1;
  start(limits);
  qv_pipeline_desc d = {};
  d.vertex_shader = make_shader(QV_SHADER_VERTEX);
  d.fragment_shader = make_shader(QV_SHADER_FRAGMENT);
  ASSERT_NE(qv_gfx_make_pipeline(&d).id, 0u);
  EXPECT_EQ(qv_gfx_make_pipeline(&d).id, 0u);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"pipeline pool full"});
}

TEST_F(NullGfx, BackendFailuresFreeTheSlot) {
  struct Case {
    uint32_t failure;
    const char* message;
    std::function<uint32_t()> make;
  };
  const Case cases[] = {
      {QV_GFX_NULL_FAIL_SHADER, "backend shader creation failed", [] { return make_shader().id; }},
      {QV_GFX_NULL_FAIL_BUFFER, "backend buffer creation failed", [] { return make_buffer().id; }},
      {QV_GFX_NULL_FAIL_TEXTURE, "backend texture creation failed", [] { return make_texture().id; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    start(small_limits());
    qv_gfx_null_set_failures(c.failure);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(c.make(), 0u);  // more attempts than slots
    // One line per attempt. If a failed creation kept its slot, a pool of 4 shaders or of 8
    // buffers or textures would be used up long before attempt 20, and the creation after the loop
    // could not get slot 1.
    EXPECT_EQ(log.gfx().size(), 20u);
    EXPECT_EQ(log.gfx()[0], c.message);
    qv_gfx_null_set_failures(0);
    EXPECT_EQ(c.make() & 0xFFFFu, 1u) << "slot 1 is free again";
  }
  start(small_limits());
  qv_pipeline_desc d = {};
  d.vertex_shader = make_shader(QV_SHADER_VERTEX);
  d.fragment_shader = make_shader(QV_SHADER_FRAGMENT);
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_PIPELINE);
  EXPECT_EQ(qv_gfx_make_pipeline(&d).id, 0u);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"backend pipeline creation failed"});
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_SAMPLER);
  log.clear();
  qv_sampler_desc sd = {1, 1, 1, 1, 0, nullptr};
  EXPECT_EQ(qv_gfx_make_sampler(&sd).id, 0u);
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"make_sampler: backend failed"});
}

TEST_F(NullGfx, PipelineChecks) {
  qv_shader vs = make_shader(QV_SHADER_VERTEX);
  qv_shader fs = make_shader(QV_SHADER_FRAGMENT);
  // This handle was valid once and is not zero, so it tests the look-up of a stale id. The second
  // case below tests the plain zero id.
  qv_shader gone = make_shader(QV_SHADER_FRAGMENT);
  qv_gfx_destroy_shader(gone);
  struct Case {
    const char* message;
    std::function<void(qv_pipeline_desc&)> edit;
  };
  const Case cases[] = {
      {"pipeline creation failed: invalid shader handle", [&](qv_pipeline_desc& d) { d.fragment_shader = gone; }},
      {"pipeline creation failed: invalid shader handle", [&](qv_pipeline_desc& d) { d.vertex_shader.id = 0; }},
      {"pipeline creation failed: too many vertex attrs", [](qv_pipeline_desc& d) { d.layout.attr_count = 17; }},
      {"pipeline creation failed: too many instance attrs",
       [](qv_pipeline_desc& d) { d.instance_layout.attr_count = 17; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    qv_pipeline_desc d = {};
    d.vertex_shader = vs;
    d.fragment_shader = fs;
    c.edit(d);
    log.clear();
    EXPECT_EQ(qv_gfx_make_pipeline(&d).id, 0u);
    EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
  }
  qv_pipeline_desc d = {};
  d.vertex_shader = vs;
  d.fragment_shader = fs;
  d.layout.attr_count = 16;
  d.instance_layout.attr_count = 16;
  EXPECT_NE(qv_gfx_make_pipeline(&d).id, 0u) << "16 of each is the limit";
  EXPECT_EQ(qv_gfx_make_pipeline(nullptr).id, 0u);
}

// >>textures
TEST_F(NullGfx, TextureSizeLimits) {
  struct Case {
    // Each side is checked against 4096 by itself: 4097x1 has few pixels and is still refused.
    // Zero on either side has its own message.
    uint16_t w, h;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {4096, 4096, nullptr},
      {4097, 1, "make_texture: 4097x1 exceeds GPU max_texture_size 4096"},
      {1, 4097, "make_texture: 1x4097 exceeds GPU max_texture_size 4096"},
      {0, 4, "make_texture: zero dimension"},
      {4, 0, "make_texture: zero dimension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    log.clear();
    qv_texture t = make_texture(c.w, c.h);
    if (c.message) {
      EXPECT_EQ(t.id, 0u);
      EXPECT_EQ(log.gfx(), std::vector<std::string>{c.message});
    } else {
      EXPECT_NE(t.id, 0u);
      EXPECT_TRUE(log.gfx().empty());
      qv_gfx_destroy_texture(t);
    }
  }
}

TEST_F(NullGfx, MipLevelCounts) {
  // Four bytes per RGBA8 pixel, 65536 in all. Mipmap generation needs pixel data and a mipmapped
  // min filter needs generated mipmaps, so these three settings go together.
  std::vector<uint8_t> data(256 * 64 * 4, 0);
  qv_texture_desc d = texture_desc(256, 64, data.data());
  d.generate_mipmaps = true;
  d.min_filter = QV_FILTER_LINEAR_MIPMAP_LINEAR;
  qv_texture with_mips = qv_gfx_make_texture(&d);
  EXPECT_EQ(qv_gfx_get_texture_info(with_mips)->mip_levels, 9u);
  qv_texture_desc plain = texture_desc(256, 64);
  EXPECT_EQ(qv_gfx_get_texture_info(qv_gfx_make_texture(&plain))->mip_levels, 1u) << "no pixel data";
  qv_texture_desc data_no_mips = texture_desc(256, 64, data.data());
  EXPECT_EQ(qv_gfx_get_texture_info(qv_gfx_make_texture(&data_no_mips))->mip_levels, 1u);

  struct Case {
    uint32_t w, h, levels;
  };
  // The count is the number of times the longer side can be halved, rounding down, until it is 1,
  // plus one for the full size. 255 gives 255, 127, 63, 31, 15, 7, 3, 1, which is 8 levels, while
  // 256 gives 9 whatever the shorter side is. A zero side gives 0 levels.
  const Case cases[] = {{1, 1, 1}, {256, 64, 9}, {255, 1, 8}, {1, 1024, 11}, {4096, 4096, 13}, {0, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(qv_gfx_full_mip_count(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST_F(NullGfx, TextureQueriesOnInvalidHandles) {
  qv_texture t = make_texture(8, 2);
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(qv_gfx_texture_size(t, &w, &h));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(qv_gfx_texture_format(t), (uint32_t)QV_PIXEL_FORMAT_RGBA8);
  EXPECT_TRUE(qv_gfx_texture_ready(t));
  qv_gfx_destroy_texture(t);
  // w and h still hold 8 and 2 from the first query, so the zeros checked next prove that a failed
  // query overwrites its outputs.
  EXPECT_FALSE(qv_gfx_texture_size(t, &w, &h));
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_FALSE(qv_gfx_texture_ready(t));
  EXPECT_EQ(qv_gfx_texture_sampler(t).id, 0u);
  EXPECT_EQ(qv_gfx_get_texture_info(t), nullptr);
}

TEST_F(NullGfx, TexturePreconditionsAbort) {
  static uint8_t data[64];
  struct Case {
    const char* message;
    std::function<void(qv_texture_desc&)> edit;
  };
  const Case cases[] = {
      {"unknown pixel format", [](qv_texture_desc& d) { d.format = 0; }},
      {"unknown pixel format", [](qv_texture_desc& d) { d.format = 11; }},
      {"mag filter must be NEAREST or LINEAR", [](qv_texture_desc& d) { d.mag_filter = 2; }},
      {"mipmap generation needs pixel data", [](qv_texture_desc& d) { d.generate_mipmaps = true; }},
      {"mip levels in the data need generate_mipmaps",
       [](qv_texture_desc& d) {
         d.data = data;
         d.data_has_mip_levels = true;
       }},
      {"RG16UI needs NEAREST filters",
       [](qv_texture_desc& d) {
         d.format = QV_PIXEL_FORMAT_RG16UI;
         d.mag_filter = 1;
       }},
      {"depth textures take no pixel data",
       [](qv_texture_desc& d) {
         d.format = QV_PIXEL_FORMAT_DEPTH24;
         d.data = data;
       }},
      {"depth textures need NEAREST filters",
       [](qv_texture_desc& d) {
         d.format = QV_PIXEL_FORMAT_DEPTH16;
         d.min_filter = 1;
       }},
      {"a mipmapped min filter needs generated mipmaps", [](qv_texture_desc& d) { d.min_filter = 3; }},
  };
  for (const Case& c : cases) {
    qv_texture_desc d = texture_desc(4, 4);
    c.edit(d);
    EXPECT_DEATH(qv_gfx_make_texture(&d), std::string("qv_gfx_make_texture: ") + c.message) << c.message;
  }
}

// >>samplers
TEST_F(NullGfx, EqualSamplerStatesShareOneSampler) {
  qv_texture_desc d = texture_desc(4, 4);
  d.min_filter = 1;
  d.mag_filter = 1;
  d.wrap_u = QV_WRAP_REPEAT;
  qv_texture a = qv_gfx_make_texture(&d);
  qv_texture b = qv_gfx_make_texture(&d);
  d.wrap_v = QV_WRAP_MIRRORED_REPEAT;
  qv_texture c = qv_gfx_make_texture(&d);
  EXPECT_NE(qv_gfx_texture_sampler(a).id, 0u);
  EXPECT_EQ(qv_gfx_texture_sampler(a).id, qv_gfx_texture_sampler(b).id);
  EXPECT_NE(qv_gfx_texture_sampler(a).id, qv_gfx_texture_sampler(c).id);
  // Out-of-table min filters and wraps fall back to 0 and share that entry.
  qv_sampler_desc plain = {0, 0, 0, 0, 0, nullptr};
  // In the order min, mag, wrap u, wrap v, the values 9, 7 and 3 lie past the ranges 0 to 5 for
  // filters and 0 to 2 for wraps. With each replaced by 0 the key equals that of plain.
  qv_sampler_desc odd = {9, 0, 7, 3, 0, nullptr};
  EXPECT_EQ(qv_gfx_make_sampler(&plain).id, qv_gfx_make_sampler(&odd).id);
}

TEST_F(NullGfx, The129thDistinctSamplerKeyIsRefused) {
  uint32_t made = 0;
  // The full nest would give 3 x 6 x 2 x 3 x 3 = 324 keys, so every loop also stops at 128.
  // Compare mode 0 supplies 108 keys and mode 1 the other 20. Mode 2 is not reached, which leaves
  // it free for the new key below.
  for (uint32_t compare = 0; compare < 3 && made < 128; ++compare)
    for (uint32_t min = 0; min < 6 && made < 128; ++min)
      for (uint32_t mag = 0; mag < 2 && made < 128; ++mag)
        for (uint32_t wu = 0; wu < 3 && made < 128; ++wu)
          for (uint32_t wv = 0; wv < 3 && made < 128; ++wv) {
            qv_sampler_desc s = {min, mag, wu, wv, compare, nullptr};
            // Ids run from 1 without gaps, so this also shows that no two keys were merged. It
            // needs a cache that is empty when the test starts.
            ASSERT_EQ(qv_gfx_make_sampler(&s).id, ++made);
          }
  qv_sampler_desc again = {0, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(qv_gfx_make_sampler(&again).id, 1u) << "existing keys are still found";
  qv_sampler_desc fresh = {5, 1, 2, 2, 2, nullptr};
  EXPECT_DEATH(qv_gfx_make_sampler(&fresh), "qv_gfx_make_sampler: sampler cache full");
}

TEST_F(NullGfx, SlotLimits) {
  qv_texture t = make_texture();
  qv_gfx_bind_texture(t, 7);
  EXPECT_TRUE(log.gfx().empty());
  // Slots run from 0 to 7, so 8 is the first one refused. The call logs and returns, which lets
  // the next two calls add their lines.
  qv_gfx_bind_texture(t, 8);
  qv_gfx_bind_sampler(qv_gfx_texture_sampler(t), 8);
  qv_gfx_bind_texture({0x00050003u}, 0);
  EXPECT_EQ(log.gfx(), (std::vector<std::string>{"bind_texture: slot exceeds max", "bind_sampler: slot exceeds max",
                                                 "bind_texture: invalid handle"}));
}

TEST_F(NullGfx, IncompatibleSamplersAbort) {
  qv_texture colour = make_texture(16, 16);
  qv_texture_desc rg = texture_desc(4, 4);
  rg.format = QV_PIXEL_FORMAT_RG16UI;
  qv_texture rg16 = qv_gfx_make_texture(&rg);
  qv_texture_desc dd = texture_desc(4, 4);
  dd.format = QV_PIXEL_FORMAT_DEPTH24;
  qv_texture depth = qv_gfx_make_texture(&dd);
  qv_sampler_desc compare = {0, 0, 0, 0, QV_COMPARE_LESS_EQUAL, nullptr};
  qv_sampler_desc mipmapped = {QV_FILTER_LINEAR_MIPMAP_LINEAR, 1, 0, 0, 0, nullptr};
  qv_sampler_desc linear = {1, 1, 0, 0, 0, nullptr};
  qv_sampler s_compare = qv_gfx_make_sampler(&compare);
  qv_sampler s_mip = qv_gfx_make_sampler(&mipmapped);
  qv_sampler s_linear = qv_gfx_make_sampler(&linear);

  // A sampler is checked against the texture in the same slot, so the texture has to be bound
  // first. This one has a colour format and a single mip level, which rules out both the compare
  // and the mipmapped sampler.
  qv_gfx_bind_texture(colour, 0);
  EXPECT_DEATH(qv_gfx_bind_sampler(s_compare, 0), "depth-compare sampler needs a depth texture");
  EXPECT_DEATH(qv_gfx_bind_sampler(s_mip, 0), "needs a texture with a full mip chain");
  qv_gfx_bind_sampler(s_linear, 0);
  qv_gfx_bind_texture(rg16, 1);
  EXPECT_DEATH(qv_gfx_bind_sampler(s_linear, 1), "need NEAREST filters");
  qv_gfx_bind_texture(depth, 2);
  qv_gfx_bind_sampler(s_compare, 2);  // depth compare on a depth texture is fine
  EXPECT_DEATH(qv_gfx_bind_sampler(s_linear, 2), "need NEAREST filters");
  // Nothing was bound to slot 5, and an empty slot does not count as holding a depth texture.
  EXPECT_DEATH(qv_gfx_bind_sampler(s_compare, 5), "depth-compare sampler needs a depth texture in the slot");
  EXPECT_DEATH(qv_gfx_bind_sampler({99}, 0), "sampler index exceeds the cache");
  qv_gfx_bind_sampler({0}, 0);  // unbinding is always allowed
}

// >>buffers and updates
TEST_F(NullGfx, InvalidHandlesInBindsAndUpdates) {
  // Dynamic usage would allow both update and orphan on a live buffer, so the handle is the one
  // thing wrong with those calls.
  qv_buffer gone = make_buffer(QV_BUFFER_VERTEX, QV_USAGE_DYNAMIC);
  qv_gfx_destroy_buffer(gone);
  qv_pipeline pipeline_gone = make_pipeline();
  qv_gfx_destroy_pipeline(pipeline_gone);
  qv_texture tex_gone = make_texture();
  qv_gfx_destroy_texture(tex_gone);
  log.clear();
  uint8_t data[16] = {};
  qv_gfx_bind_pipeline(pipeline_gone);
  qv_gfx_bind_vertex_buffer(gone);
  qv_gfx_bind_index_buffer(gone);
  qv_gfx_bind_instance_buffer(gone);
  qv_gfx_bind_uniform_buffer(gone, 0);
  qv_gfx_set_uniform_block(pipeline_gone, "Globals", 0);
  qv_gfx_update_buffer(gone, data, 4);
  qv_gfx_orphan_buffer(gone, data, 4);
  qv_gfx_update_texture(tex_gone, 0, 0, 1, 1, data);
  EXPECT_EQ(log.gfx(), (std::vector<std::string>{
                           "bind_pipeline: invalid handle", "bind_vertex_buffer: invalid handle",
                           "bind_index_buffer: invalid handle", "bind_instance_buffer: invalid handle",
                           "bind_uniform_buffer: invalid handle", "set_uniform_block: invalid pipeline handle",
                           "update_buffer: invalid handle", "orphan_buffer: invalid handle",
                           "update_texture: invalid handle"}));
}

TEST_F(NullGfx, UpdateContractsAbort) {
  uint8_t data[128] = {};
  qv_buffer fixed = make_buffer(QV_BUFFER_VERTEX, QV_USAGE_STATIC, 64);
  qv_buffer stream = make_buffer(QV_BUFFER_VERTEX, QV_USAGE_STREAM, 64);
  qv_buffer dynamic = make_buffer(QV_BUFFER_VERTEX, QV_USAGE_DYNAMIC, 64);
  EXPECT_DEATH(qv_gfx_update_buffer(fixed, data, 4), "static buffers cannot be updated");
  // One byte past the 64-byte buffer. The updates of exactly 64 bytes below are accepted.
  EXPECT_DEATH(qv_gfx_update_buffer(dynamic, data, 65), "size exceeds the buffer");
  EXPECT_DEATH(qv_gfx_orphan_buffer(stream, data, 4), "only dynamic buffers can be orphaned");
  EXPECT_DEATH(qv_gfx_bind_index_buffer(dynamic), "buffer is of the wrong type");
  qv_gfx_update_buffer(stream, data, 64);
  qv_gfx_orphan_buffer(dynamic, data, 64);
  qv_texture t = make_texture(4, 4);
  // x 2 plus width 3 ends at 5 in a texture 4 wide. The accepted call below ends at 1 + 3 = 4 on
  // both axes, exactly on the edge.
  EXPECT_DEATH(qv_gfx_update_texture(t, 2, 2, 3, 1, data), "rectangle outside the texture");
  EXPECT_DEATH(qv_gfx_update_texture(t, 0, 0, 0, 1, data), "zero-sized rectangle");
  qv_gfx_update_texture(t, 1, 1, 3, 3, data);
  EXPECT_TRUE(log.gfx().empty());
}

// >>frames, passes and draws
TEST_F(NullGfx, FrameAndPassStateMachine) {
  qv_pass_desc window = {};
  // Each death check runs in a child process, so the state here moves on through the plain calls
  // alone. The order of the lines matters: every check relies on the frame, pass and binding state
  // reached just above it.
  EXPECT_DEATH(qv_gfx_begin_pass(&window), "qv_gfx_begin_pass: no frame in progress");
  EXPECT_DEATH(qv_gfx_end_frame(), "qv_gfx_end_frame: no frame in progress");
  ASSERT_TRUE(qv_gfx_begin_frame());
  EXPECT_DEATH(qv_gfx_begin_frame(), "qv_gfx_begin_frame: a frame is already in progress");
  EXPECT_DEATH(qv_gfx_end_pass(), "qv_gfx_end_pass: no pass in progress");
  EXPECT_DEATH(qv_gfx_draw(0, 3), "qv_gfx_draw: draw outside a pass");
  qv_gfx_begin_pass(&window);
  EXPECT_DEATH(qv_gfx_begin_pass(&window), "already in a pass");
  EXPECT_DEATH(qv_gfx_draw(0, 3), "qv_gfx_draw: no pipeline bound");
  EXPECT_DEATH(qv_gfx_end_frame(), "a pass is still open");
  qv_pipeline p = make_pipeline();
  qv_gfx_bind_pipeline(p);
  // With a pipeline bound, the missing index buffer is what stops this draw. The plain draw on the
  // next line needs none.
  EXPECT_DEATH(qv_gfx_draw_indexed(0, 3, 3), "no index buffer bound");
  qv_gfx_draw(0, 3);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  // Bindings do not survive into the next frame: the backend resets GL.
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_gfx_begin_pass(&window);
  EXPECT_DEATH(qv_gfx_draw(0, 3), "no pipeline bound");
  qv_gfx_end_pass();
  qv_gfx_end_frame();
}

TEST_F(NullGfx, DrawStatistics) {
  qv_pipeline p = make_pipeline();
  qv_buffer ib = make_buffer(QV_BUFFER_INDEX);
  ASSERT_TRUE(qv_gfx_begin_frame());
  qv_pass_desc window = {};
  qv_gfx_begin_pass(&window);
  qv_gfx_bind_pipeline(p);
  qv_gfx_bind_index_buffer(ib);
  qv_gfx_draw(0, 6);
  qv_gfx_draw_instanced(0, 4, 10);
  qv_gfx_draw_indexed(0, 12, 8);
  qv_gfx_draw_indexed_instanced(3, 6, 4, 5);
  qv_gfx_end_pass();
  qv_gfx_frame_stats s = qv_gfx_get_frame_stats();
  EXPECT_EQ(s.draw_calls, 4u);
  EXPECT_EQ(s.instanced_draw_calls, 2u);
  // Instanced draws count their vertices once per instance: 4 x 10 = 40 and 4 x 5 = 20. For
  // indexed draws the vertex count is the argument after the index count, so the third draw adds
  // 8.
  EXPECT_EQ(s.vertices, 6u + 40u + 8u + 20u);
  // 12 from the plain indexed draw and 6 x 5 = 30 from the instanced one. The draws without
  // indices add nothing.
  EXPECT_EQ(s.indices, 12u + 30u);
  // 10 + 5: draws without instancing do not count as one instance.
  EXPECT_EQ(s.instances, 15u);
  qv_gfx_end_frame();
  ASSERT_TRUE(qv_gfx_begin_frame());
  EXPECT_EQ(qv_gfx_get_frame_stats().draw_calls, 0u) << "reset at frame begin";
  qv_gfx_end_frame();
}

TEST_F(NullGfx, ScissorStateIsRemembered) {
  EXPECT_FALSE(qv_gfx_scissor_enabled());
  qv_gfx_set_scissor(1, 2, 3, 4);
  qv_gfx_set_scissor_enabled(true);
  EXPECT_TRUE(qv_gfx_scissor_enabled());
  EXPECT_DEATH(qv_gfx_set_scissor(0, 0, -1, 4), "negative width or height");
}

// >>read-back
TEST_F(NullGfx, ReadPixelsSizesAndRowOrder) {
  std::vector<uint8_t> buf(3 * 2 * 4, 0xEE);
  // A 3 x 2 read needs 3 x 2 x 4 = 24 bytes, so 23 is one short. The 0xEE fill makes a stray write
  // visible.
  EXPECT_FALSE(qv_gfx_read_pixels(0, 0, 3, 2, buf.data(), buf.size() - 1));
  for (uint8_t b : buf) ASSERT_EQ(b, 0xEE) << "a short destination is not touched";
  EXPECT_FALSE(qv_gfx_read_pixels(0, 0, 0, 2, buf.data(), buf.size()));
  EXPECT_FALSE(qv_gfx_read_pixels(0, 0, 3, -1, buf.data(), buf.size()));
  EXPECT_EQ(qv_gfx_read_pixels_size(3, 2), 24u);
  EXPECT_EQ(qv_gfx_read_pixels_size(-3, 2), 0u);
  // 65536 x 65536 x 4 is 2 to the power 34, which would wrap to 0 in 32 bits.
  EXPECT_EQ(qv_gfx_read_pixels_size(65536, 65536), 17179869184ull) << "computed in 64 bits";

  ASSERT_TRUE(qv_gfx_read_pixels(10, 20, 3, 2, buf.data(), buf.size()));
  // The null backend writes red = x, green = y, bottom row first; the result
  // has the top row (y = 21) first.
  const uint8_t want[] = {10, 21, 7, 255, 11, 21, 7, 255, 12, 21, 7, 255,
                          10, 20, 7, 255, 11, 20, 7, 255, 12, 20, 7, 255};
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), std::vector<uint8_t>(want, want + sizeof want));
  EXPECT_DEATH(qv_gfx_read_pixels(0, 0, 1, 1, nullptr, 4), "destination is null");
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_READ_PIXELS);
  EXPECT_FALSE(qv_gfx_read_pixels(0, 0, 3, 2, buf.data(), buf.size()));
}

// >>lifecycle
TEST_F(NullGfx, InitFailureAndLimits) {
  qv_gfx_shutdown();
  qv_gfx_null_set_failures(QV_GFX_NULL_FAIL_INIT);
  qv_gfx_desc limits = small_limits();
  EXPECT_FALSE(qv_gfx_init(&limits));
  EXPECT_FALSE(qv_gfx_initialized());
  EXPECT_EQ(log.gfx(), std::vector<std::string>{"backend init failed"});
  qv_gfx_null_set_failures(0);
  EXPECT_TRUE(qv_gfx_init(&limits)) << "a failed init leaves nothing behind";
  qv_gfx_shutdown();
  limits.max_meshes = 0;
  EXPECT_DEATH(qv_gfx_init(&limits), "every pool limit must be non-zero");
  EXPECT_DEATH(qv_gfx_init(nullptr), "descriptor is null");
}

TEST_F(NullGfx, ShutdownReleasesEveryBackendObject) {
  // The handles are dropped on purpose. Nothing is destroyed by hand, so the count can reach zero
  // only through shutdown.
  make_pipeline();
  make_buffer();
  make_texture();
  qv_render_target_desc rt = {};
  rt.width = 8;
  rt.height = 8;
  rt.color_format = QV_PIXEL_FORMAT_RGBA8;
  rt.depth_mode = QV_DEPTH_MODE_TEXTURE;
  rt.depth_format = QV_PIXEL_FORMAT_DEPTH24;
  ASSERT_NE(qv_gfx_make_render_target(&rt).id, 0u);
  // Shows that the backend counts these objects at all. Without it, the zero after shutdown would
  // prove little.
  EXPECT_GT(qv_gfx_null_live_objects(), 0u);
  qv_gfx_shutdown();
  EXPECT_EQ(qv_gfx_null_live_objects(), 0u);
}

TEST_F(NullGfx, UniformBlockRegistryHoldsEight) {
  const char* names[] = {"Globals", "Lighting", "Shadow", "A", "B", "C", "D", "E"};
  // Eight different names fill the registry. The ninth name is new too, so it needs an entry of
  // its own.
  for (uint32_t i = 0; i < 8; ++i) qv_gfx_register_uniform_block(names[i], i);
  EXPECT_DEATH(qv_gfx_register_uniform_block("F", 8), "more than 8 uniform blocks");
}

}  // namespace
