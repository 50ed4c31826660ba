/*
 * Checks a pack from the outside in: header fields and file CRC, then table bounds, the metadata
 * region, the header checksum, and last each entry with its blob. The order matters, because each
 * step reads through offsets and sizes that an earlier step has bounded. All metadata walks step
 * with meta_next, and the entry pass uses qvpack_check_meta to find the path record. The first
 * failure writes one message to err and ends the check, so the result may then be only partly
 * filled.
 */
#include "tools/qvpack/pack_check.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/hash.h"
#include "tools/qvpack/buf.h"
#include "tools/qvpack/pack_format.h"
#include "tools/qvpack/packwriter.h"

// >>metadata
// Record at `at`: 20-byte head, then the value padded to 4. Returns the next
// record's offset, or 0 when the record does not fit before `end`.
static uint64_t meta_next(const uint8_t* bytes, uint64_t at, uint64_t end) {
  if (at + 20 > end) return 0;
  uint64_t length = qv_le_u32(bytes + at + 16);
  // The sum is done in 64 bits, so a length near 0xFFFFFFFF cannot wrap. A length of 5 rounds up
  // to 8, which puts the next record at at + 28.
  uint64_t next = at + 20 + ((length + 3) & ~uint64_t(3));
  if (next > end) return 0;
  // A valid result is at least at + 20, so a walk moves forward on every step and 0 stays free to
  // mean failure.
  return next;
}

bool qvpack_check_meta(const uint8_t* bytes, size_t size, uint32_t meta_region, uint32_t entry_meta_offset, uint64_t id,
                       const char* key, const uint8_t** value, uint32_t* length) {
  *value = nullptr;
  *length = 0;
  // An offset of 0 means the pack has no metadata region or the entry has no records.
  if (meta_region == 0 || entry_meta_offset == 0 || entry_meta_offset < meta_region) return false;
  uint64_t k = qv_hash64_str(key);
  uint64_t at = entry_meta_offset;
  while (at < size) {
    uint64_t next = meta_next(bytes, at, size);
    // A resource's records lie together, so the first foreign id ends the search. The test of next
    // comes first because it proves the record head can be read.
    if (!next || qv_le_u64(bytes + at) != id) return false;
    // The value is returned as a pointer into bytes, not a copy, so it lives only as long as that
    // buffer.
    if (qv_le_u64(bytes + at + 8) == k) {
      *value = bytes + at + 20;
      *length = qv_le_u32(bytes + at + 16);
      return true;
    }
    at = next;
  }
  return false;
}

// >>blobs
struct blob_kind {
  uint8_t type;
  // Four letters plus the terminator: memcmp compares four bytes, while the error message prints
  // the whole string.
  const char magic[5];
};

// RAW has no row here because check_blob handles it before searching the table.
static const blob_kind kinds[] = {
    {QVPACK_TYPE_MESH, "MESH"}, {QVPACK_TYPE_TEXTURE, "TTEX"}, {QVPACK_TYPE_SHADER, "SHDC"},
    {QVPACK_TYPE_FONT, "FONT"}, {QVPACK_TYPE_ATLAS, "ATLS"},
};

// The smallest size a blob's own header says it needs, or 0 when unknown.
static uint64_t blob_declared_size(uint8_t type, const uint8_t* b, uint32_t size) {
  // A blob shorter than its fixed head gets the head size as its answer. The caller then reports
  // it as truncated, and no field beyond the blob is read.
  switch (type) {
    case QVPACK_TYPE_MESH:
      if (size < 48) return 48;
      // Eight bytes are counted per unit of byte 6, plus two byte lengths. With 5, 1000 and 600
      // the need is 48 + 40 + 1000 + 600 = 1688.
      return 48 + 8ull * b[6] + qv_le_u32(b + 16) + qv_le_u32(b + 20);
    case QVPACK_TYPE_TEXTURE:
      if (size < 28) return 28;
      return 28ull + qv_le_u32(b + 24);
    case QVPACK_TYPE_SHADER:
      if (size < 12) return 12;
      return 12ull + qv_le_u32(b + 8);
    case QVPACK_TYPE_FONT:
      if (size < 24) return 24;
      return 24ull + 24ull * qv_le_u16(b + 6);
    case QVPACK_TYPE_ATLAS:
      if (size < 28) return 28;
      // Unlike the other cases, the field at 20 is taken as an offset from the blob's start, so
      // the 28-byte head is not added. An offset of 540 and a count of 100 need 740 bytes.
      return uint64_t(qv_le_u32(b + 20)) + 2ull * qv_le_u32(b + 24);
    default: break;
  }
  return 0;
}

// Expects the entry's offset and size to be bounded already. A type with no row in kinds returns
// true, so checks for a new type begin with a row there.
static bool check_blob(const qvpack_check_entry* e, const uint8_t* bytes, uint32_t index, char* err, size_t cap) {
  const uint8_t* b = bytes + e->offset;
  if (e->type == QVPACK_TYPE_RAW) {
    if (e->size < QVPACK_RAW_PREFIX_SIZE) {
      snprintf(err, cap, "entry %u (raw): %u bytes, shorter than the 8-byte prefix", index, e->size);
      return false;
    }
    return true;
  }
  for (const blob_kind& k : kinds) {
    if (k.type != e->type) continue;
    // Six bytes cover the magic and the u16 version that is read next.
    if (e->size < 6 || memcmp(b, k.magic, 4) != 0) {
      snprintf(err, cap, "entry %u (%s): blob does not start with \"%s\"", index, qvpack_type_name(e->type), k.magic);
      return false;
    }
    uint16_t v = qv_le_u16(b + 4);
    if (v != e->version) {
      snprintf(err, cap, "entry %u (%s): blob version %u, entry says %u", index, qvpack_type_name(e->type), v,
               e->version);
      return false;
    }
    uint64_t need = blob_declared_size(e->type, b, e->size);
    if (need > e->size) {
      snprintf(err, cap, "entry %u (%s): blob truncated (%u bytes, its header needs %llu)", index,
               qvpack_type_name(e->type), e->size, (unsigned long long)need);
      return false;
    }
  }
  return true;
}

// >>pack
bool qvpack_check_pack(const uint8_t* bytes, size_t size, qvpack_check_result* r, qvpack_check_entry* out,
                       size_t entry_cap, char* err, size_t cap) {
  memset(r, 0, sizeof *r);
  if (size < QVPACK_HEADER_SIZE) {
    snprintf(err, cap, "blob too small (%zu bytes, a pack header is 32)", size);
    return false;
  }
  if (memcmp(bytes, "QPAK", 4) != 0) {
    snprintf(err, cap, "bad magic (not a pack file)");
    return false;
  }
  uint16_t version = qv_le_u16(bytes + 8);
  if (version != QVPACK_VERSION) {
    snprintf(err, cap, "unsupported pack version %u (expected %u)", version, QVPACK_VERSION);
    return false;
  }
  r->entry_count = qv_le_u16(bytes + 10);
  r->header_size = qv_le_u32(bytes + 12);
  r->total_size = qv_le_u32(bytes + 16);
  r->crc = qv_le_u32(bytes + 20);
  r->meta_offset = qv_le_u32(bytes + 24);
  if (r->header_size > size) {
    snprintf(err, cap, "header_size exceeds blob (%u > %zu bytes)", r->header_size, size);
    return false;
  }
  // Equality is required, so the later bounds against total_size also hold for the real buffer.
  if (r->total_size != size) {
    snprintf(err, cap, "total_size mismatch: the header says %u bytes, the file has %zu (truncated or extended)",
             r->total_size, size);
    return false;
  }
  // Three entries need 32 + 3 * 24 = 104 bytes. A larger header_size is accepted.
  if (QVPACK_HEADER_SIZE + uint64_t(QVPACK_ENTRY_SIZE) * r->entry_count > r->header_size) {
    snprintf(err, cap, "entries overflow header region (%u entries, header_size %u)", r->entry_count, r->header_size);
    return false;
  }
  // The subtraction cannot underflow, since header_size was compared with size above. Header and
  // table are outside this CRC.
  uint32_t crc = qv_pack_crc32(bytes + r->header_size, size - r->header_size);
  if (crc != r->crc) {
    snprintf(err, cap, "CRC32 mismatch (stored 0x%08X, computed 0x%08X)", r->crc, crc);
    return false;
  }

  // Entry bounds, as the loader checks them.
  const uint64_t data_end = r->meta_offset ? r->meta_offset : size;
  for (uint32_t i = 0; i < r->entry_count; ++i) {
    const uint8_t* p = bytes + QVPACK_HEADER_SIZE + size_t(QVPACK_ENTRY_SIZE) * i;
    uint32_t offset = qv_le_u32(p + 8), length = qv_le_u32(p + 12);
    // The sum is widened first: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (offset < r->header_size || uint64_t(offset) + length > r->total_size) {
      snprintf(err, cap, "entry data outside data region (entry %u: offset %u, size %u; data region %u..%u)", i, offset,
               length, r->header_size, r->total_size);
      return false;
    }
    if (r->meta_offset && offset < r->meta_offset && uint64_t(offset) + length > data_end) {
      snprintf(err, cap, "entry %u: data runs into the metadata region", i);
      return false;
    }
  }

  // The metadata region must be a clean sequence of records.
  if (r->meta_offset) {
    if (r->meta_offset < r->header_size || r->meta_offset >= size) {
      snprintf(err, cap, "metadata offset %u outside the data region", r->meta_offset);
      return false;
    }
    uint64_t at = r->meta_offset;
    // The loop can only finish with at equal to size, because meta_next refuses a record that
    // crosses the end.
    while (at < size) {
      uint64_t next = meta_next(bytes, at, size);
      if (!next) {
        snprintf(err, cap, "metadata region malformed: record at offset %llu runs past the end",
                 (unsigned long long)at);
        return false;
      }
      at = next;
    }
  }

  // The header-and-table checksum, when the pack carries one.
  if (r->meta_offset) {
    uint64_t key = qv_hash64_str(QVPACK_META_KEY_HEADER_CRC);
    // No test for 0 is needed in this step, because the walk above proved that every record fits.
    // Without that proof a 0 would restart the scan at the file header.
    for (uint64_t at = r->meta_offset; at < size; at = meta_next(bytes, at, size)) {
      // Resource id 0 marks the pack's own record; the writer refuses it for resources.
      if (qv_le_u64(bytes + at) != 0 || qv_le_u64(bytes + at + 8) != key) continue;
      // Checked before the value is read, so the four bytes at at + 20 belong to this record.
      if (qv_le_u32(bytes + at + 16) != 4) {
        snprintf(err, cap, "pack.header_crc record has length %u, expected 4", qv_le_u32(bytes + at + 16));
        return false;
      }
      uint32_t want = qv_le_u32(bytes + at + 20);
      uint32_t got = qv_pack_header_crc(bytes, r->header_size);
      if (want != got) {
        snprintf(err, cap, "header checksum mismatch (header or entry table damaged: stored 0x%08X, computed 0x%08X)",
                 want, got);
        return false;
      }
      // A pack without the record still passes, with this flag left false.
      r->has_header_crc = true;
      break;
    }
  }

  for (uint32_t i = 0; i < r->entry_count; ++i) {
    const uint8_t* p = bytes + QVPACK_HEADER_SIZE + size_t(QVPACK_ENTRY_SIZE) * i;
    qvpack_check_entry e = {};
    e.id = qv_le_u64(p);
    e.offset = qv_le_u32(p + 8);
    e.size = qv_le_u32(p + 12);
    e.version = qv_le_u16(p + 16);
    e.type = p[18];
    e.meta_offset = qv_le_u32(p + 20);
    for (uint32_t j = 0; j < i; ++j) {
      if (qv_le_u64(bytes + QVPACK_HEADER_SIZE + size_t(QVPACK_ENTRY_SIZE) * j) == e.id) {
        snprintf(err, cap, "entry %u: resource id 0x%016llX already used by entry %u", i, (unsigned long long)e.id, j);
        return false;
      }
    }
    if (e.meta_offset != 0 && r->meta_offset != 0 && e.meta_offset >= r->meta_offset) {
      // Must land on a record boundary, on a record of this resource.
      uint64_t at = r->meta_offset;
      while (at != 0 && at < e.meta_offset) at = meta_next(bytes, at, size);
      // The walk stops at or beyond the wanted offset, or at 0 when it runs out. With records at
      // 1000 and 1024, an offset of 1010 stops at 1024 and is refused. The size test covers an
      // offset equal to the file size.
      if (at != e.meta_offset || e.meta_offset + 20ull > size || qv_le_u64(bytes + at) != e.id) {
        snprintf(err, cap, "entry %u: metadata offset %u is not a record of this resource", i, e.meta_offset);
        return false;
      }
      // The return value is ignored because a path is optional; path stays null and its length 0
      // when there is none.
      qvpack_check_meta(bytes, size, r->meta_offset, e.meta_offset, e.id, QVPACK_META_KEY_PATH, &e.path,
                        &e.path_length);
    }
    if (!check_blob(&e, bytes, i, err, cap)) return false;
    // Entries beyond entry_cap are still checked, just not stored.
    if (out && i < entry_cap) out[i] = e;
  }
  return true;
}
