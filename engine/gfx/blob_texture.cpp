// TTEX texture blobs: parse, validate, create (raw pixels; Basis payloads are
// validated and refused because the transcoder is not part of this build).
#include <string.h>

#include "engine/gfx/basis.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/blob_util.h"
#include "engine/gfx/gfx_internal.h"
#include "engine/log/log.h"

// Checks a TTEX blob and creates a texture from its raw pixels. The parser tests the header, the
// size limits and the sampler bytes, then splits: Basis payloads go through the header validator
// and get a target, raw payloads must have a known format and enough bytes. Activation passes the
// capabilities held in g_gfx, refuses a parsed Basis blob, and otherwise fills a texture
// descriptor. The payload pointer refers to the caller's bytes throughout.
static const char kTag[] = "gfx";

// >>parse and validate
bool qv_gfx_parse_texture_blob(const uint8_t* bytes, uint32_t size, const qv_gfx_caps* caps, qv_texture_blob* out) {
  if (!bytes || size < QV_TEXTURE_BLOB_HEADER) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: blob too small");
    return false;
  }
  if (memcmp(bytes, "TTEX", 4) != 0) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: bad magic");
    return false;
  }
  uint16_t version = qv_le_u16(bytes + 4);
  if (version != QV_TEXTURE_BLOB_VERSION) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: unsupported version %u (expected 3)", (unsigned)version);
    return false;
  }
  qv_texture_blob b;
  memset(&b, 0, sizeof b);
  b.format = qv_le_u16(bytes + 6);
  b.width = qv_le_u32(bytes + 8);
  b.height = qv_le_u32(bytes + 12);
  b.compression = bytes[18];
  b.flags = bytes[19];
  b.min_filter = bytes[20];
  b.mag_filter = bytes[21];
  b.wrap_u = bytes[22];
  b.wrap_v = bytes[23];
  b.data_size = qv_le_u32(bytes + 24);
  b.payload = bytes + QV_TEXTURE_BLOB_HEADER;

  uint32_t limit = caps->max_texture_size;
  // Texture records hold 16-bit sides.
  uint32_t hard_limit = limit < 0xFFFFu ? limit : 0xFFFFu;
  if (b.width > hard_limit || b.height > hard_limit) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: %ux%u exceeds GPU max_texture_size %u", (unsigned)b.width,
           (unsigned)b.height, (unsigned)limit);
    return false;
  }
  if (size - QV_TEXTURE_BLOB_HEADER < b.data_size) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: v2 blob truncated");
    return false;
  }
  if (b.compression != QV_TEXTURE_COMPRESSION_RAW && b.compression != QV_TEXTURE_COMPRESSION_BASIS) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: v2 unknown compression %u", (unsigned)b.compression);
    return false;
  }
  // The sampler bytes feed qv_gfx_make_sampler, whose contract they must meet.
  if (b.mag_filter > QV_FILTER_LINEAR) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: invalid mag filter %u", (unsigned)b.mag_filter);
    return false;
  }
  if (b.min_filter > QV_FILTER_LINEAR_MIPMAP_LINEAR) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: invalid min filter %u", (unsigned)b.min_filter);
    return false;
  }

  if (b.compression == QV_TEXTURE_COMPRESSION_BASIS) {
    if (!qv_basis_validate_header_quick(b.payload, b.data_size, nullptr)) {
      qv_log(QV_LOG_ERROR, kTag, "activate_texture: invalid Basis data");
      return false;
    }
    b.basis_target = qv_basis_choose_target(caps, b.format == 1);
    if (out) *out = b;
    return true;
  }

  if (b.format < QV_PIXEL_FORMAT_RGBA8 || b.format > QV_PIXEL_FORMAT_R8) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: unsupported format %u", (unsigned)b.format);
    return false;
  }
  if ((b.flags & QV_TEXTURE_BLOB_FLAG_MIP_LEVELS) && !(b.flags & QV_TEXTURE_BLOB_FLAG_MIPMAPS)) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: mip levels without the mipmap flag");
    return false;
  }
  uint64_t expected = (b.flags & QV_TEXTURE_BLOB_FLAG_MIP_LEVELS)
                          ? qv_gfx_mip_chain_bytes(b.width, b.height, 5u - b.format)
                          : (uint64_t)b.width * b.height * (uint64_t)(5u - b.format);
  if (expected > 0xFFFFFFFFull || expected > b.data_size) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: RAW data_size %u < expected %llu", (unsigned)b.data_size,
           (unsigned long long)expected);
    return false;
  }
  if (b.min_filter > QV_FILTER_LINEAR && !(b.flags & QV_TEXTURE_BLOB_FLAG_MIPMAPS)) {
    qv_log(QV_LOG_ERROR, kTag, "activate_texture: mipmapped min filter %u without the mipmap flag",
           (unsigned)b.min_filter);
    return false;
  }
  if (out) *out = b;
  return true;
}

// >>create
uint32_t qv_gfx_activate_texture(const uint8_t* bytes, uint32_t size) {
  qv_gfx_require_init("qv_gfx_activate_texture");
  qv_texture_blob b;
  if (!qv_gfx_parse_texture_blob(bytes, size, &g_gfx.caps, &b)) return 0;
  if (b.compression == QV_TEXTURE_COMPRESSION_BASIS) {
    // Refused before any slot or GPU object exists.
    qv_log(QV_LOG_ERROR, kTag,
           "activate_texture: Basis Universal texture refused: the Basis transcoder is not part of this build");
    return 0;
  }
  qv_texture_desc d;
  memset(&d, 0, sizeof d);
  d.width = (uint16_t)b.width;
  d.height = (uint16_t)b.height;
  // Straight from the pack bytes, no copy.
  d.data = b.payload;
  d.format = b.format;
  d.min_filter = b.min_filter;
  d.mag_filter = b.mag_filter;
  d.wrap_u = b.wrap_u;
  d.wrap_v = b.wrap_v;
  d.generate_mipmaps = (b.flags & QV_TEXTURE_BLOB_FLAG_MIPMAPS) != 0;
  d.data_has_mip_levels = (b.flags & QV_TEXTURE_BLOB_FLAG_MIP_LEVELS) != 0;
  return qv_gfx_make_texture(&d).id;
}

// Wraps the callback's plain value in the typed handle that the destroy call takes.
void qv_gfx_deactivate_texture(uint32_t value) {
  qv_texture t = {value};
  qv_gfx_destroy_texture(t);
}
