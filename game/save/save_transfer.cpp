// game_save: New Game (direct and requested), validate, export and import.
#include <string.h>

#include "engine/core/core.h"
#include "game/save/save_local.h"
#include "game/save/save_msg.h"
#include "game/save/storage.h"

namespace {

// Resets, checks, exports and replaces the live save state held in g_save. A new game clears
// orphans and documents first, then tries to move a held file aside, because save_write_now
// refuses while writes_held is set; if that fails, the reset stays in memory, marked dirty, and
// game_save_tick tries the move again. Validate and export build a document from the current state
// without advancing the save counter. Import checks the text, snapshots the live state into an
// ImportStage, applies the document, and either keeps the result or restores the snapshot.
game_save_new_game_result run_new_game(const char* keep, bool retry, char* msg, int msg_len) {
  game_save_new_game_result result = {true, false};
  save_discard_orphans();
  save_reset_all(keep);
  save_new_game_all(keep);
  if (g_save.writes_held) save_retry_held_move(true);
  if (!g_save.writes_held) g_save.read_only = false;
  save_mark_dirty();
  if (g_save.writes_held) {
    game_save_msg_set(msg, msg_len, "save is held: the previous file could not be moved aside");
    return result;
  }
  result.saved = save_write_now(msg, msg_len, retry);
  return result;
}

// What an import may have to put back: every document's encoding, the
// orphans, the counters and the flags.
typedef struct ImportStage {
  // Indexed like g_save.handlers, so the handler list must not change between take_stage and
  // restore_stage.
  cJSON* fragments[GAME_SAVE_MAX_HANDLERS];
  cJSON* orphans[GAME_SAVE_MAX_ORPHANS];
  int orphan_count;
  int64_t last_save_seq;
  int64_t last_saved_at;
  int64_t dirty_since;
  bool dirty;
  bool save_failed;
  bool read_only;
} ImportStage;

// Walks all fragment slots, filled or not, so the stage must have been zeroed first; cJSON_Delete
// ignores null. The closing memset makes a second call harmless.
void drop_stage(ImportStage* stage) {
  for (int i = 0; i < GAME_SAVE_MAX_HANDLERS; ++i) cJSON_Delete(stage->fragments[i]);
  for (int i = 0; i < stage->orphan_count; ++i) cJSON_Delete(stage->orphans[i]);
  memset(stage, 0, sizeof *stage);
}

bool take_stage(ImportStage* stage, char* msg, int msg_len) {
  memset(stage, 0, sizeof *stage);
  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    // A handler without an encoder counts as a failure: a document that can't be captured couldn't
    // be put back.
    stage->fragments[i] = h->encode ? h->encode() : nullptr;
    if (!stage->fragments[i]) {
      drop_stage(stage);
      game_save_msg_set(msg, msg_len, "failed to stage current state");
      return false;
    }
  }
  for (int i = 0; i < g_save.orphan_count; ++i) {
    // A deep copy, since restore_stage discards the live orphans before installing these.
    stage->orphans[i] = cJSON_Duplicate(g_save.orphans[i], true);
    if (!stage->orphans[i]) {
      drop_stage(stage);
      game_save_msg_set(msg, msg_len, "failed to stage current orphan state");
      return false;
    }
    // Raised after each copy, so that drop_stage frees exactly the copies made if a later one
    // fails.
    stage->orphan_count = i + 1;
  }
  stage->last_save_seq = g_save.last_save_seq;
  stage->last_saved_at = g_save.last_saved_at;
  stage->dirty_since = g_save.dirty_since;
  stage->dirty = g_save.dirty;
  stage->save_failed = g_save.save_failed;
  stage->read_only = g_save.read_only;
  return true;
}

// Puts the staged state back; false when a document refused its own encoding.
bool restore_stage(ImportStage* stage) {
  bool ok = true;
  for (int i = 0; i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    // Carries on after a refusal so that the remaining documents still get their old state back.
    if (!h->decode || !h->decode(stage->fragments[i], nullptr, 0)) ok = false;
  }
  save_discard_orphans();
  for (int i = 0; i < stage->orphan_count; ++i) {
    g_save.orphans[i] = stage->orphans[i];
    // Ownership has passed to g_save; with the pointer cleared and the count zeroed below, the
    // caller's drop_stage frees only the fragments.
    stage->orphans[i] = nullptr;
  }
  g_save.orphan_count = stage->orphan_count;
  stage->orphan_count = 0;
  g_save.last_save_seq = stage->last_save_seq;
  g_save.last_saved_at = stage->last_saved_at;
  g_save.dirty_since = stage->dirty_since;
  g_save.dirty = stage->dirty;
  g_save.save_failed = stage->save_failed;
  g_save.read_only = stage->read_only;
  // Hooks run last, once every document has been decoded and the orphans, counters and flags are
  // back.
  for (int i = 0; i < g_save.handler_count; ++i)
    if (g_save.handlers[i]->post_load) g_save.handlers[i]->post_load();
  return ok;
}

}  // namespace

// >>new game
game_save_new_game_result game_save_new_game(const char* keep, char* msg, int msg_len) {
  save_require_init("game_save_new_game");
  return run_new_game(keep, true, msg, msg_len);
}

void game_save_request_new_game(const char* keep) {
  save_require_init("game_save_request_new_game");
  if (!keep) keep = "";
  // The limit includes the terminator, so the longest accepted name is one byte shorter than the
  // buffer.
  if (strlen(keep) >= sizeof g_save.new_game_keep) qv_fatal("game_save_request_new_game", "document name too long");
  memcpy(g_save.new_game_keep, keep, strlen(keep) + 1);
  g_save.new_game_requested = true;
}

bool game_save_new_game_requested(void) { return g_save.new_game_requested; }

game_save_new_game_result game_save_run_new_game_request(char* msg, int msg_len) {
  save_require_init("game_save_run_new_game_request");
  if (!g_save.new_game_requested) {
    game_save_msg_set(msg, msg_len, "no new game requested");
    return game_save_new_game_result{false, false};
  }
  // Cleared before the run, so a request is used up even when its save fails; the state then stays
  // dirty for the tick to write.
  g_save.new_game_requested = false;
  char keep[GAME_SAVE_KEEP_NAME_CAP];
  // A local copy keeps the name stable if another request overwrites the shared buffer during the
  // reset.
  memcpy(keep, g_save.new_game_keep, sizeof keep);
  // Without retry the file replacement gets a single attempt, where game_save_new_game may sleep
  // between attempts.
  return run_new_game(keep, false, msg, msg_len);
}

// >>validate and export
bool game_save_validate_now(char* msg, int msg_len) {
  save_require_init("game_save_validate_now");
  cJSON* doc = save_build_document(g_save.last_save_seq, save_wall_ms(), nullptr, 0);
  if (!doc) {
    game_save_msg_set(msg, msg_len, "failed to build validation document");
    return false;
  }
  const cJSON* features = cJSON_GetObjectItemCaseSensitive(doc, "features");
  bool ok = true;
  if (!cJSON_IsObject(features)) {
    game_save_msg_set(msg, msg_len, "save has no features");
    ok = false;
  } else if (g_save.validator) {
    // Set beforehand so that a validator which refuses without giving a reason still leaves a
    // message; success clears it below.
    game_save_msg_set(msg, msg_len, "save failed validation");
    ok = g_save.validator(features, msg, msg_len);
  }
  if (ok) game_save_msg_set(msg, msg_len, "");
  cJSON_Delete(doc);
  return ok;
}

char* game_save_export(char* msg, int msg_len) {
  save_require_init("game_save_export");
  cJSON* doc = save_build_document(g_save.last_save_seq, save_wall_ms(), nullptr, 0);
  if (!doc) {
    game_save_msg_set(msg, msg_len, "failed to build export document");
    return nullptr;
  }
  char* text = save_print_document(doc, "failed to serialize export document", msg, msg_len);
  cJSON_Delete(doc);
  return text;
}

// >>import
bool game_save_import(const char* text, char* msg, int msg_len) {
  save_require_init("game_save_import");
  if (!text) {
    game_save_msg_set(msg, msg_len, "import text is required");
    return false;
  }
  size_t length = strlen(text);
  // A text of exactly 1048576 bytes still passes, the same bound game_storage_write applies.
  if (length > GAME_STORAGE_TEXT_MAX) {
    game_save_msg_set(msg, msg_len, "import exceeds storage size limit");
    return false;
  }
  cJSON* doc = save_parse_text(text, length, msg, msg_len);
  if (!doc) {
    game_save_msg_set(msg, msg_len, "import is not a valid save");
    return false;
  }
  SaveStaged staged = {nullptr, false};
  bool ok = true;
  if (!cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(doc, "features"))) {
    game_save_msg_set(msg, msg_len, "import has no features");
    ok = false;
  } else if (save_is_newer(doc)) {
    game_save_msg_set(msg, msg_len, "import is newer than this build");
    ok = false;
  } else {
    ok = save_validate_and_stage(doc, &staged, msg, msg_len);
    // Leaves the delete below with work only for the two refusals above.
    doc = nullptr;  // consumed
  }
  cJSON_Delete(doc);
  if (!ok) return false;

  ImportStage stage;
  if (!take_stage(&stage, msg, msg_len)) {
    cJSON_Delete(staged.doc);
    return false;
  }
  game_save_load_report report;
  memset(&report, 0, sizeof report);
  save_apply(staged.doc, &report);
  cJSON_Delete(staged.doc);
  // One failed fragment rejects the whole import.
  if (report.failed_count == 0) {
    // Keeps the counter from going backwards: with 40 before the import and 12 after it, 40 is
    // kept and the next save is numbered 41.
    if (stage.last_save_seq > g_save.last_save_seq) g_save.last_save_seq = stage.last_save_seq;
    drop_stage(&stage);
    // Lets manual saves and the tick write again; writes_held is untouched, so a held file still
    // has to be moved aside first.
    g_save.read_only = false;
    save_mark_dirty();
    game_save_msg_set(msg, msg_len, "");
    return true;
  }
  bool restored = restore_stage(&stage);
  drop_stage(&stage);
  game_save_msg_set(msg, msg_len, restored ? "import has an invalid fragment" : "failed to restore state after rejected import");
  return false;
}
