// One input through the pack manager the way the game uses it: mount, parse,
// request every resource it names, activate with a fake activator, resolve
// with hooks, look up raw data and metadata, dump, invalidate, unmount.
// Shared by the libFuzzer target and the bounded mutation test of the normal
// suite. The CRC of the input is repaired first, so mutations reach the
// checks behind it (the CRC check itself is covered by the unit tests).
#pragma once

#include <stdlib.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/resource/resource.h"
#include "engine/resource/pack_format.h"

namespace pack_exercise {

// A read the optimiser must keep, so that ASan checks the byte.
inline volatile uint8_t g_sink;
inline void touch(const uint8_t* p) { g_sink = *p; }

// Reads every byte, so that an out-of-bounds blob shows under ASan; blobs
// starting with 0 fail, like a refused resource.
inline uint32_t activate(const uint8_t* blob, uint32_t size) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < size; ++i) h = (h ^ blob[i]) * 16777619u;
  return (size > 0 && blob[0] == 0) ? 0 : (h | 1u);
}
inline void deactivate(uint32_t) {}
inline bool resolve(const uint8_t* blob, uint32_t size, uint32_t value, void** slot) {
  *slot = (void*)(uintptr_t)value;
  return !(blob && size > 0 && (blob[size - 1] & 1));
}
inline void release(const uint8_t* blob, uint32_t size, uint32_t, void** slot) {
  if (blob && size > 0) touch(blob + size - 1);
  *slot = nullptr;
}

inline void register_types() {
  for (uint8_t t = 1; t < QV_RESOURCE_MAX_TYPES; ++t) {
    if (t == QV_RESOURCE_RAW) continue;
    qv_resource_set_type_callbacks(t, activate, deactivate);
  }
  qv_resource_set_type_hooks(5, resolve, release);
  qv_resource_set_type_flags(5, QV_RESOURCE_FLAG_RESOLVE | QV_RESOURCE_FLAG_PIN_BLOB);
  qv_resource_set_type_hooks(6, resolve, release);
  qv_resource_set_type_flags(6, QV_RESOURCE_FLAG_RESOLVE);
}

inline void setup() {
  qv_log_set_level(QV_LOG_NONE);
  qv_resource_io_stream_init();
  qv_resource_io_file_init();
  qv_resource_init();
  qv_resource_set_budget(0);
  register_types();
}

inline void teardown() {
  qv_resource_shutdown();
  qv_resource_io_file_shutdown();
  qv_resource_io_stream_shutdown();
}

// Writes the correct CRC into a copy of the input when its header size is
// inside it.
inline void repair_crc(uint8_t* bytes, size_t size) {
  if (size < QV_PACK_HEADER_BYTES) return;
  uint32_t hs = qv_le_u32(bytes + 12);
  if (hs > size) return;
  uint32_t crc = qv_pack_crc32(bytes + hs, size - hs);
  for (int i = 0; i < 4; ++i) bytes[20 + i] = (uint8_t)(crc >> (8 * i));
}

// Returns false when the registry was left inconsistent (entries of an
// unmounted pack remain).
inline bool run(const uint8_t* data, size_t size, bool fix_crc) {
  // Handles live until shutdown; start afresh before the table fills.
  // A small table also keeps each rebuild short.
  if (qv_resource_handle_count() > 256) {
    qv_resource_shutdown();
    qv_resource_init();
    qv_resource_set_budget(0);
    register_types();
  }
  uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
  if (!copy) return true;
  if (size) memcpy(copy, data, size);
  if (fix_crc) repair_crc(copy, size);
  uint64_t key = 0;
  if (size >= 8) memcpy(&key, copy + size - 8, 8);

  const uint32_t pack = 0x51A7u, overlay = 0x0E1Au;
  qv_resource_mount(pack, 10);
  qv_resource_mount_virtual(overlay, 5);
  qv_resource_set_blob_policy(pack, (uint8_t)(size & 1 ? QV_BLOB_AUTO : QV_BLOB_KEEP), 1);
  int parsed = qv_resource_parse_pack(pack, copy, size);
  free(copy);  // the pack keeps its own copy
  uint32_t entries = qv_resource_entry_count();
  for (uint32_t i = 0; i < entries && i < 256; ++i) {
    qv_resource_entry_info info;
    if (!qv_resource_entry_info_at(i, &info) || info.type >= QV_RESOURCE_MAX_TYPES) continue;
    qv_resource_handle h = qv_resource_find(info.resource_id);
    if (!h) h = qv_resource_request(info.resource_id, info.type);
    if (i == 0) qv_resource_register(overlay, info.resource_id, info.type, 77);
  }
  qv_resource_poll();
  for (uint32_t i = 0; i < entries && i < 256; ++i) {
    qv_resource_entry_info info;
    if (!qv_resource_entry_info_at(i, &info)) continue;
    qv_resource_handle h = qv_resource_find(info.resource_id);
    uint32_t n = 0;
    const uint8_t* raw = qv_resource_raw(h, &n);
    if (raw && n) touch(raw + n - 1);
    const uint8_t* meta = qv_resource_meta(h, key, &n);
    if (meta && n) touch(meta + n - 1);
    (void)qv_resource_value(h);
  }
  qv_resource_dump_pack(pack);
  qv_resource_invalidate_type(QV_RESOURCE_MESH);
  qv_resource_invalidate_type(5);
  qv_resource_poll();
  qv_resource_unmount(overlay);
  qv_resource_unmount(pack);
  qv_resource_poll();
  (void)parsed;
  return qv_resource_entry_count() == 0 && qv_resource_pack_count() == 0;
}

}  // namespace pack_exercise
