// UTF-8 <-> UTF-16 for the Win32 files of the platform layer, and the
// system's error texts.
#include <stdio.h>
#include <string.h>

#include "engine/platform/platform_win32_local.h"

bool qv_win32_to_wide(const char* utf8, wchar_t* out, size_t cap) {
  if (!out || cap == 0) return false;
  out[0] = L'\0';
  if (!utf8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!utf8[0]) return true;
  // -1: the terminator is converted too. MB_ERR_INVALID_CHARS refuses bad
  // bytes instead of turning them into U+FFFD, which would name another file.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out, (int)(cap > 0x7fffffff ? 0x7fffffff : cap));
  if (n <= 0) {
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    out[0] = L'\0';
    return false;
  }
  return true;
}

bool qv_win32_to_utf8(const wchar_t* wide, char* out, size_t cap) {
  if (!out || cap == 0) return false;
  out[0] = '\0';
  if (!wide) return false;
  if (!wide[0]) return true;
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, (int)(cap > 0x7fffffff ? 0x7fffffff : cap), nullptr, nullptr);
  if (n <= 0) {
    out[0] = '\0';
    return false;
  }
  return true;
}

void qv_win32_error_text(DWORD code, char* out, size_t cap) {
  if (!out || cap == 0) return;
  wchar_t wide[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), wide, sizeof wide / sizeof wide[0], nullptr);
  while (n > 0 && (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ' || wide[n - 1] == L'.')) --n;
  if (n > 0) {
    wide[n] = L'\0';
    if (qv_win32_to_utf8(wide, out, cap)) return;
  }
  snprintf(out, cap, "win32 error %lu", (unsigned long)code);
}
