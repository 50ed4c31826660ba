// The game frame, the game screen step, the scene input step, building the
// game state and shutting it down.
#include "game/runtime/game_app.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/events/game_event_names.h"
#include "game/events/game_events.h"
#include "game/records/gameplay_commands.h"
#include "game/runtime/gameplay_documents.h"
#include "game/runtime/gameplay_runtime.h"
#include "game/systems/abilities.h"
#include "game/systems/away.h"
#include "game/systems/boss.h"
#include "game/systems/crowd.h"
#include "game/systems/kill.h"
#include "game/systems/kill_reactors.h"
#include "game/systems/onboarding.h"
#include "game/systems/ranks.h"
#include "game/systems/tram.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/doc_game.h"
#include "game/state/doc_settings.h"
#include "game/state/state_events.h"
#include "game/state/state.h"

namespace {

struct WallClock {
  GameWallClockFn fn;
  void* user;
};
WallClock g_wall;
bool g_time_away_pays;

// Adapts the event log to the state layer's hook table. The user pointer goes unused because the
// log is reached through plain functions.
void bus_emit(void*, uint64_t type, const void* payload, uint32_t size, uint32_t align) {
  game_events_emit(type, payload, size, align);
}

void bus_announce(void*, uint64_t type, const char* name) { game_events_register_name(type, name); }

// Resets every document and seeds it as a new game without starting items,
// reading and writing nothing (a fresh-state start).
void reset_documents_fresh(void) {
  game_state_set_fresh_state(true);
  int n = game_save_handler_count();
  for (int i = 0; i < n; ++i) {
    // All resets finish before the first new_game handler runs, so no document is seeded while
    // another still holds old values.
    const game_save_handler* h = game_save_handler_at(i);
    if (h && h->reset) h->reset();
  }
  for (int i = 0; i < n; ++i) {
    const game_save_handler* h = game_save_handler_at(i);
    if (h && h->new_game) h->new_game();
  }
}

// A loaded save past the tutorial: the time since its stamp joins the
// welcome-back card's offer. Said in the log either way, so a player's "no
// coins" can be explained.
void count_time_away(const GameplayRuntime* rt, int64_t wall) {
  if (!g_time_away_pays || !rt->onboarding.done) return;
  int64_t stamp = game_save_last_saved_at();
  away_earnings_state* away = away_earnings_live();
  int64_t offered_ms = away->offer_away_ms;
  int64_t coins = away_count_time(away, wall, stamp);
  if (coins > 0) {
    game_save_mark_dirty();
    qv_log(QV_LOG_INFO, nullptr, "away_earnings: %lld s away pay %lld coins (a third of %.3f coins/s of play)",
           (long long)((away->offer_away_ms - offered_ms) / 1000), (long long)coins, away_income_rate(away));
  } else if (stamp > 0 && wall < stamp) {
    qv_log(QV_LOG_INFO, nullptr, "away_earnings: the clock is behind the save's stamp; no time away is counted");
  }
}

// Drops what must not carry over into another game: the leftover time of the fixed step, the
// reactors' state, unread shop events and a running boss transition.
void reset_frame_state(GameSim* sim) {
  game_sim_reset_accumulator(sim);
  kill_reactors_reset(sim);
  game_events_cursor_skip_to_now(&sim->shop_cursor);
  sim->boss_transition.state = 0;
  sim->boss_transition.time = 0.0f;
}

// Gives the ground point under a pointer, or false if the view finds none. The point is clamped to
// the field, so x = 12.3 becomes 10 and a drag past the rim stays at the rim.
bool ground_point(const GameApp* app, const GameInput* input, const GameInputPointer& p, float* x, float* z) {
  if (!game_view_pointer_to_ground(&app->view, input->framebuffer_width, input->framebuffer_height, p.x, p.y, x, z)) {
    return false;
  }
  *x = fminf(10.0f, fmaxf(-10.0f, *x));
  *z = fminf(10.0f, fmaxf(-10.0f, *z));
  return true;
}

// Searches by id and not by slot, so a drag stays with the pointer that began it. Null means that
// pointer is no longer active.
const GameInputPointer* find_pointer(const GameInput* input, int32_t id) {
  for (const GameInputPointer& p : input->pointer) {
    if (p.active && p.id == id) return &p;
  }
  return nullptr;
}

bool near(float x, float z, float px, float pz, float r) {
  float dx = x - px, dz = z - pz;
  return dx * dx + dz * dz <= r * r;
}

// A level change of a track other than "t.rank": refold the upgrades, tell
// the onboarding about its first purchase, re-derive the parameters and
// refresh the documents.
void level_event(GameplayRuntime* rt, const game_event* e) {
  bool levelup = e->type == game_state_event_type(GAME_STATE_EVENT_LEVELUP);
  bool set = e->type == game_state_event_type(GAME_STATE_EVENT_LEVEL_SET) ||
             e->type == game_state_event_type(GAME_STATE_EVENT_TRACK_RESET);
  if (!levelup && !set) return;
  // The payload begins with a 4-byte offset to the track's name; anything shorter cannot be read.
  if (e->size < 4) return;
  uint32_t offset;
  // Copied out because the payload bytes need not be aligned for a uint32_t.
  memcpy(&offset, e->payload, sizeof offset);
  const char* track = game_state_payload_text(e->payload, e->size, offset);
  if (strcmp(track, UPGRADE_RANK_TRACK) == 0) return;
  GameWorld* world = rt->world;
  if (!world || !rt->loaded) return;
  // The fold comes first, since the parameters derived further down and the stored documents
  // should reflect the new levels.
  upgrade_fold_world_recorded(world);
  // Only a real level-up counts as a purchase; a level that was set or a track that was reset does
  // not.
  if (levelup && strcmp(track, ONBOARDING_FIRST_UPGRADE) == 0) {
    GameplayCommand cmd = gameplay_cmd_onboarding_upgrade();
    gameplay_command(rt, &cmd);
  }
  upgrade_runtime_params(world, rt);
  gameplay_store_documents(rt);
}

// The kill-count and level-up reader: every kill takes its person out of the
// budget and counts it (command 4), kills become rank experience and level
// changes refold the upgrades.
void kill_count_reader(GameplayRuntime* rt) {
  game_event_span span = game_events_cursor_take(&rt->reader);
  for (uint32_t i = span.begin; i < span.end; ++i) {
    const game_event& e = span.entries[i];
    if (e.type == kill_event_type() && e.size >= sizeof(CrowdKillPayload)) {
      // A copy rather than a cast, so the alignment of the logged bytes does not matter.
      CrowdKillPayload k;
      memcpy(&k, e.payload, sizeof k);
      GameplayCommand cmd = gameplay_cmd_grant_people(k.tier, 1, k.variant != VARIANT_NONE, k.marked != 0);
      gameplay_command(rt, &cmd);
    }
    level_event(rt, &e);
  }
  // Run once for the whole span rather than per kill, and skipped when nothing new arrived.
  if (span.end > span.begin) ranks_experience_from_kills(rt);
}

// >>scene input step
void scene_input_step(GameApp* app, float dt, const GameInput* input, bool takes_input, const TutorialGate& gate,
                      uint32_t used_pointers) {
  GameWorld* world = &app->world;
  GameplayRuntime* rt = &app->sim.runtime;
  if (dt > 0.0f) lever_animate(world, dt);
  if (world->hint_timer > 0) world->hint_timer -= 1;

  if (!takes_input || !(gate.drag_people || gate.lever || gate.full_play)) {
    if (world->boss_drag) boss_body_drop(world, world->pointer_x, world->pointer_z);
    world->boss_drag = false;
    crowd_drag_cancel(world);
    world->tracked_pointer = -1;
    world->lever_hover = false;
    return;
  }
  if (!world->feature[WORLD_FEATURE_SCENE_INPUT] || !world->feature[WORLD_FEATURE_STOP]) return;

  // 3. the tracked pointer and its ground point
  const GameInputPointer* tracked = nullptr;
  bool dragging = world->drag.active || world->boss_drag;
  if (dragging) {
    tracked = find_pointer(input, world->tracked_pointer);
  } else {
    for (const GameInputPointer& p : input->pointer) {
      if (p.active && p.mouse) {
        tracked = &p;
        break;
      }
    }
    if (!tracked) {
      for (const GameInputPointer& p : input->pointer) {
        if (p.active) tracked = &p;
      }
    }
  }
  float px, pz;
  if (tracked && ground_point(app, input, *tracked, &px, &pz)) {
    world->pointer_x = px;
    world->pointer_z = pz;
    world->lever_hover = near(px, pz, TRAM_LEVER_X, TRAM_LEVER_Z, TRAM_LEVER_REACH);
  }

  // 4. a boss drag in progress
  if (world->boss_drag) {
    boss_body_drag(world, world->pointer_x, world->pointer_z);
    crowd_drag_preview(world);
    if (!tracked || tracked->released[0] || !tracked->down[0]) {
      boss_body_drop(world, world->pointer_x, world->pointer_z);
      world->boss_drag = false;
      world->tracked_pointer = -1;
    }
    return;
  }

  // 5. a people drag in progress
  if (world->drag.active) {
    if (world->drag.count == 0) crowd_drag_grow(world);
    crowd_drag_preview(world);
    if (!tracked || tracked->released[0] || !tracked->down[0]) {
      crowd_drag_release(world, world->pointer_x, world->pointer_z);
      world->tracked_pointer = -1;
      if (world->refresh_requested && rt->loaded) {
        world->refresh_requested = false;
        gameplay_store_documents(rt);
      }
    }
    return;
  }

  // 6. a new press
  for (int s = 0; s < GAME_INPUT_POINTER_CAP; ++s) {
    const GameInputPointer& p = input->pointer[s];
    if (!p.active || !p.pressed[0] || (used_pointers & (1u << s))) continue;
    float x, z;
    if (!ground_point(app, input, p, &x, &z)) continue;
    if (near(x, z, TRAM_LEVER_X, TRAM_LEVER_Z, TRAM_LEVER_REACH) && game_screen_pull_lever(app)) return;
    if (!gate.full_play && !gate.drag_people) return;  // only the lever is allowed
    if (gate.full_play) {
      if (rt->campaign.pending_decree && near(x, z, CROWD_MAYOR_X, CROWD_MAYOR_Z, 0.95f)) {
        GameplayCommand cmd = gameplay_cmd_accept_decree();
        gameplay_command(rt, &cmd);
        return;
      }
      if (boss_body_grab(world, x, z)) {
        world->boss_drag = true;
        world->tracked_pointer = p.id;
        world->pointer_x = x;
        world->pointer_z = z;
        return;
      }
    }
    world->pointer_x = x;
    world->pointer_z = z;
    if (crowd_drag_begin(world, p.id, x, z, false)) {
      world->tracked_pointer = p.id;
      return;
    }
    if (gate.full_play && fabsf(x) <= 1.1f && z >= -5.9f && z <= -4.85f) {
      world->hint_timer = 210;
      world->hint_number = 0;
      return;
    }
    if (gate.full_play && near(x, z, -1.55f, -5.45f, 0.55f)) {
      world->hint_timer = 210;
      world->hint_number = 1;
      return;
    }
    crowd_drag_begin(world, p.id, x, z, true);
    world->tracked_pointer = p.id;
    return;
  }
}

}  // namespace

// >>time away
void game_runtime_set_time_away_pays(bool on) { g_time_away_pays = on; }

// >>wall clock
void game_runtime_set_wall_clock(GameWallClockFn fn, void* user) {
  g_wall.fn = fn;
  g_wall.user = user;
}

int64_t game_runtime_wall_ms(void) {
  int64_t ms = g_wall.fn ? g_wall.fn(g_wall.user) : qv_platform_wall_clock_ms();
  // A clock that fails or gives a negative time counts as 0.
  if (ms <= 0) return 0;
  // Cuts to whole seconds while staying in milliseconds: 1234567 becomes 1234000.
  return ms / 1000 * 1000;
}

// >>start-up
void game_app_install_events(void) {
  game_events_register_game_names();
  const game_state_events table = {.emit = bus_emit, .announce = bus_announce, .user = nullptr};
  game_state_set_events(&table);
}

void game_app_register_documents(void) {
  upgrade_catalogue_install();  // the progression tracks, before any document is read
  game_save_init();
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) game_save_register(game_state_document_handler(i));
  game_save_set_validator(game_state_validate_features);
  game_save_set_state_check(game_state_check_documents);
}

void game_app_uninstall_events(void) { game_state_set_events(nullptr); }

void game_app_reset(GameApp* app) {
  memset(app, 0, sizeof *app);
  app->frame_drawn = true;
  // Zero could be a real pointer id, so "none" has to be set to -1 after the clear.
  app->world.tracked_pointer = -1;
  game_view_compute(&app->view, 0, 0);
}

// Links the runtime to its sim and world by plain pointers, so neither may be moved afterwards.
// Without a navigator the hooks are zeroed, and game_frame then runs the game screen step itself.
void game_runtime_prepare(GameSim* sim, GameWorld* world, const GameNavigatorHooks* navigator) {
  if (navigator) {
    sim->navigator = *navigator;
  } else {
    memset(&sim->navigator, 0, sizeof sim->navigator);
  }
  sim->audio_bits = 0;
  reset_frame_state(sim);
  sim->runtime.world = world;
  sim->runtime.sim = sim;
}

void game_runtime_load(GameSim* sim, GameWorld* world, bool fresh, game_save_load_report* report) {
  game_save_load_report local;
  if (!report) report = &local;
  memset(report, 0, sizeof *report);
  int64_t wall = game_runtime_wall_ms();
  if (fresh) {
    // Nothing is read, but a New Game may still be written: the folder is
    // this run's only if no other copy holds it.
    game_save_claim_folder();
    reset_documents_fresh();
    report->state = GAME_SAVE_LOAD_NEW_GAME;
    snprintf(report->message, sizeof report->message, "%s", "fresh state; no save read");
    game_new_game(world, sim, wall);
    return;
  }
  game_save_load(report);
  if (report->state == GAME_SAVE_LOAD_AWAITING_NEW_GAME) game_save_new_game(nullptr, nullptr, 0);
  game_new_game(world, sim, wall);
  // An unfinished tutorial starts over from the beginning, but the player's
  // volumes and language are not part of the tutorial: they stay.
  bool loaded = report->state == GAME_SAVE_LOAD_LOADED || report->state == GAME_SAVE_LOAD_RECOVERED;
  if (loaded && onboarding_document_requires_restart()) {
    game_save_new_game("settings", nullptr, 0);
    game_new_game(world, sim, wall);
    return;
  }
  if (loaded) count_time_away(&sim->runtime, wall);
}

void game_app_build_state(GameApp* app, bool fresh, const GameNavigatorHooks* navigator) {
  app->fresh_state = fresh;
  game_runtime_prepare(&app->sim, &app->world, navigator);
  game_runtime_load(&app->sim, &app->world, fresh, &app->load_report);
  settings_apply_language();  // also for a fresh state, which loads nothing
  // Set last, because game_check_reset and game_app_shutdown_state both act only on a finished
  // state. Frames still wait for the separate started flag.
  app->runtime_ready = true;
}

// >>frame
void game_check_reset(GameApp* app) {
  // A requested new game is carried out here, at the start of a frame, so the world is never
  // replaced in the middle of a tick or a reader.
  if (!app->runtime_ready || !game_save_new_game_requested()) return;
  game_save_new_game_result r = game_save_run_new_game_request(nullptr, 0);
  // If the request was not applied, the running game goes on untouched.
  if (!r.applied) return;
  game_new_game(&app->world, &app->sim, game_runtime_wall_ms());
  reset_frame_state(&app->sim);
  settings_apply_language();
}

// Can run several times in a frame, as long as the readers cause new events, so a reader must
// handle each event once and accept an empty span.
void game_reactor_pass(GameApp* app) {
  GameSim* sim = &app->sim;
  kill_reactors_coin_pass(sim);
  kill_reactors_stain_pass(sim);  // a new stain flags the decals for a rebuild
  kill_reactors_burst_pass(sim);
  kill_reactors_flash_pass(sim);
  kill_count_reader(&sim->runtime);
}

bool game_screen_pull_lever(GameApp* app) {
  TutorialGate gate = tutorial_gate(&app->sim.snapshot);
  if (!gate.lever && !gate.full_play) return false;
  tram_pull_lever(&app->world);
  return true;
}

void game_screen_step(GameApp* app, float dt, const GameInput* input, bool takes_input) {
  GameSim* sim = &app->sim;
  GameWorld* world = &app->world;
  GameplayRuntime* rt = &sim->runtime;

  // 1. the view and the display state built from it
  gameplay_view_build(rt, &sim->snapshot);
  abilities_glow_targets(world, &sim->snapshot);
  // When the transition reports its end, the decree is accepted by command. The snapshot was built
  // before that, so the gate below still sees the state from before the acceptance.
  if (boss_transition_update(&sim->boss_transition, sim->snapshot.pending_decree, dt)) {
    GameplayCommand cmd = gameplay_cmd_accept_decree();
    gameplay_command(rt, &cmd);
  }
  TutorialGate gate = tutorial_gate(&sim->snapshot);

  // 2. presses on the scene
  uint32_t used = 0;
  if (takes_input && input) {
    bool journal_taken = false;
    for (int s = 0; s < GAME_INPUT_POINTER_CAP; ++s) {
      const GameInputPointer& p = input->pointer[s];
      if (!p.active || !p.pressed[0]) continue;
      GameplayCommand cmd = gameplay_cmd_first_interaction();
      gameplay_command(rt, &cmd);
      float x, z;
      // Only in gate mode 4, the area 0.55 to each side in x and 0.36 in z round the origin opens
      // the choice journal, for one press per step at most.
      if (!journal_taken && gate.mode == 4 && ground_point(app, input, p, &x, &z) && fabsf(x) <= 0.55f &&
          fabsf(z) <= 0.36f) {
        journal_taken = true;
        // Marked even if no callback is installed, so the scene step never treats this press as a
        // grab.
        used |= 1u << s;
        if (app->screens.open_choice_journal) app->screens.open_choice_journal(app->screens.user, rt->choices.offered_choice);
      }
    }
  }
  GameInput none;
  if (!input) {
    // A missing input becomes one without active pointers, so the lever and hint timers go on and
    // a running drag ends as if its pointer had left.
    memset(&none, 0, sizeof none);
    input = &none;
  }
  scene_input_step(app, dt, input, takes_input, gate, used);

  // 3-4. fixed ticks
  int32_t n = qv_fixed_step_advance(&sim->accumulator, dt > 0.0f ? dt : 0.0f);
  float step = sim->accumulator.step;
  // n may be 0 on a short frame and more than 1 on a long one, so the work inside must advance by
  // step and never by dt.
  for (int32_t i = 0; i < n; ++i) {
    tram_energy_drain(world, step);
    tram_move(world, step);
    gameplay_runtime_tick(rt, (double)step, game_runtime_wall_ms());
    crowd_step(world, step);
  }
  // However many ticks asked for a refresh, the documents are stored once. If nothing is loaded,
  // the flag stays set.
  if (world->refresh_requested && rt->loaded) {
    world->refresh_requested = false;
    gameplay_store_documents(rt);
  }
}

void game_frame(GameApp* app, const GameInput* input, float dt, bool disable_autosave) {
  // Before the game has started only the event tick is closed, so events do not pile up.
  if (!app->started) {
    game_events_end_tick();
    return;
  }
  GameSim* sim = &app->sim;
  GameWorld* world = &app->world;

  // 1-2.
  app->clock += dt;
  world->clock += dt;
  // Comes before the screen step, so nothing in this frame works on a game that is about to be
  // replaced.
  game_check_reset(app);

  // 3. the navigator updates the top screen; "game" runs the game screen step
  if (sim->navigator.update) {
    // A navigator with an update hook takes over the choice of screen, and game_screen_step is
    // then not called from here.
    sim->navigator.update(sim->navigator.user, app, dt, input);
  } else {
    // Without a callback the scene takes the input.
    bool takes = app->screens.scene_takes_input ? app->screens.scene_takes_input(app->screens.user, input) : true;
    game_screen_step(app, dt, input, takes);
  }

  // 4. per-frame systems
  // (the audio state bits are the audio layer's, read from the view)
  world->bob = 0.22f * sinf(1.4f * world->clock);
  upgrade_refold_if_changed(world, &sim->runtime);
  kill_reactors_stains_update(sim, dt);
  kill_reactors_bursts_update(sim, dt);
  kill_reactors_flashes_update(sim, dt);
  abilities_glow_update(world, dt);

  // 5-6. reactor passes while new events arrive, then close the log
  game_events_react_begin();
  // The first pass always runs; more follow because a reader can raise events that others must
  // still see in this frame.
  game_reactor_pass(app);
  while (game_events_react_more()) game_reactor_pass(app);
  game_events_set_closed(true);

  // 7-8.
  if (!disable_autosave) game_save_tick();
  // Must stay last, after every reader has had its passes.
  game_events_end_tick();
}

// >>shut-down
bool game_app_shutdown_state(GameApp* app, bool disable_autosave) {
  // Nothing was built or it is already shut down, which counts as success, so a second call does
  // no harm.
  if (!app->runtime_ready) return true;
  GameplayRuntime* rt = &app->sim.runtime;
  // Brings the documents up to date with the live world before the save system closes.
  if (rt->loaded) gameplay_store_documents(rt);
  bool ok = game_save_shutdown(disable_autosave);
  // Cleared even if the save reported a failure; the caller learns of that only from the return
  // value.
  app->runtime_ready = false;
  app->started = false;
  return ok;
}
