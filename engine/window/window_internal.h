// Private to engine/window (and its tests): the event queues between the GLFW
// callbacks and the input pump, the record-level functions the callbacks are
// thin wrappers of, and the pure size/scale and swap-interval rules. Tests
// feed recorded callback sequences through these without a display.
#pragma once

#include <stdint.h>

#include "engine/window/window.h"

enum {
  QV_KEY_QUEUE_CAP = 64,
  QV_POINTER_QUEUE_CAP = 64,
  QV_SCROLL_QUEUE_CAP = 16,
  QV_TEXT_QUEUE_CAP = 32,
};

typedef struct qv_key_event {
  int32_t key;  // engine key
  bool down;
} qv_key_event;

typedef struct qv_pointer_event {
  double x, y;  // screen coordinates
  uint8_t buttons;
  bool is_press;
  bool is_release;  // a button went up: kept apart from the moves after it
} qv_pointer_event;

typedef struct qv_scroll_event {
  float dx, dy;
} qv_scroll_event;

typedef struct qv_window_events {
  qv_key_event keys[QV_KEY_QUEUE_CAP];
  uint32_t key_count;
  qv_pointer_event pointers[QV_POINTER_QUEUE_CAP];
  uint32_t pointer_count;
  qv_scroll_event scrolls[QV_SCROLL_QUEUE_CAP];
  uint32_t scroll_count;
  int32_t text[QV_TEXT_QUEUE_CAP];
  uint32_t text_count;
} qv_window_events;

// >>queues
qv_window_events* qv_window_event_queues(void);
void qv_window_clear_events(void);

// >>callback bodies (GLFW key codes, actions and button numbers)
// Engine key for a GLFW key, or -1 when the key is not in the table.
int qv_window_key_from_glfw(int glfw_key);
void qv_window_on_key(int glfw_key, int action);
void qv_window_on_char(uint32_t codepoint);
// x, y: the cursor position at the time of the click, in screen coordinates.
void qv_window_on_mouse_button(int button, int action, double x, double y);
void qv_window_on_cursor_pos(double x, double y);
void qv_window_on_scroll(double x_offset, double y_offset);
void qv_window_on_focus(bool focused);
// Whether the cursor is over the window's content, polled after the events:
// when it goes away with no button held (a held one keeps the platform's
// reports coming from outside), the cursor is reported as moved off the
// window, so nothing stays under its last position inside.
void qv_window_on_hover(bool hovered);

// >>size and scale
// Applies a measured window size (w, h) and framebuffer size (fw, fh) to the
// record. Returns false when nothing changed (same size, ratio equal to the
// stored scale).
bool qv_window_apply_size(qv_window* record, int w, int h, int fw, int fh);

// >>swap interval
// The swap interval for a vsync mode, given whether the tear-control
// extension is present.
int qv_window_swap_interval_for(int mode, bool tear_control_supported);

// >>pre-swap hooks
void qv_window_run_pre_swap_hooks(void);
void qv_window_clear_pre_swap_hooks(void);

// >>input pointer update
// One pointer press (is_move false) or move (is_move true) for any pointer
// id: the shared update the pump uses for the mouse; exposed for tests.
void qv_input_pointer_update(int32_t id, float x, float y, float pressure, uint8_t kind, uint8_t buttons,
                             bool is_move);

// >>display backend (window_display_x11.cpp, window_display_none.cpp)
// Watches the window system's connection once the window exists; when it is
// lost the backend calls qv_window_on_display_lost and ends the process.
void qv_window_backend_watch_display(void);
// Logs the loss and runs the lost-display hook once.
void qv_window_on_display_lost(void);
