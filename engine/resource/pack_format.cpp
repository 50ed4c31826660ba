// Pack byte layout: reading, structural checks, CRC, metadata walk.
#include "engine/resource/pack_format.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/hash.h"


uint32_t qv_pack_crc32(const uint8_t* bytes, size_t size) { return qv_crc32(0, bytes, size); }

uint32_t qv_pack_header_crc(const uint8_t* bytes, uint32_t header_size) {
  const uint8_t zero[4] = {0, 0, 0, 0};
  uint32_t crc = qv_crc32(0, bytes, 20);
  crc = qv_crc32(crc, zero, 4);
  return qv_crc32(crc, bytes + 24, header_size - 24);
}

static bool fail(char* msg, size_t cap, const char* text) {
  if (msg && cap) snprintf(msg, cap, "%s", text);
  return false;
}

bool qv_pack_check(const uint8_t* bytes, size_t size, qv_pack_header* h, char* msg, size_t cap) {
  // Has to precede the fixed-offset reads below.
  if (!bytes || size < QV_PACK_HEADER_BYTES) return fail(msg, cap, "blob too small");
  if (memcmp(bytes, "QPAK", 4) != 0) return fail(msg, cap, "bad magic");
  // Filled before the remaining checks, so a false result can leave values in h that must not be
  // used.
  h->meta_flags = qv_le_u32(bytes + 4);
  h->version = (uint16_t)qv_le_u16(bytes + 8);
  h->entry_count = (uint16_t)qv_le_u16(bytes + 10);
  h->header_size = qv_le_u32(bytes + 12);
  h->total_size = qv_le_u32(bytes + 16);
  h->crc = qv_le_u32(bytes + 20);
  h->meta_offset = qv_le_u32(bytes + 24);
  if (h->version != QV_PACK_VERSION) {
    if (msg && cap) snprintf(msg, cap, "unsupported pack version %u (expected %u)", h->version, QV_PACK_VERSION);
    return false;
  }
  // Also keeps size - header_size from wrapping in the CRC call below.
  if (h->header_size > size) return fail(msg, cap, "header_size exceeds blob");
  if (h->total_size != size) return fail(msg, cap, "total_size mismatch");
  uint64_t table_end = QV_PACK_HEADER_BYTES + (uint64_t)QV_PACK_ENTRY_BYTES * h->entry_count;
  if (table_end > h->header_size) return fail(msg, cap, "entries overflow header region");
  // Covers everything after the header region, metadata included, but not the header or entry
  // table.
  if (qv_pack_crc32(bytes + h->header_size, size - h->header_size) != h->crc) return fail(msg, cap, "CRC32 mismatch");
  // The header checksum sits among the pack's own records at the start of
  // the metadata region.
  if (h->meta_flags != 0 && h->meta_offset >= h->header_size && h->meta_offset < size) {
    uint32_t length = 0;
    const uint8_t* stored = qv_pack_meta_find(bytes + h->meta_offset, (uint32_t)(size - h->meta_offset), 0, 0,
                                              qv_hash64_str(QV_PACK_META_KEY_HEADER_CRC), &length);
    if (stored && length != 4) return fail(msg, cap, "pack.header_crc record has a bad length");
    // A pack without this record still passes; the check applies only when the record is found.
    if (stored && qv_le_u32(stored) != qv_pack_header_crc(bytes, h->header_size)) {
      return fail(msg, cap, "header checksum mismatch (header or entry table damaged)");
    }
  }
  return true;
}

void qv_pack_read_entry(const uint8_t* bytes, uint32_t index, qv_pack_entry* out) {
  const uint8_t* p = bytes + QV_PACK_HEADER_BYTES + (size_t)QV_PACK_ENTRY_BYTES * index;
  out->id = qv_le_u64(p);
  out->data_offset = qv_le_u32(p + 8);
  out->data_size = qv_le_u32(p + 12);
  out->format_version = (uint16_t)qv_le_u16(p + 16);
  out->type = p[18];
  out->meta_offset = qv_le_u32(p + 20);
}

bool qv_pack_entry_in_data(const qv_pack_header* h, const qv_pack_entry* e) {
  // The sum is 64-bit because offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
  // pass.
  return e->data_offset >= h->header_size && (uint64_t)e->data_offset + e->data_size <= h->total_size;
}

const uint8_t* qv_pack_meta_find(const uint8_t* region, uint32_t region_size, uint32_t start, uint64_t resource_id,
                                 uint64_t key, uint32_t* length) {
  uint64_t at = start;
  while (region && at + QV_PACK_META_RECORD_BYTES <= region_size) {
    const uint8_t* rec = region + at;
    // Records of one resource must be contiguous from start; the first foreign id ends the search.
    if (qv_le_u64(rec) != resource_id) break;
    uint32_t len = qv_le_u32(rec + 16);
    uint64_t data_at = at + QV_PACK_META_RECORD_BYTES;
    // A length that runs past the region ends the walk as not found.
    if (data_at + len > region_size) break;
    if (qv_le_u64(rec + 8) == key) {
      // The first match wins, and an empty record still returns a non-null pointer.
      if (length) *length = len;
      return region + data_at;
    }
    // Payloads are padded to four bytes: a length of 5 advances 8, a length of 4 advances 4.
    at = data_at + (((uint64_t)len + 3u) & ~(uint64_t)3u);
  }
  if (length) *length = 0;
  return nullptr;
}
