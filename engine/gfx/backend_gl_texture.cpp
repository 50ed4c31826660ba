// OpenGL backend: textures, samplers, framebuffers (render targets and
// their resize), passes and read-back.
#include <string.h>

#include "engine/gfx/backend_gl.h"
#include "engine/log/log.h"

// Turns texture, sampler and render target descriptions into GL objects, and runs the clears and
// read-back around them. Texture and framebuffer ids resolve through the tables in g_gl, while
// sampler ids go straight to GL. Texture and framebuffer binds are skipped when g_gl.cache already
// shows the wanted name, so code that binds or deletes a texture directly must also reset the
// matching cache entry. New framebuffers are built and checked before a table entry changes, which
// lets a failed create or resize leave the tables as they were.
static const char kTag[] = "gfx";

// >>pixel formats
typedef struct gl_pixel_format {
  GLint internal_format;
  GLenum format;
  GLenum type;
  GLint alignment;
  uint32_t bytes_per_pixel;  // of the upload
} gl_pixel_format;

static gl_pixel_format pixel_format(uint32_t format) {
  static const gl_pixel_format kFormats[11] = {
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4},  // 0: unused
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4},
      {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 1, 3},
      {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 1, 2},
      {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1},
      {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, 8},
      {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 4, 4},
      {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 16},
      {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 4, 2},
      {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 4},
      {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, 4},
  };
  return format <= 10 ? kFormats[format] : kFormats[0];
}

void gl_drain_errors(void) {
  // Bounded: a lost context may keep reporting an error.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// >>textures
void gl_forget_texture_units(GLuint name) {
  // GL may hand a deleted name out again. A stale entry would then make gl_bind_texture take the
  // new texture for one already bound and skip the bind, so this runs before a table texture is
  // deleted.
  for (uint32_t u = 0; u < QV_GFX_MAX_TEXTURE_SLOTS; ++u)
    if (g_gl.cache.unit_texture[u] == name) g_gl.cache.unit_texture[u] = 0;
}

GLuint gl_make_texture_name(const qv_texture_desc* desc) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  g_gl.cache.unit_texture[g_gl.cache.active_unit] = 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)gl_filter(desc->min_filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)gl_filter(desc->mag_filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)gl_wrap(desc->wrap_u));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)gl_wrap(desc->wrap_v));
  gl_pixel_format f = pixel_format(desc->format);
  gl_drain_errors();
  if (f.alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, f.alignment);
  glTexImage2D(GL_TEXTURE_2D, 0, f.internal_format, desc->width, desc->height, 0, f.format, f.type, desc->data);
  if (desc->generate_mipmaps && desc->data_has_mip_levels) {
    // The levels follow one another in the data.
    const uint8_t* level_data = (const uint8_t*)desc->data;
    uint32_t w = desc->width, h = desc->height;
    for (uint32_t level = 1, n = qv_gfx_full_mip_count(w, h); level < n; ++level) {
      level_data += (size_t)w * h * f.bytes_per_pixel;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
      glTexImage2D(GL_TEXTURE_2D, (GLint)level, f.internal_format, (GLsizei)w, (GLsizei)h, 0, f.format, f.type,
                   level_data);
    }
  }
  if (f.alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    qv_log(QV_LOG_ERROR, kTag, "glTexImage2D failed: GL error 0x%04X", (unsigned)error);
    glDeleteTextures(1, &name);
    return 0;
  }
  if (desc->generate_mipmaps && desc->data && !desc->data_has_mip_levels) glGenerateMipmap(GL_TEXTURE_2D);
  return name;
}

// Takes the first free slot, so ids of deleted textures are reused. Slot 0 becomes id 1, which
// keeps 0 free to mean failure. A full table is detected before any GL object is made.
uint32_t gl_create_texture(const qv_texture_desc* desc) {
  uint32_t slot = 0;
  while (slot < g_gl.limits.max_textures && g_gl.textures[slot]) ++slot;
  if (slot == g_gl.limits.max_textures) return 0;
  GLuint name = gl_make_texture_name(desc);
  if (!name) return 0;
  g_gl.textures[slot] = name;
  return slot + 1;
}

// Returns 0 for id 0, for ids past the table and for empty slots, so callers need a single test.
static GLuint texture_name(uint32_t id) {
  return id >= 1 && id <= g_gl.limits.max_textures ? g_gl.textures[id - 1] : 0;
}

void gl_delete_texture(uint32_t id) {
  GLuint name = texture_name(id);
  if (!name) return;
  gl_forget_texture_units(name);
  glDeleteTextures(1, &name);
  g_gl.textures[id - 1] = 0;
}

// The format decides how data is read and is not compared with the one the texture was created
// with. Just level 0 is written; mipmaps are not rebuilt here.
void gl_update_texture(uint32_t id, uint32_t format, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       const void* data) {
  GLuint name = texture_name(id);
  if (!name) return;
  gl_pixel_format f = pixel_format(format);
  glBindTexture(GL_TEXTURE_2D, name);
  if (f.alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, f.alignment);
  glTexSubImage2D(GL_TEXTURE_2D, 0, (GLint)x, (GLint)y, (GLsizei)width, (GLsizei)height, f.format, f.type, data);
  if (f.alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The upload replaced whatever the active unit held, so its entry is reset and the next
  // gl_bind_texture on that unit reaches GL.
  g_gl.cache.unit_texture[g_gl.cache.active_unit] = 0;
}

// An unknown id resolves to 0 and unbinds the slot. The slot indexes the cache unchecked, so it
// must be below QV_GFX_MAX_TEXTURE_SLOTS.
void gl_bind_texture(uint32_t id, uint32_t slot) {
  GLuint name = texture_name(id);
  // A cleared cache entry (0) means "unknown", so binding 0 is always issued.
  if (name && g_gl.cache.unit_texture[slot] == name) return;
  // glBindTexture acts on the active unit, so the unit has to be switched first. Tracking it here
  // also tells the create and update paths which cache entry they disturb.
  if (g_gl.cache.active_unit != slot) {
    glActiveTexture(GL_TEXTURE0 + slot);
    g_gl.cache.active_unit = slot;
  }
  glBindTexture(GL_TEXTURE_2D, name);
  g_gl.cache.unit_texture[slot] = name;
  ++g_gl.counters.texture_binds;
}

// >>samplers
uint32_t gl_create_sampler(const qv_sampler_desc* desc) {
  GLuint name = 0;
  glGenSamplers(1, &name);
  if (!name) return 0;
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, (GLint)gl_filter(desc->min_filter));
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, (GLint)gl_filter(desc->mag_filter));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, (GLint)gl_wrap(desc->wrap_u));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, (GLint)gl_wrap(desc->wrap_v));
  // With comparison off the sampler returns stored values; with it on, GL compares the reference
  // coordinate with the texel. Every code other than NONE and LESS becomes GL_LEQUAL.
  if (desc->compare == QV_COMPARE_NONE) {
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  } else {
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, desc->compare == QV_COMPARE_LESS ? GL_LESS : GL_LEQUAL);
  }
  return name;
}

// Sampler ids are GL names with no table behind them. GL ignores 0 here, and the copy exists
// because the call wants an address.
void gl_delete_sampler(uint32_t id) {
  GLuint name = id;
  glDeleteSamplers(1, &name);
}

// Not cached, so each call reaches GL. Binding 0 makes the unit use the texture's own filters and
// wraps again.
void gl_bind_sampler(uint32_t id, uint32_t slot) { glBindSampler(slot, id); }

// >>framebuffers
void gl_bind_framebuffer(GLuint framebuffer) {
  if (g_gl.cache.framebuffer == framebuffer) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  g_gl.cache.framebuffer = framebuffer;
  // Counts real binds, not requests. Creating a target while 0 is bound adds two: one to the new
  // framebuffer and one back.
  ++g_gl.counters.framebuffer_binds;
}

static void delete_renderbuffer(GLuint renderbuffer) {
  if (!renderbuffer) return;
  glDeleteRenderbuffers(1, &renderbuffer);
  ++g_gl.counters.renderbuffers_deleted;
}

// A complete framebuffer over the given GL textures; the framebuffer bound
// before is bound again in every case.
static bool build_framebuffer(const qv_render_target_desc* desc, GLuint color, GLuint depth_texture,
                              GLuint* out_framebuffer, GLuint* out_renderbuffer) {
  // Saved so that a target created or resized in the middle of a pass does not redirect the
  // drawing that follows.
  GLuint previous = g_gl.cache.framebuffer;
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  if (!framebuffer) return false;
  gl_bind_framebuffer(framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  GLuint renderbuffer = 0;
  if (desc->depth_mode == QV_DEPTH_MODE_TEXTURE) {
    if (!depth_texture) {
      // Rebinding before the delete keeps the cache right: GL itself falls back to 0 when the
      // bound framebuffer is deleted, and the cache would not notice.
      gl_bind_framebuffer(previous);
      glDeleteFramebuffers(1, &framebuffer);
      return false;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_texture, 0);
  } else if (desc->depth_mode == QV_DEPTH_MODE_RENDERBUFFER) {
    glGenRenderbuffers(1, &renderbuffer);
    ++g_gl.counters.renderbuffers_created;
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Renderbuffer storage takes a sized format such as GL_DEPTH_COMPONENT24, which is the
    // internal format column of the table.
    glRenderbufferStorage(GL_RENDERBUFFER, (GLenum)pixel_format(desc->depth_format).internal_format, desc->width,
                          desc->height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
  }
  // The status belongs to the currently bound framebuffer, so it must be read before the previous
  // one is bound again.
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  gl_bind_framebuffer(previous);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    qv_log(QV_LOG_ERROR, kTag, "render target incomplete: GL status 0x%04X", (unsigned)status);
    delete_renderbuffer(renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
    return false;
  }
  *out_framebuffer = framebuffer;
  *out_renderbuffer = renderbuffer;
  return true;
}

// An entry counts as used when its framebuffer name is nonzero. The pointer leads into the table,
// so changes through it are permanent.
static gl_framebuffer* framebuffer_at(uint32_t id) {
  return id >= 1 && id <= g_gl.limits.max_render_targets && g_gl.framebuffers[id - 1].framebuffer
             ? &g_gl.framebuffers[id - 1]
             : nullptr;
}

uint32_t gl_create_framebuffer(const qv_render_target_desc* desc, uint32_t color_texture, uint32_t depth_texture) {
  uint32_t slot = 0;
  while (slot < g_gl.limits.max_render_targets && g_gl.framebuffers[slot].framebuffer) ++slot;
  if (slot == g_gl.limits.max_render_targets) return 0;
  GLuint color = texture_name(color_texture);
  if (!color) return 0;
  GLuint framebuffer = 0, renderbuffer = 0;
  // A depth id of 0 or an unknown one resolves to 0, which build_framebuffer refuses only in
  // texture depth mode.
  if (!build_framebuffer(desc, color, texture_name(depth_texture), &framebuffer, &renderbuffer)) return 0;
  gl_framebuffer* f = &g_gl.framebuffers[slot];
  f->framebuffer = framebuffer;
  f->renderbuffer = renderbuffer;
  f->width = desc->width;
  f->height = desc->height;
  return slot + 1;
}

void gl_delete_framebuffer(uint32_t id) {
  gl_framebuffer* f = framebuffer_at(id);
  if (!f) return;
  // Moves to the default framebuffer first, so the cache never keeps a deleted name that GL might
  // reuse. The attached textures stay alive and are deleted through their own ids.
  if (g_gl.cache.framebuffer == f->framebuffer) gl_bind_framebuffer(0);
  delete_renderbuffer(f->renderbuffer);
  glDeleteFramebuffers(1, &f->framebuffer);
  memset(f, 0, sizeof *f);
}

// Swaps a new GL texture into a table entry, deleting the old one.
static void replace_texture(uint32_t id, GLuint name) {
  GLuint old = texture_name(id);
  if (old) {
    gl_forget_texture_units(old);
    glDeleteTextures(1, &old);
  }
  // The id stays the same while the GL name behind it changes, so holders of the id need no
  // update. The index is unchecked, so the caller must have validated the id.
  g_gl.textures[id - 1] = name;
}

// Builds the full set of new objects first and swaps them in last. Until the first replace_texture
// call a failure deletes the new objects and returns false, with the old target still usable at
// its old size. Ids stay the same throughout.
bool gl_resize_framebuffer(uint32_t id, const qv_render_target_desc* desc, uint32_t color_texture,
                           uint32_t depth_texture) {
  gl_framebuffer* f = framebuffer_at(id);
  if (!f || !texture_name(color_texture)) return false;
  bool depth_mode_texture = desc->depth_mode == QV_DEPTH_MODE_TEXTURE;
  if (depth_mode_texture && !texture_name(depth_texture)) return false;
  qv_texture_desc cd = qv_gfx_render_target_texture_desc(desc, false);
  GLuint color = gl_make_texture_name(&cd);
  if (!color) return false;
  GLuint depth = 0;
  if (depth_mode_texture) {
    qv_texture_desc dd = qv_gfx_render_target_texture_desc(desc, true);
    depth = gl_make_texture_name(&dd);
    if (!depth) {
      glDeleteTextures(1, &color);
      return false;
    }
  }
  GLuint framebuffer = 0, renderbuffer = 0;
  if (!build_framebuffer(desc, color, depth, &framebuffer, &renderbuffer)) {
    glDeleteTextures(1, &color);
    if (depth) glDeleteTextures(1, &depth);
    return false;
  }
  replace_texture(color_texture, color);
  if (depth) replace_texture(depth_texture, depth);
  // Read before the entry is overwritten, because afterwards the old name is no longer in f to
  // compare with.
  bool was_bound = g_gl.cache.framebuffer == f->framebuffer;
  GLuint old_framebuffer = f->framebuffer;
  GLuint old_renderbuffer = f->renderbuffer;
  f->framebuffer = framebuffer;
  f->renderbuffer = renderbuffer;
  f->width = desc->width;
  f->height = desc->height;
  // Done before the old framebuffer is deleted, so an open pass continues on the new one and the
  // cache does not point at a dead name.
  if (was_bound) gl_bind_framebuffer(framebuffer);
  delete_renderbuffer(old_renderbuffer);
  glDeleteFramebuffers(1, &old_framebuffer);
  return true;
}

// >>passes
void gl_begin_pass(uint32_t framebuffer, const qv_pass_desc* pass, uint32_t width, uint32_t height) {
  const gl_framebuffer* f = framebuffer_at(framebuffer);
  // Id 0, or one with no live entry, selects the default framebuffer. The viewport comes from the
  // arguments, not from the entry's stored size.
  gl_bind_framebuffer(f ? f->framebuffer : 0);
  glViewport(0, 0, (GLsizei)width, (GLsizei)height);
  glClearColor(pass->clear_color[0], pass->clear_color[1], pass->clear_color[2], pass->clear_color[3]);
  glClearDepth(pass->clear_depth);
  // Every pass starts fully cleared, whatever the depth mask and scissor say.
  if (!g_gl.cache.depth_write) glDepthMask(GL_TRUE);
  if (g_gl.scissor_enabled) glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (g_gl.scissor_enabled) glEnable(GL_SCISSOR_TEST);
  // The mask and scissor return to what the cache and scissor_enabled record, so neither needs
  // updating.
  if (!g_gl.cache.depth_write) glDepthMask(GL_FALSE);
}

void gl_end_pass(void) {
  // Leaves the default framebuffer bound, which costs no GL call if the pass was already drawing
  // to it.
  if (g_gl.cache.framebuffer != 0) gl_bind_framebuffer(0);
}

// >>read-back
bool gl_read_pixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) {
  // RGBA bytes make each row width * 4 long, so alignment 4 adds no padding and destination needs
  // width * height * 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // The result below rests on glGetError, so older errors must be gone first.
  gl_drain_errors();
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
  return glGetError() == GL_NO_ERROR;
}
