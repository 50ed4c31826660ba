// Pack byte layout: reading, structural checks, CRC, metadata walk.
#include "engine/resource/pack_format.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

uint32_t qv_pack_rd16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t qv_pack_rd32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint64_t qv_pack_rd64(const uint8_t* p) { return (uint64_t)qv_pack_rd32(p) | (uint64_t)qv_pack_rd32(p + 4) << 32; }

uint32_t qv_pack_crc32(const uint8_t* bytes, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes 32-bit lengths; packs are below 4 GiB but stay safe anyway.
  while (size > 0) {
    uInt chunk = size > 0x40000000u ? 0x40000000u : (uInt)size;
    crc = crc32(crc, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return (uint32_t)crc;
}

static bool fail(char* msg, size_t cap, const char* text) {
  if (msg && cap) snprintf(msg, cap, "%s", text);
  return false;
}

bool qv_pack_check(const uint8_t* bytes, size_t size, qv_pack_header* h, char* msg, size_t cap) {
  if (!bytes || size < QV_PACK_HEADER_BYTES) return fail(msg, cap, "blob too small");
  if (memcmp(bytes, "QPAK", 4) != 0) return fail(msg, cap, "bad magic");
  h->meta_flags = qv_pack_rd32(bytes + 4);
  h->version = (uint16_t)qv_pack_rd16(bytes + 8);
  h->entry_count = (uint16_t)qv_pack_rd16(bytes + 10);
  h->header_size = qv_pack_rd32(bytes + 12);
  h->total_size = qv_pack_rd32(bytes + 16);
  h->crc = qv_pack_rd32(bytes + 20);
  h->meta_offset = qv_pack_rd32(bytes + 24);
  if (h->version != QV_PACK_VERSION) {
    if (msg && cap) snprintf(msg, cap, "unsupported pack version %u (expected %u)", h->version, QV_PACK_VERSION);
    return false;
  }
  if (h->header_size > size) return fail(msg, cap, "header_size exceeds blob");
  if (h->total_size != size) return fail(msg, cap, "total_size mismatch");
  uint64_t table_end = QV_PACK_HEADER_BYTES + (uint64_t)QV_PACK_ENTRY_BYTES * h->entry_count;
  if (table_end > h->header_size) return fail(msg, cap, "entries overflow header region");
  if (qv_pack_crc32(bytes + h->header_size, size - h->header_size) != h->crc) return fail(msg, cap, "CRC32 mismatch");
  return true;
}

void qv_pack_read_entry(const uint8_t* bytes, uint32_t index, qv_pack_entry* out) {
  const uint8_t* p = bytes + QV_PACK_HEADER_BYTES + (size_t)QV_PACK_ENTRY_BYTES * index;
  out->id = qv_pack_rd64(p);
  out->data_offset = qv_pack_rd32(p + 8);
  out->data_size = qv_pack_rd32(p + 12);
  out->format_version = (uint16_t)qv_pack_rd16(p + 16);
  out->type = p[18];
  out->meta_offset = qv_pack_rd32(p + 20);
}

bool qv_pack_entry_in_data(const qv_pack_header* h, const qv_pack_entry* e) {
  return e->data_offset >= h->header_size && (uint64_t)e->data_offset + e->data_size <= h->total_size;
}

const uint8_t* qv_pack_meta_find(const uint8_t* region, uint32_t region_size, uint32_t start, uint64_t resource_id,
                                 uint64_t key, uint32_t* length) {
  uint64_t at = start;
  while (region && at + QV_PACK_META_RECORD_BYTES <= region_size) {
    const uint8_t* rec = region + at;
    if (qv_pack_rd64(rec) != resource_id) break;
    uint32_t len = qv_pack_rd32(rec + 16);
    uint64_t data_at = at + QV_PACK_META_RECORD_BYTES;
    if (data_at + len > region_size) break;
    if (qv_pack_rd64(rec + 8) == key) {
      if (length) *length = len;
      return region + data_at;
    }
    at = data_at + (((uint64_t)len + 3u) & ~(uint64_t)3u);
  }
  if (length) *length = 0;
  return nullptr;
}
