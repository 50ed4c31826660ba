// lurrow-sim: the headless runner. Builds the game state exactly as the game
// does and drives game frames with simulated time, without a window or a GPU;
// writes a JSON report at the end. Options and the script format: --help and
// sim_script.h.
#include <cjson/cJSON.h>
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/events/game_events.h"
#include "game/l10n/l10n.h"
#include "game/runtime/game_app.h"
#include "game/systems/wallet.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "game/systems/choices.h"
#include "game/systems/crowd.h"
#include "game/systems/ranks.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"
#include "tools/lurrow_sim/sim_bot.h"
#include "tools/lurrow_sim/sim_options.h"
#include "tools/lurrow_sim/sim_script.h"

namespace {

const int32_t kFramebufferWidth = 1280;
const int32_t kFramebufferHeight = 720;

GameApp g_app;
SimBot g_bot;

// The campaign as the run saw it: when each act began (-1: not reached in
// this run; the act a run starts in counts from 0) and when the ending came.
struct Progress {
  double act_reached_at[GAME_ACT_COUNT];
  int32_t last_act;
  double ending_at;  // -1: none in this run
  double seconds_run;
};
Progress g_progress;

void progress_start(void) {
  for (double& t : g_progress.act_reached_at) t = -1.0;
  g_progress.last_act = g_app.sim.runtime.campaign.active_act;
  if (g_progress.last_act >= 0 && g_progress.last_act < GAME_ACT_COUNT) g_progress.act_reached_at[g_progress.last_act] = 0.0;
  g_progress.ending_at = g_app.sim.runtime.choices.ending != 0 ? 0.0 : -1.0;
  g_progress.seconds_run = 0.0;
}

void progress_frame(double now) {
  const GameplayRuntime& rt = g_app.sim.runtime;
  int32_t act = rt.campaign.active_act;
  if (act != g_progress.last_act && act >= 0 && act < GAME_ACT_COUNT) {
    if (g_progress.act_reached_at[act] < 0.0) g_progress.act_reached_at[act] = now;
    g_progress.last_act = act;
  }
  if (rt.choices.ending != 0 && g_progress.ending_at < 0.0) g_progress.ending_at = now;
  g_progress.seconds_run = now;
}

// Simulated clocks: monotonic milliseconds since the start, and the wall
// clock from its start value, both following the frames.
struct SimClock {
  double seconds;
  int64_t wall_start_ms;
};
SimClock g_clock;

int64_t monotonic_ms(void*) { return (int64_t)floor(g_clock.seconds * 1000.0); }

int64_t wall_ms(void*) {
  int64_t ms = g_clock.wall_start_ms + (int64_t)floor(g_clock.seconds * 1000.0);
  return ms / 1000 * 1000;  // whole seconds, as the platform wall clock gives them
}

// The report as a cJSON tree: every value through cJSON, so a text or a
// non-finite number can never make the output invalid JSON (non-finite
// numbers print as null).
cJSON* build_report(const SimOptions& o, uint64_t frames) {
  const GameWorld& w = g_app.world;
  const GameplayRuntime& rt = g_app.sim.runtime;
  CrowdCounts c = crowd_counts(&w);
  cJSON* r = cJSON_CreateObject();
  cJSON_AddNumberToObject(r, "frames", (double)frames);
  cJSON_AddNumberToObject(r, "seconds", o.seconds);
  cJSON_AddNumberToObject(r, "dt", o.dt);
  cJSON_AddNumberToObject(r, "fixed_tick", (double)rt.fixed_tick);
  cJSON_AddNumberToObject(r, "population", c.total);
  cJSON* tiers = cJSON_AddArrayToObject(r, "tiers");
  for (int t = 0; t < 4; ++t) cJSON_AddItemToArray(tiers, cJSON_CreateNumber(c.tier[t]));
  cJSON_AddNumberToObject(r, "kills", rt.ranks.kills);
  cJSON_AddNumberToObject(r, "kill_events", g_app.sim.coins.kills_seen);
  cJSON_AddNumberToObject(r, "coins_credited", (double)g_app.sim.coins.credited);
  cJSON_AddNumberToObject(r, "wallet", (double)wallet_balance(&g_app.sim));
  cJSON_AddNumberToObject(r, "lever_energy", (double)w.lever_energy);
  cJSON_AddBoolToObject(r, "tram_running", w.tram_running);
  cJSON_AddNumberToObject(r, "tram_angle", (double)w.tram_angle);
  cJSON_AddNumberToObject(r, "act", rt.campaign.active_act);
  cJSON_AddNumberToObject(r, "seconds_run", g_progress.seconds_run);
  cJSON_AddNumberToObject(r, "tutorial_step", rt.onboarding.step);
  cJSON_AddBoolToObject(r, "tutorial_done", rt.onboarding.done);
  cJSON* boss = cJSON_AddObjectToObject(r, "boss");
  cJSON_AddNumberToObject(boss, "act", rt.boss.act_index);
  cJSON_AddNumberToObject(boss, "hp", rt.boss.hp);
  cJSON_AddBoolToObject(boss, "alive", rt.boss.alive);
  cJSON_AddNumberToObject(r, "rank_level", ranks_level());
  cJSON* choices = cJSON_AddObjectToObject(r, "choices");
  for (int n = 1; n <= GAME_CHOICE_COUNT; ++n) {
    static const char* const kSides[3] = {"none", "left", "right"};
    uint8_t side = rt.choices.decision[n];
    char key[8];
    snprintf(key, sizeof key, "%d", n);
    cJSON_AddStringToObject(choices, key, kSides[side <= 2 ? side : 0]);
  }
  cJSON_AddStringToObject(r, "ending", choices_ending_name(rt.choices.ending));
  cJSON_AddNumberToObject(r, "ending_reached_at", g_progress.ending_at);
  cJSON* upgrades = cJSON_AddObjectToObject(r, "upgrades");
  for (int t = 0; t < UPGRADE_TRACK_COUNT; ++t) {
    const char* name = upgrade_track(t)->name;
    cJSON_AddNumberToObject(upgrades, name, progression_level(progression_find_track(name)));
  }
  cJSON* acts = cJSON_AddObjectToObject(r, "act_reached_at");
  for (int a = 0; a < GAME_ACT_COUNT; ++a) {
    if (g_progress.act_reached_at[a] < 0.0) continue;
    char key[8];
    snprintf(key, sizeof key, "%d", a);
    cJSON_AddNumberToObject(acts, key, g_progress.act_reached_at[a]);
  }
  if (o.bot) {
    const SimBotStats& b = g_bot.stats;
    cJSON* bot = cJSON_AddObjectToObject(r, "bot");
    cJSON_AddNumberToObject(bot, "taps", b.taps);
    cJSON_AddNumberToObject(bot, "lever_pulls", b.lever_pulls);
    cJSON_AddNumberToObject(bot, "drags", b.drags);
    cJSON_AddNumberToObject(bot, "boss_drags", b.boss_drags);
    cJSON_AddNumberToObject(bot, "purchases", b.purchases);
    cJSON_AddNumberToObject(bot, "commands", b.commands);
  }
  cJSON_AddNumberToObject(r, "dropped_events", game_events_dropped());
  cJSON* save = cJSON_AddObjectToObject(r, "save");
  cJSON_AddNumberToObject(save, "state", g_app.load_report.state);
  cJSON_AddStringToObject(save, "message", g_app.load_report.message);
  cJSON_AddNumberToObject(save, "save_seq", (double)game_save_last_save_seq());
  cJSON_AddNumberToObject(save, "saved_at", (double)game_save_last_saved_at());
  cJSON_AddBoolToObject(save, "failed", game_save_failed());
  return r;
}

// The report to `path` (an atomic write) or to standard output; false when
// it could not be written.
bool write_report(const char* path, const SimOptions& o, uint64_t frames) {
  cJSON* report = build_report(o, frames);
  char* text = cJSON_Print(report);
  cJSON_Delete(report);
  if (!text) {
    fprintf(stderr, "lurrow-sim: out of memory for the report\n");
    return false;
  }
  size_t n = strlen(text);
  bool ok;
  if (path[0]) {
    char err[600];
    ok = qv_platform_write_file_atomic(path, text, n, err, sizeof err);
    if (!ok) fprintf(stderr, "lurrow-sim: cannot write the report to %s: %s\n", path, err);
  } else {
    ok = fwrite(text, 1, n, stdout) == n && fputc('\n', stdout) != EOF && fflush(stdout) == 0;
  }
  cJSON_free(text);
  return ok;
}

void fill_input(GameInput* in, const SimPointer& ptr, const SimFrameInput& edges, float* last_px, float* last_py) {
  memset(in, 0, sizeof *in);
  in->framebuffer_width = kFramebufferWidth;
  in->framebuffer_height = kFramebufferHeight;
  if (!ptr.active) return;
  GameInputPointer& p = in->pointer[0];
  float px = 0.0f, py = 0.0f;
  game_view_ground_to_pointer(&g_app.view, kFramebufferWidth, kFramebufferHeight, ptr.x, ptr.z, &px, &py);
  p.id = 0;
  p.x = px;
  p.y = py;
  p.dx = px - *last_px;
  p.dy = py - *last_py;
  *last_px = px;
  *last_py = py;
  p.pressure = 1.0f;
  p.kind = 0;
  p.active = true;
  p.mouse = true;
  p.down[0] = ptr.down;
  p.pressed[0] = edges.pressed;
  p.released[0] = edges.released;
  in->any_input = edges.pressed;
}

// The save folder to use: `given` (or GAME_STORAGE_ROOT when none is
// given), made absolute against the working folder; empty when neither is set.
bool sim_absolute_save_root(const char* given, char* out, size_t cap) {
  out[0] = '\0';
  const char* root = given && given[0] ? given : qv_platform_getenv("GAME_STORAGE_ROOT");
  if (!root || !root[0]) return true;
  if (qv_platform_path_is_absolute(root)) return snprintf(out, cap, "%s", root) < (int)cap;
  char cwd[GAME_STORAGE_PATH_CAP];
  if (!qv_platform_current_dir(cwd, sizeof cwd)) return false;
  int n = snprintf(out, cap, "%s/%s", cwd, root);
  return n > 0 && n < (int)cap;
}

}  // namespace

int main(int argc, char** argv) {
  qv_platform_utf8_args(&argc, &argv);
  SimOptions o;
  char err[256];
  if (!sim_parse_options(argc, argv, &o, err, (int)sizeof err)) {
    fprintf(stderr, "lurrow-sim: %s (see --help)\n", err);
    return 2;
  }
  if (o.help) {
    fputs(sim_usage(), stdout);
    return 0;
  }
  if (o.strings[0]) return l10n_print_strings(o.strings);
  SimScript script = {nullptr, 0};
  if (o.script[0] && !sim_script_load(&script, o.script, err, (int)sizeof err)) {
    fprintf(stderr, "lurrow-sim: %s\n", err);
    sim_script_free(&script);
    return 2;
  }

  // Start-up in the game's order, without the window, graphics and packs.
  // The runner has no old behaviour to keep: a relative save folder (option
  // or GAME_STORAGE_ROOT) means one under the working folder, never the
  // player's real saves.
  char save_root[GAME_STORAGE_PATH_CAP];
  if (!sim_absolute_save_root(o.save_root, save_root, sizeof save_root)) {
    fprintf(stderr, "lurrow-sim: the save folder path is too long\n");
    sim_script_free(&script);
    return 2;
  }
  if (save_root[0] && !game_storage_set_root_override(save_root, err, (int)sizeof err)) {
    fprintf(stderr, "lurrow-sim: %s\n", err);
    sim_script_free(&script);
    return 2;
  }
  if (o.log_level >= 0) qv_log_set_level(o.log_level);
  // The report on standard output is the whole of it: log lines go to
  // standard error.
  if (!o.report[0]) qv_log_set_info_to_stderr(true);
  g_clock.seconds = 0.0;
  g_clock.wall_start_ms = o.wall_clock_given ? o.wall_clock_ms : qv_platform_wall_clock_ms();
  game_events_init();
  game_app_install_events();
  game_app_register_documents();
  game_save_set_clocks(monotonic_ms, wall_ms, nullptr);
  game_runtime_set_wall_clock(wall_ms, nullptr);

  game_app_reset(&g_app);
  game_view_compute(&g_app.view, kFramebufferWidth, kFramebufferHeight);
  game_app_build_state(&g_app, o.fresh_state, nullptr);
  g_app.started = true;

  uint64_t frames = (uint64_t)llround(o.seconds / o.dt);
  SimPointer ptr;
  memset(&ptr, 0, sizeof ptr);
  SimPointer bot_ptr;
  memset(&bot_ptr, 0, sizeof bot_ptr);
  if (o.bot) sim_bot_init(&g_bot, o.bot_choices);
  progress_start();
  uint64_t played = 0;
  float last_px = 0.0f, last_py = 0.0f;
  GameInput input;
  for (uint64_t k = 0; k < frames; ++k) {
    double start = (double)k * o.dt, end = (double)(k + 1) * o.dt;
    g_clock.seconds = end;
    game_view_compute(&g_app.view, kFramebufferWidth, kFramebufferHeight);
    SimFrameInput edges;
    sim_script_play(&script, &ptr, start, end, &edges);
    const SimPointer* frame_ptr = &ptr;
    const SimFrameInput* frame_edges = &edges;
    SimFrameInput bot_edges;
    if (o.bot) {
      sim_bot_frame(&g_bot, &g_app, end, &bot_ptr, &bot_edges);
      if (g_bot.action != SIM_BOT_IDLE || bot_edges.pressed || bot_edges.released) {
        frame_ptr = &bot_ptr;
        frame_edges = &bot_edges;
      }
    }
    fill_input(&input, *frame_ptr, *frame_edges, &last_px, &last_py);
    for (int32_t c = 0; c < edges.command_count; ++c) gameplay_command(&g_app.sim.runtime, &edges.commands[c]);
    if (o.bot) {
      for (int32_t c = 0; c < bot_edges.command_count; ++c) gameplay_command(&g_app.sim.runtime, &bot_edges.commands[c]);
    }
    game_frame(&g_app, &input, (float)o.dt, o.disable_autosave);
    played = k + 1;
    progress_frame(end);
    if (o.until_ending && g_app.sim.runtime.choices.ending != 0) break;
  }

  bool saved = game_app_shutdown_state(&g_app, o.disable_autosave);
  int status = write_report(o.report, o, played) ? 0 : 1;
  if (!saved) fprintf(stderr, "lurrow-sim: the shut-down save failed; see the log\n");
  game_app_uninstall_events();
  game_events_shutdown();
  sim_script_free(&script);
  return status;
}
