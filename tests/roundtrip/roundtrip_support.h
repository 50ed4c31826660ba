// Shared by the round-trip tests: packs written by the pack tool's writer
// library, loaded by the engine's own pack manager through the file source,
// with a log sink that keeps what the engine reported.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/resource/resource.h"

namespace roundtrip {

// One resource the round-trip pack holds: its manifest name and type.
struct Resource {
  const char* path;
  uint8_t type;
};

// Every resource of the round-trip pack, in manifest order: the pack tests'
// sample (every type and writer) plus a textured shader pair for drawing.
extern const std::vector<Resource> kResources;

// Writes the round-trip manifest and its sources under `dir`, builds it with
// the writer library and writes the pack file there; returns its path, empty
// after a test failure. Built once per process, later calls return the path.
std::string write_roundtrip_pack(const std::string& dir);

// Resource types of fonts and atlases, whose engine modules register them.
constexpr uint8_t kTypeFont = 5;
constexpr uint8_t kTypeAtlas = 6;

struct LogLine {
  int level;
  std::string tag;
  std::string text;
};

// Registers itself as a log sink for its lifetime.
struct LogCapture {
  std::vector<LogLine> lines;
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Warnings and errors as "TAG: text", one a line.
  std::string problems() const;
};

// Starts the pack manager (file source first, unlimited activation budget).
void start_resources();
void stop_resources();

// Mounts `pack_id`, loads `path` through the file source and polls until the
// pack is ready or failed (at most `max_polls`); returns the pack state.
uint8_t load_pack(uint32_t pack_id, int16_t priority, const std::string& path, int max_polls = 8);

// The engine's registry entry for `resource_id`, false when it has none.
bool find_entry(uint64_t resource_id, qv_resource_entry_info* out);

// The "path" metadata record of a handle's resource as text; empty when absent.
std::string meta_path(qv_resource_handle handle);

// The raw data of a type 4 handle.
std::vector<uint8_t> raw(qv_resource_handle handle);

}  // namespace roundtrip
