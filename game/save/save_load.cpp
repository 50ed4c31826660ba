// game_save: the load ladder — primary, backup, quarantine, new game.
#include <string.h>

#include "engine/log/log.h"
#include "game/save/save_local.h"
#include "game/save/save_msg.h"
#include "game/save/storage.h"

namespace {

void report_state(game_save_load_report* report, int state, const char* message) {
  report->state = state;
  game_save_msg_set(report->message, sizeof report->message, message);
}

// The backup becomes the backup of the new primary only after the new
// primary has been read back and found loadable: a torn primary must never
// replace a good backup. The refresh during play counts from here.
void commit_verified_backup(game_storage_check_fn check, void* user) {
  if (save_commit_backup(check, user)) g_save.last_backup_time = save_now_ms();
}

// Reads and checks a whole save text; `staged` is ready to apply on success.
bool stage_text(const char* text, size_t length, SaveStaged* staged, bool* newer, char* msg, int msg_len) {
  *newer = false;
  qv_json_doc doc;
  if (!save_parse_text(text, length, &doc, msg, msg_len)) return false;
  if (save_is_newer(doc.root)) {
    *newer = true;
    game_save_msg_set(msg, msg_len, "save is newer than this build");
    qv_json_doc_release(&doc);
    return false;
  }
  return save_validate_and_stage(&doc, staged, msg, msg_len);
}


// States 4 and 5: the stored file is kept for inspection, the player starts
// afresh. If the file cannot be moved, nothing is written over it.
void set_aside(game_save_load_report* report, int state, const char* reason, const char* message) {
  report_state(report, state, message);
  save_discard_orphans();
  save_reset_all(nullptr);
  char msg[GAME_SAVE_REASON_CAP];
  if (game_storage_quarantine(GAME_SAVE_SLOT, true, msg, sizeof msg)) {
    g_save.writes_held = false;
    g_save.read_only = false;
    save_new_game_all(nullptr);
    save_mark_dirty();
    save_write_now(nullptr, 0, true);
    qv_log(QV_LOG_WARN, nullptr, "game_save: %s; moved to quarantine, new save started", reason);
  } else {
    g_save.writes_held = true;
    g_save.read_only = true;
    save_new_game_all(nullptr);
    qv_log(QV_LOG_WARN, nullptr, "game_save: %s but could not be moved aside (%s); retrying, writes held", reason, msg);
  }
}

// An unusable backup is kept for inspection before the next backup would
// replace it.
void quarantine_backup() {
  char name[GAME_STORAGE_PATH_CAP];
  char msg[GAME_SAVE_REASON_CAP];
  if (game_storage_quarantine_backup(GAME_SAVE_SLOT, name, sizeof name, msg, sizeof msg))
    qv_log(QV_LOG_WARN, nullptr, "game_save: the unusable backup was moved to quarantine (%s)", name);
  else
    qv_log(QV_LOG_WARN, nullptr, "game_save: the unusable backup could not be moved to quarantine (%s)", msg);
}

// The backup read and checked as a whole save. Quiet when there is none; an
// unusable one is moved to quarantine.
bool stage_backup(SaveStaged* staged) {
  if (!game_storage_backup_exists(GAME_SAVE_SLOT)) return false;
  char msg[GAME_SAVE_REASON_CAP];
  size_t length = 0;
  char* text = game_storage_read_backup(GAME_SAVE_SLOT, &length, msg, sizeof msg);
  bool ok = false;
  if (text) {
    bool newer = false;
    ok = stage_text(text, length, staged, &newer, msg, sizeof msg);
    game_storage_free_text(text);
  }
  if (!ok) {
    qv_log(QV_LOG_WARN, nullptr, "game_save: backup unusable (%s)", msg);
    quarantine_backup();
  }
  return ok;
}

// The backup as a fallback. `primary_in_place`: the unusable primary was
// not copied to quarantine, so it is moved aside before anything is written
// over it. If it cannot be moved, the recovered state is played but nothing
// is written (writes held) until a later tick manages the move: the damaged
// file is never the price of a recovery.
bool recover_from_backup(game_save_load_report* report, const char* message, bool primary_in_place) {
  SaveStaged staged;
  if (!stage_backup(&staged)) return false;
  char msg[GAME_SAVE_REASON_CAP];
  bool held = false;
  if (primary_in_place && !game_storage_quarantine(GAME_SAVE_SLOT, true, msg, sizeof msg)) {
    held = true;
    qv_log(QV_LOG_WARN, nullptr, "game_save: the unusable save could not be moved aside (%s); recovered from backup, writes held",
           msg);
  }
  save_apply(staged.doc.root, report);
  qv_json_doc_release(&staged.doc);
  report_state(report, GAME_SAVE_LOAD_RECOVERED, message);
  qv_log(QV_LOG_WARN, nullptr, "game_save: %s", message);
  g_save.writes_held = held;
  g_save.read_only = false;
  save_mark_dirty();
  // A backup that itself needed a fragment reset stays as it is.
  if (report->failed_count > 0) g_save.backup_frozen = true;
  if (!held && save_write_now(nullptr, 0, true) && report->failed_count == 0)
    commit_verified_backup(save_text_is_loadable, nullptr);
  return true;
}

// State 3: nothing usable is left; the caller starts a New Game.
void await_new_game(game_save_load_report* report, const char* message) {
  save_discard_orphans();
  save_reset_all(nullptr);
  g_save.read_only = true;
  report_state(report, GAME_SAVE_LOAD_AWAITING_NEW_GAME, message);
}

void load_unusable_primary(game_save_load_report* report) {
  if (recover_from_backup(report, "primary corrupt; recovered from backup", true)) return;
  char msg[GAME_SAVE_REASON_CAP];
  if (!game_storage_quarantine(GAME_SAVE_SLOT, true, msg, sizeof msg)) {
    set_aside(report, GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE, "the save is corrupt",
              "corrupt save could not be moved aside; retrying, writes held");
    return;
  }
  g_save.writes_held = false;
  await_new_game(report, "primary and backup corrupt; quarantined, awaiting new game");
}

bool listed(const game_save_load_report* report, const char* name) {
  for (int i = 0; i < report->failed_count; ++i)
    if (strcmp(report->failed_names[i], name) == 0) return true;
  return false;
}

// The fragments that failed in the primary, taken from the backup where it
// holds them: the merged save must pass the validator and lose fewer
// fragments than the primary alone, otherwise the primary is applied again.
void take_fragments_from_backup(game_save_load_report* report, const qv_json_value* primary_doc) {
  SaveStaged backup;
  if (!stage_backup(&backup)) return;
  const qv_json_value* from = qv_json_get(backup.doc.root, "features");
  size_t bytes = qv_json_copy_bytes(primary_doc);
  for (int i = 0; i < report->failed_count; ++i) bytes += qv_json_copy_bytes(qv_json_get(from, report->failed_names[i]));
  qv_json_arena arena;
  qv_json_value* merged = qv_json_arena_make(&arena, bytes) ? qv_json_copy(&arena, primary_doc) : nullptr;
  qv_json_value* features = qv_json_get(merged, "features");
  int taken = 0;
  for (int i = 0; features && i < report->failed_count; ++i) {
    const qv_json_value* fragment = qv_json_get(from, report->failed_names[i]);
    if (fragment && qv_json_set(&arena, features, report->failed_names[i], qv_json_copy(&arena, fragment))) ++taken;
  }
  qv_json_doc_release(&backup.doc);
  char msg[GAME_SAVE_REASON_CAP] = "";
  if (taken > 0 && g_save.validator && !g_save.validator(features, msg, sizeof msg)) {
    qv_log(QV_LOG_WARN, nullptr, "game_save: the backup's fragments do not fit this save (%s)", msg);
    taken = 0;
  }
  if (taken == 0) {
    qv_json_arena_release(&arena);
    return;
  }
  game_save_load_report mended;
  memset(&mended, 0, sizeof mended);
  save_apply(merged, &mended);
  qv_json_arena_release(&arena);
  if (mended.failed_count >= report->failed_count) {
    save_apply(primary_doc, &mended);
    return;
  }
  for (int i = 0; i < report->failed_count; ++i)
    if (!listed(&mended, report->failed_names[i]))
      qv_log(QV_LOG_WARN, nullptr, "game_save: fragment '%s' taken from the backup", report->failed_names[i]);
  report->failed_count = mended.failed_count;
  memcpy(report->failed_names, mended.failed_names, sizeof report->failed_names);
}

// A primary that loaded with a fragment reset holds data this build could
// not use: it is kept as a quarantine copy before the mended state is ever
// written over it, and it never becomes the backup.
void keep_damaged_primary(game_save_load_report* report, const qv_json_value* primary_doc) {
  char msg[GAME_SAVE_REASON_CAP];
  if (!game_storage_quarantine_copy(GAME_SAVE_SLOT, msg, sizeof msg)) {
    g_save.writes_held = true;
    qv_log(QV_LOG_WARN, nullptr, "game_save: the save lost fragments but no copy of it could be kept (%s); writes held",
           msg);
  }
  take_fragments_from_backup(report, primary_doc);
  // What is still missing may be intact in the backup: it is not replaced
  // during this session.
  if (report->failed_count > 0) g_save.backup_frozen = true;
  save_mark_dirty();
}

void load_text(game_save_load_report* report, const char* text, size_t length) {
  SaveStaged staged;
  bool newer = false;
  char msg[GAME_SAVE_REASON_CAP];
  if (stage_text(text, length, &staged, &newer, msg, sizeof msg)) {
    save_apply(staged.doc.root, report);
    g_save.read_only = false;
    report_state(report, GAME_SAVE_LOAD_LOADED, "loaded");
    if (report->failed_count > 0) {
      keep_damaged_primary(report, staged.doc.root);
    } else {
      // The primary as read back must be the very text that was validated.
      SaveText validated = {text, length};
      commit_verified_backup(save_same_text, &validated);
      if (staged.migrated) save_mark_dirty();
    }
    qv_json_doc_release(&staged.doc);
    return;
  }
  if (newer) {
    // Set aside first; a backup this build can load beats a new game.
    if (recover_from_backup(report, "save is newer than this build; set aside; recovered from backup", true)) return;
    set_aside(report, GAME_SAVE_LOAD_NEWER_SET_ASIDE, "the save is newer than this build",
              "save is newer than this build; set aside; new save started");
    return;
  }
  qv_log(QV_LOG_WARN, nullptr, "game_save: primary save unusable (%s)", msg);
  load_unusable_primary(report);
}

void load_missing(game_save_load_report* report) {
  if (recover_from_backup(report, "primary missing; recovered from backup", false)) return;
  save_discard_orphans();
  save_reset_all(nullptr);
  save_new_game_all(nullptr);
  g_save.read_only = false;
  save_mark_dirty();
  save_write_now(nullptr, 0, true);
  report_state(report, GAME_SAVE_LOAD_NEW_GAME, "no save found; new game");
}

}  // namespace

void game_save_load(game_save_load_report* report) {
  save_require_init("game_save_load");
  game_save_load_report scratch;
  if (!report) report = &scratch;
  memset(report, 0, sizeof *report);
  game_save_claim_folder();

  char msg[GAME_SAVE_REASON_CAP];
  int status = GAME_STORAGE_READ_UNREADABLE;
  size_t length = 0;
  char* text = game_storage_read(GAME_SAVE_SLOT, &status, &length, msg, sizeof msg);
  switch (status) {
    case GAME_STORAGE_READ_OK:
      load_text(report, text, length);
      break;
    case GAME_STORAGE_READ_MISSING:
      load_missing(report);
      break;
    case GAME_STORAGE_READ_QUARANTINED:
      if (recover_from_backup(report, "primary unreadable; recovered from backup", false)) break;
      await_new_game(report, "save read failed; original quarantined; new game");
      qv_log(QV_LOG_WARN, nullptr, "game_save: autosave read failed; original quarantined; awaiting new game");
      break;
    default:
      // Not even a copy could be made (a folder or a FIFO at the name, say):
      // the backup still comes first, with the primary moved aside.
      if (recover_from_backup(report, "primary unreadable; recovered from backup", true)) break;
      set_aside(report, GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE, "the save could not be read",
                "save unreadable; set aside; new save started");
      break;
  }
  game_storage_free_text(text);
  g_save.last_save_time = save_now_ms();
}
