// Whole-file read and atomic write over stdio and the platform's sync and
// rename calls; the same on every platform.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "engine/platform/platform.h"

// Loads whole files into heap buffers and replaces files by way of a temporary neighbour. An
// atomic write first has the temporary filled, flushed and synced, and only then renames it over
// the target, so a failure before the rename leaves the old contents in place. Results are QV_FILE
// codes, with the system's error code passed out separately. That code is a shared last-error
// value, so it has to be fetched before another call can overwrite it.
static int fail_with(int result, int32_t* os_error) {
  if (os_error) *os_error = qv_platform_last_error_code();
  return result;
}

int qv_platform_read_file(const char* path, size_t max_size, char** data, size_t* size, int32_t* os_error) {
  *data = nullptr;
  if (size) *size = 0;
  if (os_error) *os_error = 0;
  bool not_regular = false;
  int32_t code = 0;
  FILE* f = path ? qv_platform_open_regular_read(path, &not_regular, &code) : nullptr;
  if (!f) {
    if (os_error) *os_error = code;
    if (qv_platform_error_is_not_found(code)) return QV_FILE_MISSING;
    if (qv_platform_error_is_link_loop(code)) return QV_FILE_LINK_LOOP;
    return not_regular ? QV_FILE_NOT_REGULAR : QV_FILE_OPEN_FAILED;
  }
  int result = QV_FILE_OK;
  long end = -1;
  char* text = nullptr;
  if (fseek(f, 0, SEEK_END) != 0 || (end = ftell(f)) < 0) {
    result = fail_with(QV_FILE_SEEK_FAILED, os_error);
  } else if ((unsigned long)end > max_size) {
    result = QV_FILE_TOO_LARGE;
  } else if (fseek(f, 0, SEEK_SET) != 0) {
    result = fail_with(QV_FILE_REWIND_FAILED, os_error);
  } else if (!(text = (char*)malloc((size_t)end + 1))) {
    result = QV_FILE_NO_MEMORY;
  } else if (fread(text, 1, (size_t)end, f) != (size_t)end) {
    result = fail_with(QV_FILE_IO_FAILED, os_error);
    free(text);
    text = nullptr;
  } else {
    text[end] = '\0';
    *data = text;
    if (size) *size = (size_t)end;
  }
  fclose(f);
  return result;
}

// Writes, flushes, syncs and closes `f`; on failure the file at `tmp` is removed.
static int write_and_close(FILE* f, const char* tmp, const void* data, size_t size, int32_t* os_error) {
  bool ok = (size == 0 || fwrite(data, 1, size, f) == size) && fflush(f) == 0 && qv_platform_file_sync(f);
  int32_t code = qv_platform_last_error_code();
  if (fclose(f) != 0 && ok) {
    ok = false;
    code = qv_platform_last_error_code();
  }
  if (ok) return QV_FILE_OK;
  qv_platform_remove_file(tmp);
  if (os_error) *os_error = code;
  return QV_FILE_IO_FAILED;
}

int qv_platform_write_temp_beside(const char* path, const void* data, size_t size, char* tmp, size_t tmp_cap,
                                  int32_t* os_error) {
  // Names are unique within the process (the save's I/O thread writes them
  // too); a name taken by a stale temporary or another process moves on to
  // the next.
  static std::atomic<uint32_t> s_sequence;
  const uint32_t pid = qv_platform_process_id();
  if (os_error) *os_error = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    int n = snprintf(tmp, tmp_cap, "%s.tmp.%u.%u", path, (unsigned)pid, (unsigned)s_sequence.fetch_add(1));
    if (n < 0 || (size_t)n >= tmp_cap) return QV_FILE_OPEN_FAILED;
    int32_t code = 0;
    FILE* f = qv_platform_open_new_write(tmp, &code);
    if (f) return write_and_close(f, tmp, data, size, os_error);
    if (!qv_platform_path_entry_exists(tmp)) {
      if (os_error) *os_error = code;
      return QV_FILE_OPEN_FAILED;
    }
  }
  return QV_FILE_OPEN_FAILED;
}

// The folder that holds `path` ("." for a bare name).
static bool parent_folder(const char* path, char* out, size_t cap) {
  size_t n = strlen(path);
  if (n >= cap) return false;
  size_t end = n;
  while (end > 0 && !qv_platform_is_path_separator(path[end - 1])) --end;
  if (end == 0) {
    snprintf(out, cap, ".");
    return true;
  }
  size_t keep = end > 1 ? end - 1 : 1;  // the root keeps its separator
  memcpy(out, path, keep);
  out[keep] = '\0';
  return true;
}

// A device or a FIFO takes the bytes as they are: nothing to rename or sync.
static bool write_into_special(const char* path, const void* data, size_t size, char* err, size_t err_cap) {
  int32_t code = 0;
  FILE* f = qv_platform_open_special_write(path, &code);
  if (!f) {
    if (err && err_cap) snprintf(err, err_cap, "cannot open '%s' for writing: %s", path, qv_platform_error_text(code));
    return false;
  }
  bool ok = (size == 0 || fwrite(data, 1, size, f) == size) && fflush(f) == 0;
  code = qv_platform_last_error_code();
  ok = fclose(f) == 0 && ok;
  if (!ok && err && err_cap) snprintf(err, err_cap, "cannot write '%s': %s", path, qv_platform_error_text(code));
  return ok;
}

bool qv_platform_write_file_atomic(const char* path, const void* data, size_t size, char* err, size_t err_cap) {
  if (!path || !path[0]) {
    if (err && err_cap) snprintf(err, err_cap, "no output path");
    return false;
  }
  uint32_t attrs = qv_platform_path_attributes(path);
  if (attrs & QV_PATH_ATTR_DIRECTORY) {
    if (err && err_cap) snprintf(err, err_cap, "cannot write '%s': it is a folder", path);
    return false;
  }
  if (attrs & QV_PATH_ATTR_SPECIAL) return write_into_special(path, data, size, err, err_cap);
  char parent[1024];
  char tmp[1100];
  if (!parent_folder(path, parent, sizeof parent)) {
    if (err && err_cap) snprintf(err, err_cap, "path too long: '%s'", path);
    return false;
  }
  uint32_t parent_attrs = qv_platform_path_attributes(parent);
  if (!(parent_attrs & QV_PATH_ATTR_DIRECTORY)) {
    if (err && err_cap)
      snprintf(err, err_cap, "cannot write '%s': '%s' %s", path, parent,
               parent_attrs & QV_PATH_ATTR_EXISTS ? "is not a folder" : "does not exist");
    return false;
  }
  int32_t code = 0;
  int result = qv_platform_write_temp_beside(path, data, size, tmp, sizeof tmp, &code);
  if (result != QV_FILE_OK) {
    if (err && err_cap)
      snprintf(err, err_cap, "cannot write '%s': %s", tmp, code ? qv_platform_error_text(code) : "no free temporary name");
    return false;
  }
  char why[512];
  if (!qv_platform_file_replace(tmp, path, why, sizeof why)) {
    if (err && err_cap) snprintf(err, err_cap, "%s", why);
    qv_platform_remove_file(tmp);
    return false;
  }
  return true;
}
