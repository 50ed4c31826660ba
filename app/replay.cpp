// Recording a session and playing it again: the frame hooks, the clocks and
// the files beside the recording.
#include "app/replay.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/input_recording.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/window/window_frame_input.h"
#include "game/runtime/game_app.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "game/state/doc_settings.h"

namespace {

enum Mode { kNone, kRecord, kReplay };

const size_t kBufferBytes = 64 * 1024;  // flushed when half full or every second
const uint32_t kFlushFrames = 60;
const size_t kNameCap = APP_PATH_CAP + 16;

struct Session {
  int mode;
  char path[APP_PATH_CAP];
  char partial[kNameCap];
  char start_save[kNameCap];
  char end_save[kNameCap];
  int64_t wall_ms, monotonic_ms;  // this frame's clocks
  // recording
  FILE* out;
  char* buffer;
  size_t used;
  uint32_t unflushed;
  bool failed;
  InputRecordingHeader header;
  InputRecordingFrame frame;
  qv_window_frame_input size;
  // both
  uint32_t frames;
  // replaying
  char* text;
  InputRecordingReader reader;
  InputRecordingFrame next;
  bool have_next;
  bool no_draw;
};
Session g_session;

// >>clocks
int64_t frame_wall_ms(void*) { return g_session.wall_ms; }
// Save stamps are whole seconds, as the save system's own clock gives them.
int64_t frame_save_wall_ms(void*) { return g_session.wall_ms / 1000 * 1000; }
int64_t frame_monotonic_ms(void*) { return g_session.monotonic_ms; }

bool fail(char* error, size_t cap, const char* format, const char* a, const char* b = "") {
  if (error && cap > 0) snprintf(error, cap, format, a, b);
  return false;
}

bool name_beside(char* out, const char* path, const char* suffix) {
  int n = snprintf(out, kNameCap, "%s%s", path, suffix);
  return n > 0 && (size_t)n < kNameCap;
}

bool primary_path(char* out, size_t cap) {
  return game_storage_slot_path(GAME_SAVE_SLOT, GAME_STORAGE_FILE_PRIMARY, out, (int)cap, nullptr, 0);
}

// >>recording
bool prepare_recording(AppOptions* o, char* error, size_t cap) {
  Session& s = g_session;
  s.header = {};
  snprintf(s.header.platform, sizeof s.header.platform, "%s", qv_platform_name());
  // A copy from an earlier recording of the same name must not pass for this one's.
  qv_platform_remove_file(s.start_save);
  qv_platform_remove_file(s.end_save);
  char save[GAME_STORAGE_PATH_CAP];
  char* text = nullptr;
  size_t length = 0;
  int read = QV_FILE_MISSING;
  if (!o->fresh_state) {
    if (!primary_path(save, sizeof save)) return fail(error, cap, "--record-input: no save folder to start from%s", "");
    read = qv_platform_read_file(save, GAME_STORAGE_TEXT_MAX, &text, &length, nullptr);
  }
  if (o->fresh_state) {
    s.header.start = INPUT_RECORDING_START_FRESH;
  } else if (read == QV_FILE_MISSING) {
    s.header.start = INPUT_RECORDING_START_NEW_GAME;
    snprintf(s.header.language, sizeof s.header.language, "%s", settings_language_list(nullptr)[settings_pick_language()]);
  } else if (read != QV_FILE_OK) {
    return fail(error, cap, "--record-input: the save %s cannot be read to copy it", save);
  } else {
    s.header.start = INPUT_RECORDING_START_SAVE;
    char why[256];
    bool ok = qv_platform_write_file_atomic(s.start_save, text, length, why, sizeof why);
    free(text);
    if (!ok) return fail(error, cap, "--record-input: cannot write %s (%s)", s.start_save, why);
  }
  s.buffer = (char*)malloc(kBufferBytes);
  bool not_regular = false;
  s.out = s.buffer ? qv_platform_open_regular_write(s.partial, &not_regular, nullptr) : nullptr;
  if (!s.out) return fail(error, cap, "--record-input: cannot write %s%s", s.partial, not_regular ? " (not a file)" : "");
  return true;
}

void flush_recording(bool sync) {
  Session& s = g_session;
  if (!s.out || s.failed) return;
  bool ok = (s.used == 0 || fwrite(s.buffer, 1, s.used, s.out) == s.used) && fflush(s.out) == 0;
  if (ok && sync) ok = qv_platform_file_sync(s.out);
  s.used = 0;
  s.unflushed = 0;
  if (ok) return;
  // The session goes on; what it recorded so far stays readable.
  s.failed = true;
  qv_log(QV_LOG_ERROR, "app", "recording: writing %s failed; the rest of the session is not recorded", s.partial);
}

void append(const char* text, size_t n) {
  Session& s = g_session;
  if (s.used + n > kBufferBytes) flush_recording(false);
  if (n > kBufferBytes) return;  // never: a frame's text is at most INPUT_RECORDING_FRAME_TEXT_CAP
  memcpy(s.buffer + s.used, text, n);
  s.used += n;
}

void record_frame(bool drawn) {
  Session& s = g_session;
  if (s.failed) return;
  char text[INPUT_RECORDING_FRAME_TEXT_CAP];
  if (s.frames == 0) {
    s.header.window = s.frame.input;
    s.size = s.frame.input;
    append(text, input_recording_header_text(&s.header, text, sizeof text));
  }
  s.frame.undrawn = !drawn;
  append(text, input_recording_frame_text(&s.frame, &s.size, text, sizeof text));
  s.frames += 1;
  if (++s.unflushed >= kFlushFrames || s.used > kBufferBytes / 2) flush_recording(false);
}

// Copies the save the session ended with beside the recording.
void copy_end_save() {
  Session& s = g_session;
  if (game_save_notice() == GAME_SAVE_NOTICE_OTHER_COPY) {
    qv_log(QV_LOG_WARN, "app", "recording: another copy of the game owns the save folder; no end save is copied");
    return;
  }
  char save[GAME_STORAGE_PATH_CAP];
  char* text = nullptr;
  size_t length = 0;
  if (!primary_path(save, sizeof save) || qv_platform_read_file(save, GAME_STORAGE_TEXT_MAX, &text, &length, nullptr) != QV_FILE_OK) {
    qv_log(QV_LOG_WARN, "app", "recording: the session ended without a save to copy");
    return;
  }
  char why[256];
  if (!qv_platform_write_file_atomic(s.end_save, text, length, why, sizeof why))
    qv_log(QV_LOG_ERROR, "app", "recording: cannot write %s (%s)", s.end_save, why);
  free(text);
}

int finish_recording() {
  Session& s = g_session;
  if (!s.out) return 0;
  char text[64];
  if (s.frames > 0) append(text, input_recording_end_text(s.frames, text, sizeof text));
  flush_recording(true);
  bool closed = fclose(s.out) == 0;
  s.out = nullptr;
  free(s.buffer);
  s.buffer = nullptr;
  char why[256];
  if (s.failed || !closed) {
    qv_log(QV_LOG_ERROR, "app", "recording: %s is incomplete", s.partial);
  } else if (!qv_platform_file_replace(s.partial, s.path, why, sizeof why)) {
    qv_log(QV_LOG_ERROR, "app", "recording: cannot put the recording at %s (%s); it stays at %s", s.path, why, s.partial);
  } else {
    qv_log(QV_LOG_INFO, "app", "recording: %u frames in %s", s.frames, s.path);
  }
  copy_end_save();
  return 0;
}

// >>replaying
// The replay's own save folder, emptied of the save files an earlier replay
// left there; a folder the player gave must hold none.
bool prepare_replay_folder(AppOptions* o, char* folder, size_t folder_cap, char* error, size_t cap) {
  bool given = o->save_root[0] != '\0';
  int n = 0;
  if (given) {
    n = snprintf(folder, folder_cap, "%s", o->save_root);
  } else if (qv_platform_path_is_absolute(g_session.path)) {
    n = snprintf(folder, folder_cap, "%s.replay", g_session.path);
  } else {
    char cwd[APP_PATH_CAP];
    if (!qv_platform_current_dir(cwd, sizeof cwd)) return fail(error, cap, "--replay: no working folder for %s", g_session.path);
    n = snprintf(folder, folder_cap, "%s/%s.replay", cwd, g_session.path);
  }
  if (n < 0 || (size_t)n >= folder_cap) return fail(error, cap, "--replay: the save folder's path is too long%s", "");
  char why[256];
  if (!qv_platform_make_dirs(folder, why, sizeof why)) return fail(error, cap, "--replay: cannot make %s (%s)", folder, why);
  if (!game_storage_set_root_override(folder, why, (int)sizeof why)) return fail(error, cap, "--replay: %s (%s)", why, folder);
  const int files[] = {GAME_STORAGE_FILE_PRIMARY, GAME_STORAGE_FILE_BACKUP, GAME_STORAGE_FILE_QUARANTINE,
                       GAME_STORAGE_FILE_QUARANTINE + 1, GAME_STORAGE_FILE_QUARANTINE + 2};
  for (int file : files) {
    char path[GAME_STORAGE_PATH_CAP];
    if (!game_storage_slot_path(GAME_SAVE_SLOT, file, path, (int)sizeof path, nullptr, 0)) continue;
    if (!qv_platform_path_entry_exists(path)) continue;
    if (given) return fail(error, cap, "--replay: the save folder %s already holds a save; give it an empty one", folder);
    qv_platform_remove_file(path);
  }
  return true;
}

bool prepare_replay(AppOptions* o, char* error, size_t cap) {
  Session& s = g_session;
  size_t length = 0;
  int read = qv_platform_read_file(s.path, INPUT_RECORDING_FILE_MAX, &s.text, &length, nullptr);
  if (read != QV_FILE_OK) return fail(error, cap, "--replay: cannot read %s%s", s.path, read == QV_FILE_MISSING ? " (no file there)" : "");
  InputRecordingHeader h;
  char why[256];
  if (!input_recording_open(&s.reader, s.text, length, &h, why, sizeof why)) return fail(error, cap, "--replay: %s: %s", s.path, why);
  if (strcmp(h.platform, qv_platform_name()) != 0)
    qv_log(QV_LOG_WARN, "app", "replay: recorded on %s, played on %s: the maths library may round otherwise, and the game with it",
           h.platform, qv_platform_name());
  if (!s.reader.complete)
    qv_log(QV_LOG_WARN, "app", "replay: %s ends without its end line (a session that stopped); its %u frames are played",
           s.path, s.reader.frames);
  o->window_width = (int32_t)h.window.width;
  o->window_height = (int32_t)h.window.height;
  if (o->window_width < 1 || o->window_height < 1) return fail(error, cap, "--replay: %s names no window size%s", s.path);
  o->fresh_state = h.start == INPUT_RECORDING_START_FRESH;
  if (o->fresh_state) o->disable_autosave = true;
  if (h.start == INPUT_RECORDING_START_NEW_GAME) {
    int language = settings_find_language(h.language);
    if (language < 0) return fail(error, cap, "--replay: %s starts a new game in an unknown language (%s)", s.path, h.language);
    settings_set_new_game_language(language);
  }
  char folder[GAME_STORAGE_PATH_CAP];
  if (!prepare_replay_folder(o, folder, sizeof folder, error, cap)) return false;
  if (h.start == INPUT_RECORDING_START_SAVE) {
    char* save = nullptr;
    size_t save_length = 0;
    if (qv_platform_read_file(s.start_save, GAME_STORAGE_TEXT_MAX, &save, &save_length, nullptr) != QV_FILE_OK)
      return fail(error, cap, "--replay: cannot read %s, the save the session started from", s.start_save);
    char primary[GAME_STORAGE_PATH_CAP];
    bool ok = primary_path(primary, sizeof primary) && qv_platform_write_file_atomic(primary, save, save_length, why, sizeof why);
    free(save);
    if (!ok) return fail(error, cap, "--replay: cannot put the save in %s (%s)", folder, why);
  }
  s.no_draw = o->no_draw;
  qv_log(QV_LOG_INFO, "app", "replay: %u frames of %s in %s", s.reader.frames, s.path, folder);
  return true;
}

int finish_replay() {
  Session& s = g_session;
  free(s.text);
  s.text = nullptr;
  char* recorded = nullptr;
  size_t recorded_length = 0;
  if (qv_platform_read_file(s.end_save, GAME_STORAGE_TEXT_MAX, &recorded, &recorded_length, nullptr) != QV_FILE_OK) {
    qv_log(QV_LOG_INFO, "app", "replay: %u frames played; the recording has no end save to compare", s.frames);
    return 0;
  }
  char save[GAME_STORAGE_PATH_CAP];
  char* ours = nullptr;
  size_t length = 0;
  bool have = primary_path(save, sizeof save) && qv_platform_read_file(save, GAME_STORAGE_TEXT_MAX, &ours, &length, nullptr) == QV_FILE_OK;
  size_t at = 0;
  while (have && at < length && at < recorded_length && ours[at] == recorded[at]) ++at;
  bool same = have && length == recorded_length && at == length;
  if (same) {
    qv_log(QV_LOG_INFO, "app", "replay: %u frames played; the save is the recorded one, byte for byte", s.frames);
  } else if (!have) {
    qv_log(QV_LOG_WARN, "app", "replay: %u frames played; the replay wrote no save, the session did", s.frames);
  } else {
    qv_log(QV_LOG_WARN, "app", "replay: %u frames played; the save differs from the recorded one from byte %llu", s.frames,
           (unsigned long long)at);
  }
  free(ours);
  free(recorded);
  return same ? 0 : 1;
}

}  // namespace

bool replay_prepare(AppOptions* o, char* error, size_t cap) {
  Session& s = g_session;
  const char* path = o->replay[0] ? o->replay : o->record_input;
  if (!path[0]) return true;
  snprintf(s.path, sizeof s.path, "%s", path);
  if (!name_beside(s.partial, path, ".partial") || !name_beside(s.start_save, path, ".start.json") ||
      !name_beside(s.end_save, path, ".end.json"))
    return fail(error, cap, "the recording's path is too long%s", "");
  s.mode = o->replay[0] ? kReplay : kRecord;
  return s.mode == kReplay ? prepare_replay(o, error, cap) : prepare_recording(o, error, cap);
}

void replay_install_clocks(void) {
  if (g_session.mode == kNone) return;
  game_runtime_set_wall_clock(frame_wall_ms, nullptr);
  game_save_set_clocks(frame_monotonic_ms, frame_save_wall_ms, nullptr);
}

void replay_frame_begin(void) {
  Session& s = g_session;
  if (s.mode == kRecord) {
    s.wall_ms = qv_platform_wall_clock_ms();
    s.monotonic_ms = (int64_t)(qv_time_now() * 1000.0);
    s.frame.dt = qv_frame_state()->dt;
    s.frame.wall_ms = s.wall_ms;
    s.frame.monotonic_ms = s.monotonic_ms;
  } else if (s.mode == kReplay) {
    // Until the game starts, every frame gets the first recorded frame's
    // step and clocks; the frame it starts in takes them for good.
    if (!s.have_next) s.have_next = input_recording_next(&s.reader, &s.next);
    if (!s.have_next) return;
    qv_engine_set_frame_dt(s.next.dt);
    s.wall_ms = s.next.wall_ms;
    s.monotonic_ms = s.next.monotonic_ms;
  }
}

void replay_frame_input(bool started) {
  Session& s = g_session;
  if (s.mode == kRecord) {
    qv_window_take_frame_input(&s.frame.input);
    if (started) return;
    memset(&s.frame.input.events, 0, sizeof s.frame.input.events);
    s.frame.input.focus_lost = false;
    qv_window_drop_frame_input();
  } else if (s.mode == kReplay) {
    if (!s.have_next) {
      qv_window_drop_frame_input();
      return;
    }
    qv_window_frame_input in = s.next.input;
    if (!started) {
      memset(&in.events, 0, sizeof in.events);
      in.focus_lost = false;
    }
    qv_window_put_frame_input(&in);
  }
}

int replay_frame_drawing(void) {
  const Session& s = g_session;
  if (s.mode != kReplay) return REPLAY_DRAW;
  if (s.have_next && s.next.undrawn) return REPLAY_DRAW_NOTHING;
  return s.no_draw ? REPLAY_LAYOUT_ONLY : REPLAY_DRAW;
}

void replay_frame_end(bool started, bool drawn) {
  Session& s = g_session;
  if (!started) return;
  if (s.mode == kRecord) {
    record_frame(drawn);
  } else if (s.mode == kReplay) {
    if (s.have_next) {
      s.have_next = false;
      s.frames += 1;
    }
    if (s.frames >= s.reader.frames) qv_engine_request_quit();
  }
}

int replay_finish(void) {
  int mode = g_session.mode;
  int status = mode == kRecord ? finish_recording() : mode == kReplay ? finish_replay() : 0;
  g_session = Session{};
  return status;
}
