/*
 * Gathers copies of blobs and metadata in a fixed table, then lays them out as one pack in memory.
 * Callers initialise the writer, add a resource, use the returned index to attach metadata,
 * finish, and free. Finishing appends blobs and records first, noting their offsets, and fills in
 * the header and table once those are known, with the checksums last. It leaves the writer
 * unchanged. Writing the bytes to disk is a separate step.
 */
#include "tools/qvpack/packwriter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/platform/platform.h"
#include "tools/qvpack/pack_format.h"

const char* qvpack_type_name(int type) {
  switch (type) {
    case QVPACK_TYPE_MESH: return "mesh";
    case QVPACK_TYPE_TEXTURE: return "texture";
    case QVPACK_TYPE_SHADER: return "shader";
    case QVPACK_TYPE_RAW: return "raw";
    case QVPACK_TYPE_FONT: return "font";
    case QVPACK_TYPE_ATLAS: return "atlas";
    default: return "???";
  }
}

// >>writer
void qvpack_writer_init(qvpack_writer* w) {
  // The table has its full capacity from the start, so entries never move while the writer is in
  // use.
  w->entries =
      static_cast<qvpack_entry*>(qvpack_calloc(QVPACK_MAX_ENTRIES, sizeof(qvpack_entry), "qvpack_writer_init"));
  w->count = 0;
}

void qvpack_writer_free(qvpack_writer* w) {
  // A second call returns here, because the first one leaves entries null.
  if (!w->entries) return;
  for (uint32_t i = 0; i < w->count; ++i) {
    qvpack_buf_free(&w->entries[i].blob);
    for (uint32_t m = 0; m < w->entries[i].meta_count; ++m) qvpack_buf_free(&w->entries[i].meta[m].value);
  }
  free(w->entries);
  w->entries = nullptr;
  w->count = 0;
}

int qvpack_writer_add(qvpack_writer* w, uint64_t id, uint8_t type, uint16_t version, const uint8_t* blob, size_t size,
                      char* err, size_t err_cap) {
  if (id == 0) {
    snprintf(err, err_cap, "resource id 0 is reserved");
    return -1;
  }
  for (uint32_t i = 0; i < w->count; ++i) {
    if (w->entries[i].id == id) {
      snprintf(err, err_cap, "resource id 0x%016llX is already in the pack", (unsigned long long)id);
      return -1;
    }
  }
  if (w->count >= QVPACK_MAX_ENTRIES) {
    snprintf(err, err_cap, "more than %d resources in one pack", QVPACK_MAX_ENTRIES);
    return -1;
  }
  // Keeps the size within the entry's u32 size field.
  if (size > 0xFFFFFFF0u) {
    snprintf(err, err_cap, "blob of %zu bytes is too large for a pack", size);
    return -1;
  }
  qvpack_entry* e = &w->entries[w->count];
  // Zeroing leaves the blob and metadata buffers empty before anything is appended to them.
  memset(e, 0, sizeof *e);
  e->id = id;
  e->type = type;
  e->version = version;
  qvpack_buf_put(&e->blob, blob, size);
  return int(w->count++);
}

bool qvpack_writer_add_meta(qvpack_writer* w, int entry, const char* key, const void* value, uint32_t length, char* err,
                            size_t err_cap) {
  // A bad index is a caller's mistake and goes to qv_fatal, while bad input such as a repeated key
  // is reported through err.
  if (entry < 0 || uint32_t(entry) >= w->count) qv_fatal("qvpack_writer_add_meta", "no such entry");
  qvpack_entry* e = &w->entries[entry];
  uint64_t k = qv_hash64_str(key);
  for (uint32_t m = 0; m < e->meta_count; ++m) {
    // Only the hash of a key is stored, so duplicates are found by comparing hashes.
    if (e->meta[m].key == k) {
      snprintf(err, err_cap, "metadata key '%s' given twice", key);
      return false;
    }
  }
  if (e->meta_count >= QVPACK_MAX_META_PER_ENTRY) {
    snprintf(err, err_cap, "more than %d metadata records on one resource", QVPACK_MAX_META_PER_ENTRY);
    return false;
  }
  qvpack_meta_record* r = &e->meta[e->meta_count++];
  r->key = k;
  qvpack_buf_put(&r->value, value, length);
  return true;
}

// >>layout
static void put_meta_record(qvpack_buf* out, uint64_t id, uint64_t key, const uint8_t* value, uint32_t length) {
  qvpack_buf_u64(out, id);
  qvpack_buf_u64(out, key);
  qvpack_buf_u32(out, length);
  qvpack_buf_put(out, value, length);
  qvpack_buf_align(out, 4);
}

// An earlier entry whose blob can be shared with entry i, or -1.
static int find_shared_blob(const qvpack_writer* w, uint32_t i) {
  const qvpack_entry* e = &w->entries[i];
  for (uint32_t j = 0; j < i; ++j) {
    const qvpack_entry* o = &w->entries[j];
    // Type and version must match along with the bytes. Empty blobs are not shared, which also
    // keeps memcmp away from their data pointers.
    if (o->type == e->type && o->version == e->version && o->blob.size == e->blob.size && e->blob.size > 0 &&
        memcmp(o->blob.data, e->blob.data, e->blob.size) == 0)
      return int(j);
  }
  return -1;
}

bool qvpack_writer_finish(const qvpack_writer* w, qvpack_buf* out, char* err, size_t err_cap) {
  qvpack_buf_clear(out);
  const uint32_t n = w->count;
  const uint32_t header_size = QVPACK_HEADER_SIZE + QVPACK_ENTRY_SIZE * n;
  // The header and table space is taken first so that blob offsets are final when noted. With 3
  // entries it is 104 bytes, and the first blob is aligned to 112.
  qvpack_buf_grow(out, header_size);

  uint32_t* offsets = static_cast<uint32_t*>(qvpack_calloc(n, sizeof(uint32_t), "qvpack_writer_finish"));
  uint32_t* meta_offsets = static_cast<uint32_t*>(qvpack_calloc(n, sizeof(uint32_t), "qvpack_writer_finish"));
  for (uint32_t i = 0; i < n; ++i) {
    int shared = find_shared_blob(w, i);
    if (shared >= 0) {
      // The shared entry comes earlier in the table, so its offset is already set.
      offsets[i] = offsets[shared];
      continue;
    }
    qvpack_buf_align(out, QVPACK_BLOB_ALIGN);
    // The narrowing can lose bits only in a pack over 4 GiB, which the size check below rejects
    // before any offset is written out.
    offsets[i] = uint32_t(out->size);
    qvpack_buf_put(out, w->entries[i].blob.data, w->entries[i].blob.size);
  }

  // Metadata: the pack record first, then each entry's records together.
  qvpack_buf_align(out, QVPACK_BLOB_ALIGN);
  const size_t meta_start = out->size;
  const uint8_t zero4[4] = {0, 0, 0, 0};
  // The value is a placeholder of zeros, since the header it covers is not filled in yet.
  put_meta_record(out, 0, qv_hash64_str(QVPACK_META_KEY_HEADER_CRC), zero4, 4);
  // The value follows the 20-byte record head: 8 for the id, 8 for the key and 4 for the length.
  const size_t header_crc_at = meta_start + 20;
  for (uint32_t i = 0; i < n; ++i) {
    const qvpack_entry* e = &w->entries[i];
    // Such an entry keeps the zero offset from the allocation, which the checker reads as no
    // metadata.
    if (e->meta_count == 0) continue;
    meta_offsets[i] = uint32_t(out->size);
    for (uint32_t m = 0; m < e->meta_count; ++m)
      put_meta_record(out, e->id, e->meta[m].key, e->meta[m].value.data, uint32_t(e->meta[m].value.size));
  }
  if (out->size > 0xFFFFFFFFu) {
    snprintf(err, err_cap, "pack would be %zu bytes, more than 4 GiB", out->size);
    free(offsets);
    free(meta_offsets);
    return false;
  }

  // Taken after the last append, because appending may move the buffer.
  uint8_t* h = out->data;
  memcpy(h, "QPAK", 4);
  qvpack_buf_patch_u32(out, 4, QVPACK_META_FLAG_PRESENT);
  qvpack_buf_patch_u16(out, 8, QVPACK_VERSION);
  qvpack_buf_patch_u16(out, 10, uint16_t(n));
  qvpack_buf_patch_u32(out, 12, header_size);
  qvpack_buf_patch_u32(out, 16, uint32_t(out->size));
  qvpack_buf_patch_u32(out, 24, uint32_t(meta_start));
  for (uint32_t i = 0; i < n; ++i) {
    const qvpack_entry* e = &w->entries[i];
    size_t at = QVPACK_HEADER_SIZE + size_t(QVPACK_ENTRY_SIZE) * i;
    for (int b = 0; b < 8; ++b) h[at + b] = uint8_t(e->id >> (8 * b));
    qvpack_buf_patch_u32(out, at + 8, offsets[i]);
    qvpack_buf_patch_u32(out, at + 12, uint32_t(e->blob.size));
    qvpack_buf_patch_u16(out, at + 16, e->version);
    h[at + 18] = e->type;
    qvpack_buf_patch_u32(out, at + 20, meta_offsets[i]);
  }
  free(offsets);
  free(meta_offsets);

  // This checksum must be stored before the file CRC, because its record lies in the bytes that
  // CRC covers. Writing the file CRC at offset 20 afterwards does not upset it, as the header
  // checksum reads that field as zero.
  qvpack_buf_patch_u32(out, header_crc_at, qv_pack_header_crc(out->data, header_size));
  qvpack_buf_patch_u32(out, 20, qv_pack_crc32(out->data + header_size, out->size - header_size));
  return true;
}

// >>file
bool qvpack_write_file_atomic(const char* path, const uint8_t* data, size_t size, char* err, size_t err_cap) {
  char dir[1024];
  size_t len = strlen(path);
  if (len + 8 >= sizeof dir) {
    snprintf(err, err_cap, "output path too long: '%s'", path);
    return false;
  }
  memcpy(dir, path, len + 1);
  char* slash = strrchr(dir, '/');
  // Without a slash the file goes into the current folder, and with only a leading one into the
  // root, so there is no folder to make. For "out/a/b" the folder is "out/a".
  if (slash && slash != dir) {
    *slash = '\0';
    char why[256];
    if (!qv_platform_make_dirs(dir, why, sizeof why)) {
      snprintf(err, err_cap, "cannot create the output folder: %s", why);
      return false;
    }
  }
  return qv_platform_write_file_atomic(path, data, size, err, err_cap);
}
