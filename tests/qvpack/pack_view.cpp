/*
 * Decodes a pack held in memory and answers lookups on it by resource id. pack_view_parse takes
 * over the byte vector, checks header and entries against its size, and sets ok last, so a refused
 * pack keeps ok false and has a reason in error. The lookups share the owned bytes and entries:
 * find scans for the id, and the others start from its result and read at absolute offsets.
 */
#include "tests/qvpack/pack_view.h"

#include <string.h>

#include "engine/core/hash.h"

uint32_t test_crc32(const uint8_t* data, size_t size) {
  static uint32_t table[256];
  // Slot 1 is nonzero once filled, so it tells whether the table exists; slot 0 stays 0 and could
  // not.
  if (!table[1]) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

PackView pack_view_parse(std::vector<uint8_t> bytes) {
  PackView v;
  v.bytes = std::move(bytes);
  const uint8_t* b = v.bytes.data();
  const size_t size = v.bytes.size();
  auto fail = [&](const char* why) {
    v.error = why;
    return v;
  };
  if (size < 32) return fail("blob too small");
  if (memcmp(b, "QPAK", 4) != 0) return fail("bad magic");
  if (qv_le_u16(b + 8) != 2) return fail("bad version");
  const uint32_t count = qv_le_u16(b + 10);
  v.flags = qv_le_u32(b + 4);
  v.header_size = qv_le_u32(b + 12);
  if (v.header_size > size) return fail("header_size exceeds blob");
  if (qv_le_u32(b + 16) != size) return fail("total_size mismatch");
  if (32 + 24ull * count > v.header_size) return fail("entries overflow header region");
  if (test_crc32(b + v.header_size, size - v.header_size) != qv_le_u32(b + 20)) return fail("CRC32 mismatch");
  v.meta_offset = qv_le_u32(b + 24);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = b + 32 + 24 * i;
    PackEntry pe;
    pe.id = qv_le_u64(e);
    pe.offset = qv_le_u32(e + 8);
    pe.size = qv_le_u32(e + 12);
    pe.version = qv_le_u16(e + 16);
    pe.type = e[18];
    pe.meta_offset = qv_le_u32(e + 20);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (pe.offset < v.header_size || uint64_t(pe.offset) + pe.size > size)
      return fail("entry data outside data region");
    v.entries.push_back(pe);
  }
  v.ok = true;
  return v;
}

const PackEntry* PackView::find(uint64_t id) const {
  for (const PackEntry& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

std::vector<uint8_t> PackView::blob(uint64_t id) const {
  const PackEntry* e = find(id);
  if (!e) return {};
  return std::vector<uint8_t>(bytes.begin() + e->offset, bytes.begin() + e->offset + e->size);
}

std::vector<uint8_t> PackView::raw(uint64_t id) const {
  const PackEntry* e = find(id);
  // With 8 bytes or fewer nothing follows the prefix, so the result is empty, as for an unknown
  // id.
  if (!e || e->type != 4 || e->size <= 8) return {};
  return std::vector<uint8_t>(bytes.begin() + e->offset + 8, bytes.begin() + e->offset + e->size);
}

bool PackView::meta(uint64_t id, const char* key, std::string* value) const {
  const PackEntry* e = find(id);
  if (!e || meta_offset == 0 || e->meta_offset == 0 || e->meta_offset < meta_offset) return false;
  const uint64_t k = qv_hash64_str(key);
  size_t at = e->meta_offset;
  // Records of one id lie back to back; the first with another id ends the walk.
  while (at + 20 <= bytes.size() && qv_le_u64(&bytes[at]) == id) {
    uint32_t len = qv_le_u32(&bytes[at + 16]);
    if (at + 20 + len > bytes.size()) return false;
    if (qv_le_u64(&bytes[at + 8]) == k) {
      value->assign(reinterpret_cast<const char*>(&bytes[at + 20]), len);
      return true;
    }
    // Values are padded to 4 bytes: a length of 5 advances by 20 + 8 = 28.
    at += 20 + ((len + 3) & ~3u);
  }
  return false;
}
