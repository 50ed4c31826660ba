// Quorvane window: the one desktop window with its OpenGL 3.3 core context,
// the size and pixel-density bookkeeping every renderer reads, the swap
// interval, pre-swap hooks, the close flag and the context's GL entry points.
// Input events only queue; the input module (input.h) turns them into
// per-frame state. The window system behind it is the platform's backend
// (GLFW on Linux, Win32 and WGL on Windows, window_backend.h); nothing here
// or above says which one runs.
//
// Not here: drawing, anything about the game's screens.
//
// Capacities: one window, 4 pre-swap hooks.
//
// Error policy: a missing size logs one "window" error line and stops the
// program with abort() (an abnormal termination, no retry, no fallback). A
// window system that cannot give the window or its context is a start-up
// failure the caller reports: one "window" error line, init returns false.
// Calling a window function that needs the window before qv_window_init (or
// after shutdown), a second init, or a fifth pre-swap hook are programming
// errors: qv_fatal. Main thread only.
#pragma once

#include <stdint.h>

typedef struct qv_window {
  float max_device_pixel_ratio;  // upper clamp of `scale`, 2.0
  const char* title;             // borrowed; null: "Quorvane"
  bool resizable;                // true
  uint32_t width, height;        // logical size in screen coordinates; set both before init
  // Drawing size in pixels: width × scale and height × scale, rounded.
  uint32_t framebuffer_width, framebuffer_height;
  float scale;  // 1.0 ≤ scale ≤ max_device_pixel_ratio once the window exists
  void* window;  // the backend's window (a GLFWwindow, an HWND); null while there is none
  int32_t windowed_x, windowed_y, windowed_width, windowed_height;  // to leave full-screen
  uint8_t mouse_button_mask;  // bit 0 left, 1 right, 2 middle
  bool focus_lost;            // set by the focus callback, consumed by the next input frame
  bool focused;               // the window has input focus (true from init until a focus loss)
  bool hovered;               // the cursor was over the window's content at the last poll
} qv_window;

extern qv_window g_qv_window;

enum {
  QV_WINDOW_MAX_PRE_SWAP_HOOKS = 4,
};

enum {
  QV_VSYNC_OFF = 0,
  QV_VSYNC_ON = 1,
  QV_VSYNC_ADAPTIVE = 2,
};

typedef void (*qv_window_hook_fn)(void);
typedef void (*qv_window_gl_proc)(void);
typedef void (*qv_window_lost_fn)(void* user);

// Creates the window from g_qv_window with an OpenGL 3.3 core context, makes
// the context current, refreshes size and scale, starts its event delivery
// and sets vsync on. A machine without a display, or one that cannot make
// the window or the context, is not a programming error: the error is logged
// (with GLFW "GLFW: glfwInit() failed", "GLFW: glfwCreateWindow() failed";
// on Windows a "Win32: …" or "WGL: …" line naming what failed) and the result
// is false, so the caller ends its start-up with a failure status.
bool qv_window_init(void);
// Destroys the window and its context, clears the handle, the button mask
// and the pre-swap hooks, and releases the window system.
void qv_window_shutdown(void);
// Called once if the connection to the window system is lost under the
// running program (the X server went away): the last chance to write what
// must not be lost. No window, GL or input call may be made in it; the
// process then ends with exit status 1, since nothing of the window can be
// used any more. Null removes the hook.
void qv_window_set_display_lost_hook(qv_window_lost_fn hook, void* user);
// Delivers pending events to the callbacks, then refreshes size and scale.
void qv_window_poll_events(void);
// Runs the pre-swap hooks in registration order, then swaps the buffers.
void qv_window_swap_buffers(void);
// Registers a hook run before every swap. Null or an already registered hook
// changes nothing; a fifth distinct hook is fatal.
void qv_window_add_pre_swap_hook(qv_window_hook_fn hook);

// The close flag: the platform's close button or qv_window_request_close.
bool qv_window_should_close(void);
void qv_window_request_close(void);

// QV_VSYNC_OFF, QV_VSYNC_ADAPTIVE (falls back to on without the tear-control
// extension, logging why), anything else: on.
void qv_window_set_vsync(int mode);
// Primary monitor's current video mode, or back to the saved windowed
// position and size. Nothing happens when already in the requested state.
void qv_window_set_fullscreen(bool on);

// The GL entry point `name` of the window's context (the GL loader's lookup),
// null when the context has none. Valid while the window exists.
qv_window_gl_proc qv_window_gl_proc_address(const char* name);

// >>synthetic input
// Events made by a program (a test or demo script) rather than the platform.
// They enter exactly where the platform's callbacks deliver theirs, so the
// input frame and everything after it cannot tell them apart. Positions are
// screen coordinates; keys are engine keys (QV_KEY_…, input.h); buttons 0
// left, 1 right, 2 middle. A key outside the engine's table is ignored.
void qv_window_inject_key(int32_t engine_key, bool down);
void qv_window_inject_char(uint32_t codepoint);
void qv_window_inject_cursor(double x, double y);
void qv_window_inject_button(int button, bool down, double x, double y);
void qv_window_inject_scroll(double x_offset, double y_offset);
