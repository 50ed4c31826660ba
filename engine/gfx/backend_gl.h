// Private to the OpenGL backend: its tables, the GL state cache and the
// helpers its two source files share. Backend ids are 1-based indices into
// the tables (0 = none); shader and sampler ids are GL names.
#pragma once

#include <glad/gl.h>
#include <stdint.h>

#include "engine/gfx/gfx_internal.h"
#include "engine/gfx/gpu_timing.h"

typedef struct gl_uniform {
  uint32_t name_hash;
  GLint location;
} gl_uniform;

typedef struct gl_program {
  GLuint vertex_array;
  GLuint program;
  bool depth_test;
  bool depth_write;
  GLenum depth_func;
  uint8_t cull_mode;  // 0 none, 1 back, 2 front
  bool blend;
  GLenum blend_src;
  GLenum blend_dst;
  bool blend_keep_alpha;
  bool polygon_offset;
  float polygon_factor;
  float polygon_units;
  qv_vertex_layout layout;
  qv_vertex_layout instance_layout;
  gl_uniform uniforms[QV_GFX_MAX_UNIFORMS];
  uint32_t uniform_count;
} gl_program;

typedef struct gl_buffer {
  GLuint name;
  GLenum target;
} gl_buffer;

typedef struct gl_framebuffer {
  GLuint framebuffer;
  GLuint renderbuffer;
  uint16_t width;
  uint16_t height;
} gl_framebuffer;

// What GL is known to hold; every frame starts from the default state.
typedef struct gl_cache {
  GLuint vertex_array;
  GLuint program;
  bool depth_test;
  bool depth_write;
  GLenum depth_func;
  uint8_t cull_mode;
  bool blend;
  GLenum blend_src;
  GLenum blend_dst;
  bool blend_keep_alpha;
  bool polygon_offset;
  float polygon_factor;
  float polygon_units;
  uint32_t active_unit;
  GLuint unit_texture[QV_GFX_MAX_TEXTURE_SLOTS];
  GLuint instance_buffer;
  GLuint framebuffer;
  const gl_program* current;
} gl_cache;

typedef struct gl_state {
  bool ready;
  qv_gfx_desc limits;
  gl_program* programs;      // max_pipelines
  gl_buffer* buffers;        // max_buffers
  GLuint* textures;          // max_textures
  gl_framebuffer* framebuffers;  // max_render_targets
  gl_cache cache;
  qv_timing timing;
  bool has_timer_queries;
  bool has_debug_groups;
  bool scissor_enabled;  // kept outside the cache: frame resets do not touch it
  qv_gfx_backend_counters counters;
  bool simulated_loss;
  uint32_t failing_restores;
} gl_state;

extern gl_state g_gl;

// >>mappings
GLenum gl_filter(uint32_t code);
GLenum gl_wrap(uint32_t code);

// >>texture helpers (backend_gl_texture.cpp)
// A new GL texture with filters, wraps and level 0, not registered; 0 on failure.
GLuint gl_make_texture_name(const qv_texture_desc* desc);
void gl_forget_texture_units(GLuint name);
void gl_bind_framebuffer(GLuint framebuffer);
// Clears pending GL errors so the next check sees only its own call's.
void gl_drain_errors(void);
// Deletes every GL object the tables hold (a simulated context loss).
void gl_delete_table_objects(void);

// Texture, sampler, framebuffer, pass and read-back entries of the table.
uint32_t gl_create_texture(const qv_texture_desc* desc);
void gl_delete_texture(uint32_t id);
void gl_update_texture(uint32_t id, uint32_t format, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       const void* data);
void gl_bind_texture(uint32_t id, uint32_t slot);
uint32_t gl_create_sampler(const qv_sampler_desc* desc);
void gl_delete_sampler(uint32_t id);
void gl_bind_sampler(uint32_t id, uint32_t slot);
uint32_t gl_create_framebuffer(const qv_render_target_desc* desc, uint32_t color_texture, uint32_t depth_texture);
void gl_delete_framebuffer(uint32_t id);
bool gl_resize_framebuffer(uint32_t id, const qv_render_target_desc* desc, uint32_t color_texture,
                           uint32_t depth_texture);
void gl_begin_pass(uint32_t framebuffer, const qv_pass_desc* pass, uint32_t width, uint32_t height);
void gl_end_pass(void);
bool gl_read_pixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination);
