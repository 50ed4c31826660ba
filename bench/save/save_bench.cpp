// Save benchmarks: encode and write a full save with 1024 residents, encode
// alone, load it back, and the same bytes written with a plain
// fwrite + fflush + fsync, all in one run for comparison.
//
// The population fragment comes from a stand-in document with the fields of
// the real one (nine per resident, stored under "0".."1023"); thirteen small
// documents stand in for the rest of the save.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/save/save.h"
#include "game/save/storage.h"

namespace {

// >>stand-in population
enum { kResidents = 1024, kSmallDocs = 13 };

const char* const kTiers[] = {"normal", "rich", "rare", "vip"};
const char* const kVariants[] = {"none", "clown", "mime", "scientist"};
const char* const kPhases[] = {"wander", "tied", "queued", "door", "carried"};
const char* const kRoles[] = {"none", "seeded"};
const char* const kProvenance[] = {"none", "player", "auto", "tutorial"};

struct Resident {
  long long stable_id;
  int tier, variant, phase, role, cohort, provenance;
  bool marked;
  float hp;
};

Resident g_residents[kResidents];
int g_resident_count;

void population_reset() { g_resident_count = 0; }

void population_fill() {
  g_resident_count = kResidents;
  for (int i = 0; i < kResidents; ++i) {
    Resident& r = g_residents[i];
    r = {1000000000000ll + i * 7919ll, i % 4, i % 4 == 0 ? i / 4 % 4 : 0, i % 5, i % 17 == 0, i % 9, i % 4, i % 3 == 0,
         10.0f - (float)(i % 40) * 0.25f};
  }
}

cJSON* population_encode() {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddBoolToObject(o, "initialized", true);
  cJSON* map = cJSON_AddObjectToObject(o, "residents");
  for (int i = 0; i < g_resident_count; ++i) {
    const Resident& r = g_residents[i];
    char key[16], id[24];
    snprintf(key, sizeof key, "%d", i);
    snprintf(id, sizeof id, "%lld", r.stable_id);
    cJSON* e = cJSON_AddObjectToObject(map, key);
    cJSON_AddStringToObject(e, "stable_id", id);
    cJSON_AddStringToObject(e, "tier", kTiers[r.tier]);
    cJSON_AddStringToObject(e, "variant", kVariants[r.variant]);
    cJSON_AddStringToObject(e, "phase", kPhases[r.phase]);
    cJSON_AddStringToObject(e, "tutorial_role", kRoles[r.role]);
    cJSON_AddNumberToObject(e, "tutorial_cohort_id", r.cohort);
    cJSON_AddStringToObject(e, "placement_provenance", kProvenance[r.provenance]);
    cJSON_AddBoolToObject(e, "marked", r.marked);
    cJSON_AddNumberToObject(e, "hp", (double)r.hp);
  }
  cJSON_AddNumberToObject(o, "spawn_budget", 12.5);
  return o;
}

int enum_index(const cJSON* item, const char* const* names, int count) {
  if (!cJSON_IsString(item)) return -1;
  for (int i = 0; i < count; ++i)
    if (strcmp(item->valuestring, names[i]) == 0) return i;
  return -1;
}

// Reads every field into a scratch copy, then commits: the shape of the real
// decoders' work.
bool population_decode(const cJSON* fragment, char* msg, int len) {
  static Resident scratch[kResidents];
  const cJSON* map = cJSON_GetObjectItemCaseSensitive(fragment, "residents");
  int n = 0;
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, map) {
    if (n >= kResidents) return false;
    Resident& r = scratch[n++];
    r.stable_id = strtoll(cJSON_GetObjectItemCaseSensitive(e, "stable_id")->valuestring, nullptr, 10);
    r.tier = enum_index(cJSON_GetObjectItemCaseSensitive(e, "tier"), kTiers, 4);
    r.variant = enum_index(cJSON_GetObjectItemCaseSensitive(e, "variant"), kVariants, 4);
    r.phase = enum_index(cJSON_GetObjectItemCaseSensitive(e, "phase"), kPhases, 5);
    r.role = enum_index(cJSON_GetObjectItemCaseSensitive(e, "tutorial_role"), kRoles, 2);
    r.cohort = (int)cJSON_GetObjectItemCaseSensitive(e, "tutorial_cohort_id")->valuedouble;
    r.provenance = enum_index(cJSON_GetObjectItemCaseSensitive(e, "placement_provenance"), kProvenance, 4);
    r.marked = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(e, "marked"));
    r.hp = (float)cJSON_GetObjectItemCaseSensitive(e, "hp")->valuedouble;
    if (r.tier < 0 || r.variant < 0 || r.phase < 0 || r.role < 0 || r.provenance < 0) {
      if (msg && len > 0) snprintf(msg, (size_t)len, "enum value out of range");
      return false;
    }
  }
  memcpy(g_residents, scratch, sizeof(Resident) * (size_t)n);
  g_resident_count = n;
  return true;
}

// >>small documents
cJSON* small_encode() {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddNumberToObject(o, "level", 3);
  cJSON_AddStringToObject(o, "xp", "12345");
  cJSON_AddNumberToObject(o, "ratio", 0.75);
  cJSON_AddBoolToObject(o, "done", false);
  return o;
}
bool small_decode(const cJSON* fragment, char*, int) { return cJSON_IsObject(fragment); }
void small_reset() {}

const char* const kSmallNames[kSmallDocs] = {
    "settings",       "items",           "progression",       "gameplay_rng",         "gameplay_boxes",
    "gameplay_automation", "gameplay_campaign", "gameplay_boss", "gameplay_ranks", "gameplay_choices",
    "gameplay_abilities",  "gameplay_onboarding", "game"};

game_save_handler g_population = {"gameplay_population", 1, nullptr, 0, population_reset, population_fill,
                                  population_encode, population_decode, nullptr, nullptr, nullptr, nullptr};
game_save_handler g_small[kSmallDocs];

// >>fixture
// The temporary save folder of the run, removed when the program ends.
struct BenchRoot {
  std::string path;
  ~BenchRoot() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
BenchRoot g_bench_root;
std::string& g_root = g_bench_root.path;

void start_save() {
  if (g_root.empty()) {
    char tmpl[] = "/tmp/save_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    g_root = tmpl;
  }
  qv_log_set_level(QV_LOG_ERROR);
  game_storage_set_root_override(g_root.c_str(), nullptr, 0);
  game_save_init();
  for (int i = 0; i < kSmallDocs; ++i) {
    g_small[i] = {kSmallNames[i], 1, nullptr, 0, small_reset, nullptr, small_encode, small_decode,
                  nullptr,        nullptr, nullptr, nullptr};
    // The game's order: settings, items, progression, gameplay_rng, then the population.
    if (i == 4) game_save_register(&g_population);
    game_save_register(&g_small[i]);
  }
  population_fill();
}

std::string primary_text() {
  std::ifstream in(g_root + "/autosave.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_SaveEncodeAndWrite1024Residents(benchmark::State& state) {
  start_save();
  for (auto _ : state) {
    game_save_mark_dirty();
    if (!game_save_save_now(nullptr, 0, false)) state.SkipWithError("save failed");
  }
  size_t bytes = primary_text().size();
  state.counters["file_bytes"] = (double)bytes;
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  game_save_shutdown(true);
}

void BM_SaveEncodeOnly1024Residents(benchmark::State& state) {
  start_save();
  for (auto _ : state) {
    char* text = game_save_export(nullptr, 0);
    benchmark::DoNotOptimize(text);
    game_save_free_text(text);
  }
  game_save_shutdown(true);
}

// A whole start-up load: read, parse, validate, decode every fragment, and
// the backup copy of the verified primary.
void BM_SaveLoad1024Residents(benchmark::State& state) {
  start_save();
  game_save_mark_dirty();
  game_save_save_now(nullptr, 0, false);
  for (auto _ : state) {
    population_reset();
    game_save_load_report report;
    game_save_load(&report);
    if (report.state != GAME_SAVE_LOAD_LOADED || g_resident_count != kResidents) state.SkipWithError("load failed");
  }
  game_save_shutdown(true);
}

// The floor: the same bytes, one fwrite, fflush and fsync, no rename.
void BM_PlainFwriteFsyncSameBytes(benchmark::State& state) {
  std::string text = primary_text();
  std::string path = g_root + "/plain.json";
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || !qv_platform_file_sync(f)) {
      state.SkipWithError("plain write failed");
    }
    if (f) fclose(f);
  }
  state.counters["file_bytes"] = (double)text.size();
  state.SetBytesProcessed((int64_t)(text.size() * state.iterations()));
}

BENCHMARK(BM_SaveEncodeAndWrite1024Residents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEncodeOnly1024Residents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoad1024Residents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFwriteFsyncSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
