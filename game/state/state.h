// game/state: the game's persisted documents and the item and progression
// logic on top of them.
//
// Fifteen documents, each a fixed C record with a JSON form (doc.h for the
// shared codec, one doc_*.h header per document), registered with the save
// system in this order: settings, items, progression, gameplay_rng,
// gameplay_population, gameplay_boxes, gameplay_automation,
// gameplay_campaign, gameplay_boss, gameplay_ranks, gameplay_choices,
// gameplay_abilities, gameplay_onboarding, game, and last away_earnings.
// The first fourteen are the save format every build of the game reads;
// away_earnings is this build's own: a save without it loads as before, and
// a build without it keeps it as an unknown fragment and writes it back
// unchanged (game/save keeps such orphans). Items (items.h) and
// progression tracks (progression.h) change their documents through
// transactions; events leave through events.h.
//
// Not here: the save file, autosave and recovery (game/save), the event bus
// (game/events), the upgrade catalogue (game/systems) and the string table.
//
// Start-up (in this order): game_state_set_events (once the bus exists) and
// game_state_announce_events, settings_set_language_applier (once the string
// table exists), progression_set_catalogue, then register every
// game_state_document_handler(i) with the save system and install
// game_state_validate_features as its validator and
// game_state_check_documents as its state check. With a fresh-state start,
// call game_state_set_fresh_state(true) before the documents are reset.
#pragma once

#include <stddef.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

enum {
  GAME_STATE_DOCUMENT_COUNT = 15,
  GAME_STATE_SHARED_DOCUMENT_COUNT = 14,  // the ones before away_earnings
};

// >>documents
// The handlers in registration order (index 0 .. 14).
const game_save_handler* game_state_document_handler(int index);
const game_doc* game_state_document(int index);
const game_doc* game_state_find_document(const char* name);  // null when unknown

// A fresh-state start: locale detection off (new games start in "ru") and
// New Game without the starting items.
void game_state_set_fresh_state(bool fresh);

// >>save validator
// The items/game cross-check over a save's `features` object: both fragments
// present and decodable, the item store consistent, and exactly the two
// containers the `game` document names (inventory and wallet, distinct).
bool game_state_validate_features(const qv_json_value* features, char* msg, int msg_len);

// >>state check after a load
// For the save system's state check (game_save_set_state_check): when the
// wallet cannot take coins (game_wallet_usable), names `items` and `game`,
// which the save system then resets and seeds with the New Game contents.
int game_state_check_documents(const char** names, int cap, char* msg, int msg_len);

// >>staging allocation
// The validator stages an items record (too large for the stack) here.
void* game_state_alloc(size_t size);
void game_state_free(void* block);
// Tests: the next `n` allocations succeed, every later one fails; -1 never fails.
void game_state_fail_allocations_after(int n);
