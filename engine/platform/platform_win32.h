// Windows only: what the Win32 backends of other modules (the window) take
// from the platform layer. Everything above the platform layer speaks UTF-8;
// Windows calls take UTF-16 at the edge, through this one pair of
// conversions.
#pragma once

#include <stddef.h>
#include <wchar.h>

// UTF-8 to UTF-16. False (and GetLastError set) when `utf8` is null, is not
// valid UTF-8 or does not fit in `cap` wide characters with its terminator.
bool qv_win32_to_wide(const char* utf8, wchar_t* out, size_t cap);
// UTF-16 to UTF-8; false when it does not fit in `cap` bytes.
bool qv_win32_to_utf8(const wchar_t* wide, char* out, size_t cap);
