// The game's boot: the game pack is mounted and read at start-up; once it is
// ready the game state is built from the save and the game starts, then the
// music pack is requested. Also the game's shut-down and the loading
// progress reported while the pack loads.
//
// A game pack that fails to load ends the run after the frame with exit
// status 1, naming the path and the reason; the player's save is untouched.
// A pack file that is plainly missing (nothing there, a folder, a FIFO, a
// loop of links) fails at once; one that is there but cannot be read is
// retried for 30 s. The music pack is optional: the game plays on without
// it (or without the music in it) after a warning.
#pragma once

#include "app/command_line.h"
#include "game/runtime/game_app.h"

// The one application record of the game.
GameApp* game_app(void);

// Zeroes the record, mounts the "game" pack (priority 100) and starts
// reading assets/game.qvpack beside the executable.
void game_boot(const AppOptions* options);
// Once per frame until the game has started or the boot has failed.
void game_boot_poll(const AppOptions* options);
// Loading progress 0..1: 1 once the game pack is ready, otherwise
// 0.45 + 0.55 x loaded/total of the pack's counters (0.45 while no total).
float game_boot_progress(void);
// Writes what is unsaved and releases the game's parts; also used when the
// render pipeline cannot start. False when progress was left unsaved.
bool game_shutdown(const AppOptions* options);
// The save alone, for a process that must end at once (its display is
// gone): documents and file writes only, no window, GL or audio call.
void game_save_before_exit(const AppOptions* options);
