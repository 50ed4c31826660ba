// lurrow-sim: the headless runner. Builds the game state exactly as the game
// does and drives game frames with simulated time, without a window or a GPU;
// writes a JSON report at the end. Options and the script format: --help and
// sim_script.h.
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
#include "game/runtime/gameplay_wallet.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "game/sim/choices.h"
#include "game/sim/crowd.h"
#include "game/sim/ranks.h"
#include "game/sim/upgrade_catalogue.h"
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

void json_string(FILE* f, const char* s) {
  fputc('"', f);
  for (const unsigned char* c = (const unsigned char*)s; *c; ++c) {
    if (*c == '"' || *c == '\\') {
      fprintf(f, "\\%c", *c);
    } else if (*c < 0x20) {
      fprintf(f, "\\u%04x", *c);
    } else {
      fputc(*c, f);
    }
  }
  fputc('"', f);
}

void write_report(FILE* f, const SimOptions& o, uint64_t frames) {
  const GameWorld& w = g_app.world;
  const GameplayRuntime& rt = g_app.sim.runtime;
  CrowdCounts c = crowd_counts(&w);
  fprintf(f, "{\n");
  fprintf(f, "  \"frames\": %" PRIu64 ",\n", frames);
  fprintf(f, "  \"seconds\": %.9g,\n", o.seconds);
  fprintf(f, "  \"dt\": %.9g,\n", o.dt);
  fprintf(f, "  \"fixed_tick\": %" PRId64 ",\n", rt.fixed_tick);
  fprintf(f, "  \"population\": %d,\n", c.total);
  fprintf(f, "  \"tiers\": [%d, %d, %d, %d],\n", c.tier[0], c.tier[1], c.tier[2], c.tier[3]);
  fprintf(f, "  \"kills\": %d,\n", rt.ranks.kills);
  fprintf(f, "  \"kill_events\": %u,\n", g_app.sim.coins.kills_seen);
  fprintf(f, "  \"coins_credited\": %" PRIu64 ",\n", g_app.sim.coins.credited);
  fprintf(f, "  \"wallet\": %" PRId64 ",\n", gameplay_wallet_balance(&g_app.sim));
  fprintf(f, "  \"lever_energy\": %.9g,\n", (double)w.lever_energy);
  fprintf(f, "  \"tram_running\": %s,\n", w.tram_running ? "true" : "false");
  fprintf(f, "  \"tram_angle\": %.9g,\n", (double)w.tram_angle);
  fprintf(f, "  \"act\": %d,\n", rt.campaign.active_act);
  fprintf(f, "  \"seconds_run\": %.9g,\n", g_progress.seconds_run);
  fprintf(f, "  \"tutorial_step\": %d,\n", rt.onboarding.step);
  fprintf(f, "  \"tutorial_done\": %s,\n", rt.onboarding.done ? "true" : "false");
  fprintf(f, "  \"boss\": {\"act\": %d, \"hp\": %d, \"alive\": %s},\n", rt.boss.act_index, rt.boss.hp,
          rt.boss.alive ? "true" : "false");
  fprintf(f, "  \"rank_level\": %d,\n", ranks_level());
  fprintf(f, "  \"choices\": {");
  for (int n = 1; n <= GAME_CHOICE_COUNT; ++n) {
    static const char* const kSides[3] = {"none", "left", "right"};
    uint8_t side = rt.choices.decision[n];
    fprintf(f, "%s\"%d\": \"%s\"", n > 1 ? ", " : "", n, kSides[side <= 2 ? side : 0]);
  }
  fprintf(f, "},\n");
  fprintf(f, "  \"ending\": \"%s\",\n", choice_ending_name(rt.choices.ending));
  fprintf(f, "  \"ending_reached_at\": %.9g,\n", g_progress.ending_at);
  fprintf(f, "  \"upgrades\": {");
  for (int t = 0; t < UPGRADE_TRACK_COUNT; ++t) {
    const char* name = upgrade_track(t)->name;
    fprintf(f, "%s\"%s\": %d", t > 0 ? ", " : "", name, progression_level(progression_find_track(name)));
  }
  fprintf(f, "},\n");
  fprintf(f, "  \"act_reached_at\": {");
  bool first = true;
  for (int a = 0; a < GAME_ACT_COUNT; ++a) {
    if (g_progress.act_reached_at[a] < 0.0) continue;
    fprintf(f, "%s\"%d\": %.9g", first ? "" : ", ", a, g_progress.act_reached_at[a]);
    first = false;
  }
  fprintf(f, "},\n");
  if (o.bot) {
    const SimBotStats& b = g_bot.stats;
    fprintf(f,
            "  \"bot\": {\"taps\": %u, \"lever_pulls\": %u, \"drags\": %u, \"boss_drags\": %u, \"purchases\": %u, "
            "\"commands\": %u},\n",
            b.taps, b.lever_pulls, b.drags, b.boss_drags, b.purchases, b.commands);
  }
  fprintf(f, "  \"dropped_events\": %u,\n", game_events_dropped());
  fprintf(f, "  \"save\": {\"state\": %d, \"message\": ", g_app.load_report.state);
  json_string(f, g_app.load_report.message);
  fprintf(f, ", \"save_seq\": %" PRId64 ", \"saved_at\": %" PRId64 ", \"failed\": %s}\n", game_save_last_save_seq(),
          game_save_last_saved_at(), game_save_failed() ? "true" : "false");
  fprintf(f, "}\n");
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
  g_clock.seconds = 0.0;
  g_clock.wall_start_ms = o.wall_clock_given ? o.wall_clock_ms : qv_platform_wall_clock_ms();
  game_events_init();
  game_events_install();
  game_documents_register();
  game_save_set_clocks(monotonic_ms, wall_ms, nullptr);
  game_runtime_set_wall_clock(wall_ms, nullptr);

  game_app_reset(&g_app);
  game_view_compute(&g_app.view, kFramebufferWidth, kFramebufferHeight);
  game_state_build(&g_app, o.fresh_state, nullptr);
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

  bool saved = game_state_shutdown(&g_app, o.disable_autosave);
  int status = 0;
  if (o.report[0]) {
    FILE* f = fopen(o.report, "wb");
    if (!f) {
      fprintf(stderr, "lurrow-sim: cannot write the report to %s\n", o.report);
      status = 1;
    } else {
      write_report(f, o, played);
      if (fclose(f) != 0) status = 1;
    }
  } else {
    write_report(stdout, o, played);
  }
  if (!saved) fprintf(stderr, "lurrow-sim: the shut-down save failed; see the log\n");
  game_events_uninstall();
  game_events_shutdown();
  sim_script_free(&script);
  return status;
}
