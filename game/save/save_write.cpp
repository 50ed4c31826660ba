// game_save: saving now, the autosave tick (which may hand its writes to the
// I/O thread, save_io.cpp) and the failure/recovery logging of both.
#include <string.h>

#include "engine/log/log.h"
#include "game/save/save_local.h"
#include "game/save/save_msg.h"
#include "game/save/storage.h"

namespace {

const char kHeldMessage[] = "save is held: the previous file could not be moved aside";

const char* reason_or_default(const char* reason) { return reason && reason[0] ? reason : "no reason reported"; }

const char kLockedOut[] = "another running copy of the game uses the save folder";


// During play the backup follows a primary that has just been written and
// read back intact, at most every GAME_SAVE_BACKUP_REFRESH_MS: a primary lost
// to a disk fault then costs minutes of play, not the whole session.
bool backup_due(int64_t now) {
  if (g_save.backup_frozen || g_save.locked_out) return false;
  if (g_save.last_backup_time != 0 && now - g_save.last_backup_time < GAME_SAVE_BACKUP_REFRESH_MS) return false;
  return g_save.last_backup_time != 0 || now >= GAME_SAVE_BACKUP_REFRESH_MS;
}

void refresh_backup(const char* text) {
  int64_t now = save_now_ms();
  if (!backup_due(now)) return;
  SaveText written = {text, strlen(text)};
  if (save_commit_backup(save_same_text, &written)) g_save.last_backup_time = now;
}

// The save document built, validated and printed: its text (valid until the
// next print), or null with `reason`.
const char* build_text(int64_t seq, int64_t saved_at, char* reason, int reason_len) {
  const qv_json_value* doc = save_build_document(seq, saved_at, reason, reason_len);
  if (!doc) return nullptr;
  if (g_save.validator) {
    const qv_json_value* features = qv_json_get(doc, "features");
    if (!qv_json_is_object(features)) {
      game_save_msg_set(reason, reason_len, "save has no features");
      return nullptr;
    }
    game_save_msg_set(reason, reason_len, "save failed validation");
    if (!g_save.validator(features, reason, reason_len)) return nullptr;
  }
  // Too long for the print buffer is too long for the storage.
  return save_print_document(doc, "storage text is too large", reason, reason_len);
}

// At the last possible counter the save still goes out, with the same
// counter: refusing would keep nothing played from then on.
int64_t next_seq(void) { return g_save.last_save_seq == INT64_MAX ? INT64_MAX : g_save.last_save_seq + 1; }

// What a write's outcome does, whether it was made now or in the background
// (`at_ms`: when it ended, or for the background when it was handed over).
// The documents were taken as they were when the text was built: dirty was
// cleared then, and a failure sets it again.
void record_outcome(bool ok, const char* reason, int64_t seq, int64_t saved_at, int64_t at_ms) {
  if (ok) {
    if (g_save.failure_pending) {
      qv_log(QV_LOG_WARN, nullptr, "game_save: save recovered after an earlier failure (%s)",
             reason_or_default(g_save.failure_reason));
      g_save.failure_pending = false;
      g_save.failure_reason[0] = '\0';
    }
    g_save.last_save_seq = seq;
    g_save.last_saved_at = saved_at;
    g_save.save_failed = false;
    g_save.last_save_time = at_ms;
    return;
  }
  // One line per distinct reason, however often the retry fails.
  if (!g_save.failure_pending || strcmp(reason, g_save.failure_reason) != 0) {
    game_save_msg_set(g_save.failure_reason, sizeof g_save.failure_reason, reason);
    g_save.failure_pending = true;
    qv_log(QV_LOG_WARN, nullptr, "game_save: save failed (%s); data kept in memory, will retry", reason_or_default(reason));
  }
  g_save.save_failed = true;
  g_save.dirty = true;
  g_save.dirty_since = g_save.last_save_time = at_ms;
}

void record_background(const SaveIoOutcome& o) {
  if (o.backup_tried) {
    if (o.backup_ok) g_save.last_backup_time = o.job.attempt_ms;
    else qv_log(QV_LOG_WARN, nullptr, "game_save: backup not updated (%s)", o.backup_reason);
  }
  record_outcome(o.ok, o.reason, o.job.seq, o.job.saved_at, o.job.attempt_ms);
}

// The autosave tick's save: built and printed here, written by the I/O
// thread (here, when there is no thread for it).
void write_in_background(void) {
  save_settle();  // (the tick leaves none in flight; a write here must never meet another)
  if (g_save.locked_out || g_save.writes_held) {
    save_write_now(nullptr, 0, false);  // refused, as a save now is
    return;
  }
  char reason[GAME_SAVE_REASON_CAP] = "";
  SaveIoJob job;
  memset(&job, 0, sizeof job);
  job.seq = next_seq();
  job.saved_at = save_wall_ms();
  job.attempt_ms = save_now_ms();
  const char* text = build_text(job.seq, job.saved_at, reason, sizeof reason);
  bool ok = text && game_storage_prepare(GAME_SAVE_SLOT, &job.target, reason, sizeof reason);
  if (ok) {
    size_t length = strlen(text);
    job.refresh_backup = backup_due(job.attempt_ms);
    g_save.dirty = false;
    if (save_io_submit(&job, text, length)) {
      g_save.last_save_time = job.attempt_ms;
      g_save.background_attempt_ms = job.attempt_ms;
      return;
    }
    ok = game_storage_write_prepared(&job.target, text, length, false, reason, sizeof reason);
    if (ok) refresh_backup(text);
  }
  record_outcome(ok, reason, job.seq, job.saved_at, save_now_ms());
}

}  // namespace

void save_settle(void) {
  SaveIoOutcome o;
  if (save_io_take(&o, true)) record_background(o);
}

void game_save_set_background_writes(bool on) {
  save_require_init("game_save_set_background_writes");
  if (!on) save_settle();
  g_save.background_writes = on;
}

bool save_same_text(const char* text, size_t length, void* user) {
  const SaveText* want = static_cast<const SaveText*>(user);
  return length == want->length && memcmp(text, want->text, length) == 0;
}

bool save_commit_backup(game_storage_check_fn check, void* user) {
  save_settle();
  if (g_save.locked_out) return false;
  char msg[GAME_SAVE_REASON_CAP];
  if (game_storage_commit_backup(GAME_SAVE_SLOT, check, user, msg, sizeof msg)) return true;
  qv_log(QV_LOG_WARN, nullptr, "game_save: backup not updated (%s)", msg);
  return false;
}

bool save_write_now(char* msg, int msg_len, bool retry) {
  save_settle();
  // Another copy's folder: nothing is written, and the load said so once.
  if (g_save.locked_out) {
    g_save.dirty = true;
    game_save_msg_set(msg, msg_len, kLockedOut);
    return false;
  }
  // A corrupt or newer file still sits where the save would go.
  if (g_save.writes_held) {
    game_save_msg_set(msg, msg_len, kHeldMessage);
    return false;
  }
  char reason[GAME_SAVE_REASON_CAP] = "";
  int64_t seq = next_seq();
  int64_t saved_at = save_wall_ms();
  const char* text = build_text(seq, saved_at, reason, sizeof reason);
  bool ok = text && game_storage_write(GAME_SAVE_SLOT, text, retry, reason, sizeof reason);
  if (ok) {
    g_save.dirty = false;
    refresh_backup(text);
  }
  record_outcome(ok, reason, seq, saved_at, save_now_ms());
  game_save_msg_set(msg, msg_len, ok ? "" : reason);
  return ok;
}

bool save_retry_held_move(bool retry) {
  save_settle();
  if (!game_storage_quarantine(GAME_SAVE_SLOT, retry, nullptr, 0)) return false;
  g_save.writes_held = false;
  g_save.read_only = false;
  save_mark_dirty();
  qv_log(QV_LOG_WARN, nullptr, "game_save: the unusable save could finally be moved aside; saving resumed");
  return true;
}

bool game_save_save_now(char* msg, int msg_len, bool retry) {
  save_require_init("game_save_save_now");
  return save_write_now(msg, msg_len, retry);
}

bool game_save_save_manual(char* msg, int msg_len) {
  save_require_init("game_save_save_manual");
  if (g_save.read_only) {
    game_save_msg_set(msg, msg_len, "save is read-only until New Game or a successful repair/import");
    return false;
  }
  return save_write_now(msg, msg_len, true);
}

void game_save_tick(void) {
  save_require_init("game_save_tick");
  // A background write that is done is recorded. One still in flight is
  // waited for only once its outcome could make a save due (a failure makes
  // the retry due GAME_SAVE_DEBOUNCE_MS after the attempt), so that what the
  // tick decides never depends on how fast the disk is.
  if (save_io_in_flight()) {
    bool needed = !g_save.monotonic_ms || save_now_ms() - g_save.background_attempt_ms >= GAME_SAVE_DEBOUNCE_MS;
    SaveIoOutcome o;
    if (save_io_take(&o, needed)) record_background(o);
    if (save_io_in_flight()) return;
  }
  // Without the patient waits: a tick runs every frame and must not stall it.
  if (g_save.writes_held) save_retry_held_move(false);
  if (g_save.read_only || g_save.locked_out || !g_save.dirty) return;
  // Without a monotonic clock there is nothing to wait by: every wait is 0.
  if (g_save.monotonic_ms) {
    int64_t now = save_now_ms();
    if (now - g_save.dirty_since < GAME_SAVE_DEBOUNCE_MS && now - g_save.last_save_time < GAME_SAVE_MAX_DELAY_MS) return;
  }
  if (g_save.background_writes) write_in_background();
  else save_write_now(nullptr, 0, false);
}
