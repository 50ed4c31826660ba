// Basis Universal payloads inside TTEX blobs: the transcoder's quick header
// validation and the choice of the GPU target from the capabilities. The
// transcoder itself is not part of this build, so valid Basis payloads are
// recognised and then refused by the texture activator (blob.h).
//
// Pure functions; nothing here logs or allocates.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

// File header facts of the Basis Universal format (version 0x13).
enum {
  QV_BASIS_SIGNATURE = 0x4273,  // "sB" little-endian
  QV_BASIS_VERSION = 0x13,
  QV_BASIS_HEADER_SIZE = 77,
  QV_BASIS_SLICE_DESC_SIZE = 23,
  QV_BASIS_FLAG_ETC1S = 1,
  QV_BASIS_FLAG_HAS_ALPHA_SLICES = 4,
  QV_BASIS_SLICE_HAS_ALPHA = 1,
  QV_BASIS_TEX_FORMAT_ETC1S = 0,
  QV_BASIS_TEX_FORMAT_UASTC4X4 = 1,
  QV_BASIS_TEX_TYPE_CUBEMAP_ARRAY = 2,
  QV_BASIS_TEX_TYPE_COUNT = 5,
};

typedef struct qv_basis_header {
  uint32_t data_size;
  uint32_t total_slices;
  uint32_t total_images;
  uint8_t tex_format;
  uint16_t flags;
  uint8_t tex_type;
  uint32_t slice_desc_offset;
} qv_basis_header;

// True when `data` passes the quick validation: signature, version 0x13,
// header size 77, the declared data, codebooks, tables and slice table inside
// the payload, at least one slice and one image, a known texture type, and
// slice alpha flags consistent with the texture kind. Fills `out` (optional).
bool qv_basis_validate_header_quick(const uint8_t* data, uint32_t size, qv_basis_header* out);

// GPU targets of a transcode, in the order used throughout.
enum {
  QV_BASIS_TARGET_BC7 = 0,
  QV_BASIS_TARGET_ASTC_4X4 = 1,
  QV_BASIS_TARGET_ETC2_RGBA = 2,
  QV_BASIS_TARGET_ETC1_RGB = 3,  // uploaded as ETC2 RGB
  QV_BASIS_TARGET_RGBA32 = 4,
};

// BPTC first, then ASTC, then ETC2 (RGBA with alpha, ETC1 RGB without), else
// uncompressed RGBA8.
uint32_t qv_basis_choose_target(const qv_gfx_caps* caps, bool has_alpha);
// The GL compressed format of a target (0 for RGBA32) and its bytes per 4x4
// block (per pixel for RGBA32).
uint32_t qv_basis_target_gl_format(uint32_t target);
uint32_t qv_basis_target_unit_bytes(uint32_t target);
