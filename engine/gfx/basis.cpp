// Basis Universal quick header validation and target choice (see basis.h).
#include "engine/gfx/basis.h"

#include <string.h>

#include "engine/core/bytes.h"

// >>header fields (packed little-endian, offsets in the 77-byte header)

enum {
  // Accepts or refuses a Basis payload from its header and slice table, and turns GPU capabilities
  // into a transcode target, a GL format and a unit size. The validator reads fields at these
  // fixed offsets into a local header, checks that the declared ranges lie in the payload, then
  // walks the slice descriptors. The target functions are lookups linked by the QV_BASIS_TARGET
  // values. Nothing is kept between calls.
  kSig = 0,
  kVersion = 2,
  kHeaderSize = 4,
  kDataSize = 8,
  kTotalSlices = 14,
  kTotalImages = 17,
  kTexFormat = 20,
  kFlags = 21,
  kTexType = 23,
  kEndpointOffset = 41,
  kEndpointSize = 45,
  kSelectorOffset = 50,
  kSelectorSize = 54,
  kTablesOffset = 57,
  kTablesSize = 61,
  kSliceDescOffset = 65,
  kExtendedOffset = 69,
  kExtendedSize = 73,
};

// An empty region passes whatever its offset. The sum is 64-bit because offset 0xFFFFFFF0 plus
// length 0x20 would wrap to 0x10 in 32 bits and seem to fit.
static bool region_inside(uint32_t offset, uint32_t length, uint32_t size) {
  return length == 0 || (uint64_t)offset + length <= size;
}

bool qv_basis_validate_header_quick(const uint8_t* data, uint32_t size, qv_basis_header* out) {
  // This bound covers the fixed-offset reads below; a bare 77-byte header is refused too, as it
  // has no room for a slice.
  if (!data || size <= QV_BASIS_HEADER_SIZE) return false;
  if (qv_le_uint(data + kSig, 2) != QV_BASIS_SIGNATURE || qv_le_uint(data + kVersion, 2) != QV_BASIS_VERSION ||
      qv_le_uint(data + kHeaderSize, 2) != QV_BASIS_HEADER_SIZE)
    return false;
  qv_basis_header h;
  memset(&h, 0, sizeof h);
  h.data_size = qv_le_uint(data + kDataSize, 4);
  h.total_slices = qv_le_uint(data + kTotalSlices, 3);
  h.total_images = qv_le_uint(data + kTotalImages, 3);
  h.tex_format = data[kTexFormat];
  h.flags = (uint16_t)qv_le_uint(data + kFlags, 2);
  h.tex_type = data[kTexType];
  h.slice_desc_offset = qv_le_uint(data + kSliceDescOffset, 4);
  if ((uint64_t)QV_BASIS_HEADER_SIZE + h.data_size > size) return false;
  if (h.total_slices == 0 || h.total_images == 0) return false;
  if (h.tex_type >= QV_BASIS_TEX_TYPE_COUNT) return false;
  if (h.tex_type == QV_BASIS_TEX_TYPE_CUBEMAP_ARRAY && h.total_images % 6 != 0) return false;
  // The offset is known to be below size before the subtraction, so it cannot wrap. With size 200
  // and offset 77, 123 bytes remain: 5 descriptors (115 bytes) fit, 6 (138) do not.
  if (h.slice_desc_offset < QV_BASIS_HEADER_SIZE || h.slice_desc_offset >= size ||
      (uint64_t)(size - h.slice_desc_offset) < (uint64_t)QV_BASIS_SLICE_DESC_SIZE * h.total_slices)
    return false;
  if (!region_inside(qv_le_uint(data + kEndpointOffset, 4), qv_le_uint(data + kEndpointSize, 3), size) ||
      !region_inside(qv_le_uint(data + kSelectorOffset, 4), qv_le_uint(data + kSelectorSize, 3), size) ||
      !region_inside(qv_le_uint(data + kTablesOffset, 4), qv_le_uint(data + kTablesSize, 4), size) ||
      !region_inside(qv_le_uint(data + kExtendedOffset, 4), qv_le_uint(data + kExtendedSize, 4), size))
    return false;

  // The texture kind and the alpha slices must agree: ETC1S files carry the
  // ETC1S flag and, with alpha, colour/alpha slice pairs (alpha on odd slices).
  bool etc1s = h.tex_format == QV_BASIS_TEX_FORMAT_ETC1S;
  if (h.tex_format > QV_BASIS_TEX_FORMAT_UASTC4X4) return false;
  if (etc1s != ((h.flags & QV_BASIS_FLAG_ETC1S) != 0)) return false;
  bool alpha_slices = (h.flags & QV_BASIS_FLAG_HAS_ALPHA_SLICES) != 0;
  if (etc1s && alpha_slices && (h.total_slices & 1)) return false;
  for (uint32_t i = 0; i < h.total_slices; ++i) {
    // The flags are byte 4 of a descriptor: with the table at 77, slice 2 is read at 77 + 46 + 4 =
    // 127.
    uint8_t slice_flags = data[h.slice_desc_offset + i * QV_BASIS_SLICE_DESC_SIZE + 4];
    bool slice_alpha = (slice_flags & QV_BASIS_SLICE_HAS_ALPHA) != 0;
    if (etc1s) {
      if (slice_alpha != (alpha_slices && (i & 1))) return false;
    } else if (slice_alpha && !alpha_slices) {
      // Outside ETC1S the rule is one-way: the file flag may be set while no slice carries alpha.
      return false;
    }
  }
  if (out) *out = h;
  return true;
}

// Alpha matters just for ETC2, where the RGB target takes half the bytes. `caps` must not be null.
uint32_t qv_basis_choose_target(const qv_gfx_caps* caps, bool has_alpha) {
  if (caps->bptc) return QV_BASIS_TARGET_BC7;
  if (caps->astc_ldr) return QV_BASIS_TARGET_ASTC_4X4;
  if (caps->etc2) return has_alpha ? QV_BASIS_TARGET_ETC2_RGBA : QV_BASIS_TARGET_ETC1_RGB;
  return QV_BASIS_TARGET_RGBA32;
}

uint32_t qv_basis_target_gl_format(uint32_t target) {
  switch (target) {
    case QV_BASIS_TARGET_BC7: return 0x8E8C;        // GL_COMPRESSED_RGBA_BPTC_UNORM
    case QV_BASIS_TARGET_ASTC_4X4: return 0x93B0;   // GL_COMPRESSED_RGBA_ASTC_4x4_KHR
    case QV_BASIS_TARGET_ETC2_RGBA: return 0x9278;  // GL_COMPRESSED_RGBA8_ETC2_EAC
    case QV_BASIS_TARGET_ETC1_RGB: return 0x9274;   // GL_COMPRESSED_RGB8_ETC2
    default: return 0;
  }
}

// An 8x8 image is four blocks: 32 bytes as ETC1 RGB, 64 as BC7. Unknown targets also give 16.
uint32_t qv_basis_target_unit_bytes(uint32_t target) {
  if (target == QV_BASIS_TARGET_ETC1_RGB) return 8;
  if (target == QV_BASIS_TARGET_RGBA32) return 4;
  return 16;
}
