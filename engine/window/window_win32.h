// Private to the Win32 backend and its tests: how keyboard messages become
// engine input. No Windows header needed: the values are the messages' own.
#pragma once

#include <stdint.h>

// The engine key of a WM_KEYDOWN / WM_KEYUP (and their WM_SYS… forms): by
// the scan code the message carries (bits 16–23 of its lParam, bit 24 the
// extended-key flag), so keys are named by their place on the keyboard as
// GLFW names them; by the virtual key when the message has no scan code (a
// program-made one). -1 for a key outside the table: the numeric keypad
// (its Enter too), the Windows and menu keys, F13 and above, punctuation.
int qv_window_key_from_win32(uint32_t virtual_key, uint32_t scan_code, bool extended);

// WM_CHAR brings UTF-16 code units: a code point beyond the BMP arrives as a
// high surrogate and then a low one.
typedef struct qv_window_utf16_reader {
  uint16_t high;  // a high surrogate waiting for its low one, or 0
} qv_window_utf16_reader;

// Feeds one code unit; true with *codepoint set when a code point is whole.
// A lone surrogate (a low one without a high, a high one not followed by a
// low) is dropped.
bool qv_window_utf16_feed(qv_window_utf16_reader* reader, uint16_t unit, uint32_t* codepoint);

// Whether a code point is typed text: control characters (below U+0020, and
// U+007F–U+009F: Escape, Backspace, Tab and Enter arrive as WM_CHAR too) are
// not, as GLFW never delivers them.
bool qv_window_is_text(uint32_t codepoint);
