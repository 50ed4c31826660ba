// Test helper: the windows the engine and the game open, looked at and
// poked through the platform's own window system, the way a window manager
// or a user would (X11 beside GLFW here, Win32 on Windows; one backend file
// per platform). Sizes and positions are screen coordinates, the units of
// the engine's window record.
#pragma once

#include <stdint.h>

#include <string>

typedef uint64_t ProbeWindow;  // an X window, an HWND; 0: none

enum { kProbeUnknown = -100 };

// >>the engine's window (g_qv_window) in this process
ProbeWindow probe_engine_window(void);
// Its GL context is current on this thread.
bool probe_context_current(void);
// Takes the context off this thread, and puts it back.
void probe_release_context(void);
void probe_restore_context(void);
bool probe_resizable(void);
// The window system resizes the window (as a user's drag would).
void probe_set_size(int width, int height);
bool probe_fullscreen(void);
// The primary monitor's current video mode.
bool probe_primary_mode(int* width, int* height);
// The window system offers adaptive vsync (the tear-control extension).
bool probe_tear_control(void);
// The swap interval the window system reports, or kProbeUnknown where it has no query.
int probe_swap_interval(void);

// >>the window system itself
// Whether a program can start without a display to open windows on (X11),
// or there always is one (Windows' desktop).
bool probe_display_can_be_missing(void);
// Whether xdotool, a Linux program sending real X input, can be run and
// waited for from here: not from a Windows program under Wine, which gets no
// true exit status from a Linux child (scripts/windows.sh runs it instead).
bool probe_runs_xdotool(void);

// >>any window, also another process's
// A visible window with this title, waiting up to `seconds`; 0 when none came.
ProbeWindow probe_find_window(const std::string& title, double seconds);
std::string probe_title(ProbeWindow window);
bool probe_client_size(ProbeWindow window, int* width, int* height);
// What a window manager's close button sends.
void probe_send_close(ProbeWindow window);
// Minimises the window, false where the window system cannot (X without a
// window manager); and shows it again.
bool probe_minimise(ProbeWindow window);
void probe_restore(ProbeWindow window);

// >>events through the window system, into the window's own event handling
void probe_send_escape(ProbeWindow window);
void probe_send_move(ProbeWindow window, int x, int y);
void probe_send_wheel_away(ProbeWindow window);
void probe_send_focus_out(ProbeWindow window);
