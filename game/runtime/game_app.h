// GameApp and the game's per-frame driver: the application record that holds
// the game clock, the view record, the world and the simulation; building
// the game state from the save (shared by the game and the headless runner);
// the game frame with the game screen step, the scene input step and the
// fixed ticks; the new-game check; shut-down.
//
// Headless: no window, GL or UI here. The application's navigator plugs in
// through GameNavigatorHooks (game_sim.h) and the screen hooks below; without
// them the game screen step runs every frame and the scene takes input.
// Main thread only; a frame allocates nothing.
#pragma once

#include <stdint.h>

#include "game/records/game_input.h"
#include "game/records/game_sim.h"
#include "game/runtime/game_view.h"
#include "game/runtime/gameplay_runtime.h"
#include "game/records/game_world.h"
#include "game/save/save.h"

// What the screens decide about the scene input each frame.
typedef struct GameScreenHooks {
  // Whether the scene takes pointer input: the "game" screen is the active
  // top, no overlay holds the input and the pointer is not over a button.
  bool (*scene_takes_input)(void* user, const GameInput* input);
  // A press on the showcase: open the choice journal (focused on the
  // offered choice when there is one).
  void (*open_choice_journal)(void* user, int32_t offered_choice);
  // Whether the HUD's resources (its text and icon materials, the icon
  // atlas) are ready; none installed counts as ready.
  bool (*hud_ready)(void* user);
  void* user;
} GameScreenHooks;

typedef struct GameApp {
  float clock;  // seconds of play
  GameViewRecord view;
  GameWorld world;
  GameSim sim;
  GameScreenHooks screens;
  uint32_t game_pack_id;
  bool runtime_ready;
  bool started;
  bool boot_failed;
  bool fresh_state;
  bool frame_drawn;  // false in frame-step mode without rendering: no pose overrides
  game_save_load_report load_report;
} GameApp;

// >>wall clock
// The game's wall clock in milliseconds since 1970 (the runtime uses whole
// seconds x 1000). Null restores the platform clock. The headless runner
// installs a simulated clock here and in the save system.
typedef int64_t (*GameWallClockFn)(void* user);
void game_runtime_set_wall_clock(GameWallClockFn fn, void* user);
int64_t game_runtime_wall_ms(void);

// >>time away
// Whether a load pays for the time away since the save's stamp (an offer the
// welcome-back card shows, game/systems/away.h). Off unless switched on: the
// game switches it on, the headless runner only when asked. The income
// measure during play runs either way.
void game_runtime_set_time_away_pays(bool on);

// >>start-up
// Announces every game event name to the bus and routes the events of
// game/state (items, progression) into it. Call after game_events_init.
void game_app_install_events(void);
// Disconnects game/state from the bus; call before game_events_shutdown.
void game_app_uninstall_events(void);

// The persisted documents and the save system: game_save_init, the
// fourteen document handlers in registration order and the items/game
// validator. Call once before building the game state.
void game_app_register_documents(void);

// Zeroes the record (game_boot does this once).
void game_app_reset(GameApp* app);

// Records the navigator hooks, resets the accumulator, the reactors and
// their cursors. Once, before the state is loaded.
void game_runtime_prepare(GameSim* sim, GameWorld* world, const GameNavigatorHooks* navigator);
// Loads the save with recovery (or, with `fresh`, resets every document and
// reads nothing), rebuilds the world and applies the documents; a loaded
// save past the tutorial then counts the time away, when that pays. The load
// report goes to `report`.
void game_runtime_load(GameSim* sim, GameWorld* world, bool fresh, game_save_load_report* report);

// The shared "build the game state" sequence of the game's boot poll and the
// runner: prepare, load or reset, apply. Sets `runtime_ready`; the caller
// applies the language, builds its screens and sets `started`.
void game_app_build_state(GameApp* app, bool fresh, const GameNavigatorHooks* navigator);

// >>frame
// Once per rendered frame; does nothing but end the bus tick until started.
void game_frame(GameApp* app, const GameInput* input, float dt, bool disable_autosave);
// Applies a pending new-game request of the save system.
void game_check_reset(GameApp* app);
// The "game" screen's update (the navigator calls it).
void game_screen_step(GameApp* app, float dt, const GameInput* input, bool scene_takes_input);
// Pulls the lever when the tutorial allows it (its lever beat, or full
// play); false when it does not. A press on the lever in the scene and the
// HUD's sign over it both come here.
bool game_screen_pull_lever(GameApp* app);
// The reactor pass of one generation (exposed for tests).
void game_reactor_pass(GameApp* app);

// >>shut-down
// Refreshes the documents from the runtime one last time and runs the
// shut-down save (unless autosave is disabled). True when nothing unsaved
// was left behind.
bool game_app_shutdown_state(GameApp* app, bool disable_autosave);
