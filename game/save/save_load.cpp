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
// replace a good backup.
void commit_verified_backup(game_storage_check_fn check, void* user) {
  char msg[GAME_SAVE_REASON_CAP];
  if (!game_storage_commit_backup(GAME_SAVE_SLOT, check, user, msg, sizeof msg))
    qv_log(QV_LOG_WARN, nullptr, "game_save: backup not updated (%s)", msg);
}

// Reads and checks a whole save text; `staged` is ready to apply on success.
bool stage_text(const char* text, size_t length, SaveStaged* staged, bool* newer, char* msg, int msg_len) {
  *newer = false;
  cJSON* doc = save_parse_text(text, length, msg, msg_len);
  if (!doc) return false;
  if (save_is_newer(doc)) {
    *newer = true;
    game_save_msg_set(msg, msg_len, "save is newer than this build");
    cJSON_Delete(doc);
    return false;
  }
  return save_validate_and_stage(doc, staged, msg, msg_len);
}

// The primary as read back must be the very text that was just validated.
typedef struct ValidatedText {
  const char* text;
  size_t length;
} ValidatedText;

bool same_as_validated(const char* text, size_t length, void* user) {
  const ValidatedText* v = static_cast<const ValidatedText*>(user);
  return length == v->length && memcmp(text, v->text, length) == 0;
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

// The backup as a fallback. `primary_in_place`: the unusable primary was
// not copied to quarantine, so it is moved aside before the recovered state
// is written over it. If it cannot be moved (no quarantine name left), the
// recovered progress matters more than a copy of a broken file: the save
// goes ahead and the loss of that copy is logged.
bool recover_from_backup(game_save_load_report* report, const char* message, bool primary_in_place) {
  char msg[GAME_SAVE_REASON_CAP];
  size_t length = 0;
  char* text = game_storage_read_backup(GAME_SAVE_SLOT, &length, msg, sizeof msg);
  if (!text) {
    qv_log(QV_LOG_WARN, nullptr, "game_save: backup unusable (%s)", msg);
    return false;
  }
  SaveStaged staged;
  bool newer = false;
  bool ok = stage_text(text, length, &staged, &newer, msg, sizeof msg);
  game_storage_free_text(text);
  if (!ok) {
    qv_log(QV_LOG_WARN, nullptr, "game_save: backup unusable (%s)", msg);
    return false;
  }
  if (primary_in_place && !game_storage_quarantine(GAME_SAVE_SLOT, true, msg, sizeof msg))
    qv_log(QV_LOG_WARN, nullptr, "game_save: the corrupt save could not be kept (%s); replacing it with the backup", msg);
  save_apply(staged.doc, report);
  cJSON_Delete(staged.doc);
  report_state(report, GAME_SAVE_LOAD_RECOVERED, message);
  save_mark_dirty();
  g_save.read_only = false;
  if (save_write_now(nullptr, 0, true)) commit_verified_backup(save_text_is_loadable, nullptr);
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

void load_text(game_save_load_report* report, const char* text, size_t length) {
  SaveStaged staged;
  bool newer = false;
  char msg[GAME_SAVE_REASON_CAP];
  if (stage_text(text, length, &staged, &newer, msg, sizeof msg)) {
    save_apply(staged.doc, report);
    cJSON_Delete(staged.doc);
    g_save.read_only = false;
    report_state(report, GAME_SAVE_LOAD_LOADED, "loaded");
    ValidatedText validated = {text, length};
    commit_verified_backup(same_as_validated, &validated);
    if (staged.migrated) save_mark_dirty();
    return;
  }
  if (newer) {
    set_aside(report, GAME_SAVE_LOAD_NEWER_SET_ASIDE, "the save is newer than this build",
              "save is newer than this build; set aside; new save started");
    return;
  }
  qv_log(QV_LOG_WARN, nullptr, "game_save: primary save unusable (%s)", msg);
  load_unusable_primary(report);
}

void load_missing(game_save_load_report* report) {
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
      set_aside(report, GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE, "the save could not be read",
                "save unreadable; set aside; new save started");
      break;
  }
  game_storage_free_text(text);
  g_save.last_save_time = save_now_ms();
}
