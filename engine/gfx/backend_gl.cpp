// OpenGL 3.3 core backend: loading, default state and the state cache,
// capabilities, shaders and program linking with uniform reflection,
// buffers, attribute setup, draws, uniforms, GPU timing and the simulated
// context loss. Textures, samplers, framebuffers and read-back are in
// backend_gl_texture.cpp.
#include "engine/gfx/backend_gl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "engine/window/window.h"

// The one backend state, shared with the texture half. Its tables are sized from the limits given
// to gl_init, and the ids handed out for pipelines and buffers are slot index + 1, which leaves 0
// to mean none or failure.
gl_state g_gl;

static const char kTag[] = "gfx";

// >>mappings
GLenum gl_filter(uint32_t code) {
  switch (code) {
    case QV_FILTER_LINEAR: return GL_LINEAR;
    case QV_FILTER_NEAREST_MIPMAP_NEAREST: return GL_NEAREST_MIPMAP_NEAREST;
    case QV_FILTER_LINEAR_MIPMAP_NEAREST: return GL_LINEAR_MIPMAP_NEAREST;
    case QV_FILTER_NEAREST_MIPMAP_LINEAR: return GL_NEAREST_MIPMAP_LINEAR;
    case QV_FILTER_LINEAR_MIPMAP_LINEAR: return GL_LINEAR_MIPMAP_LINEAR;
    // Codes without a case of their own fall back to plain nearest filtering, which needs no
    // mipmaps.
    default: return GL_NEAREST;
  }
}

GLenum gl_wrap(uint32_t code) {
  if (code == QV_WRAP_REPEAT) return GL_REPEAT;
  if (code == QV_WRAP_MIRRORED_REPEAT) return GL_MIRRORED_REPEAT;
  return GL_CLAMP_TO_EDGE;
}

static GLenum gl_depth_func(uint32_t code) {
  if (code == QV_DEPTH_LESS_EQUAL) return GL_LEQUAL;
  if (code == QV_DEPTH_ALWAYS) return GL_ALWAYS;
  return GL_LESS;
}

static GLenum gl_blend_factor(uint32_t code) {
  switch (code) {
    case QV_BLEND_ZERO: return GL_ZERO;
    case QV_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case QV_BLEND_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
  }
}

typedef struct gl_vertex_format {
  GLint components;
  GLenum type;
  GLboolean normalized;
} gl_vertex_format;

static gl_vertex_format vertex_format(uint32_t format) {
  // Indexed directly by the format code, so the rows must keep the order of the vertex format
  // constants. A new format needs its row at the matching index and a larger bound in the test
  // below; codes past the table read as four floats.
  static const gl_vertex_format kFormats[16] = {
      {1, GL_FLOAT, GL_FALSE},          {2, GL_FLOAT, GL_FALSE},         {3, GL_FLOAT, GL_FALSE},
      {4, GL_FLOAT, GL_FALSE},          {1, GL_HALF_FLOAT, GL_FALSE},    {2, GL_HALF_FLOAT, GL_FALSE},
      {3, GL_HALF_FLOAT, GL_FALSE},     {4, GL_HALF_FLOAT, GL_FALSE},    {2, GL_SHORT, GL_FALSE},
      {2, GL_SHORT, GL_TRUE},           {2, GL_UNSIGNED_SHORT, GL_TRUE}, {4, GL_SHORT, GL_FALSE},
      {4, GL_SHORT, GL_TRUE},           {4, GL_UNSIGNED_BYTE, GL_FALSE}, {4, GL_UNSIGNED_BYTE, GL_TRUE},
      {4, GL_BYTE, GL_TRUE},
  };
  return format < 16 ? kFormats[format] : kFormats[QV_VERTEX_FLOAT4];
}

// >>default state
static void apply_default_state(void) {
  // The GL calls and the cache writes below describe the same state and must change together.
  // gl_bind_pipeline skips a call when the cache already holds the wanted value, so a default
  // changed on one side only would leave the wrong state active.
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0.0f, 0.0f);
  glActiveTexture(GL_TEXTURE0);
  GLuint framebuffer = g_gl.cache.framebuffer;  // not touched by the reset
  // This also forgets the current pipeline and the instance buffer. After a reset a pipeline must
  // be bound again before uniforms are set or vertex buffers are bound, because both look up the
  // current pipeline.
  memset(&g_gl.cache, 0, sizeof g_gl.cache);
  g_gl.cache.depth_write = true;
  g_gl.cache.depth_func = GL_LESS;
  g_gl.cache.blend_src = GL_ONE;
  g_gl.cache.blend_dst = GL_ZERO;
  g_gl.cache.framebuffer = framebuffer;
}

// >>timing operations
static void timing_gen(uint32_t count, uint32_t* ids) { glGenQueries((GLsizei)count, (GLuint*)ids); }
static void timing_del(uint32_t count, const uint32_t* ids) { glDeleteQueries((GLsizei)count, (const GLuint*)ids); }
static void timing_begin_query(uint32_t id) { glBeginQuery(GL_TIME_ELAPSED, id); }
static void timing_end_query(void) { glEndQuery(GL_TIME_ELAPSED); }
// Asks without waiting, whereas reading the result of an unfinished query makes the CPU wait for
// the GPU.
static bool timing_query_available(uint32_t id) {
  GLuint ready = 0;
  glGetQueryObjectuiv(id, GL_QUERY_RESULT_AVAILABLE, &ready);
  return ready != 0;
}
static uint64_t timing_query_result(uint32_t id) {
  GLuint64 ns = 0;
  glGetQueryObjectui64v(id, GL_QUERY_RESULT, &ns);
  return ns;
}
static void timing_push_group(uint32_t id, const char* message) {
  // A length of -1 tells GL that the message is null-terminated.
  glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, id, -1, message);
}
static void timing_pop_group(void) { glPopDebugGroup(); }

// Filled by position, so the order must match the members of qv_timing_ops.
static const qv_timing_ops kTimingOps = {
    timing_gen,           timing_del,         timing_begin_query, timing_end_query,
    timing_query_available, timing_query_result, timing_push_group, timing_pop_group,
};

// >>lifecycle
// The entry points come from the window's context, whichever window system made it.
static bool load_gl(void) {
  int version = gladLoadGL(qv_window_gl_proc_address);
  if (!version) return false;
  if (GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version) < 33) return false;
  g_gl.has_timer_queries = GLAD_GL_ARB_timer_query || GLAD_GL_VERSION_3_3;
  g_gl.has_debug_groups = GLAD_GL_KHR_debug != 0;
  return true;
}

// Also the cleanup path of a failed gl_init. Tables that were not allocated are null there, which
// free accepts, and `ready` is still false, so the timing state is not shut down before it was set
// up.
static void gl_shutdown(void) {
  if (g_gl.ready) qv_timing_shutdown(&g_gl.timing);
  free(g_gl.programs);
  free(g_gl.buffers);
  free(g_gl.textures);
  free(g_gl.framebuffers);
  memset(&g_gl, 0, sizeof g_gl);
}

static bool gl_init(const qv_gfx_desc* limits) {
  // Cleared first so that the failure path sees null tables and a false `ready`.
  memset(&g_gl, 0, sizeof g_gl);
  g_gl.limits = *limits;
  if (!load_gl()) return false;
  g_gl.programs = (gl_program*)calloc(limits->max_pipelines, sizeof(gl_program));
  g_gl.buffers = (gl_buffer*)calloc(limits->max_buffers, sizeof(gl_buffer));
  g_gl.textures = (GLuint*)calloc(limits->max_textures, sizeof(GLuint));
  g_gl.framebuffers = (gl_framebuffer*)calloc(limits->max_render_targets, sizeof(gl_framebuffer));
  if (!g_gl.programs || !g_gl.buffers || !g_gl.textures || !g_gl.framebuffers) {
    gl_shutdown();
    return false;
  }
  apply_default_state();
  qv_timing_init(&g_gl.timing, &kTimingOps, g_gl.has_timer_queries, g_gl.has_debug_groups);
  // Set last, once the tables, the default state and the timing are all in place.
  g_gl.ready = true;
  return true;
}

static bool gl_is_context_lost(void) { return g_gl.simulated_loss; }

static bool gl_restore(void) {
  // A test hook: with a count of 2, the next two restores fail and the third goes on to reload GL.
  if (g_gl.failing_restores) {
    --g_gl.failing_restores;
    return false;
  }
  // The function pointers are loaded again because they may differ in the new context.
  if (!load_gl()) return false;
  // The old names died with the old context.
  memset(g_gl.programs, 0, g_gl.limits.max_pipelines * sizeof(gl_program));
  memset(g_gl.buffers, 0, g_gl.limits.max_buffers * sizeof(gl_buffer));
  memset(g_gl.textures, 0, g_gl.limits.max_textures * sizeof(GLuint));
  memset(g_gl.framebuffers, 0, g_gl.limits.max_render_targets * sizeof(gl_framebuffer));
  // The framebuffer and the scissor are reset by hand here, since apply_default_state keeps the
  // cached framebuffer and does not touch the scissor.
  g_gl.cache.framebuffer = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  g_gl.scissor_enabled = false;
  apply_default_state();
  qv_timing_init(&g_gl.timing, &kTimingOps, g_gl.has_timer_queries, g_gl.has_debug_groups);
  return true;
}

static void gl_simulate_loss(bool lost, uint32_t failing_restores) {
  // Objects are deleted only on the change from present to lost. A repeated call with `lost` set
  // just replaces the count of failing restores, so nothing is deleted twice.
  if (lost && !g_gl.simulated_loss) {
    // What a real loss does to the objects: they are gone.
    gl_delete_table_objects();
    qv_timing_shutdown(&g_gl.timing);
  }
  g_gl.simulated_loss = lost;
  g_gl.failing_restores = failing_restores;
}

static void gl_frame_reset(void) { apply_default_state(); }
static void gl_frame_end(void) {}

static bool has_extension(int flag) { return flag != 0; }

static void gl_query_caps(qv_gfx_caps* caps) {
  GLint major = 0, minor = 0, max_size = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // Same folding as in load_gl, so 4.2 becomes 42. BPTC is core from 4.2 and ETC2 from 4.3, so
  // those versions count even when the extension is not listed; ASTC depends on the extension
  // alone.
  int v = major * 10 + minor;
  caps->astc_ldr = has_extension(GLAD_GL_KHR_texture_compression_astc_ldr);
  caps->bptc = has_extension(GLAD_GL_ARB_texture_compression_bptc) || v >= 42;
  caps->etc2 = has_extension(GLAD_GL_ARB_ES3_compatibility) || v >= 43;
  caps->float_render_targets = v >= 30;
  caps->max_texture_size = max_size > 0 ? (uint32_t)max_size : 0;
}

// >>shaders
static uint32_t gl_create_shader(uint32_t stage, const char* source) {
  GLuint shader = glCreateShader(stage == QV_SHADER_FRAGMENT ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
  if (!shader) return 0;
  // The version line is put in front here, and GLSL allows nothing but comments and white space
  // before it, so `source` must not bring its own. A non-zero result does not mean that the shader
  // compiled; gl_create_pipeline reports that by returning 0.
  const GLchar* sources[2] = {"#version 330 core\n", source};
  glShaderSource(shader, 2, sources, nullptr);
  // Compile errors surface at link time, where both logs are printed.
  glCompileShader(shader);
  return shader;
}

static void gl_delete_shader(uint32_t id) { glDeleteShader(id); }

// >>program link
// A log as lines: "<title>", then each non-empty line, then the final
// unterminated line.
static void print_log(const char* title, const char* text) {
  qv_log(QV_LOG_ERROR, kTag, "%s", title);
  const char* p = text;
  while (*p) {
    // For the text "a\n\nb" this logs the title, "a" and "b": the empty line is skipped, and the
    // last piece is logged by the branch without a newline.
    const char* nl = strchr(p, '\n');
    if (!nl) {
      qv_log(QV_LOG_ERROR, kTag, "%s", p);
      break;
    }
    if (nl > p) qv_log(QV_LOG_ERROR, kTag, "%.*s", (int)(nl - p), p);
    p = nl + 1;
  }
}

// Shared by the shader and program logs, so each must be printed before the next is fetched.
// Longer logs are cut to fit, with the terminator included.
static char g_info_log[8192];

static void print_shader_log(GLuint shader, const char* stage) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the terminator, so 1 means an empty log and 0 means none.
  if (length <= 1) return;
  glGetShaderInfoLog(shader, sizeof g_info_log, nullptr, g_info_log);
  char title[32];
  snprintf(title, sizeof title, "%s shader:", stage);
  print_log(title, g_info_log);
}

static void print_program_log(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return;
  glGetProgramInfoLog(program, sizeof g_info_log, nullptr, g_info_log);
  print_log("program link:", g_info_log);
}

static void reflect_uniforms(gl_program* p) {
  GLint count = 0;
  glGetProgramiv(p->program, GL_ACTIVE_UNIFORMS, &count);
  // Uniforms past the limit are not recorded, and setting them later has no effect because their
  // hash is not found.
  for (GLint j = 0; j < count && p->uniform_count < QV_GFX_MAX_UNIFORMS; ++j) {
    char name[64];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p->program, (GLuint)j, sizeof name, &length, &size, &type, name);
    if (length <= 0) continue;
    GLint location = glGetUniformLocation(p->program, name);
    // Uniforms inside blocks have no location; array names carry "[0]".
    if (location < 0) continue;
    // Hashed over the name without its terminator, which matches qv_hash32_str. An array is
    // therefore found under the hash of its name with "[0]" included.
    p->uniforms[p->uniform_count].name_hash = qv_hash32(name, (size_t)length);
    p->uniforms[p->uniform_count].location = location;
    ++p->uniform_count;
  }
}

static uint32_t gl_create_pipeline(const qv_pipeline_desc* desc, uint32_t vertex_shader, uint32_t fragment_shader,
                                   const qv_gfx_block_binding* blocks, uint32_t block_count) {
  GLuint program = glCreateProgram();
  if (!program) return 0;
  glAttachShader(program, vertex_shader);
  glAttachShader(program, fragment_shader);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    print_shader_log(vertex_shader, "vertex");
    print_shader_log(fragment_shader, "fragment");
    print_program_log(program);
    glDeleteProgram(program);
    return 0;
  }
  // Shaders stay owned by their handles; the program keeps what it needs.
  glDetachShader(program, vertex_shader);
  glDetachShader(program, fragment_shader);
  for (uint32_t i = 0; i < block_count; ++i) {
    GLuint index = glGetUniformBlockIndex(program, blocks[i].name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, blocks[i].binding);
  }
  uint32_t slot = 0;
  while (slot < g_gl.limits.max_pipelines && g_gl.programs[slot].program) ++slot;
  if (slot == g_gl.limits.max_pipelines) {
    glDeleteProgram(program);
    return 0;
  }
  gl_program* p = &g_gl.programs[slot];
  memset(p, 0, sizeof *p);
  p->program = program;
  glGenVertexArrays(1, &p->vertex_array);
  glBindVertexArray(p->vertex_array);
  for (uint32_t i = 0; i < desc->layout.attr_count; ++i) glEnableVertexAttribArray(desc->layout.attrs[i].location);
  for (uint32_t i = 0; i < desc->instance_layout.attr_count; ++i) {
    glEnableVertexAttribArray(desc->instance_layout.attrs[i].location);
    glVertexAttribDivisor(desc->instance_layout.attrs[i].location, 1);
  }
  glBindVertexArray(0);
  g_gl.cache.vertex_array = 0;
  p->depth_test = desc->depth_test;
  p->depth_write = desc->depth_write;
  p->depth_func = gl_depth_func(desc->depth_func);
  p->cull_mode = desc->cull_mode;
  p->blend = desc->blend_enabled;
  p->blend_src = gl_blend_factor(desc->blend_src);
  p->blend_dst = gl_blend_factor(desc->blend_dst);
  p->blend_keep_alpha = desc->blend_keep_alpha;
  p->polygon_offset = desc->polygon_offset_enabled;
  p->polygon_factor = desc->polygon_offset_factor;
  p->polygon_units = desc->polygon_offset_units;
  p->layout = desc->layout;
  p->instance_layout = desc->instance_layout;
  reflect_uniforms(p);
  return slot + 1;
}

static gl_program* program_at(uint32_t id) {
  // Gives null for id 0, for ids beyond the table and for emptied slots; the callers turn that
  // into a no-op or a zero result. An id whose slot has been filled again refers to the new
  // pipeline.
  return id >= 1 && id <= g_gl.limits.max_pipelines && g_gl.programs[id - 1].program ? &g_gl.programs[id - 1]
                                                                                      : nullptr;
}

static void gl_delete_pipeline(uint32_t id) {
  gl_program* p = program_at(id);
  if (!p) return;
  // GL may hand out a deleted name again. If the cache still held it, a new pipeline with the same
  // name would look already bound and its bind would be skipped.
  if (g_gl.cache.vertex_array == p->vertex_array) {
    glBindVertexArray(0);
    g_gl.cache.vertex_array = 0;
  }
  if (g_gl.cache.program == p->program) {
    glUseProgram(0);
    g_gl.cache.program = 0;
  }
  // The slot can be reused, so a pointer left here would apply another pipeline's layouts and
  // uniforms.
  if (g_gl.cache.current == p) g_gl.cache.current = nullptr;
  glDeleteVertexArrays(1, &p->vertex_array);
  glDeleteProgram(p->program);
  memset(p, 0, sizeof *p);
}

static uint32_t gl_pipeline_uniform_count(uint32_t id) {
  const gl_program* p = program_at(id);
  return p ? p->uniform_count : 0;
}

static void set_capability(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

static void gl_bind_pipeline(uint32_t id) {
  const gl_program* p = program_at(id);
  if (!p) return;
  gl_cache* c = &g_gl.cache;
  if (c->vertex_array != p->vertex_array) {
    glBindVertexArray(p->vertex_array);
    c->vertex_array = p->vertex_array;
    ++g_gl.counters.vertex_array_binds;
  }
  if (c->program != p->program) {
    glUseProgram(p->program);
    c->program = p->program;
    ++g_gl.counters.program_binds;
  }
  c->current = p;
  if (c->depth_test != p->depth_test) {
    set_capability(GL_DEPTH_TEST, p->depth_test);
    c->depth_test = p->depth_test;
  }
  if (p->depth_test && c->depth_func != p->depth_func) {
    glDepthFunc(p->depth_func);
    c->depth_func = p->depth_func;
  }
  if (c->depth_write != p->depth_write) {
    glDepthMask(p->depth_write ? GL_TRUE : GL_FALSE);
    c->depth_write = p->depth_write;
  }
  if (c->cull_mode != p->cull_mode) {
    if (p->cull_mode == QV_CULL_NONE) {
      glDisable(GL_CULL_FACE);
    } else {
      if (c->cull_mode == QV_CULL_NONE) glEnable(GL_CULL_FACE);
      glCullFace(p->cull_mode == QV_CULL_FRONT ? GL_FRONT : GL_BACK);
    }
    c->cull_mode = p->cull_mode;
  }
  if (c->blend != p->blend) {
    set_capability(GL_BLEND, p->blend);
    c->blend = p->blend;
  }
  if (p->blend && (c->blend_src != p->blend_src || c->blend_dst != p->blend_dst ||
                   c->blend_keep_alpha != p->blend_keep_alpha)) {
    if (p->blend_keep_alpha)
      glBlendFuncSeparate(p->blend_src, p->blend_dst, GL_ZERO, GL_ONE);
    else
      glBlendFunc(p->blend_src, p->blend_dst);
    c->blend_src = p->blend_src;
    c->blend_dst = p->blend_dst;
    c->blend_keep_alpha = p->blend_keep_alpha;
  }
  if (c->polygon_offset != p->polygon_offset) {
    set_capability(GL_POLYGON_OFFSET_FILL, p->polygon_offset);
    c->polygon_offset = p->polygon_offset;
  }
  if (p->polygon_offset && (c->polygon_factor != p->polygon_factor || c->polygon_units != p->polygon_units)) {
    glPolygonOffset(p->polygon_factor, p->polygon_units);
    c->polygon_factor = p->polygon_factor;
    c->polygon_units = p->polygon_units;
  }
}

// >>buffers
static GLenum buffer_target(uint32_t type) {
  if (type == QV_BUFFER_INDEX) return GL_ELEMENT_ARRAY_BUFFER;
  if (type == QV_BUFFER_UNIFORM) return GL_UNIFORM_BUFFER;
  return GL_ARRAY_BUFFER;
}

static GLenum buffer_usage(uint32_t usage) {
  if (usage == QV_USAGE_DYNAMIC) return GL_DYNAMIC_DRAW;
  if (usage == QV_USAGE_STREAM) return GL_STREAM_DRAW;
  return GL_STATIC_DRAW;
}

static gl_buffer* buffer_at(uint32_t id) {
  // Same id rule as program_at, with a zero GL name marking a free slot.
  return id >= 1 && id <= g_gl.limits.max_buffers && g_gl.buffers[id - 1].name ? &g_gl.buffers[id - 1] : nullptr;
}

static uint32_t gl_create_buffer(const qv_buffer_desc* desc) {
  uint32_t slot = 0;
  while (slot < g_gl.limits.max_buffers && g_gl.buffers[slot].name) ++slot;
  if (slot == g_gl.limits.max_buffers) return 0;
  GLuint name = 0;
  glGenBuffers(1, &name);
  if (!name) return 0;
  GLenum target = buffer_target(desc->type);
  glBindBuffer(target, name);
  // With null data GL reserves the storage and leaves its contents undefined.
  glBufferData(target, desc->size, desc->data, buffer_usage(desc->usage));
  g_gl.buffers[slot].name = name;
  // Kept so that updates bind the buffer to the same target it was created on.
  g_gl.buffers[slot].target = target;
  return slot + 1;
}

static void gl_delete_buffer(uint32_t id) {
  gl_buffer* b = buffer_at(id);
  if (!b) return;
  // Forgetting the name makes a later gl_set_instance_offset stop with an error instead of binding
  // a deleted buffer.
  if (g_gl.cache.instance_buffer == b->name) g_gl.cache.instance_buffer = 0;
  glDeleteBuffers(1, &b->name);
  memset(b, 0, sizeof *b);
}

static void gl_update_buffer(uint32_t id, const void* data, uint32_t size) {
  gl_buffer* b = buffer_at(id);
  if (!b) return;
  glBindBuffer(b->target, b->name);
  // Writes from the start of the buffer and cannot grow it; GL rejects a size beyond the current
  // storage with an error.
  glBufferSubData(b->target, 0, size, data);
}

static void gl_orphan_buffer(uint32_t id, const void* data, uint32_t size) {
  gl_buffer* b = buffer_at(id);
  if (!b) return;
  glBindBuffer(b->target, b->name);
  // Respecifying the whole store lets the driver provide fresh memory while earlier draws still
  // read the old one. The buffer is then exactly `size` bytes, and its usage hint becomes dynamic
  // whatever it was at creation.
  glBufferData(b->target, size, data, GL_DYNAMIC_DRAW);
}

static void point_attributes(const qv_vertex_layout* layout, uint32_t base_offset) {
  for (uint32_t i = 0; i < layout->attr_count; ++i) {
    const qv_vertex_attr* a = &layout->attrs[i];
    gl_vertex_format f = vertex_format(a->format);
    // With a buffer bound, GL takes the pointer argument as a byte offset. For a stride of 64,
    // starting at instance 10 means a base of 640, and an attribute at offset 16 is then read from
    // byte 656.
    uintptr_t offset = (uintptr_t)base_offset + a->offset;
    // Captures the buffer now bound to GL_ARRAY_BUFFER and stores it in the bound vertex array, so
    // callers bind the buffer first. Integer formats reach the shader as floats, scaled to the
    // unit range only when normalized.
    glVertexAttribPointer(a->location, f.components, f.type, f.normalized, layout->stride, (const void*)offset);
  }
}

static void gl_bind_vertex_buffer(uint32_t id) {
  gl_buffer* b = buffer_at(id);
  glBindBuffer(GL_ARRAY_BUFFER, b ? b->name : 0);
  // The layout comes from the current pipeline, so the pipeline must be bound first. Without one
  // the buffer is bound but no attribute points at it.
  if (b && g_gl.cache.current) point_attributes(&g_gl.cache.current->layout, 0);
}

static void gl_bind_index_buffer(uint32_t id) {
  gl_buffer* b = buffer_at(id);
  // The index buffer binding belongs to the bound vertex array, so this too must follow the
  // pipeline bind and is remembered per pipeline.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b ? b->name : 0);
}

static void gl_bind_instance_buffer(uint32_t id) {
  gl_buffer* b = buffer_at(id);
  glBindBuffer(GL_ARRAY_BUFFER, b ? b->name : 0);
  // Remembered so that gl_set_instance_offset can repoint the attributes without being given the
  // id again.
  g_gl.cache.instance_buffer = b ? b->name : 0;
  if (b && g_gl.cache.current) point_attributes(&g_gl.cache.current->instance_layout, 0);
}

static void gl_set_instance_offset(uint32_t byte_offset) {
  if (!g_gl.cache.instance_buffer) qv_fatal("qv_gfx_set_instance_offset", "no instance buffer bound");
  // Bound again because a vertex buffer may have taken GL_ARRAY_BUFFER since, and the pointers
  // would then refer to that one.
  glBindBuffer(GL_ARRAY_BUFFER, g_gl.cache.instance_buffer);
  if (g_gl.cache.current) point_attributes(&g_gl.cache.current->instance_layout, byte_offset);
}

static void gl_bind_uniform_buffer(uint32_t id, uint32_t binding) {
  gl_buffer* b = buffer_at(id);
  // An unknown id binds 0, which clears the binding point.
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, b ? b->name : 0);
}

static void gl_set_uniform_block(uint32_t pipeline, const char* name, uint32_t binding) {
  const gl_program* p = program_at(pipeline);
  if (!p) return;
  GLuint index = glGetUniformBlockIndex(p->program, name);
  if (index != GL_INVALID_INDEX) glUniformBlockBinding(p->program, index, binding);
}

// >>draws
static GLenum index_gl_type(uint32_t index_type) { return index_type == QV_INDEX_U32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT; }
static uintptr_t index_offset(uint32_t first_index, uint32_t index_type) {
  // Turns an index position into bytes: first index 6 is byte 12 for 16-bit and byte 24 for 32-bit
  // indices. Widened before multiplying, so that large positions do not wrap at 32 bits on 64-bit
  // targets.
  return (uintptr_t)first_index * (index_type == QV_INDEX_U32 ? 4u : 2u);
}

static void gl_draw(uint32_t first_vertex, uint32_t vertex_count) {
  glDrawArrays(GL_TRIANGLES, (GLint)first_vertex, (GLsizei)vertex_count);
}

static void gl_draw_instanced(uint32_t first_vertex, uint32_t vertex_count, uint32_t instance_count) {
  glDrawArraysInstanced(GL_TRIANGLES, (GLint)first_vertex, (GLsizei)vertex_count, (GLsizei)instance_count);
}

static void gl_draw_indexed(uint32_t first_index, uint32_t index_count, uint32_t index_type) {
  // The last argument is a byte offset into the bound index buffer, not an address, so an index
  // buffer must be bound.
  glDrawElements(GL_TRIANGLES, (GLsizei)index_count, index_gl_type(index_type),
                 (const void*)index_offset(first_index, index_type));
}

static void gl_draw_indexed_instanced(uint32_t first_index, uint32_t index_count, uint32_t index_type,
                                      uint32_t instance_count) {
  glDrawElementsInstanced(GL_TRIANGLES, (GLsizei)index_count, index_gl_type(index_type),
                          (const void*)index_offset(first_index, index_type), (GLsizei)instance_count);
}

static void gl_set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) { glViewport(x, y, width, height); }
static void gl_set_scissor(int32_t x, int32_t y, int32_t width, int32_t height) { glScissor(x, y, width, height); }
static void gl_enable_scissor(bool enabled) {
  set_capability(GL_SCISSOR_TEST, enabled);
  // Held outside the cache, so apply_default_state neither changes the scissor nor loses track of
  // it.
  g_gl.scissor_enabled = enabled;
}

// >>uniforms
static GLint uniform_location(uint32_t name_hash) {
  // Searches only the current pipeline, so a pipeline must be bound before its uniforms are set.
  // The values are stored in the GL program and stay there when another pipeline is bound.
  const gl_program* p = g_gl.cache.current;
  if (!p) return -1;
  for (uint32_t i = 0; i < p->uniform_count; ++i)
    if (p->uniforms[i].name_hash == name_hash) return p->uniforms[i].location;
  return -1;
}

static void gl_set_uniform_mat4(uint32_t name_hash, const float* m16) {
  GLint loc = uniform_location(name_hash);
  // Location 0 is valid, so only negative values are skipped; a name the shader does not use is
  // ignored silently. The matrix is passed without transposing, so m16 must be in column order.
  if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, m16);
}

static void gl_set_uniform_vec4(uint32_t name_hash, const float* v4) {
  GLint loc = uniform_location(name_hash);
  if (loc >= 0) glUniform4fv(loc, 1, v4);
}

static void gl_set_uniform_float(uint32_t name_hash, float value) {
  GLint loc = uniform_location(name_hash);
  if (loc >= 0) glUniform1f(loc, value);
}

static void gl_set_uniform_int(uint32_t name_hash, int32_t value) {
  GLint loc = uniform_location(name_hash);
  if (loc >= 0) glUniform1i(loc, value);
}

static void gl_set_constant_attrib(uint32_t location, float x, float y, float z, float w) {
  // GL reads this value only for a location whose array is disabled. gl_create_pipeline enables
  // the locations of both layouts, so it takes effect for those that neither layout lists.
  glVertexAttrib4f(location, x, y, z, w);
}

// >>gpu timing
static bool gl_timing_available(void) { return g_gl.timing.queries_available; }
static void gl_timing_begin(const char* name) { qv_timing_begin(&g_gl.timing, name); }
static void gl_timing_end(void) { qv_timing_end(&g_gl.timing); }
static bool gl_timing_read(const char* name, uint64_t* ns) { return qv_timing_read(&g_gl.timing, name, ns); }
static void gl_timing_enable(bool enabled) { qv_timing_set_enabled(&g_gl.timing, enabled); }
static void gl_timing_reset(void) { qv_timing_context_lost(&g_gl.timing); }

// >>counters
static qv_gfx_backend_counters gl_get_counters(void) { return g_gl.counters; }
// gl_bind_pipeline raises the counters only when it really issues a bind, so binds saved by the
// cache do not show up in them.
static void gl_reset_counters(void) { memset(&g_gl.counters, 0, sizeof g_gl.counters); }

// The only route from the graphics layer to the static functions above: a new operation must be
// entered here, or its pointer stays null.
static const qv_gfx_backend kGlBackend = {
    .init = gl_init,
    .shutdown = gl_shutdown,
    .is_context_lost = gl_is_context_lost,
    .restore = gl_restore,
    .frame_reset = gl_frame_reset,
    .frame_end = gl_frame_end,
    .query_caps = gl_query_caps,
    .simulate_loss = gl_simulate_loss,
    .create_shader = gl_create_shader,
    .delete_shader = gl_delete_shader,
    .create_pipeline = gl_create_pipeline,
    .delete_pipeline = gl_delete_pipeline,
    .bind_pipeline = gl_bind_pipeline,
    .pipeline_uniform_count = gl_pipeline_uniform_count,
    .create_buffer = gl_create_buffer,
    .delete_buffer = gl_delete_buffer,
    .update_buffer = gl_update_buffer,
    .orphan_buffer = gl_orphan_buffer,
    .bind_vertex_buffer = gl_bind_vertex_buffer,
    .bind_index_buffer = gl_bind_index_buffer,
    .bind_instance_buffer = gl_bind_instance_buffer,
    .set_instance_offset = gl_set_instance_offset,
    .bind_uniform_buffer = gl_bind_uniform_buffer,
    .set_uniform_block = gl_set_uniform_block,
    .create_texture = gl_create_texture,
    .delete_texture = gl_delete_texture,
    .update_texture = gl_update_texture,
    .bind_texture = gl_bind_texture,
    .create_sampler = gl_create_sampler,
    .delete_sampler = gl_delete_sampler,
    .bind_sampler = gl_bind_sampler,
    .create_framebuffer = gl_create_framebuffer,
    .delete_framebuffer = gl_delete_framebuffer,
    .resize_framebuffer = gl_resize_framebuffer,
    .begin_pass = gl_begin_pass,
    .end_pass = gl_end_pass,
    .draw = gl_draw,
    .draw_instanced = gl_draw_instanced,
    .draw_indexed = gl_draw_indexed,
    .draw_indexed_instanced = gl_draw_indexed_instanced,
    .set_viewport = gl_set_viewport,
    .set_scissor = gl_set_scissor,
    .enable_scissor = gl_enable_scissor,
    .set_uniform_mat4 = gl_set_uniform_mat4,
    .set_uniform_vec4 = gl_set_uniform_vec4,
    .set_uniform_float = gl_set_uniform_float,
    .set_uniform_int = gl_set_uniform_int,
    .set_constant_attrib = gl_set_constant_attrib,
    .read_pixels = gl_read_pixels,
    .timing_available = gl_timing_available,
    .timing_begin = gl_timing_begin,
    .timing_end = gl_timing_end,
    .timing_read = gl_timing_read,
    .timing_enable = gl_timing_enable,
    .timing_reset = gl_timing_reset,
    .get_counters = gl_get_counters,
    .reset_counters = gl_reset_counters,
};

const qv_gfx_backend* qv_gfx_backend_gl(void) { return &kGlBackend; }

// >>simulated loss
void gl_delete_table_objects(void) {
  // Everything is unbound first because GL only marks a program for deletion while it is in use,
  // and would keep it alive until it is replaced.
  gl_bind_framebuffer(0);
  glBindVertexArray(0);
  glUseProgram(0);
  for (uint32_t i = 0; i < g_gl.limits.max_pipelines; ++i) {
    // Deleting leaves holes in the table, so the loop skips empty slots and runs to the limit
    // rather than stopping at the first one. The names stay in the tables afterwards; gl_restore
    // clears them.
    if (!g_gl.programs[i].program) continue;
    glDeleteVertexArrays(1, &g_gl.programs[i].vertex_array);
    glDeleteProgram(g_gl.programs[i].program);
  }
  for (uint32_t i = 0; i < g_gl.limits.max_buffers; ++i)
    if (g_gl.buffers[i].name) glDeleteBuffers(1, &g_gl.buffers[i].name);
  for (uint32_t i = 0; i < g_gl.limits.max_textures; ++i)
    if (g_gl.textures[i]) glDeleteTextures(1, &g_gl.textures[i]);
  for (uint32_t i = 0; i < g_gl.limits.max_render_targets; ++i) {
    gl_framebuffer* f = &g_gl.framebuffers[i];
    // The two names are tested separately, since an entry may hold a framebuffer without a
    // renderbuffer.
    if (f->renderbuffer) glDeleteRenderbuffers(1, &f->renderbuffer);
    if (f->framebuffer) glDeleteFramebuffers(1, &f->framebuffer);
  }
}
