// Document exchange between the gameplay runtime and the persisted
// "gameplay_*" documents (game/state), world rebuild and new-game reset.
//
// `gameplay_apply_documents` builds the runtime from the documents after a
// load or a reset; `gameplay_store_documents` writes the runtime back and
// marks the save dirty. Validation failures of the boss and boxes documents
// are printed ("gameplay boss load failed: %s", "gameplay boxes load failed:
// %s") and the defaults kept.
#pragma once

#include <stdint.h>

#include "game/runtime/gameplay_runtime.h"

struct GameWorld;
struct GameSim;

void gameplay_apply_documents(GameplayRuntime* rt, struct GameWorld* world, struct GameSim* sim, int64_t wall_ms);
void gameplay_store_documents(GameplayRuntime* rt);

// Fresh world: people, tram, bounds, wallet binding, reactors, accumulator.
void game_world_rebuild(struct GameWorld* world, struct GameSim* sim);
// World rebuild followed by gameplay_apply_documents.
void game_new_game(struct GameWorld* world, struct GameSim* sim, int64_t wall_ms);

// Boxes and boss document checks (all-or-nothing restores; store checks).
bool boxes_restore(GameplayBoxes* boxes, char* msg, int msg_len);
bool boxes_store(const GameplayBoxes* boxes, char* msg, int msg_len);
bool boss_restore(GameplayBoss* boss, char* msg, int msg_len);
bool boss_store(const GameplayBoss* boss, char* msg, int msg_len);
