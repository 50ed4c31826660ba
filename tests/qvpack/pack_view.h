// The pack tests read packs through this small view, written from the file
// layout alone (it shares no code with the writer). Everything the tests ask
// of a pack goes through these few calls, so the view can be re-implemented
// over the engine's own loader (qv_resource_parse_pack, qv_resource_raw,
// qv_resource_meta) without touching the tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/core/bytes.h"

struct PackEntry {
  uint64_t id = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint16_t version = 0;
  uint8_t type = 0;
  uint32_t meta_offset = 0;
};

struct PackView {
  bool ok = false;
  std::string error;  // why the pack was refused
  std::vector<uint8_t> bytes;
  uint32_t flags = 0;
  uint32_t header_size = 0;
  uint32_t meta_offset = 0;
  std::vector<PackEntry> entries;

  const PackEntry* find(uint64_t id) const;
  // The blob of a resource (for raw data: including its 8-byte prefix).
  std::vector<uint8_t> blob(uint64_t id) const;
  // Raw data as the loader hands it out: the blob after its prefix.
  std::vector<uint8_t> raw(uint64_t id) const;
  // Metadata record of a resource by key text ("path"); empty when absent.
  bool meta(uint64_t id, const char* key, std::string* value) const;
};

// Parses with the loader's rules: header, sizes, CRC-32, entry bounds.
PackView pack_view_parse(std::vector<uint8_t> bytes);
uint32_t test_crc32(const uint8_t* data, size_t size);

