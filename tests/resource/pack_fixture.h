// Test fixture for the pack manager: a small pack writer (header, entries,
// blobs, metadata records, correct CRC), a capturing log sink, a fake clock
// and counting activators. Independent of the pack tool on purpose: the
// tests pin the file format, not one writer's output.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"

namespace packfix {

// >>bytes
inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
inline void put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
inline std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Bitwise reflected CRC-32 (0xEDB88320), written out so that the tests check
// the module's zlib call against the definition.
inline uint32_t crc32_ref(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// Header offsets.
enum : size_t {
  H_MAGIC = 0,
  H_META_FLAGS = 4,
  H_VERSION = 8,
  H_COUNT = 10,
  H_HEADER_SIZE = 12,
  H_TOTAL = 16,
  H_CRC = 20,
  H_META_OFFSET = 24,
};
inline size_t entry_at(uint32_t i) { return 32 + 24 * (size_t)i; }

// Recomputes the CRC field; leaves it alone when the header size is not
// inside the bytes (the parser refuses those before the CRC).
inline void fix_crc(std::vector<uint8_t>& b) {
  if (b.size() < 32) return;
  uint32_t hs = get32(b, H_HEADER_SIZE);
  if (hs > b.size()) return;
  put32(b, H_CRC, crc32_ref(b.data() + hs, b.size() - hs));
}

// >>writer
struct MetaRecord {
  uint64_t key;
  std::vector<uint8_t> bytes;
};

struct Entry {
  uint64_t id = 0;
  uint8_t type = QV_RESOURCE_MESH;
  uint16_t format_version = 1;
  std::vector<uint8_t> bytes;
  int share_with = -1;  // reuse the offset and size of that earlier entry
  std::vector<MetaRecord> meta;
};

struct Spec {
  std::vector<Entry> entries;
  uint32_t meta_flags = 1;
  uint32_t header_padding = 0;  // extra bytes between the table and the blobs
  bool header_crc = false;      // the pack record "pack.header_crc" first in the metadata
};

// The header-and-table checksum: CRC-32 of the header size's bytes with the
// CRC field read as zero.
inline uint32_t header_crc_ref(std::vector<uint8_t> b) {
  uint32_t hs = get32(b, H_HEADER_SIZE);
  put32(b, H_CRC, 0);
  return crc32_ref(b.data(), hs);
}

inline Entry entry(const char* path, uint8_t type, const std::string& bytes) {
  Entry e;
  e.id = qv_resource_id(path);
  e.type = type;
  e.bytes = bytes_of(bytes);
  return e;
}

// Raw data (type 4) with its 8-byte prefix in front of `data`.
inline Entry raw_entry(const char* path, const std::string& data) {
  return entry(path, QV_RESOURCE_RAW, std::string("RAWPFX00") + data);
}

inline std::vector<uint8_t> build(const Spec& spec) {
  uint32_t n = (uint32_t)spec.entries.size();
  uint32_t header_size = 32 + 24 * n + spec.header_padding;
  std::vector<uint8_t> b(header_size, 0);
  std::vector<std::pair<uint32_t, uint32_t>> placed(n);
  for (uint32_t i = 0; i < n; ++i) {
    const Entry& e = spec.entries[i];
    if (e.share_with >= 0) {
      placed[i] = placed[(size_t)e.share_with];
      continue;
    }
    while (b.size() % 4) b.push_back(0);
    placed[i] = {(uint32_t)b.size(), (uint32_t)e.bytes.size()};
    b.insert(b.end(), e.bytes.begin(), e.bytes.end());
  }
  while (b.size() % 4) b.push_back(0);
  uint32_t meta_start = 0;
  size_t header_crc_at = 0;
  if (spec.header_crc) {
    meta_start = (uint32_t)b.size();
    b.resize(meta_start + 24);
    put64(b, meta_start, 0);
    put64(b, meta_start + 8, qv_hash64_str("pack.header_crc"));
    put32(b, meta_start + 16, 4);
    header_crc_at = meta_start + 20;
  }
  std::vector<uint32_t> meta_at(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const Entry& e = spec.entries[i];
    if (e.meta.empty()) continue;
    if (!meta_start) meta_start = (uint32_t)b.size();
    meta_at[i] = (uint32_t)b.size();
    for (const MetaRecord& r : e.meta) {
      size_t at = b.size();
      b.resize(at + 20);
      put64(b, at, e.id);
      put64(b, at + 8, r.key);
      put32(b, at + 16, (uint32_t)r.bytes.size());
      b.insert(b.end(), r.bytes.begin(), r.bytes.end());
      while (b.size() % 4) b.push_back(0);
    }
  }
  memcpy(b.data(), "QPAK", 4);
  put32(b, H_META_FLAGS, meta_start ? spec.meta_flags : 0);
  put16(b, H_VERSION, 2);
  put16(b, H_COUNT, n);
  put32(b, H_HEADER_SIZE, header_size);
  put32(b, H_TOTAL, (uint32_t)b.size());
  put32(b, H_META_OFFSET, meta_start);
  for (uint32_t i = 0; i < n; ++i) {
    const Entry& e = spec.entries[i];
    size_t at = entry_at(i);
    put64(b, at, e.id);
    put32(b, at + 8, placed[i].first);
    put32(b, at + 12, placed[i].second);
    put16(b, at + 16, e.format_version);
    b[at + 18] = e.type;
    put32(b, at + 20, meta_at[i]);
  }
  if (header_crc_at) put32(b, header_crc_at, header_crc_ref(b));
  fix_crc(b);
  return b;
}

inline std::string write_temp(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::string path = testing::TempDir() + name;
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return path;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// >>log capture, clock, fake activators
struct Line {
  int level;
  std::string tag;
  std::string text;
};

struct World {
  std::vector<Line> lines;
  double now_ms = 0.0;
  double activate_cost_ms = 0.0;  // a slow activator advances the clock
  uint32_t next_value = 100;
  std::vector<std::string> activated;  // blob bytes per activate call
  std::vector<uint32_t> deactivated;
};

inline World& world() {
  static World w;
  return w;
}

inline void capture_sink(int level, const char* tag, const char* message, void*) {
  world().lines.push_back({level, tag, message});
}
inline double fake_now(void*) { return world().now_ms; }

// Fails (returns 0) for blobs that start with '!'.
inline uint32_t fake_activate(const uint8_t* blob, uint32_t size) {
  World& w = world();
  w.activated.emplace_back((const char*)blob, size);
  w.now_ms += w.activate_cost_ms;
  if (size > 0 && blob[0] == '!') return 0;
  return w.next_value++;
}
inline void fake_deactivate(uint32_t value) { world().deactivated.push_back(value); }

inline std::string pack_hex(uint32_t id) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08X", id);
  return buf;
}

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world() = World{};
    qv_log_set_level(QV_LOG_INFO);
    qv_log_add_sink(capture_sink, nullptr);
    qv_resource_clock clock = {fake_now, nullptr};
    qv_resource_set_clock(&clock);
    qv_resource_io_stream_init();
    qv_resource_io_file_init();
    qv_resource_init();
    for (uint8_t t : {QV_RESOURCE_MESH, QV_RESOURCE_TEXTURE, QV_RESOURCE_SHADER})
      qv_resource_set_type_callbacks(t, fake_activate, fake_deactivate);
  }
  void TearDown() override {
    qv_resource_shutdown();
    qv_resource_io_file_shutdown();
    qv_resource_io_stream_shutdown();
    qv_resource_set_clock(nullptr);
    qv_log_remove_sink(capture_sink, nullptr);
  }

  static std::vector<std::string> texts(int level = -1) {
    std::vector<std::string> out;
    for (const Line& l : world().lines)
      if (level < 0 || l.level == level) out.push_back(l.text);
    return out;
  }
  static std::string last_error() {
    for (auto it = world().lines.rbegin(); it != world().lines.rend(); ++it)
      if (it->level == QV_LOG_ERROR) return it->text;
    return "";
  }
  static bool logged(const std::string& text) {
    for (const Line& l : world().lines)
      if (l.text == text) return true;
    return false;
  }
  static void clear_log() { world().lines.clear(); }

  // Mounts `name` and parses `spec` into it; the pack is ready afterwards.
  static uint32_t mount_parsed(const char* name, int16_t priority, const Spec& spec) {
    uint32_t id = qv_pack_id(name);
    EXPECT_EQ(qv_resource_mount(id, priority), QV_RESOURCE_OK);
    std::vector<uint8_t> b = build(spec);
    EXPECT_EQ(qv_resource_parse_pack(id, b.data(), b.size()), QV_RESOURCE_OK) << last_error();
    return id;
  }
};

}  // namespace packfix
