// Quorvane graphics: the engine's only door to the GPU. Every GPU object
// (shader, pipeline, buffer, texture, sampler, render target, mesh) is made
// through this module and named by a generation-checked 32-bit handle; the
// module validates each call, keeps a CPU-side record per object, runs the
// frame/pass state machine, counts draw statistics and forwards the work to
// the OpenGL 3.3 core backend. It carries a context loss/restore protocol;
// the desktop backend never reports a loss (a test hook simulates one).
//
// Not here: windows and swapping (engine/window), materials and the mesh
// renderer (engine/render). The blob activators are in blob.h, the frame
// capture in capture.h.
//
// Capacities: pool sizes come from qv_gfx_desc; fixed are 8 texture slots,
// 128 cached samplers, 16 vertex and 16 instance attributes per layout,
// 8 registered uniform blocks, 16 reflected uniforms per pipeline and 16 GPU
// timing segments of 8 queries each.
//
// Error policy: what data or the GPU can cause (full pools, backend failures,
// stale handles) is logged at ERROR with the tag "gfx" and answered with 0 or
// false. Contract violations by the engine's own callers (bad enum values in
// descriptors, calls outside the frame/pass state they need, an incompatible
// sampler, a full sampler cache) abort via qv_fatal naming the call.
// While the context is lost, binds, draws, updates, uniforms, viewport and
// passes are silent no-ops, and creation hands out handles without GPU objects.
//
// Main thread only (the one that owns the GL context).
#pragma once

#include <stdint.h>

// >>handles
// One struct per kind so that passing the wrong kind does not compile.
// id 0 is "none"; qv_sampler is a 1-based index into the sampler cache.
typedef struct qv_shader { uint32_t id; } qv_shader;
typedef struct qv_pipeline { uint32_t id; } qv_pipeline;
typedef struct qv_buffer { uint32_t id; } qv_buffer;
typedef struct qv_texture { uint32_t id; } qv_texture;
typedef struct qv_render_target { uint32_t id; } qv_render_target;
typedef struct qv_mesh { uint32_t id; } qv_mesh;
typedef struct qv_sampler { uint32_t id; } qv_sampler;

// >>limits
enum {
  QV_GFX_MAX_TEXTURE_SLOTS = 8,
  QV_GFX_MAX_SAMPLERS = 128,
  QV_GFX_MAX_VERTEX_ATTRS = 16,
  QV_GFX_MAX_INSTANCE_ATTRS = 16,
  QV_GFX_MAX_UNIFORM_BLOCKS = 8,
  QV_GFX_UNIFORM_BLOCK_NAME_CAP = 64,
  QV_GFX_MAX_UNIFORMS = 16,
  QV_GFX_MAX_TIMING_SEGMENTS = 16,
  QV_GFX_TIMING_RING = 8,
  QV_GFX_MAX_MESH_STREAMS = 8,
};

// >>enumerations (the numeric values are stored in descriptors and blobs)
enum {
  QV_PIXEL_FORMAT_NONE = 0,  // compressed textures record no pixel format
  QV_PIXEL_FORMAT_RGBA8 = 1,
  QV_PIXEL_FORMAT_RGB8 = 2,
  QV_PIXEL_FORMAT_RG8 = 3,
  QV_PIXEL_FORMAT_R8 = 4,
  QV_PIXEL_FORMAT_RGBA16F = 5,
  QV_PIXEL_FORMAT_RG16UI = 6,
  QV_PIXEL_FORMAT_RGBA32F = 7,
  QV_PIXEL_FORMAT_DEPTH16 = 8,
  QV_PIXEL_FORMAT_DEPTH24 = 9,
  QV_PIXEL_FORMAT_DEPTH32F = 10,
};

enum {
  QV_FILTER_NEAREST = 0,
  QV_FILTER_LINEAR = 1,
  QV_FILTER_NEAREST_MIPMAP_NEAREST = 2,
  QV_FILTER_LINEAR_MIPMAP_NEAREST = 3,
  QV_FILTER_NEAREST_MIPMAP_LINEAR = 4,
  QV_FILTER_LINEAR_MIPMAP_LINEAR = 5,
};

enum { QV_WRAP_CLAMP = 0, QV_WRAP_REPEAT = 1, QV_WRAP_MIRRORED_REPEAT = 2 };
enum { QV_COMPARE_NONE = 0, QV_COMPARE_LESS_EQUAL = 1, QV_COMPARE_LESS = 2 };
enum { QV_BUFFER_VERTEX = 0, QV_BUFFER_INDEX = 1, QV_BUFFER_UNIFORM = 2 };
enum { QV_USAGE_STATIC = 0, QV_USAGE_DYNAMIC = 1, QV_USAGE_STREAM = 2 };
enum { QV_INDEX_NONE = 0, QV_INDEX_U16 = 1, QV_INDEX_U32 = 2 };
enum { QV_DEPTH_LESS = 0, QV_DEPTH_LESS_EQUAL = 1, QV_DEPTH_ALWAYS = 2 };
enum { QV_CULL_NONE = 0, QV_CULL_BACK = 1, QV_CULL_FRONT = 2 };
enum { QV_BLEND_ZERO = 0, QV_BLEND_ONE = 1, QV_BLEND_SRC_ALPHA = 2, QV_BLEND_ONE_MINUS_SRC_ALPHA = 3 };
enum { QV_DEPTH_MODE_NONE = 0, QV_DEPTH_MODE_RENDERBUFFER = 1, QV_DEPTH_MODE_TEXTURE = 2 };
enum { QV_SHADER_VERTEX = 0, QV_SHADER_FRAGMENT = 1 };

// A value above 15 is treated as FLOAT4.
enum {
  QV_VERTEX_FLOAT = 0,
  QV_VERTEX_FLOAT2 = 1,
  QV_VERTEX_FLOAT3 = 2,
  QV_VERTEX_FLOAT4 = 3,
  QV_VERTEX_HALF = 4,
  QV_VERTEX_HALF2 = 5,
  QV_VERTEX_HALF3 = 6,
  QV_VERTEX_HALF4 = 7,
  QV_VERTEX_SHORT2 = 8,
  QV_VERTEX_SHORT2N = 9,
  QV_VERTEX_USHORT2N = 10,
  QV_VERTEX_SHORT4 = 11,
  QV_VERTEX_SHORT4N = 12,
  QV_VERTEX_UBYTE4 = 13,
  QV_VERTEX_UBYTE4N = 14,
  QV_VERTEX_BYTE4N = 15,
};

// >>descriptors
typedef struct qv_gfx_desc {
  uint16_t max_shaders;
  uint16_t max_pipelines;
  uint16_t max_buffers;
  uint16_t max_textures;
  uint16_t max_meshes;
  uint16_t max_render_targets;
} qv_gfx_desc;

typedef struct qv_shader_desc {
  uint32_t stage;
  const char* source;  // GLSL body without a version line, NUL-terminated
  const char* label;
} qv_shader_desc;

typedef struct qv_vertex_attr {
  uint8_t location;
  uint32_t format;
  uint16_t offset;
} qv_vertex_attr;

typedef struct qv_vertex_layout {
  qv_vertex_attr attrs[QV_GFX_MAX_VERTEX_ATTRS];
  uint8_t attr_count;
  uint16_t stride;
} qv_vertex_layout;

typedef struct qv_pipeline_desc {
  qv_shader vertex_shader;
  qv_shader fragment_shader;
  qv_vertex_layout layout;
  bool depth_test;
  bool depth_write;
  uint32_t depth_func;
  uint8_t cull_mode;
  bool blend_enabled;
  uint32_t blend_src;
  uint32_t blend_dst;
  // Blends the colour only: the target's alpha stays as it was (a renderer
  // may keep a per-pixel tag there).
  bool blend_keep_alpha;
  bool polygon_offset_enabled;
  float polygon_offset_factor;
  float polygon_offset_units;
  qv_vertex_layout instance_layout;  // attributes advance once per instance
  const char* label;
} qv_pipeline_desc;

typedef struct qv_buffer_desc {
  uint32_t type;
  uint32_t usage;
  const void* data;  // may be null
  uint32_t size;
  uint8_t index_type;  // index buffers
  const char* label;
} qv_buffer_desc;

typedef struct qv_texture_desc {
  uint16_t width;
  uint16_t height;
  const void* data;  // may be null; tightly packed rows, row 0 first
  uint32_t format;
  uint32_t min_filter;
  uint32_t mag_filter;
  uint32_t wrap_u;
  uint32_t wrap_v;
  bool generate_mipmaps;
  // With generate_mipmaps: `data` holds every mip level instead, level 0
  // first, each side half the one before (rounded down, at least 1) down to
  // 1 x 1, each level's rows tightly packed; nothing is generated.
  bool data_has_mip_levels;
  const char* label;
} qv_texture_desc;

typedef struct qv_sampler_desc {
  uint32_t min_filter;
  uint32_t mag_filter;
  uint32_t wrap_u;
  uint32_t wrap_v;
  uint32_t compare;
  const char* label;
} qv_sampler_desc;

typedef struct qv_render_target_desc {
  uint16_t width;
  uint16_t height;
  uint32_t color_format;
  uint32_t color_min_filter;
  uint32_t color_mag_filter;
  uint32_t color_wrap_u;
  uint32_t color_wrap_v;
  uint32_t depth_mode;
  uint32_t depth_format;
  uint32_t depth_min_filter;
  uint32_t depth_mag_filter;
  uint32_t depth_wrap_u;
  uint32_t depth_wrap_v;
  const char* label;
} qv_render_target_desc;

typedef struct qv_pass_desc {
  qv_render_target target;  // 0: the window's default framebuffer
  float clear_color[4];
  float clear_depth;
} qv_pass_desc;

// >>records
typedef struct qv_gfx_caps {
  uint8_t astc_ldr;
  uint8_t bptc;
  uint8_t etc2;
  uint8_t float_render_targets;
  uint32_t max_texture_size;
} qv_gfx_caps;

typedef struct qv_gfx_frame_stats {
  uint32_t draw_calls;
  uint32_t instanced_draw_calls;
  uint32_t vertices;
  uint32_t indices;
  uint32_t instances;
} qv_gfx_frame_stats;

typedef struct qv_buffer_info {
  uint8_t type;
  uint8_t usage;
  uint8_t index_type;
  uint32_t size;
} qv_buffer_info;

typedef struct qv_texture_info {
  uint16_t width;
  uint16_t height;
  uint8_t format;
  uint8_t mip_levels;
  uint8_t compressed;  // 1 when made from Basis data
  uint8_t render_target_owned;
  qv_sampler default_sampler;
} qv_texture_info;

// One vertex stream of a mesh, as stored in MESH blobs (8 bytes).
typedef struct qv_mesh_stream {
  uint32_t name_hash;  // XXH32 of the attribute name it feeds
  uint8_t component_type;  // 0 u8, 1 s8, 2 u16, 3 s16, 4 f16, 5 f32
  uint8_t component_count;
  uint8_t normalized;
  uint8_t reserved;
} qv_mesh_stream;

typedef struct qv_mesh_info {
  qv_buffer vertex_buffer;
  qv_buffer index_buffer;  // 0 when none
  uint32_t vertex_count;
  uint32_t index_count;
  uint8_t stream_count;
  uint8_t index_type;
  qv_mesh_stream streams[QV_GFX_MAX_MESH_STREAMS];
  uint16_t stride;
  uint32_t layout_hash;  // XXH32 of the stream table bytes
} qv_mesh_info;

// Resource kinds and slot states for qv_gfx_resource_state.
enum {
  QV_GFX_KIND_SHADER = 0,
  QV_GFX_KIND_PIPELINE = 1,
  QV_GFX_KIND_BUFFER = 2,
  QV_GFX_KIND_TEXTURE = 3,
  QV_GFX_KIND_RENDER_TARGET = 4,
  QV_GFX_KIND_MESH = 5,
};
enum {
  QV_GFX_STATE_INVALID = 0,  // no such handle (never issued, destroyed, stale)
  QV_GFX_STATE_ALLOC = 1,    // live handle without a GPU object (made or kept across a context loss)
  QV_GFX_STATE_VALID = 2,    // live handle with its GPU object
};

// >>lifecycle and frame
// Creates the pools and the backend. False (after "backend init failed") when
// the backend cannot start; a null descriptor or a zero limit aborts.
bool qv_gfx_init(const qv_gfx_desc* desc);
void qv_gfx_shutdown(void);
bool qv_gfx_initialized(void);
// Applied to every pipeline made afterwards; a ninth block aborts.
void qv_gfx_register_uniform_block(const char* name, uint32_t binding);
// The window's framebuffer size in pixels. The application sets it every
// frame from the window record; passes on target 0 and the capture use it.
void qv_gfx_set_framebuffer_size(uint32_t width, uint32_t height);
void qv_gfx_framebuffer_size(uint32_t* width, uint32_t* height);
// Runs the loss/restore protocol, then enters the frame. False when the frame
// is skipped because the context is lost (every call until the end of the
// frame is then a no-op).
bool qv_gfx_begin_frame(void);
void qv_gfx_end_frame(void);
// True during the one frame after a successful restore.
bool qv_gfx_restored_this_frame(void);
bool qv_gfx_context_lost(void);
void qv_gfx_begin_pass(const qv_pass_desc* pass);
void qv_gfx_end_pass(void);
qv_gfx_caps qv_gfx_get_caps(void);
qv_gfx_frame_stats qv_gfx_get_frame_stats(void);

// >>creation and destruction (0 on failure, with a message)
qv_shader qv_gfx_make_shader(const qv_shader_desc* desc);
qv_pipeline qv_gfx_make_pipeline(const qv_pipeline_desc* desc);
qv_buffer qv_gfx_make_buffer(const qv_buffer_desc* desc);
qv_texture qv_gfx_make_texture(const qv_texture_desc* desc);
qv_sampler qv_gfx_make_sampler(const qv_sampler_desc* desc);
qv_render_target qv_gfx_make_render_target(const qv_render_target_desc* desc);
void qv_gfx_destroy_shader(qv_shader shader);
void qv_gfx_destroy_pipeline(qv_pipeline pipeline);
void qv_gfx_destroy_buffer(qv_buffer buffer);
void qv_gfx_destroy_texture(qv_texture texture);
void qv_gfx_destroy_render_target(qv_render_target target);
// False (old target kept) when the backend cannot build the new size.
bool qv_gfx_resize_render_target(qv_render_target target, uint16_t width, uint16_t height);

// >>queries
qv_texture qv_gfx_render_target_texture(qv_render_target target);
qv_texture qv_gfx_render_target_depth_texture(qv_render_target target);  // depth mode 2 only
bool qv_gfx_render_target_usable(qv_render_target target);
bool qv_gfx_texture_size(qv_texture texture, uint32_t* width, uint32_t* height);
uint32_t qv_gfx_texture_format(qv_texture texture);
qv_sampler qv_gfx_texture_sampler(qv_texture texture);
bool qv_gfx_texture_ready(qv_texture texture);
// The CPU-side records, or null for an invalid handle.
const qv_texture_info* qv_gfx_get_texture_info(qv_texture texture);
const qv_buffer_info* qv_gfx_get_buffer_info(qv_buffer buffer);
const qv_mesh_info* qv_gfx_get_mesh(qv_mesh mesh);
uint32_t qv_gfx_resource_state(uint32_t kind, uint32_t handle);
// Pure helpers: floor(log2(max(w, h))) + 1 (0 for a zero side), the bytes
// of every mip level of a w x h image of `bytes_per_pixel` together, and the
// bytes qv_gfx_read_pixels needs for a rectangle (0 for non-positive sizes).
uint32_t qv_gfx_full_mip_count(uint32_t width, uint32_t height);
uint64_t qv_gfx_mip_chain_bytes(uint32_t width, uint32_t height, uint32_t bytes_per_pixel);
uint64_t qv_gfx_read_pixels_size(int32_t width, int32_t height);

// >>binding (no-ops while lost)
void qv_gfx_bind_pipeline(qv_pipeline pipeline);
void qv_gfx_bind_vertex_buffer(qv_buffer buffer);
void qv_gfx_bind_index_buffer(qv_buffer buffer);
void qv_gfx_bind_instance_buffer(qv_buffer buffer);
void qv_gfx_set_instance_offset(uint32_t byte_offset);
void qv_gfx_bind_uniform_buffer(qv_buffer buffer, uint32_t binding);
void qv_gfx_set_uniform_block(qv_pipeline pipeline, const char* name, uint32_t binding);
void qv_gfx_bind_texture(qv_texture texture, uint32_t slot);
void qv_gfx_bind_sampler(qv_sampler sampler, uint32_t slot);
void qv_gfx_set_constant_attrib(uint32_t location, float x, float y, float z, float w);

// >>uniforms of the bound pipeline (unknown names are ignored silently)
void qv_gfx_set_uniform_mat4(const char* name, const float* m16);
void qv_gfx_set_uniform_vec4(const char* name, const float* v4);
void qv_gfx_set_uniform_float(const char* name, float value);
void qv_gfx_set_uniform_int(const char* name, int32_t value);

// >>updates
void qv_gfx_update_buffer(qv_buffer buffer, const void* data, uint32_t size);
void qv_gfx_orphan_buffer(qv_buffer buffer, const void* data, uint32_t size);
void qv_gfx_update_texture(qv_texture texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                           const void* data);

// >>drawing (inside a pass, with a bound pipeline; triangle lists)
void qv_gfx_draw(uint32_t first_vertex, uint32_t vertex_count);
void qv_gfx_draw_instanced(uint32_t first_vertex, uint32_t vertex_count, uint32_t instance_count);
void qv_gfx_draw_indexed(uint32_t first_index, uint32_t index_count, uint32_t vertex_count);
void qv_gfx_draw_indexed_instanced(uint32_t first_index, uint32_t index_count, uint32_t vertex_count,
                                   uint32_t instance_count);

// >>viewport and scissor (framebuffer pixels, origin bottom left)
void qv_gfx_set_viewport(int32_t x, int32_t y, int32_t width, int32_t height);
void qv_gfx_set_scissor(int32_t x, int32_t y, int32_t width, int32_t height);
void qv_gfx_set_scissor_enabled(bool enabled);
bool qv_gfx_scissor_enabled(void);

// >>read-back
// RGBA8 from the bound framebuffer, top row first. False for non-positive
// sizes, while lost, when destination_size is too small (nothing written) or
// when the backend reports an error. A null destination aborts.
bool qv_gfx_read_pixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                        uint64_t destination_size);

// >>gpu timing
// Named segments measured with timer queries, up to 8 in flight each.
// read returns one finished result per call, oldest first.
void qv_gfx_gpu_timing_begin(const char* name);
void qv_gfx_gpu_timing_end(void);
bool qv_gfx_gpu_timing_read(const char* name, uint64_t* nanoseconds);
bool qv_gfx_gpu_timing_available(void);
void qv_gfx_set_gpu_timing_enabled(bool enabled);
