// game_save: New Game (direct and requested), validate, export and import.
#include <stdlib.h>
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

// What an import may have to put back: every document's encoding (in an
// arena of its own, as large as the build arena), the orphans (their arena
// taken over as it is), the counters and the flags.
typedef struct ImportStage {
  qv_json_arena arena;
  qv_json_value* fragments[GAME_SAVE_MAX_HANDLERS];
  qv_json_arena orphan_arena;
  qv_json_value* orphans[GAME_SAVE_MAX_ORPHANS];
  int orphan_count;
  int64_t last_save_seq;
  int64_t last_saved_at;
  int64_t dirty_since;
  bool dirty;
  bool save_failed;
  bool read_only;
} ImportStage;

void drop_stage(ImportStage* stage) {
  qv_json_arena_release(&stage->arena);
  qv_json_arena_release(&stage->orphan_arena);
  memset(stage, 0, sizeof *stage);
}

// The orphans move into the stage (the import replaces them anyway).
bool take_stage(ImportStage* stage, char* msg, int msg_len) {
  memset(stage, 0, sizeof *stage);
  bool ok = qv_json_arena_make(&stage->arena, g_save.build_arena.capacity);
  for (int i = 0; ok && i < g_save.handler_count; ++i) {
    const game_save_handler* h = g_save.handlers[i];
    stage->fragments[i] = h->encode ? h->encode(&stage->arena) : nullptr;
    ok = stage->fragments[i] != nullptr;
  }
  if (!ok) {
    drop_stage(stage);
    game_save_msg_set(msg, msg_len, "failed to stage current state");
    return false;
  }
  stage->orphan_arena = g_save.orphan_arena;
  memcpy(stage->orphans, g_save.orphans, sizeof stage->orphans);
  stage->orphan_count = g_save.orphan_count;
  memset(&g_save.orphan_arena, 0, sizeof g_save.orphan_arena);
  memset(g_save.orphans, 0, sizeof g_save.orphans);
  g_save.orphan_count = 0;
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
    if (!h->decode || !h->decode(stage->fragments[i], nullptr, 0)) ok = false;
  }
  save_discard_orphans();
  g_save.orphan_arena = stage->orphan_arena;
  memcpy(g_save.orphans, stage->orphans, sizeof g_save.orphans);
  g_save.orphan_count = stage->orphan_count;
  memset(&stage->orphan_arena, 0, sizeof stage->orphan_arena);
  memset(stage->orphans, 0, sizeof stage->orphans);
  stage->orphan_count = 0;
  g_save.last_save_seq = stage->last_save_seq;
  g_save.last_saved_at = stage->last_saved_at;
  g_save.dirty_since = stage->dirty_since;
  g_save.dirty = stage->dirty;
  g_save.save_failed = stage->save_failed;
  g_save.read_only = stage->read_only;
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
  const qv_json_value* doc = save_build_document(g_save.last_save_seq, save_wall_ms(), nullptr, 0);
  if (!doc) {
    game_save_msg_set(msg, msg_len, "failed to build validation document");
    return false;
  }
  const qv_json_value* features = qv_json_get(doc, "features");
  bool ok = true;
  if (!qv_json_is_object(features)) {
    game_save_msg_set(msg, msg_len, "save has no features");
    ok = false;
  } else if (g_save.validator) {
    game_save_msg_set(msg, msg_len, "save failed validation");
    ok = g_save.validator(features, msg, msg_len);
  }
  if (ok) game_save_msg_set(msg, msg_len, "");
  return ok;
}

char* game_save_export(char* msg, int msg_len) {
  save_require_init("game_save_export");
  const qv_json_value* doc = save_build_document(g_save.last_save_seq, save_wall_ms(), nullptr, 0);
  if (!doc) {
    game_save_msg_set(msg, msg_len, "failed to build export document");
    return nullptr;
  }
  const char* text = save_print_document(doc, "failed to serialize export document", msg, msg_len);
  if (!text) return nullptr;
  size_t n = strlen(text);
  char* copy = (char*)malloc(n + 1);
  if (copy) memcpy(copy, text, n + 1);
  else game_save_msg_set(msg, msg_len, "failed to serialize export document");
  return copy;
}

// >>import
bool game_save_import(const char* text, char* msg, int msg_len) {
  save_require_init("game_save_import");
  if (!text) {
    game_save_msg_set(msg, msg_len, "import text is required");
    return false;
  }
  size_t length = strlen(text);
  if (length > GAME_STORAGE_TEXT_MAX) {
    game_save_msg_set(msg, msg_len, "import exceeds storage size limit");
    return false;
  }
  qv_json_doc doc;
  if (!save_parse_text(text, length, &doc, msg, msg_len)) {
    game_save_msg_set(msg, msg_len, "import is not a valid save");
    return false;
  }
  SaveStaged staged;
  memset(&staged, 0, sizeof staged);
  bool ok = true;
  if (!qv_json_is_object(qv_json_get(doc.root, "features"))) {
    game_save_msg_set(msg, msg_len, "import has no features");
    ok = false;
  } else if (save_is_newer(doc.root)) {
    game_save_msg_set(msg, msg_len, "import is newer than this build");
    ok = false;
  } else {
    ok = save_validate_and_stage(&doc, &staged, msg, msg_len);  // consumes doc
  }
  qv_json_doc_release(&doc);
  if (!ok) return false;

  ImportStage stage;
  if (!take_stage(&stage, msg, msg_len)) {
    qv_json_doc_release(&staged.doc);
    return false;
  }
  game_save_load_report report;
  memset(&report, 0, sizeof report);
  save_apply(staged.doc.root, &report);
  qv_json_doc_release(&staged.doc);
  if (report.failed_count == 0) {
    if (stage.last_save_seq > g_save.last_save_seq) g_save.last_save_seq = stage.last_save_seq;
    drop_stage(&stage);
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
