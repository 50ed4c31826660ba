// The event catalogue announced at start-up.
#include "game/events/game_event_names.h"

#include "engine/core/hash.h"
#include "game/events/game_events.h"

namespace {

// GAME_EVENT_NAME_COUNT must change with this list: too many names do not compile, and too few
// leave null entries at the end.
const char* const kNames[GAME_EVENT_NAME_COUNT] = {
    "game.shape_changed",
    "items.txn",
    "items.payment",
    "items.acquire",
    "items.upgrade",
    "items.move",
    "progression.levelup",
    "progression.xp_added",
    "progression.level_set",
    "progression.reset",
    "crowd.kill",
    "gameplay.boss_defeated",
    "boxes.destroyed",
    "platform.ready",
    "game.loading_finished",
    "gameplay.start",
    "gameplay.stop",
    "ad.interstitial.request",
    "ad.interstitial.result",
    "ad.rewarded.request",
    "ad.rewarded.result",
    "log",
};

}  // namespace

const char* const* game_event_names(void) { return kNames; }

void game_events_register_game_names(void) {
  // The id must be the hash of the name, since game_events_register_name aborts on a mismatch.
  // Reactors have to compare against the same hash.
  for (const char* name : kNames) game_events_register_name(qv_hash64_str(name), name);
}
