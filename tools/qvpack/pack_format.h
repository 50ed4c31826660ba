// qvpack: the constants of the pack file and of the blobs inside it, as the
// engine's loaders read them. Shared by the writers, the verifier and tests.
// The pack layout itself (header, entry table, CRCs, metadata records) is the
// engine's (engine/resource/pack_format.h); the names here follow it.
//
// Pack file (little-endian): a 32-byte header, the entry table (24 bytes per
// entry), the blobs (each 16-byte aligned, zero padding), then the metadata
// region up to the end of the file. The header's CRC-32 covers everything
// from the end of the entry table to the end of the file.
#pragma once

#include <stdint.h>

#include "engine/resource/pack_format.h"
#include "engine/resource/resource.h"

enum {
  QVPACK_HEADER_SIZE = QV_PACK_HEADER_BYTES,
  QVPACK_ENTRY_SIZE = QV_PACK_ENTRY_BYTES,
  QVPACK_VERSION = QV_PACK_VERSION,
  QVPACK_BLOB_ALIGN = QV_PACK_BLOB_ALIGN,
  // The engine's registry holds 2048 resources of all packs together.
  QVPACK_MAX_ENTRIES = 2048,
  // Bit 0 of the header's metadata flags: the file has a metadata region.
  QVPACK_META_FLAG_PRESENT = QV_PACK_META_FLAG_PRESENT,
};

// Resource types (entry byte 18).
enum {
  QVPACK_TYPE_MESH = QV_RESOURCE_MESH,
  QVPACK_TYPE_TEXTURE = QV_RESOURCE_TEXTURE,
  QVPACK_TYPE_SHADER = QV_RESOURCE_SHADER,
  QVPACK_TYPE_RAW = QV_RESOURCE_RAW,
  QVPACK_TYPE_FONT = 5,
  QVPACK_TYPE_ATLAS = 6,
};

// Blob format versions, stored in each entry's format-version field.
enum {
  QVPACK_MESH_VERSION = 2,
  QVPACK_TTEX_VERSION = 3,
  QVPACK_SHDC_VERSION = 1,
  QVPACK_RAW_VERSION = 1,
  QVPACK_FONT_VERSION = 5,
  QVPACK_ATLS_VERSION = 7,
};

// Metadata keys are the XXH64 (seed 0) of these texts.
// "path": the resource path exactly as the manifest names it (UTF-8, no
// terminator), so `qvpack list` can show names next to ids.
#define QVPACK_META_KEY_PATH "path"
// "pixels_per_unit": a 4-byte float on atlas resources.
#define QVPACK_META_KEY_PIXELS_PER_UNIT "pixels_per_unit"
// "pack.header_crc": a u32 on the pack record (resource id 0), the CRC-32 of
// the header and entry table with the header's CRC field read as zero. The
// file CRC does not cover those bytes; this record lets `qvpack verify` catch
// a damaged entry table too.
#define QVPACK_META_KEY_HEADER_CRC QV_PACK_META_KEY_HEADER_CRC

// Raw data blobs (type 4) start with an 8-byte prefix that readers skip:
// a four-byte kind and the u32 byte length of the data that follows.
enum { QVPACK_RAW_PREFIX_SIZE = QV_PACK_RAW_PREFIX_BYTES };
#define QVPACK_RAW_KIND_OGG_VORBIS "OGGV"
#define QVPACK_RAW_KIND_DATA "DATA"

const char* qvpack_type_name(int type);
