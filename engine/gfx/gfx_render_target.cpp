// Graphics front end: render targets (a colour texture, an optional depth
// renderbuffer or depth texture, a framebuffer), their resize, and their
// rebuild after a context restore.
#include <string.h>

#include "engine/core/core.h"
#include "engine/gfx/gfx_internal.h"
#include "engine/log/log.h"

// Builds each render target from textures made through the normal texture path plus a backend
// framebuffer, with one record per pool slot. A target and its texture handles keep their values
// through a resize or a context loss; only the backend ids and the recorded sizes change. While
// the context is lost, targets can still be made, resized and destroyed, but they have no
// framebuffer and count as unusable. The loss step forgets the framebuffer ids, and the restore
// step rebuilds each live target from its recorded description, so that description must hold the
// wanted size.
static const char kTag[] = "gfx";

// >>lookups
static qv_gfx_render_target_rec* target_at(qv_render_target target, const char* function) {
  // Destroy and resize treat a stale handle as a caller error and stop here, whereas the queries
  // use target_lookup and answer with an empty value.
  if (!qv_pool_valid(&g_gfx.render_targets, target.id)) qv_fatal(function, "invalid render target handle");
  return &g_gfx.render_target_rec[qv_pool_index(target.id)];
}

// Gives null for a stale or zero handle, so the queries can be called on a target that is already
// gone.
static qv_gfx_render_target_rec* target_lookup(qv_render_target target) {
  return qv_pool_valid(&g_gfx.render_targets, target.id) ? &g_gfx.render_target_rec[qv_pool_index(target.id)]
                                                          : nullptr;
}

// A target without a depth texture has depth handle 0, which fails the pool check and becomes
// backend id 0, the value the framebuffer calls expect for no depth texture.
static uint32_t texture_backend_of(qv_texture texture) {
  return qv_pool_valid(&g_gfx.textures, texture.id) ? g_gfx.texture_backend[qv_pool_index(texture.id)] : 0;
}

qv_texture_desc qv_gfx_render_target_texture_desc(const qv_render_target_desc* desc, bool depth) {
  qv_texture_desc t;
  // Zeroing leaves no pixel data and no mipmap generation, which the texture checks require for
  // depth formats.
  memset(&t, 0, sizeof t);
  t.width = desc->width;
  t.height = desc->height;
  // Null when the description comes from a target's record, because the record drops the label.
  t.label = desc->label;
  if (depth) {
    t.format = desc->depth_format;
    t.min_filter = desc->depth_min_filter;
    t.mag_filter = desc->depth_mag_filter;
    t.wrap_u = desc->depth_wrap_u;
    t.wrap_v = desc->depth_wrap_v;
  } else {
    t.format = desc->color_format;
    t.min_filter = desc->color_min_filter;
    t.mag_filter = desc->color_mag_filter;
    t.wrap_u = desc->color_wrap_u;
    t.wrap_v = desc->color_wrap_v;
  }
  return t;
}

// Brings a render-target texture's record in line with the target's size
// and filters (after a resize or a restore).
static void refresh_texture_record(qv_texture texture, const qv_render_target_desc* desc, bool depth) {
  if (!qv_pool_valid(&g_gfx.textures, texture.id)) return;
  qv_texture_desc td = qv_gfx_render_target_texture_desc(desc, depth);
  qv_texture_info* info = &g_gfx.texture_info[qv_pool_index(texture.id)];
  info->width = desc->width;
  info->height = desc->height;
  // Target textures are made without mipmaps, so there is one level at whatever size.
  info->mip_levels = 1;
  info->compressed = 0;
  info->render_target_owned = 1;
  qv_sampler_desc sd = {.min_filter = td.min_filter,
                        .mag_filter = td.mag_filter,
                        .wrap_u = td.wrap_u,
                        .wrap_v = td.wrap_v,
                        .compare = QV_COMPARE_NONE,
                        .label = nullptr};
  // The sampler cache returns the same handle for unchanged filters. The call still matters after
  // a restore, since it recreates a cached sampler whose backend object was lost.
  info->default_sampler = qv_gfx_make_sampler(&sd);
}

// >>creation
static void check_target_preconditions(const qv_render_target_desc* d) {
  // Contract errors end in qv_fatal here. Size above the GPU limit is not tested, because
  // qv_gfx_make_texture logs that and returns an empty handle.
  const char* fn = "qv_gfx_make_render_target";
  if (g_gfx.frame_state == QV_GFX_FRAME_IN_PASS) qv_fatal(fn, "not allowed inside a pass");
  if (d->width == 0 || d->height == 0) qv_fatal(fn, "zero dimension");
  if (d->color_format != QV_PIXEL_FORMAT_RGBA8 && d->color_format != QV_PIXEL_FORMAT_RGBA16F)
    qv_fatal(fn, "colour format must be RGBA8 or RGBA16F");
  if (d->depth_mode > QV_DEPTH_MODE_TEXTURE) qv_fatal(fn, "unknown depth mode");
  // Mode NONE demands format 0, and the other modes demand a real depth format, so mode TEXTURE
  // with RGBA8 is rejected just like mode NONE with a depth format.
  if (d->depth_mode == QV_DEPTH_MODE_NONE ? d->depth_format != 0 : !qv_gfx_is_depth_format(d->depth_format))
    qv_fatal(fn, "depth format does not match the depth mode");
  if (d->color_min_filter > QV_FILTER_LINEAR || d->color_mag_filter > QV_FILTER_LINEAR)
    qv_fatal(fn, "colour filters must be NEAREST or LINEAR");
  if (d->color_wrap_u > QV_WRAP_MIRRORED_REPEAT || d->color_wrap_v > QV_WRAP_MIRRORED_REPEAT)
    qv_fatal(fn, "unknown colour wrap mode");
  if (d->depth_mode == QV_DEPTH_MODE_TEXTURE) {
    // qv_gfx_make_texture demands NEAREST for depth formats too; testing it first names the render
    // target call in the message.
    if (d->depth_min_filter != QV_FILTER_NEAREST || d->depth_mag_filter != QV_FILTER_NEAREST)
      qv_fatal(fn, "depth texture filters must be NEAREST");
    if (d->depth_wrap_u > QV_WRAP_MIRRORED_REPEAT || d->depth_wrap_v > QV_WRAP_MIRRORED_REPEAT)
      qv_fatal(fn, "unknown depth wrap mode");
  }
}

static qv_texture make_owned_texture(const qv_render_target_desc* desc, bool depth) {
  qv_texture_desc td = qv_gfx_render_target_texture_desc(desc, depth);
  qv_texture t = qv_gfx_make_texture(&td);
  // The flag makes qv_gfx_destroy_texture refuse this texture. It has to be set after creation,
  // because creation clears the whole info record.
  if (t.id) g_gfx.texture_info[qv_pool_index(t.id)].render_target_owned = 1;
  return t;
}

qv_render_target qv_gfx_make_render_target(const qv_render_target_desc* desc) {
  qv_gfx_require_init("qv_gfx_make_render_target");
  qv_render_target result = {0};
  if (!desc) return result;
  check_target_preconditions(desc);
  // The slot is taken before any texture exists, so each later failure path has to give it back.
  uint32_t handle = qv_pool_alloc(&g_gfx.render_targets);
  if (!handle) {
    qv_log(QV_LOG_ERROR, kTag, "make_render_target: render target pool full");
    return result;
  }
  qv_texture color = make_owned_texture(desc, false);
  qv_texture depth = {0};
  if (color.id && desc->depth_mode == QV_DEPTH_MODE_TEXTURE) {
    depth = make_owned_texture(desc, true);
    if (!depth.id) {
      qv_gfx_destroy_owned_texture(color);
      // Clearing the colour id lets a depth failure share the cleanup below with a colour failure.
      color.id = 0;
    }
  }
  if (!color.id) {
    qv_pool_free(&g_gfx.render_targets, handle);
    return result;
  }
  qv_gfx_render_target_rec* rt = &g_gfx.render_target_rec[qv_pool_index(handle)];
  memset(rt, 0, sizeof *rt);
  rt->desc = *desc;
  rt->desc.label = nullptr;
  rt->color = color;
  rt->depth = depth;
  // During a loss the target is still handed out, with backend 0 and usable false;
  // qv_gfx_render_targets_restore builds its framebuffer later.
  if (!g_gfx.context_lost) {
    rt->backend = g_gfx.backend->create_framebuffer(desc, texture_backend_of(color), texture_backend_of(depth));
    if (!rt->backend) {
      qv_log(QV_LOG_ERROR, kTag, "make_render_target: backend framebuffer creation failed");
      if (depth.id) qv_gfx_destroy_owned_texture(depth);
      qv_gfx_destroy_owned_texture(color);
      memset(rt, 0, sizeof *rt);
      qv_pool_free(&g_gfx.render_targets, handle);
      return result;
    }
    rt->usable = true;
  }
  result.id = handle;
  return result;
}

void qv_gfx_destroy_render_target(qv_render_target target) {
  qv_gfx_require_init("qv_gfx_destroy_render_target");
  qv_gfx_render_target_rec* rt = target_at(target, "qv_gfx_destroy_render_target");
  if (g_gfx.frame_state == QV_GFX_FRAME_IN_PASS) qv_fatal("qv_gfx_destroy_render_target", "not allowed inside a pass");
  // The framebuffer goes before the textures attached to it. Its id is 0 after a loss or a failed
  // rebuild, and then there is nothing to delete.
  if (rt->backend) g_gfx.backend->delete_framebuffer(rt->backend);
  if (rt->depth.id) qv_gfx_destroy_owned_texture(rt->depth);
  qv_gfx_destroy_owned_texture(rt->color);
  memset(rt, 0, sizeof *rt);
  qv_pool_free(&g_gfx.render_targets, target.id);
}

// >>resize
// Builds the backend objects of a target that has no framebuffer (after a
// loss, a failed restore) at its recorded size. Textures it still has from a
// half-finished earlier attempt are replaced, so their size always matches.
static uint32_t remake_texture(qv_texture texture, const qv_render_target_desc* desc, bool depth) {
  if (!qv_pool_valid(&g_gfx.textures, texture.id)) return 0;
  uint32_t index = qv_pool_index(texture.id);
  if (g_gfx.texture_backend[index]) g_gfx.backend->delete_texture(g_gfx.texture_backend[index]);
  qv_texture_desc td = qv_gfx_render_target_texture_desc(desc, depth);
  // Stored even when creation fails: the 0 replaces the id just deleted, so a later attempt cannot
  // delete it twice.
  g_gfx.texture_backend[index] = g_gfx.backend->create_texture(&td);
  refresh_texture_record(texture, desc, depth);
  return g_gfx.texture_backend[index];
}

static bool rebuild_target(qv_gfx_render_target_rec* rt) {
  uint32_t color_id = remake_texture(rt->color, &rt->desc, false);
  uint32_t depth_id = rt->desc.depth_mode == QV_DEPTH_MODE_TEXTURE ? remake_texture(rt->depth, &rt->desc, true) : 0;
  // A depth id of 0 is a failure only in mode TEXTURE; with no depth or a renderbuffer it is the
  // normal value.
  bool textures_ok = color_id && (rt->desc.depth_mode != QV_DEPTH_MODE_TEXTURE || depth_id);
  rt->backend = textures_ok ? g_gfx.backend->create_framebuffer(&rt->desc, color_id, depth_id) : 0;
  rt->usable = rt->backend != 0;
  return rt->usable;
}

bool qv_gfx_resize_render_target(qv_render_target target, uint16_t width, uint16_t height) {
  qv_gfx_require_init("qv_gfx_resize_render_target");
  qv_gfx_render_target_rec* rt = target_at(target, "qv_gfx_resize_render_target");
  if (g_gfx.frame_state == QV_GFX_FRAME_IN_PASS) qv_fatal("qv_gfx_resize_render_target", "not allowed inside a pass");
  if (width == 0 || height == 0) qv_fatal("qv_gfx_resize_render_target", "zero dimension");
  // The limit is tested here as well because a resize reaches the backend directly, without
  // qv_gfx_make_texture. With a limit of 4096, a request for 4097x10 is logged and the old size
  // stays.
  uint32_t limit = g_gfx.caps.max_texture_size;
  if (width > limit || height > limit) {
    qv_log(QV_LOG_ERROR, kTag, "resize_render_target: %ux%u exceeds GPU max_texture_size %u", (unsigned)width,
           (unsigned)height, (unsigned)limit);
    return false;
  }
  // Changes go into a copy, so a refused resize leaves the record describing the size the target
  // really has.
  qv_render_target_desc resized = rt->desc;
  resized.width = width;
  resized.height = height;
  if (g_gfx.context_lost) {
    // No GPU objects to resize; the restore builds them at the new size.
    rt->desc = resized;
    refresh_texture_record(rt->color, &rt->desc, false);
    if (rt->depth.id) refresh_texture_record(rt->depth, &rt->desc, true);
    return true;
  }
  if (!rt->backend) {
    qv_render_target_desc old = rt->desc;
    // rebuild_target reads the size from the record, so the new one must be in place before the
    // call.
    rt->desc = resized;
    if (rebuild_target(rt)) return true;
    // The recorded size goes back to the old one, but the target stays without a framebuffer and
    // unusable. A later resize or restore tries again.
    rt->desc = old;
    refresh_texture_record(rt->color, &rt->desc, false);
    if (rt->depth.id) refresh_texture_record(rt->depth, &rt->desc, true);
    return false;
  }
  // The backend resizes behind the same ids, so texture_backend needs no update; the records
  // change only once this has succeeded.
  if (!g_gfx.backend->resize_framebuffer(rt->backend, &resized, texture_backend_of(rt->color),
                                         texture_backend_of(rt->depth)))
    return false;
  rt->desc = resized;
  refresh_texture_record(rt->color, &rt->desc, false);
  if (rt->depth.id) refresh_texture_record(rt->depth, &rt->desc, true);
  return true;
}

// >>queries
qv_texture qv_gfx_render_target_texture(qv_render_target target) {
  qv_gfx_require_init("qv_gfx_render_target_texture");
  const qv_gfx_render_target_rec* rt = target_lookup(target);
  qv_texture none = {0};
  // The handle is returned even if the target is unusable, and it stays the same after a resize.
  return rt ? rt->color : none;
}

qv_texture qv_gfx_render_target_depth_texture(qv_render_target target) {
  qv_gfx_require_init("qv_gfx_render_target_depth_texture");
  const qv_gfx_render_target_rec* rt = target_lookup(target);
  qv_texture none = {0};
  return rt && rt->desc.depth_mode == QV_DEPTH_MODE_TEXTURE ? rt->depth : none;
}

bool qv_gfx_render_target_usable(qv_render_target target) {
  qv_gfx_require_init("qv_gfx_render_target_usable");
  const qv_gfx_render_target_rec* rt = target_lookup(target);
  return rt && rt->usable;
}

// >>loss, restore, shutdown
void qv_gfx_render_targets_lost(void) {
  // Runs over free slots too, from 1 because entry 0 is unused. Ids are dropped without delete
  // calls, since the objects went with the context; the texture handles stay for the rebuild.
  for (uint32_t i = 1; i <= g_gfx.render_targets.capacity; ++i) {
    g_gfx.render_target_rec[i].backend = 0;
    g_gfx.render_target_rec[i].usable = false;
  }
}

bool qv_gfx_render_targets_restore(void) {
  bool all_ok = true;
  for (uint32_t i = 1; i <= g_gfx.render_targets.capacity; ++i) {
    if (!qv_pool_valid(&g_gfx.render_targets, g_gfx.render_targets.slots[i])) continue;
    // One failure does not stop the loop, so the remaining targets still get their framebuffers.
    if (!rebuild_target(&g_gfx.render_target_rec[i])) all_ok = false;
  }
  return all_ok;
}

// Repeats the steps of qv_gfx_destroy_render_target without its pass check. It must run while the
// texture pool is still alive, because releasing the textures validates their handles there.
void qv_gfx_render_targets_shutdown(void) {
  for (uint32_t i = 1; i <= g_gfx.render_targets.capacity; ++i) {
    qv_render_target target = {g_gfx.render_targets.slots[i]};
    if (!qv_pool_valid(&g_gfx.render_targets, target.id)) continue;
    qv_gfx_render_target_rec* rt = &g_gfx.render_target_rec[i];
    if (rt->backend) g_gfx.backend->delete_framebuffer(rt->backend);
    rt->backend = 0;
    if (rt->depth.id) qv_gfx_destroy_owned_texture(rt->depth);
    qv_gfx_destroy_owned_texture(rt->color);
    memset(rt, 0, sizeof *rt);
    qv_pool_free(&g_gfx.render_targets, target.id);
  }
}
