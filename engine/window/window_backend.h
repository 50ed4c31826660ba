// The seam between the window module and the platform's window system.
// Private to engine/window (and its tests). One backend file per platform
// implements all of it (window_glfw.cpp with GLFW, window_win32.cpp with
// Win32 and WGL; CMake picks one). What both need sits above the seam once:
// the record, the size and scale rule, the swap-interval rule and its log
// line, the pre-swap hooks, the close request made without a window, the
// event queues and the callback bodies (window_internal.h).
//
// A backend feeds the callback bodies from its event processing, in the
// engine's vocabulary: engine keys (input.h), buttons 0 left, 1 right, 2
// middle, positions in screen coordinates (the units of the record's width
// and height), the platform's wheel offsets (positive vertical: away from the
// user), Unicode code points of typed text (control characters never), focus
// gained and lost.
#pragma once

#include <stdint.h>

#include "engine/window/window.h"

// Opens the window with its OpenGL 3.3 core context current on this thread.
// Returns the backend's handle, or null after logging one "window" error
// line (nothing is left open then).
void* qv_window_backend_open(const char* title, uint32_t width, uint32_t height, bool resizable);
// Destroys the window and its context and releases the window system.
void qv_window_backend_close(void);

// Delivers pending events to the callback bodies.
void qv_window_backend_poll(void);
// The window's size in screen coordinates (w, h) and its drawable size in
// pixels (fw, fh); a minimised window reports 0 × 0.
void qv_window_backend_sizes(int* w, int* h, int* fw, int* fh);
// Where the window's client area starts on the screen.
void qv_window_backend_position(int* x, int* y);
void qv_window_backend_swap(void);

// The platform's close flag (its close button, or a request).
bool qv_window_backend_close_flag(void);
void qv_window_backend_set_close_flag(void);

// Whether the context or its window-system binding reports the extension.
bool qv_window_backend_has_extension(const char* name);
// -1 adaptive, 0 off, 1 on.
void qv_window_backend_set_swap_interval(int interval);

bool qv_window_backend_is_fullscreen(void);
// The primary monitor's current video mode; nothing changes when there is
// no monitor to fill.
void qv_window_backend_enter_fullscreen(void);
// Back to a window at (x, y) with the size (width, height) in screen coordinates.
void qv_window_backend_leave_fullscreen(int32_t x, int32_t y, int32_t width, int32_t height);

// Watches the window system's connection once the window exists: when it
// is lost, the backend calls qv_window_on_display_lost (window_internal.h)
// and ends the process. Nothing to watch where it cannot be lost.
void qv_window_backend_watch_display(void);

// A GL entry point of the current context, null when there is none.
qv_window_gl_proc qv_window_backend_gl_proc_address(const char* name);
