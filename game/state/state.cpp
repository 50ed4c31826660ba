// game/state: the document registry, the fresh-state switch, the save
// validator (items/game cross-check) and its staging allocation.
#include "game/state/state.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/state/doc_away_earnings.h"
#include "game/state/doc_game.h"
#include "game/state/doc_gameplay_abilities.h"
#include "game/state/doc_gameplay_automation.h"
#include "game/state/doc_gameplay_boss.h"
#include "game/state/doc_gameplay_boxes.h"
#include "game/state/doc_gameplay_campaign.h"
#include "game/state/doc_gameplay_choices.h"
#include "game/state/doc_gameplay_onboarding.h"
#include "game/state/doc_gameplay_population.h"
#include "game/state/doc_gameplay_ranks.h"
#include "game/state/doc_gameplay_rng.h"
#include "game/state/doc_items.h"
#include "game/state/doc_progression.h"
#include "game/state/doc_settings.h"

// >>documents
typedef const game_doc* (*doc_fn)(void);
typedef const game_save_handler* (*handler_fn)(void);

static const struct {
  doc_fn doc;
  handler_fn handler;
} kDocuments[GAME_STATE_DOCUMENT_COUNT] = {
    {settings_doc, settings_handler},
    {items_doc, items_handler},
    {progression_doc, progression_handler},
    {gameplay_rng_doc, gameplay_rng_handler},
    {gameplay_population_doc, gameplay_population_handler},
    {gameplay_boxes_doc, gameplay_boxes_handler},
    {gameplay_automation_doc, gameplay_automation_handler},
    {gameplay_campaign_doc, gameplay_campaign_handler},
    {gameplay_boss_doc, gameplay_boss_handler},
    {gameplay_ranks_doc, gameplay_ranks_handler},
    {gameplay_choices_doc, gameplay_choices_handler},
    {gameplay_abilities_doc, gameplay_abilities_handler},
    {gameplay_onboarding_doc, gameplay_onboarding_handler},
    {game_root_doc, game_root_handler},
    {away_earnings_doc, away_earnings_handler},
};

// An index out of range is a programming error and aborts under the calling function's name,
// whereas an unknown name in game_state_find_document just gives null.
static void check_index(int index, const char* call) {
  if (index < 0 || index >= GAME_STATE_DOCUMENT_COUNT) qv_fatal(call, "no such document");
}

const game_save_handler* game_state_document_handler(int index) {
  check_index(index, "game_state_document_handler");
  return kDocuments[index].handler();
}

const game_doc* game_state_document(int index) {
  check_index(index, "game_state_document");
  return kDocuments[index].doc();
}

const game_doc* game_state_find_document(const char* name) {
  if (!name) return nullptr;
  for (const auto& d : kDocuments)
    if (strcmp(d.doc()->name, name) == 0) return d.doc();
  return nullptr;
}

void game_state_set_fresh_state(bool fresh) {
  // Both switches are passed inverted: a fresh start turns locale detection and the starting items
  // off, and false turns them back on.
  settings_set_locale_detection(!fresh);
  game_set_starting_items(!fresh);
}

// >>save validator
static bool fail(char* msg, int msg_len, const char* text) {
  game_doc_msg(msg, msg_len, "%s", text);
  return false;
}

bool game_state_validate_features(const qv_json_value* features, char* msg, int msg_len) {
  const qv_json_value* items = qv_json_get(features, "items");
  const qv_json_value* game = qv_json_get(features, "game");
  if (!qv_json_is_object(items) || !qv_json_is_object(game)) return fail(msg, msg_len, "items and game fragments are required");
  items_state* staged = (items_state*)game_state_alloc(sizeof(items_state));
  if (!staged) return fail(msg, msg_len, "no memory to stage Items state");
  bool ok = false;
  game_root_state owners;
  do {
    if (!items_decode_into(staged, items, msg, msg_len)) break;
    if (!game_doc_decode_into(game_root_doc(), &owners, game, msg, msg_len)) break;
    if (!items_store_check(staged, msg, msg_len)) break;
    uint32_t inventory = owners.inventory_container_id, wallet = owners.wallet_container_id;
    if (inventory == 0 || wallet == 0) {
      fail(msg, msg_len, "inventory and wallet owners require container ids");
      break;
    }
    if (inventory == wallet) {
      fail(msg, msg_len, "inventory and wallet must own distinct containers");
      break;
    }
    int live = 0;
    bool has_inventory = false, has_wallet = false, unreferenced = false;
    for (const items_container_record& c : staged->containers) {
      if (!c.in_use) continue;
      ++live;
      has_inventory |= c.container_id == inventory;
      has_wallet |= c.container_id == wallet;
      unreferenced |= c.container_id != inventory && c.container_id != wallet;
    }
    if (unreferenced) {
      fail(msg, msg_len, "persistent Items container is unreferenced");
      break;
    }
    if (live != 2 || !has_inventory || !has_wallet) {
      fail(msg, msg_len, "owner references a missing Items container");
      break;
    }
    ok = true;
  } while (false);
  game_state_free(staged);
  return ok;
}

// >>state check after a load
int game_state_check_documents(const char** names, int cap, char* msg, int msg_len) {
  // The two documents are reported together or not at all, so an array with room for fewer than
  // two names gets none.
  if (game_wallet_usable(msg, msg_len) || cap < 2) return 0;
  names[0] = "items";
  names[1] = "game";
  return 2;
}

// >>staging allocation
static int s_allocations_left = -1;

void* game_state_alloc(size_t size) {
  if (s_allocations_left == 0) return nullptr;
  // Counts down to 0 and stays there: with a limit of 2, two calls reach malloc and the third and
  // later ones return null.
  if (s_allocations_left > 0) --s_allocations_left;
  return malloc(size);
}

void game_state_free(void* block) { free(block); }

void game_state_fail_allocations_after(int n) { s_allocations_left = n < 0 ? -1 : n; }
