// Save benchmarks: encode and write a full save with 1024 residents, the
// autosave tick with its write in the frame and on the I/O thread, encode
// alone, load it back (whole, and without the backup copy), beside the same
// bytes written with a plain fwrite + fflush + fsync and read with a plain
// fopen + fread, all in one run for comparison.
//
// The save holds the game's real fourteen documents as the game registers
// them: a new game, then the population document filled with 1024 residents
// of mixed tiers, variants, phases and damage, as a busy late block has them.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "engine/json/json.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/runtime/game_app.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "game/systems/act_table.h"
#include "game/state/doc_gameplay_population.h"
#include "game/state/state.h"

namespace {

// >>population
enum { kResidents = GAMEPLAY_RESIDENT_CAP, kAct = 2 };

uint32_t next_random(uint32_t* s) {
  uint32_t x = *s;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return *s = x;
}

// Picks an index by weights in percent (they add up to 100).
uint32_t pick(uint32_t* s, const int* weights, int count) {
  int roll = (int)(next_random(s) % 100u);
  for (int i = 0; i < count; ++i) {
    if (roll < weights[i]) return (uint32_t)i;
    roll -= weights[i];
  }
  return 0;
}

// Fills the live population document with 1024 residents: most of them
// normal and wandering, some rich, rare or VIP, a quarter of the normal ones
// in costume, a share queued, tied or carried with the provenance that put
// them there, and hp between full and nearly dead.
void population_fill() {
  static const int kTierWeights[] = {70, 20, 8, 2};
  static const int kVariantWeights[] = {75, 9, 8, 8};
  static const int kPhaseWeights[] = {78, 8, 7, 4, 3};
  gameplay_population_state* s = gameplay_population_live();
  gameplay_population_defaults(s);
  uint32_t seed = 0x2545f491u;
  for (int i = 0; i < kResidents; ++i) {
    char key[16];
    snprintf(key, sizeof key, "%d", i);
    gameplay_resident* r = gameplay_resident_put(s, key);
    if (!r) abort();
    r->stable_id = 48211 + i * 3 + (int64_t)(next_random(&seed) % 3u);
    r->tier = pick(&seed, kTierWeights, GAMEPLAY_TIER_COUNT);
    r->variant = r->tier == GAMEPLAY_TIER_NORMAL ? pick(&seed, kVariantWeights, GAMEPLAY_VARIANT_COUNT) : 0;
    r->phase = pick(&seed, kPhaseWeights, GAMEPLAY_PHASE_COUNT);
    r->tutorial_role = i < 3 ? GAMEPLAY_TUTORIAL_ROLE_SEEDED : GAMEPLAY_TUTORIAL_ROLE_NONE;
    r->tutorial_cohort_id = i < 3 ? 1 : 0;
    switch (r->phase) {
      case GAMEPLAY_PHASE_TIED: r->placement_provenance = i % 3 ? GAMEPLAY_PLACEMENT_AUTO : GAMEPLAY_PLACEMENT_PLAYER; break;
      case GAMEPLAY_PHASE_CARRIED: r->placement_provenance = GAMEPLAY_PLACEMENT_AUTO; break;
      default: r->placement_provenance = GAMEPLAY_PLACEMENT_NONE; break;
    }
    if (i < 3) r->placement_provenance = GAMEPLAY_PLACEMENT_TUTORIAL;
    r->marked = next_random(&seed) % 10u == 0;
    float full = act_person_hp(kAct, (int32_t)r->tier, (int32_t)r->variant);
    r->hp = full * (float)(next_random(&seed) % 1000u + 1u) / 1000.0f;
  }
  s->initialized = true;
  s->spawn_budget = 3.7f;
}

// >>fixture
// The save folder of the run (removed when the program ends).
std::string g_root;

// The game's documents and save system in the temporary folder, a new game
// (written once) and the filled population.
void start_save() {
  g_root = bench_folder("save_bench_");
  qv_log_set_level(QV_LOG_ERROR);
  game_storage_set_root_override(g_root.c_str(), nullptr, 0);
  game_state_set_fresh_state(false);
  game_app_register_documents();
  char msg[GAME_SAVE_REPORT_MESSAGE_CAP];
  if (!game_save_new_game(nullptr, msg, (int)sizeof msg).saved) {
    fprintf(stderr, "save_bench: new game not saved: %s\n", msg);
    abort();
  }
  population_fill();
}

std::string primary_text() {
  std::ifstream in(g_root + "/autosave.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The floors run on the bytes of a full save; one is written if none is.
void ensure_saved() {
  if (!g_root.empty() && !primary_text().empty()) return;
  start_save();
  game_save_mark_dirty();
  game_save_save_now(nullptr, 0, false);
  game_save_shutdown(true);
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

// The game's autosave tick as the frame waits for it, each tick due (3 s
// after the change): in the frame (/0) it builds, prints, writes, syncs and
// renames the save; with the write on the save's I/O thread (/1) it builds
// and prints the save and hands it over, the write before it waited for
// outside the timing (in play it ended seconds earlier). Besides the mean,
// the median, the 99th percentile and the worst tick of the run, as a
// frame would feel them.
int64_t g_tick_clock_ms = 0;
int64_t tick_clock(void*) { return g_tick_clock_ms; }
int64_t tick_wall(void*) { return 1767225600000LL + g_tick_clock_ms; }

void BM_SaveAutosaveTick1024Residents(benchmark::State& state) {
  bool background = state.range(0) != 0;
  start_save();
  game_save_set_clocks(tick_clock, tick_wall, nullptr);
  int64_t seq = game_save_last_save_seq();
  std::vector<double> ticks_ms;
  for (auto _ : state) {
    state.PauseTiming();
    game_save_set_background_writes(false);  // the write before is done and recorded
    game_save_set_background_writes(background);
    game_save_mark_dirty();
    g_tick_clock_ms += 3000;
    state.ResumeTiming();
    auto begin = std::chrono::steady_clock::now();
    game_save_tick();
    ticks_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  game_save_set_background_writes(false);
  if (game_save_last_save_seq() != seq + (int64_t)state.iterations()) state.SkipWithError("an autosave was lost");
  std::sort(ticks_ms.begin(), ticks_ms.end());
  if (!ticks_ms.empty()) {
    state.counters["median_ms"] = ticks_ms[ticks_ms.size() / 2];
    state.counters["p99_ms"] = ticks_ms[ticks_ms.size() * 99 / 100];
    state.counters["worst_ms"] = ticks_ms.back();
  }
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
  if (!game_save_save_now(nullptr, 0, false)) state.SkipWithError("save failed");
  gameplay_population_state* live = gameplay_population_live();
  for (auto _ : state) {
    gameplay_population_defaults(live);
    game_save_load_report report;
    game_save_load(&report);
    if (report.state != GAME_SAVE_LOAD_LOADED || gameplay_resident_count(live) != kResidents) {
      state.SkipWithError("load failed");
      break;
    }
  }
  game_save_shutdown(true);
}

// What a start-up load does with a good primary, without the backup copy it
// then writes: read the file, parse, validate, decode every fragment through
// its handler, run the post-load hooks.
void BM_SaveReadAndDecode1024Residents(benchmark::State& state) {
  start_save();
  game_save_mark_dirty();
  if (!game_save_save_now(nullptr, 0, false)) state.SkipWithError("save failed");
  gameplay_population_state* live = gameplay_population_live();
  size_t bytes = 0;
  for (auto _ : state) {
    gameplay_population_defaults(live);
    int status = 0;
    char* text = game_storage_read(GAME_SAVE_SLOT, &status, &bytes, nullptr, 0);
    qv_json_doc doc;
    bool ok = text && qv_json_doc_parse(&doc, text, bytes, 0);
    const qv_json_value* features = ok ? qv_json_get(doc.root, "features") : nullptr;
    ok = ok && game_state_validate_features(features, nullptr, 0);
    for (int i = 0; ok && i < game_save_handler_count(); ++i) {
      const game_save_handler* h = game_save_handler_at(i);
      ok = h->decode(qv_json_get(features, h->name), nullptr, 0);
    }
    for (int i = 0; ok && i < game_save_handler_count(); ++i)
      if (game_save_handler_at(i)->post_load) game_save_handler_at(i)->post_load();
    qv_json_doc_release(&doc);
    game_storage_free_text(text);
    if (!ok || gameplay_resident_count(live) != kResidents) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  game_save_shutdown(true);
}

// The floor of reading: the same file, one fopen, fread and fclose.
void BM_PlainReadSameBytes(benchmark::State& state) {
  ensure_saved();
  std::string path = g_root + "/autosave.json";
  std::string buffer(primary_text().size() + 1, '\0');
  size_t bytes = 0;
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "rb");
    bytes = f ? fread(buffer.data(), 1, buffer.size(), f) : 0;
    if (!f || bytes + 1 != buffer.size()) state.SkipWithError("plain read failed");
    if (f) fclose(f);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}

// The floor: the same bytes, one fwrite, fflush and fsync, no rename.
void BM_PlainFwriteFsyncSameBytes(benchmark::State& state) {
  ensure_saved();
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
BENCHMARK(BM_SaveAutosaveTick1024Residents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEncodeOnly1024Residents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoad1024Residents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveReadAndDecode1024Residents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFwriteFsyncSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
