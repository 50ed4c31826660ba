// Private to the graphics module: the state record of the front end and the
// backend table that the OpenGL and null backends fill. Backend ids are the
// backend's own names for objects (table indices or GL names), 0 = none.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/gfx/pool.h"

// >>backend table
typedef struct qv_gfx_block_binding {
  char name[QV_GFX_UNIFORM_BLOCK_NAME_CAP];
  uint32_t binding;
} qv_gfx_block_binding;

typedef struct qv_gfx_backend {
  bool (*init)(const qv_gfx_desc* limits);
  void (*shutdown)(void);
  bool (*is_context_lost)(void);
  bool (*restore)(void);
  void (*frame_reset)(void);
  void (*frame_end)(void);
  void (*query_caps)(qv_gfx_caps* caps);
  void (*simulate_loss)(bool lost, uint32_t failing_restores);

  uint32_t (*create_shader)(uint32_t stage, const char* source);
  void (*delete_shader)(uint32_t id);
  uint32_t (*create_pipeline)(const qv_pipeline_desc* desc, uint32_t vertex_shader, uint32_t fragment_shader,
                              const qv_gfx_block_binding* blocks, uint32_t block_count);
  void (*delete_pipeline)(uint32_t id);
  void (*bind_pipeline)(uint32_t id);
  uint32_t (*pipeline_uniform_count)(uint32_t id);

  uint32_t (*create_buffer)(const qv_buffer_desc* desc);
  void (*delete_buffer)(uint32_t id);
  void (*update_buffer)(uint32_t id, const void* data, uint32_t size);
  void (*orphan_buffer)(uint32_t id, const void* data, uint32_t size);
  void (*bind_vertex_buffer)(uint32_t id);
  void (*bind_index_buffer)(uint32_t id);
  void (*bind_instance_buffer)(uint32_t id);
  void (*set_instance_offset)(uint32_t byte_offset);
  void (*bind_uniform_buffer)(uint32_t id, uint32_t binding);
  void (*set_uniform_block)(uint32_t pipeline, const char* name, uint32_t binding);

  uint32_t (*create_texture)(const qv_texture_desc* desc);
  void (*delete_texture)(uint32_t id);
  void (*update_texture)(uint32_t id, uint32_t format, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                         const void* data);
  void (*bind_texture)(uint32_t id, uint32_t slot);
  uint32_t (*create_sampler)(const qv_sampler_desc* desc);
  void (*delete_sampler)(uint32_t id);
  void (*bind_sampler)(uint32_t id, uint32_t slot);

  // color_texture / depth_texture are backend texture ids (depth 0 unless mode 2).
  uint32_t (*create_framebuffer)(const qv_render_target_desc* desc, uint32_t color_texture, uint32_t depth_texture);
  void (*delete_framebuffer)(uint32_t id);
  // desc carries the new size; the texture ids keep naming the same entries.
  bool (*resize_framebuffer)(uint32_t id, const qv_render_target_desc* desc, uint32_t color_texture,
                             uint32_t depth_texture);
  void (*begin_pass)(uint32_t framebuffer, const qv_pass_desc* pass, uint32_t width, uint32_t height);
  void (*end_pass)(void);

  void (*draw)(uint32_t first_vertex, uint32_t vertex_count);
  void (*draw_instanced)(uint32_t first_vertex, uint32_t vertex_count, uint32_t instance_count);
  void (*draw_indexed)(uint32_t first_index, uint32_t index_count, uint32_t index_type);
  void (*draw_indexed_instanced)(uint32_t first_index, uint32_t index_count, uint32_t index_type,
                                 uint32_t instance_count);
  void (*set_viewport)(int32_t x, int32_t y, int32_t width, int32_t height);
  void (*set_scissor)(int32_t x, int32_t y, int32_t width, int32_t height);
  void (*enable_scissor)(bool enabled);

  void (*set_uniform_mat4)(uint32_t name_hash, const float* m16);
  void (*set_uniform_vec4)(uint32_t name_hash, const float* v4);
  void (*set_uniform_float)(uint32_t name_hash, float value);
  void (*set_uniform_int)(uint32_t name_hash, int32_t value);
  void (*set_constant_attrib)(uint32_t location, float x, float y, float z, float w);
  bool (*read_pixels)(int32_t x, int32_t y, int32_t width, int32_t height, void* destination);

  bool (*timing_available)(void);
  void (*timing_begin)(const char* name);
  void (*timing_end)(void);
  bool (*timing_read)(const char* name, uint64_t* nanoseconds);
  void (*timing_enable)(bool enabled);
  void (*timing_reset)(void);

  qv_gfx_backend_counters (*get_counters)(void);
  void (*reset_counters)(void);
} qv_gfx_backend;

const qv_gfx_backend* qv_gfx_backend_gl(void);
const qv_gfx_backend* qv_gfx_backend_null(void);

// >>front-end state
enum { QV_GFX_FRAME_IDLE = 0, QV_GFX_FRAME_IN_FRAME = 1, QV_GFX_FRAME_IN_PASS = 2 };

typedef struct qv_gfx_render_target_rec {
  qv_render_target_desc desc;  // label not kept (it may not outlive the call)
  qv_texture color;
  qv_texture depth;
  bool usable;
  uint32_t backend;  // framebuffer
} qv_gfx_render_target_rec;

typedef struct qv_gfx_sampler_entry {
  uint32_t key;
  uint32_t backend;
  qv_sampler_desc desc;
} qv_gfx_sampler_entry;

typedef struct qv_gfx_state {
  bool initialized;
  qv_gfx_desc limits;
  const qv_gfx_backend* backend;

  qv_pool shaders;
  qv_pool pipelines;
  qv_pool buffers;
  qv_pool textures;
  qv_pool meshes;
  qv_pool render_targets;

  // Arrays indexed by slot index (entry 0 unused).
  uint32_t* shader_backend;
  uint32_t* pipeline_backend;
  qv_buffer_info* buffer_info;
  uint32_t* buffer_backend;
  qv_texture_info* texture_info;
  uint32_t* texture_backend;
  qv_gfx_render_target_rec* render_target_rec;
  qv_mesh_info* mesh_info;

  qv_gfx_sampler_entry samplers[QV_GFX_MAX_SAMPLERS];
  uint32_t sampler_count;

  qv_gfx_block_binding blocks[QV_GFX_MAX_UNIFORM_BLOCKS];
  uint32_t block_count;

  qv_gfx_caps caps;
  qv_gfx_frame_stats stats;

  uint8_t frame_state;
  qv_pipeline bound_pipeline;
  uint32_t bound_pipeline_backend;
  uint8_t bound_index_type;
  qv_texture slot_texture[QV_GFX_MAX_TEXTURE_SLOTS];
  int32_t viewport[4];
  int32_t scissor[4];
  bool scissor_enabled;
  bool context_lost;
  bool restore_pending;
  bool restored_this_frame;
} qv_gfx_state;

extern qv_gfx_state g_gfx;

// >>shared helpers
// Aborts naming `function` when the module is not initialised.
void qv_gfx_require_init(const char* function);
bool qv_gfx_is_depth_format(uint32_t format);
// qv_gfx_destroy_texture without the render-target-owned check, for render
// targets releasing their own textures ("destroy_texture: invalid handle").
void qv_gfx_destroy_owned_texture(qv_texture texture);
// The texture descriptor a render target's colour or depth texture is made from.
qv_texture_desc qv_gfx_render_target_texture_desc(const qv_render_target_desc* desc, bool depth);
// Loss/restore helpers living beside the render targets.
void qv_gfx_render_targets_lost(void);
bool qv_gfx_render_targets_restore(void);
void qv_gfx_render_targets_shutdown(void);
