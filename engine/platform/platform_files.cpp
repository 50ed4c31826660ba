// Whole-file read and atomic write over stdio and the platform's sync and
// rename calls; the same on every platform.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/platform/platform.h"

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

int qv_platform_write_temp(const char* tmp, const void* data, size_t size, int32_t* os_error) {
  if (os_error) *os_error = 0;
  int32_t open_code = 0;
  FILE* f = tmp ? qv_platform_open_regular_write(tmp, nullptr, &open_code) : nullptr;
  if (!f) {
    if (os_error) *os_error = open_code;
    return QV_FILE_OPEN_FAILED;
  }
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

bool qv_platform_write_file_atomic(const char* path, const void* data, size_t size, char* err, size_t err_cap) {
  char tmp[1040];
  if (!path || snprintf(tmp, sizeof tmp, "%s.tmp", path) >= (int)sizeof tmp) {
    if (err && err_cap) snprintf(err, err_cap, "path too long: '%s'", path ? path : "");
    return false;
  }
  int32_t code = 0;
  int result = qv_platform_write_temp(tmp, data, size, &code);
  if (result != QV_FILE_OK) {
    if (err && err_cap) snprintf(err, err_cap, "cannot write '%s': %s", tmp, qv_platform_error_text(code));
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
