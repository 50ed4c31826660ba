// Quorvane input: the per-frame input state that the game and the UI read.
// Once per frame, after qv_window_poll_events, qv_input_begin_frame clears
// last frame's edges and applies the events the window callbacks queued:
// keys (down / pressed this frame / released this frame), up to 8 pointer
// slots with three buttons, motion and scroll, and a ring of typed characters.
//
// Not here: key bindings, text editing, gestures; the window owns the queues.
//
// Capacities: 69 keys, 8 pointer slots (a ninth pointer is dropped), 32
// unread code points per frame (the rest are dropped).
//
// Error policy: queries with a value out of range answer false; calling
// qv_input_begin_frame before qv_input_init, or init twice, is fatal.
// Main thread only.
#pragma once

#include <stdint.h>

enum {
  QV_KEY_A = 0,  // … QV_KEY_Z = 25, in alphabet order
  QV_KEY_Z = 25,
  QV_KEY_0 = 26,  // … QV_KEY_9 = 35, the top-row digits
  QV_KEY_9 = 35,
  QV_KEY_UP = 36,
  QV_KEY_DOWN = 37,
  QV_KEY_LEFT = 38,
  QV_KEY_RIGHT = 39,
  QV_KEY_SPACE = 40,
  QV_KEY_ENTER = 41,
  QV_KEY_ESCAPE = 42,
  QV_KEY_TAB = 43,
  QV_KEY_BACKSPACE = 44,
  QV_KEY_LEFT_SHIFT = 45,
  QV_KEY_RIGHT_SHIFT = 46,
  QV_KEY_LEFT_CONTROL = 47,
  QV_KEY_RIGHT_CONTROL = 48,
  QV_KEY_LEFT_ALT = 49,
  QV_KEY_RIGHT_ALT = 50,
  QV_KEY_F1 = 51,  // … QV_KEY_F12 = 62
  QV_KEY_F12 = 62,
  QV_KEY_DELETE = 63,
  QV_KEY_INSERT = 64,
  QV_KEY_HOME = 65,
  QV_KEY_END = 66,
  QV_KEY_PAGE_UP = 67,
  QV_KEY_PAGE_DOWN = 68,
  QV_KEY_COUNT = 69,
};

enum {
  QV_MAX_POINTERS = 8,
  QV_POINTER_BUTTONS = 3,  // 0 left, 1 right, 2 middle
  QV_TEXT_RING_CAP = 32,
  QV_POINTER_KIND_MOUSE = 0,
};

// Where this frame's edges happened: a pointer that moves, presses and
// releases between two frames (a tap) ends the frame at its last position,
// but the press and the release each keep the position of their own event,
// so whoever reads them can act on what was under the pointer at the time.
// With several presses in one frame the first is kept, with several
// releases the last; both are valid only while their flag is set.
typedef struct qv_pointer_button {
  bool down;
  bool pressed;   // went down this frame
  bool released;  // went up this frame
  float press_x, press_y;      // framebuffer pixels, where it went down
  float release_x, release_y;  // framebuffer pixels, where it went up
} qv_pointer_button;

typedef struct qv_pointer {
  int32_t id;  // the mouse is 0
  float x, y;  // framebuffer pixels, origin top-left, y down
  float dx, dy;  // movement during this frame
  float scroll_x, scroll_y;  // scrolling during this frame; wheel away from the user is negative y
  float pressure;  // 1.0 for the mouse
  uint8_t kind;
  bool active;
  bool ended;  // went away this frame; the slot is freed at the start of the next
  qv_pointer_button buttons[QV_POINTER_BUTTONS];
} qv_pointer;

// The engine key for a key name, case-insensitive: "A"…"Z", "0"…"9",
// "F1"…"F12", "Up", "Down", "Left", "Right", "Space", "Enter", "Escape",
// "Tab", "Backspace", "LeftShift", "RightShift", "LeftControl",
// "RightControl", "LeftAlt", "RightAlt", "Delete", "Insert", "Home", "End",
// "PageUp", "PageDown". -1 for anything else, including null.
int qv_input_key_from_name(const char* name);

void qv_input_init(void);
void qv_input_shutdown(void);
// The per-frame step, right after qv_window_poll_events.
void qv_input_begin_frame(void);

bool qv_input_key_down(int key);
bool qv_input_key_pressed(int key);
bool qv_input_key_released(int key);
bool qv_input_any_key_pressed(void);
// The oldest unread code point typed before this frame; false when none is left.
bool qv_input_pop_char(int32_t* out);

// Buttons of the primary pointer (the first active mouse slot).
bool qv_input_mouse_down(int button);
bool qv_input_mouse_pressed(int button);
bool qv_input_mouse_released(int button);

// Ends the active pointer with this id: held buttons become released and the
// slot is marked ended. No active slot with this id: nothing happens.
void qv_input_pointer_lift(int32_t id);

// The QV_MAX_POINTERS slots in slot order.
const qv_pointer* qv_input_pointers(void);
// The primary pointer, or null when no mouse slot is active.
const qv_pointer* qv_input_primary_pointer(void);
