// libFuzzer target: parse -> validate -> create for texture, mesh and shader
// blobs, on the GPU-less backend so the whole activation path runs without
// GL. The first byte picks the kind (and, for textures, the capabilities);
// the rest is the blob. Anything accepted is deactivated again; an object
// left behind aborts.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/log/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv_log_set_level(QV_LOG_NONE);  // refusals are expected; keep the fuzzer fast
  qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
  qv_gfx_desc limits = {8, 8, 16, 8, 8, 4};
  if (!qv_gfx_init(&limits)) abort();
  return 0;
}

static void check_nothing_left(void) {
  const uint32_t kinds[] = {QV_GFX_KIND_SHADER, QV_GFX_KIND_BUFFER, QV_GFX_KIND_TEXTURE, QV_GFX_KIND_MESH};
  for (uint32_t kind : kinds)
    if (qv_gfx_live_count(kind) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return 0;
  uint8_t selector = data[0];
  const uint8_t* blob = data + 1;
  uint32_t length = (uint32_t)(size - 1);
  switch (selector & 3) {
    case 0:
    case 3: {
      // Two capability sets: the desktop default and a large GPU with every
      // compressed format (Basis target choice, larger size limit).
      qv_gfx_caps big = {1, 1, 1, 1, 16384};
      qv_gfx_caps plain = {0, 0, 0, 1, 4096};
      qv_texture_blob parsed;
      qv_gfx_parse_texture_blob(blob, length, (selector & 3) == 3 ? &big : &plain, &parsed);
      uint32_t value = qv_gfx_activate_texture(blob, length);
      if (value) qv_gfx_deactivate_texture(value);
      break;
    }
    case 1: {
      uint32_t value = qv_gfx_activate_mesh(blob, length);
      if (value) qv_gfx_deactivate_mesh(value);
      break;
    }
    default: {
      uint32_t value = qv_gfx_activate_shader(blob, length);
      if (value) qv_gfx_deactivate_shader(value);
      break;
    }
  }
  check_nothing_left();
  return 0;
}
