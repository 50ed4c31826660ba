// SHDC shader blobs: parse, validate, create. The source has no version
// line; the backend prepends it.
#include <string.h>

#include "engine/gfx/blob.h"
#include "engine/gfx/blob_util.h"
#include "engine/gfx/gfx_internal.h"
#include "engine/log/log.h"

// Checks an SHDC blob and hands its source text to the shader creation call. The parser returns a
// pointer into the blob instead of a copy, so the blob must outlive the parse result. Activation
// and deactivation convert between the plain 32-bit value of the resource callbacks and the typed
// shader handle.
static const char kTag[] = "gfx";

bool qv_gfx_parse_shader_blob(const uint8_t* bytes, uint32_t size, qv_shader_blob* out) {
  if (!bytes || size < QV_SHADER_BLOB_HEADER) {
    qv_log(QV_LOG_ERROR, kTag, "activate_shader: blob too small");
    return false;
  }
  if (memcmp(bytes, "SHDC", 4) != 0) {
    qv_log(QV_LOG_ERROR, kTag, "activate_shader: bad magic");
    return false;
  }
  uint16_t version = qv_le_u16(bytes + 4);
  if (version != QV_SHADER_BLOB_VERSION) {
    qv_log(QV_LOG_ERROR, kTag, "activate_shader: unsupported version %u (expected 1)", (unsigned)version);
    return false;
  }
  qv_shader_blob s;
  s.stage = bytes[6];
  s.source_size = qv_le_u32(bytes + 8);
  s.source = (const char*)(bytes + QV_SHADER_BLOB_HEADER);
  if (s.stage > QV_SHADER_FRAGMENT) {
    qv_log(QV_LOG_ERROR, kTag, "activate_shader: invalid stage");
    return false;
  }
  // The sum is 64-bit: a source_size of 0xFFFFFFFF plus 12 would wrap to 11 in 32 bits and pass.
  if ((uint64_t)QV_SHADER_BLOB_HEADER + s.source_size > size) {
    qv_log(QV_LOG_ERROR, kTag, "activate_shader: blob truncated");
    return false;
  }
  // The compiler reads up to the NUL: without one it would read past the blob.
  if (s.source_size == 0 || s.source[s.source_size - 1] != '\0') {
    // source_size counts the NUL, so "abc" is stored with size 4. Size 0 is tested first because
    // size - 1 would wrap.
    qv_log(QV_LOG_ERROR, kTag, "activate_shader: source is not NUL-terminated");
    return false;
  }
  if (out) *out = s;
  return true;
}

uint32_t qv_gfx_activate_shader(const uint8_t* bytes, uint32_t size) {
  qv_gfx_require_init("qv_gfx_activate_shader");
  qv_shader_blob s;
  if (!qv_gfx_parse_shader_blob(bytes, size, &s)) return 0;
  qv_shader_desc d = {.stage = s.stage, .source = s.source, .label = nullptr};
  // An id of 0 from the creation call passes through as this callback's failure value.
  return qv_gfx_make_shader(&d).id;
}

void qv_gfx_deactivate_shader(uint32_t value) {
  qv_shader s = {value};
  qv_gfx_destroy_shader(s);
}
