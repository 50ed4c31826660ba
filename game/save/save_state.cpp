// game_save: the state record, registry, hooks, clocks and queries.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/save/save_local.h"
#include "game/save/storage.h"

// Holds the one state record the save module shares, with the handler registry, the installed
// hooks and the queries over them. Init has to come first because it clears the whole record;
// handlers, validator, migrations, transforms and clocks are installed afterwards, and their
// setters stop through qv_fatal without it. Reset and new-game seeding walk the handlers in
// registration order. Shutdown writes a pending change where writing is permitted, then frees the
// orphans and ends the initialized state.
SaveState g_save;

namespace {

// The engine's high-resolution counter, and whole seconds of the wall clock
// (save stamps need no more).
int64_t default_monotonic_ms(void*) { return (int64_t)(qv_time_now() * 1000.0); }
// Integer division drops the milliseconds: 1234567 becomes 1234000.
int64_t default_wall_ms(void*) { return qv_platform_wall_clock_ms() / 1000 * 1000; }

// A null or empty `keep` matches no handler, so the reset and new-game walks then cover every
// document.
bool is_kept(const game_save_handler* h, const char* keep) {
  return keep && keep[0] && strcmp(h->name, keep) == 0;
}

}  // namespace

// >>state helpers
void save_require_init(const char* function) {
  if (!g_save.initialized) qv_fatal(function, "game_save_init has not run");
}

// With a null clock installed the time reads as 0, which also becomes the `dirty_since` stamp.
int64_t save_now_ms(void) { return g_save.monotonic_ms ? g_save.monotonic_ms(g_save.clock_user) : 0; }
int64_t save_wall_ms(void) { return g_save.wall_ms ? g_save.wall_ms(g_save.clock_user) : 0; }

void save_discard_orphans(void) {
  qv_json_arena_release(&g_save.orphan_arena);
  memset(g_save.orphans, 0, sizeof g_save.orphans);
  g_save.orphan_count = 0;
}

// >>memory
bool save_take_memory(void) {
  if (!g_save.print_buffer) g_save.print_buffer = (char*)malloc((size_t)GAME_STORAGE_TEXT_MAX + 1);
  if (!g_save.build_arena.base) qv_json_arena_make(&g_save.build_arena, qv_json_parse_bound(GAME_STORAGE_TEXT_MAX));
  return g_save.print_buffer && g_save.build_arena.base;
}

void save_release_memory(void) {
  qv_json_arena_release(&g_save.build_arena);
  free(g_save.print_buffer);
  g_save.print_buffer = nullptr;
  free(g_save.transformed);
  g_save.transformed = nullptr;
}

void save_reset_all(const char* keep) {
  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    if (!is_kept(h, keep) && h->reset) h->reset();
  }
}

void save_new_game_all(const char* keep) {
  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    if (!is_kept(h, keep) && h->new_game) h->new_game();
  }
}

void save_mark_dirty(void) {
  // Only the first change since the flag was last clear sets the time. Marks at 1000 and 1400
  // leave `dirty_since` at 1000, so steady changes do not keep moving it forward.
  if (g_save.dirty) return;
  g_save.dirty = true;
  g_save.dirty_since = save_now_ms();
}

// >>lifecycle
void game_save_init(void) {
  if (g_save.initialized) {
    save_settle();
    save_io_stop();
    save_discard_orphans();
    save_release_memory();
  }
  memset(&g_save, 0, sizeof g_save);
  g_save.monotonic_ms = default_monotonic_ms;
  g_save.wall_ms = default_wall_ms;
  g_save.initialized = true;
  // Without it every save fails with "failed to build save document", which
  // the save's own failure handling reports and retries.
  if (!save_take_memory()) qv_log(QV_LOG_WARN, nullptr, "game_save: no memory for the save document");
  // The storage probe: where saves go, for whoever reads the log.
  char root[GAME_STORAGE_PATH_CAP];
  char msg[128];
  if (game_storage_resolve_root(root, sizeof root, msg, sizeof msg)) qv_log(QV_LOG_INFO, nullptr, "game_save: save folder %s", root);
  else qv_log(QV_LOG_WARN, nullptr, "game_save: no save folder (%s)", msg);
}

// Whatever is left unsaved at quit is said at quit, even when the same
// reason was logged before: it is the last chance to know.
bool game_save_shutdown(bool autosave_disabled) {
  save_require_init("game_save_shutdown");
  save_settle();  // the last background write, whose failure leaves the save dirty
  bool ok = true;
  if (g_save.dirty && !autosave_disabled) {
    char msg[GAME_SAVE_REASON_CAP] = "";
    if (g_save.locked_out) snprintf(msg, sizeof msg, "another running copy of the game uses the save folder");
    else if (g_save.writes_held) snprintf(msg, sizeof msg, "the unusable save could not be moved aside");
    else if (g_save.read_only) snprintf(msg, sizeof msg, "the save is read-only until New Game");
    else ok = save_write_now(msg, sizeof msg, true);
    if (!ok || g_save.locked_out || g_save.writes_held || g_save.read_only) {
      ok = false;
      qv_log(QV_LOG_ERROR, nullptr, "game_save: quitting with unsaved progress (%s)", msg[0] ? msg : "no reason reported");
    }
  }
  save_io_stop();
  save_discard_orphans();
  save_release_memory();
  game_storage_unlock();
  g_save.initialized = false;
  return ok;
}

// A save folder belongs to one running copy of the game. Without the lock
// (another copy has it) this copy plays on what it could read and writes
// nothing: two copies saving in turn would each undo the other's progress.
void game_save_claim_folder(void) {
  save_require_init("game_save_claim_folder");
  save_settle();
  char msg[GAME_SAVE_REASON_CAP];
  int state = game_storage_lock(msg, sizeof msg);
  g_save.locked_out = state == GAME_STORAGE_LOCK_BUSY;
  if (state == GAME_STORAGE_LOCK_BUSY) {
    char root[GAME_STORAGE_PATH_CAP] = "";
    game_storage_resolve_root(root, sizeof root, nullptr, 0);
    qv_log(QV_LOG_WARN, nullptr, "game_save: another running copy of the game uses the save folder %s; this copy does not save",
           root);
  } else if (state == GAME_STORAGE_LOCK_FAILED) {
    qv_log(QV_LOG_WARN, nullptr, "game_save: the save folder could not be locked (%s)", msg);
  }
}

void game_save_reset_documents(void) {
  save_require_init("game_save_reset_documents");
  save_discard_orphans();
  save_reset_all(nullptr);
}

// >>registry and hooks
void game_save_register(const game_save_handler* handler) {
  save_require_init("game_save_register");
  if (!handler || !handler->name) return;
  if (g_save.handler_count >= GAME_SAVE_MAX_HANDLERS) {
    qv_log(QV_LOG_WARN, nullptr, "game_save: registry full, document '%s' ignored", handler->name);
    return;
  }
  // Only the pointer is kept, so the handler record must outlive its registration. Names are not
  // compared here; a lookup returns the first match.
  g_save.handlers[g_save.handler_count++] = handler;
}

int game_save_handler_count(void) { return g_save.handler_count; }

const game_save_handler* game_save_handler_at(int index) {
  return index >= 0 && index < g_save.handler_count ? g_save.handlers[index] : nullptr;
}

const game_save_handler* game_save_find_handler(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < g_save.handler_count; ++i)
    if (strcmp(g_save.handlers[i]->name, name) == 0) return g_save.handlers[i];
  return nullptr;
}

void game_save_set_validator(game_save_validator_fn validator) {
  save_require_init("game_save_set_validator");
  g_save.validator = validator;
}

void game_save_set_state_check(game_save_state_check_fn check) {
  save_require_init("game_save_set_state_check");
  g_save.state_check = check;
}

void game_save_set_migrations(const game_save_document_migration_fn* steps, int count) {
  save_require_init("game_save_set_migrations");
  // Pointer and count are stored as a consistent pair: a null table with count 3 becomes null and
  // 0. The table itself is not copied and must stay alive.
  g_save.migrations = steps && count > 0 ? steps : nullptr;
  g_save.migration_count = steps && count > 0 ? count : 0;
}

void game_save_set_transforms(const game_save_transform* table, int count) {
  save_require_init("game_save_set_transforms");
  g_save.transforms = table && count > 0 ? table : nullptr;
  g_save.transform_count = table && count > 0 ? count : 0;
}

void game_save_set_clocks(game_save_clock_fn monotonic_ms, game_save_clock_fn wall_ms, void* user) {
  save_require_init("game_save_set_clocks");
  // A null clock is stored as given and does not bring back the default from init.
  g_save.monotonic_ms = monotonic_ms;
  g_save.wall_ms = wall_ms;
  g_save.clock_user = user;
}

// Documents exist before the save system starts; a change made then has
// nothing to mark, since the load that follows replaces it anyway.
void game_save_mark_dirty(void) {
  if (g_save.initialized) save_mark_dirty();
}

// >>queries
int64_t game_save_last_saved_at(void) { return g_save.last_saved_at; }
int64_t game_save_last_save_seq(void) { return g_save.last_save_seq; }
bool game_save_failed(void) { return g_save.save_failed; }
bool game_save_is_dirty(void) { return g_save.dirty; }
bool game_save_is_read_only(void) { return g_save.read_only; }
bool game_save_writes_held(void) { return g_save.writes_held; }
int game_save_status(void) { return g_save.read_only ? 2 : g_save.save_failed ? 1 : 0; }
int game_save_notice(void) {
  if (g_save.locked_out) return GAME_SAVE_NOTICE_OTHER_COPY;
  return g_save.save_failed || g_save.writes_held ? GAME_SAVE_NOTICE_FAILING : GAME_SAVE_NOTICE_NONE;
}
int game_save_orphan_count(void) { return g_save.orphan_count; }

const char* game_save_orphan_name(int index) {
  return index >= 0 && index < g_save.orphan_count ? qv_json_key(g_save.orphans[index]) : nullptr;
}

const qv_json_value* game_save_orphan_json(int index) {
  return index >= 0 && index < g_save.orphan_count ? g_save.orphans[index] : nullptr;
}

void game_save_free_text(char* text) { free(text); }
