// The event queues the backend's callbacks fill between frames, and the
// callback bodies every backend feeds: they only record, so nothing the game
// can see changes before the next qv_input_begin_frame.
#include "engine/window/input.h"
#include "engine/window/window_internal.h"

namespace {

// Records input in fixed-size queues until the input frame step drains them. The callback bodies
// translate GLFW values to engine ones and append to one shared record; besides that they touch
// only the button mask and focus flags in g_qv_window. Each full queue has its own rule: keys and
// pointers overwrite the newest entry, scrolls add to it, and text drops the newcomer. The
// consumer reads through the returned pointer and must then clear the queues, or the same events
// would be applied again.
qv_window_events g_events;

void push_pointer_event(double x, double y, uint8_t buttons, bool is_press, bool is_release) {
  qv_pointer_event ev = {x, y, buttons, is_press, is_release};
  // Full: the newest event replaces the last one, so the final button state survives.
  if (g_events.pointer_count == QV_POINTER_QUEUE_CAP) {
    g_events.pointers[QV_POINTER_QUEUE_CAP - 1] = ev;
    return;
  }
  g_events.pointers[g_events.pointer_count++] = ev;
}

}  // namespace

// >>queues
qv_window_events* qv_window_event_queues(void) { return &g_events; }

// Resetting the counts is enough: readers stop at them, and later events overwrite the old
// entries.
void qv_window_clear_events(void) {
  g_events.key_count = 0;
  g_events.pointer_count = 0;
  g_events.scroll_count = 0;
  g_events.text_count = 0;
}

// >>callback bodies
void qv_window_on_key(int engine_key, bool down) {
  if (engine_key < 0 || engine_key >= QV_KEY_COUNT) return;
  qv_key_event ev = {engine_key, down};
  if (g_events.key_count == QV_KEY_QUEUE_CAP) {
    g_events.keys[QV_KEY_QUEUE_CAP - 1] = ev;
    return;
  }
  g_events.keys[g_events.key_count++] = ev;
}

void qv_window_on_char(uint32_t codepoint) {
  if (g_events.text_count == QV_TEXT_QUEUE_CAP) return;
  g_events.text[g_events.text_count++] = (int32_t)codepoint;
}

void qv_window_on_mouse_button(int button, bool down, double x, double y) {
  if (button < 0 || button > 2) return;
  uint8_t bit = (uint8_t)(1u << button);
  if (down)
    g_qv_window.mouse_button_mask |= bit;
  else
    g_qv_window.mouse_button_mask &= (uint8_t)~bit;
  push_pointer_event(x, y, g_qv_window.mouse_button_mask, down, !down);
}

void qv_window_on_cursor_pos(double x, double y) {
  // Consecutive moves with the same buttons coalesce into one event; a
  // press or a release keeps its own position (where a tap landed).
  if (g_events.pointer_count > 0) {
    qv_pointer_event* last = &g_events.pointers[g_events.pointer_count - 1];
    if (!last->is_press && !last->is_release && last->buttons == g_qv_window.mouse_button_mask) {
      last->x = x;
      last->y = y;
      return;
    }
  }
  push_pointer_event(x, y, g_qv_window.mouse_button_mask, false, false);
}

void qv_window_on_scroll(double x_offset, double y_offset) {
  // The platform's positive vertical offset (wheel away from the user) is negative scroll y.
  float dx = (float)x_offset;
  float dy = (float)-y_offset;
  // The pump only sums scroll entries, so adding to the last one loses no distance when the queue
  // is full.
  if (g_events.scroll_count == QV_SCROLL_QUEUE_CAP) {
    g_events.scrolls[QV_SCROLL_QUEUE_CAP - 1].dx += dx;
    g_events.scrolls[QV_SCROLL_QUEUE_CAP - 1].dy += dy;
    return;
  }
  g_events.scrolls[g_events.scroll_count++] = {dx, dy};
}

void qv_window_on_hover(bool hovered) {
  bool left = g_qv_window.hovered && !hovered;
  g_qv_window.hovered = hovered;
  if (left && g_qv_window.mouse_button_mask == 0) qv_window_on_cursor_pos(-1.0, -1.0);
}

void qv_window_on_focus(bool focused) {
  g_qv_window.focused = focused;
  // Gaining focus leaves focus_lost alone, so a loss and return between two frames still releases
  // everything.
  if (focused) return;
  // Without this, pointer events after the loss would still report the buttons held before it.
  g_qv_window.mouse_button_mask = 0;
  g_qv_window.focus_lost = true;
}
