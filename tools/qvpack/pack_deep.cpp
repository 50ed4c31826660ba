#include "tools/qvpack/pack_deep.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_decode.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/log/log.h"
#include "engine/render/atlas.h"
#include "engine/text/font.h"
#include "tools/qvpack/pack_format.h"

namespace {

// The last refusal an activator logged, for the report line.
struct LastReason {
  char text[QV_LOG_MESSAGE_CAP];
};

void keep_reason(int level, const char*, const char* message, void* user) {
  if (level < QV_LOG_WARN) return;
  snprintf(static_cast<LastReason*>(user)->text, sizeof static_cast<LastReason*>(user)->text, "%s", message);
}

bool starts_with(const uint8_t* bytes, uint32_t size, const char* text) {
  size_t n = strlen(text);
  return size >= n && memcmp(bytes, text, n) == 0;
}

// A GPU resource through the game's activation on the GPU-less backend; the
// value is released again at once.
bool activate_gpu(uint8_t type, const uint8_t* blob, uint32_t size) {
  uint32_t value = 0;
  switch (type) {
    case QVPACK_TYPE_TEXTURE:
      value = qv_gfx_activate_texture(blob, size);
      if (value) qv_gfx_deactivate_texture(value);
      break;
    case QVPACK_TYPE_MESH:
      value = qv_gfx_activate_mesh(blob, size);
      if (value) qv_gfx_deactivate_mesh(value);
      break;
    default:
      value = qv_gfx_activate_shader(blob, size);
      if (value) qv_gfx_deactivate_shader(value);
      break;
  }
  return value != 0;
}

// One resource; false with the reason when the game could not use it.
// Resources the game reads as plain bytes have nothing to parse.
bool check_one(const qvpack_check_entry* e, const uint8_t* blob, bool* parsed, LastReason* reason) {
  *parsed = true;
  reason->text[0] = '\0';
  switch (e->type) {
    case QVPACK_TYPE_TEXTURE:
    case QVPACK_TYPE_MESH:
    case QVPACK_TYPE_SHADER:
      return activate_gpu(e->type, blob, e->size);
    case QVPACK_TYPE_FONT:
      return qv_font_check_blob(blob, e->size, reason->text, sizeof reason->text);
    case QVPACK_TYPE_ATLAS:
      return qv_atlas_validate(blob, e->size);
    case QVPACK_TYPE_RAW: {
      const uint8_t* data = blob + QVPACK_RAW_PREFIX_SIZE;
      uint32_t n = e->size - QVPACK_RAW_PREFIX_SIZE;
      bool audio = (e->path && e->path_length >= 6 && memcmp(e->path, "audio/", 6) == 0) || starts_with(data, n, "OggS");
      if (!audio) break;
      uint32_t frames = 0;
      float* pcm = qv_audio_decode_clip(data, n, QV_AUDIO_CLIP_LIMIT_BYTES, &frames, reason->text, sizeof reason->text);
      free(pcm);
      return pcm != nullptr;
    }
    default: break;
  }
  *parsed = false;
  return true;
}

}  // namespace

bool qvpack_deep_check(const uint8_t* bytes, size_t size, const qvpack_check_entry* entries, uint32_t count,
                       qvpack_reporter* rep, qvpack_deep_result* out) {
  *out = qvpack_deep_result{0, 0};
  qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
  const qv_gfx_desc limits = {.max_shaders = 8, .max_pipelines = 8, .max_buffers = 16, .max_textures = 8,
                              .max_meshes = 8, .max_render_targets = 1};
  if (!qv_gfx_init(&limits)) {
    qvpack_report(rep, "the graphics layer's GPU-less backend did not start");
    return false;
  }
  LastReason reason;
  qv_log_add_sink(keep_reason, &reason);
  for (uint32_t i = 0; i < count; ++i) {
    const qvpack_check_entry* e = &entries[i];
    if ((uint64_t)e->offset + e->size > size) continue;  // the structural check refuses these
    bool parsed = false;
    bool ok = check_one(e, bytes + e->offset, &parsed, &reason);
    out->checked += parsed ? 1 : 0;
    if (ok) continue;
    ++out->refused;
    qvpack_report(rep, "entry %u (%s %.*s): %s", i, qvpack_type_name(e->type), e->path ? (int)e->path_length : 1,
                  e->path ? (const char*)e->path : "-", reason.text[0] ? reason.text : "refused");
  }
  qv_log_remove_sink(keep_reason, &reason);
  qv_gfx_shutdown();
  return out->refused == 0;
}
