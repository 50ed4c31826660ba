// Helpers shared by the Win32 files of the platform layer. Private to
// engine/platform; the UTF-16 conversions are public to other Win32 backends
// (platform_win32.h).
#pragma once

#include <stddef.h>
#include <windows.h>

#include "engine/platform/platform_win32.h"

enum {
  // Wide characters of a path buffer, the terminator included: room for the
  // longest path the tree builds (a 1023-byte path and ".tmp").
  QV_WIN32_PATH_CAP = 1040,
};

// The system's text for a Windows error code, in UTF-8, without the trailing
// line break; "win32 error N" when the system has none.
void qv_win32_error_text(DWORD code, char* out, size_t cap);
