// The .qvpack byte layout: header and entry reading, the structural checks
// with their messages, the CRC, and the metadata record walk. Pure functions
// over bytes, no registry state.
//
// Layout (little-endian): a 32-byte header ("QPAK", metadata flags, version
// 2, entry count, header size, total size, CRC-32 of [header size, end),
// metadata offset, reserved), the entry table at 32 (24 bytes per entry: id,
// data offset, data size, format version, type, reserved, metadata offset),
// then blobs; the metadata region, when present, runs to the end of the file.
// Its first records may belong to the pack itself (resource id 0): the
// "pack.header_crc" record holds the CRC-32 of the header and entry table
// with the header's CRC field read as zero, which the file CRC does not
// cover. A pack without that record still loads.
//
// Shared by the loader and the pack tool (writer and verifier), so both read
// and write the same layout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/core/bytes.h"

enum {
  QV_PACK_HEADER_BYTES = 32,
  QV_PACK_ENTRY_BYTES = 24,
  QV_PACK_VERSION = 2,
  QV_PACK_META_RECORD_BYTES = 20,  // id, key, length; then the bytes, padded to 4
  QV_PACK_RAW_PREFIX_BYTES = 8,
  QV_PACK_BLOB_ALIGN = 16,
  QV_PACK_META_FLAG_PRESENT = 1,  // bit 0 of the header's metadata flags
};

#define QV_PACK_META_KEY_HEADER_CRC "pack.header_crc"

typedef struct qv_pack_header {
  uint32_t meta_flags;
  uint16_t version;
  uint16_t entry_count;
  uint32_t header_size;
  uint32_t total_size;
  uint32_t crc;
  uint32_t meta_offset;
} qv_pack_header;

typedef struct qv_pack_entry {
  uint64_t id;
  uint32_t data_offset;
  uint32_t data_size;
  uint16_t format_version;
  uint8_t type;
  uint32_t meta_offset;
} qv_pack_entry;


// The standard CRC-32 (qv_crc32) of `size` bytes.
uint32_t qv_pack_crc32(const uint8_t* bytes, size_t size);

// The CRC-32 of the header and entry table (`header_size` bytes) with the
// header's CRC field (bytes 20-23) read as zero.
uint32_t qv_pack_header_crc(const uint8_t* bytes, uint32_t header_size);

// The header and table checks in their fixed order, the file CRC, then the
// header checksum when the pack carries one. On failure writes the message
// (the logged text) into `msg` and returns false.
bool qv_pack_check(const uint8_t* bytes, size_t size, qv_pack_header* header, char* msg, size_t msg_cap);

// Entry `index` of a pack that passed qv_pack_check.
void qv_pack_read_entry(const uint8_t* bytes, uint32_t index, qv_pack_entry* out);
// offset >= header size and offset + size <= total size.
bool qv_pack_entry_in_data(const qv_pack_header* header, const qv_pack_entry* entry);

// Walks the records of `resource_id` from `start` (relative to the region)
// and returns the bytes of the one with `key`; null when there is none or a
// record does not fit the region.
const uint8_t* qv_pack_meta_find(const uint8_t* region, uint32_t region_size, uint32_t start, uint64_t resource_id,
                                 uint64_t key, uint32_t* length);
