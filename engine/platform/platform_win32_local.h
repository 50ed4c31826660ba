// Helpers shared by the Win32 files of the platform layer. Private to
// engine/platform. Everything above the platform layer speaks UTF-8; Windows
// calls take UTF-16 at the edge, through this one pair of conversions.
#pragma once

#include <stddef.h>
#include <windows.h>

enum {
  // Wide characters of a path buffer, the terminator included: room for the
  // longest path the tree builds (a 1023-byte path and ".tmp").
  QV_WIN32_PATH_CAP = 1040,
};

// UTF-8 to UTF-16. False (and GetLastError set) when `utf8` is null, is not
// valid UTF-8 or does not fit in `cap` wide characters with its terminator.
bool qv_win32_to_wide(const char* utf8, wchar_t* out, size_t cap);
// UTF-16 to UTF-8; false when it does not fit in `cap` bytes.
bool qv_win32_to_utf8(const wchar_t* wide, char* out, size_t cap);
// The system's text for a Windows error code, in UTF-8, without the trailing
// line break; "win32 error N" when the system has none.
void qv_win32_error_text(DWORD code, char* out, size_t cap);
