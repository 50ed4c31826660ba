// lurrow-sim: the headless runner. Builds the game state exactly as the game
// does and drives game frames with simulated time, without a window or a GPU;
// writes a JSON report at the end. Options and the script format: --help and
// sim_script.h.
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/json/json.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/events/game_events.h"
#include "game/l10n/l10n.h"
#include "game/records/gameplay_commands.h"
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

// What the time away paid at the load (--offline-earnings).
struct AwayTaken {
  int32_t seconds;
  int64_t coins;
};
AwayTaken g_away;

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

// The report through the JSON writer, so a text or a non-finite number can
// never make the output invalid JSON (non-finite numbers print as null).
void key_number(qv_json_writer* w, const char* key, double value) {
  qv_json_write_key(w, key);
  qv_json_write_number(w, value);
}

void key_bool(qv_json_writer* w, const char* key, bool value) {
  qv_json_write_key(w, key);
  qv_json_write_bool(w, value);
}

void key_string(qv_json_writer* w, const char* key, const char* value) {
  qv_json_write_key(w, key);
  qv_json_write_string(w, value);
}

void write_report_json(qv_json_writer* w, const SimOptions& o, uint64_t frames) {
  const GameWorld& gw = g_app.world;
  const GameplayRuntime& rt = g_app.sim.runtime;
  CrowdCounts c = crowd_counts(&gw);
  qv_json_write_begin_object(w);
  key_number(w, "frames", (double)frames);
  key_number(w, "seconds", o.seconds);
  key_number(w, "dt", o.dt);
  key_number(w, "fixed_tick", (double)rt.fixed_tick);
  key_number(w, "population", c.total);
  qv_json_write_key(w, "tiers");
  qv_json_write_begin_array(w);
  for (int t = 0; t < 4; ++t) qv_json_write_number(w, c.tier[t]);
  qv_json_write_end_array(w);
  key_number(w, "kills", rt.ranks.kills);
  key_number(w, "kill_events", g_app.sim.coins.kills_seen);
  key_number(w, "coins_credited", (double)g_app.sim.coins.credited);
  key_number(w, "wallet", (double)wallet_balance(&g_app.sim));
  key_number(w, "lever_energy", (double)gw.lever_energy);
  key_bool(w, "tram_running", gw.tram_running);
  key_number(w, "tram_angle", (double)gw.tram_angle);
  key_number(w, "act", rt.campaign.active_act);
  key_number(w, "seconds_run", g_progress.seconds_run);
  key_number(w, "tutorial_step", rt.onboarding.step);
  key_bool(w, "tutorial_done", rt.onboarding.done);
  qv_json_write_key(w, "boss");
  qv_json_write_begin_object(w);
  key_number(w, "act", rt.boss.act_index);
  key_number(w, "hp", rt.boss.hp);
  key_bool(w, "alive", rt.boss.alive);
  qv_json_write_end_object(w);
  key_number(w, "rank_level", ranks_level());
  qv_json_write_key(w, "choices");
  qv_json_write_begin_object(w);
  for (int n = 1; n <= GAME_CHOICE_COUNT; ++n) {
    static const char* const kSides[3] = {"none", "left", "right"};
    uint8_t side = rt.choices.decision[n];
    char key[12];
    snprintf(key, sizeof key, "%d", n);
    key_string(w, key, kSides[side <= 2 ? side : 0]);
  }
  qv_json_write_end_object(w);
  key_string(w, "ending", choices_ending_name(rt.choices.ending));
  key_number(w, "ending_reached_at", g_progress.ending_at);
  qv_json_write_key(w, "upgrades");
  qv_json_write_begin_object(w);
  for (int t = 0; t < UPGRADE_TRACK_COUNT; ++t) {
    const char* name = upgrade_track(t)->name;
    key_number(w, name, progression_level(progression_find_track(name)));
  }
  qv_json_write_end_object(w);
  qv_json_write_key(w, "act_reached_at");
  qv_json_write_begin_object(w);
  for (int a = 0; a < GAME_ACT_COUNT; ++a) {
    if (g_progress.act_reached_at[a] < 0.0) continue;
    char key[12];
    snprintf(key, sizeof key, "%d", a);
    key_number(w, key, g_progress.act_reached_at[a]);
  }
  qv_json_write_end_object(w);
  if (o.bot) {
    const SimBotStats& b = g_bot.stats;
    qv_json_write_key(w, "bot");
    qv_json_write_begin_object(w);
    key_number(w, "taps", b.taps);
    key_number(w, "lever_pulls", b.lever_pulls);
    key_number(w, "drags", b.drags);
    key_number(w, "boss_drags", b.boss_drags);
    key_number(w, "purchases", b.purchases);
    key_number(w, "commands", b.commands);
    qv_json_write_end_object(w);
  }
  if (o.offline_earnings) {
    qv_json_write_key(w, "away");
    qv_json_write_begin_object(w);
    key_number(w, "seconds", g_away.seconds);
    key_number(w, "coins", (double)g_away.coins);
    qv_json_write_end_object(w);
  }
  key_number(w, "dropped_events", game_events_dropped());
  qv_json_write_key(w, "save");
  qv_json_write_begin_object(w);
  key_number(w, "state", g_app.load_report.state);
  key_string(w, "message", g_app.load_report.message);
  key_number(w, "save_seq", (double)game_save_last_save_seq());
  key_number(w, "saved_at", (double)game_save_last_saved_at());
  key_bool(w, "failed", game_save_failed());
  qv_json_write_end_object(w);
  qv_json_write_end_object(w);
}

// The report to `path` (an atomic write) or to standard output; false when
// it could not be written.
bool write_report(const char* path, const SimOptions& o, uint64_t frames) {
  static char text[64 * 1024];  // the report is a few kilobytes
  qv_json_writer w;
  qv_json_writer_init(&w, text, sizeof text, QV_JSON_PRETTY);
  write_report_json(&w, o, frames);
  if (!qv_json_writer_finish(&w)) {
    fprintf(stderr, "lurrow-sim: the report does not fit its buffer\n");
    return false;
  }
  size_t n = w.len;
  bool ok;
  if (path[0]) {
    char err[600];
    ok = qv_platform_write_file_atomic(path, text, n, err, sizeof err);
    if (!ok) fprintf(stderr, "lurrow-sim: cannot write the report to %s: %s\n", path, err);
  } else {
    ok = fwrite(text, 1, n, stdout) == n && fputc('\n', stdout) != EOF && fflush(stdout) == 0;
  }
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
  game_runtime_set_time_away_pays(o.offline_earnings);
  game_app_build_state(&g_app, o.fresh_state, nullptr);
  g_app.started = true;
  if (o.offline_earnings) {
    // The welcome-back card's answer, at once.
    GameplayView v = gameplay_view(&g_app.sim.runtime);
    g_away = {v.away_offer_seconds, v.away_offer_coins};
    GameplayCommand take = gameplay_cmd_take_away_earnings();
    gameplay_command(&g_app.sim.runtime, &take);
  }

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
