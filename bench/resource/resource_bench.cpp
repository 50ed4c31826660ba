// Pack loading cost beside its floor, in one run: reading a 20 MB file and
// running zlib's crc32() over it, against the pack manager's file load
// (read, checks, CRC, registry, activation of every entry) and its parse of
// the same bytes from memory.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/resource/resource.h"

namespace {

constexpr uint32_t kEntries = 160;
constexpr uint32_t kBlobBytes = 128 * 1024;  // 160 × 128 KiB = 20 MiB of blobs

void put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

struct Fixture {
  std::vector<uint8_t> bytes;
  std::string path;
};

// Built once per process: a valid pack of kEntries mesh blobs of pseudo-random
// bytes, written to the temp folder.
const Fixture& fixture() {
  static Fixture f;
  if (!f.bytes.empty()) return f;
  uint32_t header = 32 + 24 * kEntries;
  std::vector<uint8_t>& b = f.bytes;
  b.assign(header + (size_t)kEntries * kBlobBytes, 0);
  uint32_t x = 2463534242u;
  for (size_t i = header; i < b.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = (uint8_t)x;
  }
  memcpy(b.data(), "QPAK", 4);
  put(b, 8, 2, 2);
  put(b, 10, kEntries, 2);
  put(b, 12, header, 4);
  put(b, 16, b.size(), 4);
  for (uint32_t i = 0; i < kEntries; ++i) {
    size_t at = 32 + 24 * (size_t)i;
    put(b, at, 0x1000 + i, 8);
    put(b, at + 8, header + (uint64_t)i * kBlobBytes, 4);
    put(b, at + 12, kBlobBytes, 4);
    b[at + 18] = QV_RESOURCE_MESH;
  }
  put(b, 20, crc32(crc32(0L, Z_NULL, 0), b.data() + header, (uInt)(b.size() - header)), 4);
  char dir[512];
  if (!qv_platform_temp_dir(dir, sizeof dir)) snprintf(dir, sizeof dir, "/tmp");
  f.path = std::string(dir) + "/lurrow-bench-20mb.qvpack";
  FILE* out = fopen(f.path.c_str(), "wb");
  if (out) {
    fwrite(b.data(), 1, b.size(), out);
    fclose(out);
  }
  atexit([] { qv_platform_remove_file(fixture().path.c_str()); });
  return f;
}

// Reads a byte of the blob so the activation is not free, as a real one is not.
uint32_t bench_activate(const uint8_t* blob, uint32_t size) { return (uint32_t)blob[size / 2] | 1u; }
void bench_deactivate(uint32_t) {}

void start() {
  qv_log_set_level(QV_LOG_WARN);
  qv_resource_io_stream_init();
  qv_resource_io_file_init();
  qv_resource_init();
  qv_resource_set_budget(0);
  qv_resource_set_type_callbacks(QV_RESOURCE_MESH, bench_activate, bench_deactivate);
}

void stop() {
  qv_resource_shutdown();
  qv_resource_io_file_shutdown();
  qv_resource_io_stream_shutdown();
  qv_log_set_level(QV_LOG_INFO);
}

void BM_ReadFileAndCrc32(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    FILE* in = fopen(f.path.c_str(), "rb");
    if (!in) {
      state.SkipWithError("cannot open the pack file");
      break;
    }
    uint8_t* data = (uint8_t*)malloc(f.bytes.size());
    size_t n = fread(data, 1, f.bytes.size(), in);
    fclose(in);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), data, (uInt)n);
    benchmark::DoNotOptimize(crc);
    free(data);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_ReadFileAndCrc32)->Unit(benchmark::kMillisecond);

void BM_Crc32InMemory(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    uLong crc = crc32(crc32(0L, Z_NULL, 0), f.bytes.data(), (uInt)f.bytes.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_Crc32InMemory)->Unit(benchmark::kMillisecond);

// mount → load_file → one poll (read, checks, CRC, registry, activation of
// all 160 entries, rebuild) → unmount.
void BM_PackLoadFile(benchmark::State& state) {
  const Fixture& f = fixture();
  start();
  uint32_t id = qv_pack_id("bench");
  for (auto _ : state) {
    qv_resource_mount(id, 100);
    qv_resource_load_file(id, f.path.c_str());
    qv_resource_poll();
    if (qv_resource_pack_state(id) != QV_PACK_READY) {
      state.SkipWithError("the pack did not load");
      break;
    }
    qv_resource_unmount(id);
  }
  stop();
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_PackLoadFile)->Unit(benchmark::kMillisecond);

// The same checks over bytes already in memory (the pack takes a copy).
void BM_PackParseMemory(benchmark::State& state) {
  const Fixture& f = fixture();
  start();
  uint32_t id = qv_pack_id("bench");
  for (auto _ : state) {
    qv_resource_mount(id, 100);
    if (qv_resource_parse_pack(id, f.bytes.data(), f.bytes.size()) != QV_RESOURCE_OK) {
      state.SkipWithError("the pack did not parse");
      break;
    }
    qv_resource_unmount(id);
  }
  stop();
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_PackParseMemory)->Unit(benchmark::kMillisecond);

}  // namespace
