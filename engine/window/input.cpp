// Per-frame input state: the key arrays, the pointer slots, the text ring and
// the pump that applies the window's queued events once per frame.
#include <string.h>

#include "engine/core/core.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_internal.h"

namespace {

// Folds the events queued by the window into one shared record, g_input, which the queries read.
// Each frame step first wipes the previous frame's edges, motion and unread text, then pumps the
// queues in the order keys, pointers, scrolls, text; a focus loss replaces that whole pass with a
// release of everything held. Queued mouse events go through the same public pointer update that
// other callers can use with their own ids. Initialization must come before the first frame step,
// and shutdown zeroes the record so that it can be initialized again.
struct InputState {
  bool initialized;
  bool key_down[QV_KEY_COUNT];
  bool key_pressed[QV_KEY_COUNT];
  bool key_released[QV_KEY_COUNT];
  qv_pointer pointers[QV_MAX_POINTERS];
  int32_t text[QV_TEXT_RING_CAP];
  // Both counters run freely and are reduced modulo the capacity only on access. Their difference
  // is the number of unread code points, and it stays correct when they wrap because 32 divides
  // 2^32.
  uint32_t text_write;
  uint32_t text_read;
};
InputState g_input;

bool key_valid(int key) { return key >= 0 && key < QV_KEY_COUNT; }
bool button_valid(int button) { return button >= 0 && button < QV_POINTER_BUTTONS; }

// Edges come from comparing with the stored state, so a repeated down event for a held key sets no
// new pressed flag. A press and a release within one frame leave both edge flags set and down
// false, so a quick tap is still seen.
void key_update(int key, bool down) {
  if (!key_valid(key)) return;
  if (down && !g_input.key_down[key]) g_input.key_pressed[key] = true;
  if (!down && g_input.key_down[key]) g_input.key_released[key] = true;
  g_input.key_down[key] = down;
}

// Leaves id, kind, position and pressure to the caller. With the buttons cleared, one that is
// already held in the slot's first event counts as newly pressed.
void reset_slot(qv_pointer* p) {
  p->dx = p->dy = 0.0f;
  p->scroll_x = p->scroll_y = 0.0f;
  p->ended = false;
  for (qv_pointer_button& b : p->buttons) b = qv_pointer_button{};
}

// A slot that ended this frame is still active and is still found here, so its released buttons
// can be read until the next frame step.
qv_pointer* primary_pointer() {
  for (qv_pointer& p : g_input.pointers)
    if (p.active && p.kind == QV_POINTER_KIND_MOUSE) return &p;
  return nullptr;
}

// A held button goes up at (x, y).
void release_at(qv_pointer_button* b, float x, float y) {
  if (!b->down) return;
  b->released = true;
  b->down = false;
  b->release_x = x;
  b->release_y = y;
}

void text_push(int32_t codepoint) {
  if (g_input.text_write - g_input.text_read >= QV_TEXT_RING_CAP) return;
  g_input.text[g_input.text_write % QV_TEXT_RING_CAP] = codepoint;
  g_input.text_write += 1;
}

// Focus went away: nothing stays held, the pointers end, and whatever the
// callbacks queued before the loss is dropped.
void release_everything() {
  for (int k = 0; k < QV_KEY_COUNT; ++k) {
    if (!g_input.key_down[k]) continue;
    g_input.key_released[k] = true;
    g_input.key_down[k] = false;
  }
  for (qv_pointer& p : g_input.pointers) {
    if (!p.active) continue;
    for (qv_pointer_button& b : p.buttons) release_at(&b, p.x, p.y);
    p.ended = true;
  }
  qv_window_clear_events();
}

void pump(qv_window_events* q) {
  if (g_qv_window.focus_lost) {
    // Consumed here, so one loss causes one release pass. The queued events are skipped even if
    // focus has already come back.
    g_qv_window.focus_lost = false;
    release_everything();
    return;
  }
  for (uint32_t i = 0; i < q->key_count; ++i) key_update(q->keys[i].key, q->keys[i].down);
  float scale = g_qv_window.scale;
  for (uint32_t i = 0; i < q->pointer_count; ++i) {
    const qv_pointer_event& ev = q->pointers[i];
    // Events are in screen coordinates, slots in framebuffer pixels: at scale 2, x 100.5 becomes
    // 201. A release counts as a move, since only presses set is_press.
    qv_input_pointer_update(0, (float)(ev.x * scale), (float)(ev.y * scale), 1.0f, QV_POINTER_KIND_MOUSE,
                            ev.buttons, !ev.is_press);
  }
  // Scrolls come after the pointer events so that a mouse slot created in this same pass can
  // receive them.
  for (uint32_t i = 0; i < q->scroll_count; ++i) {
    qv_pointer* p = primary_pointer();
    if (!p) break;  // no mouse slot yet: the scroll has nowhere to go
    p->scroll_x += q->scrolls[i].dx;
    p->scroll_y += q->scrolls[i].dy;
  }
  for (uint32_t i = 0; i < q->text_count; ++i) text_push(q->text[i]);
  qv_window_clear_events();
}

}  // namespace

// >>lifecycle
void qv_input_init(void) {
  if (g_input.initialized) qv_fatal("qv_input_init", "input is already initialized");
  g_input = InputState{};
  g_input.initialized = true;
}

void qv_input_shutdown(void) { g_input = InputState{}; }

// >>frame step
void qv_input_begin_frame(void) {
  if (!g_input.initialized) qv_fatal("qv_input_begin_frame", "input is not initialized");
  for (qv_pointer& p : g_input.pointers) {
    if (!p.ended) continue;
    p.active = false;
    p.ended = false;
  }
  memset(g_input.key_pressed, 0, sizeof g_input.key_pressed);
  memset(g_input.key_released, 0, sizeof g_input.key_released);
  // Text that nobody popped during the last frame is discarded here, which gives the pump an empty
  // ring.
  g_input.text_read = g_input.text_write;
  for (qv_pointer& p : g_input.pointers) {
    for (qv_pointer_button& b : p.buttons) b.pressed = b.released = false;
    p.dx = p.dy = 0.0f;
    p.scroll_x = p.scroll_y = 0.0f;
  }
  // Must come last: the clearing above would wipe the edges and motion that the pump sets.
  pump(qv_window_event_queues());
}

// >>pointer update
void qv_input_pointer_update(int32_t id, float x, float y, float pressure, uint8_t kind, uint8_t buttons,
                             bool is_move) {
  qv_pointer* slot = nullptr;
  for (qv_pointer& p : g_input.pointers)
    if (p.active && p.id == id) {
      slot = &p;
      break;
    }
  bool was_reset = false;
  if (!slot) {
    for (qv_pointer& p : g_input.pointers)
      if (!p.active) {
        slot = &p;
        break;
      }
    if (!slot) return;  // all slots busy: a ninth pointer is dropped
    slot->active = true;
    slot->id = id;
    slot->kind = kind;
    reset_slot(slot);
    was_reset = true;
  } else if (slot->ended) {
    reset_slot(slot);  // an ended pointer that comes back starts afresh in its slot
    was_reset = true;
  }
  if (is_move && !was_reset) {
    slot->dx += x - slot->x;
    slot->dy += y - slot->y;
  }
  slot->x = x;
  slot->y = y;
  slot->pressure = pressure;
  for (int b = 0; b < QV_POINTER_BUTTONS; ++b) {
    bool bit = (buttons >> b) & 1u;
    qv_pointer_button& st = slot->buttons[b];
    if (bit && !st.down && !st.pressed) {
      st.press_x = x;
      st.press_y = y;
    }
    if (bit && !st.down) st.pressed = true;
    if (!bit) release_at(&st, x, y);
    st.down = bit;
  }
}

void qv_input_pointer_lift(int32_t id) {
  for (qv_pointer& p : g_input.pointers) {
    if (!p.active || p.id != id) continue;
    for (qv_pointer_button& b : p.buttons) release_at(&b, p.x, p.y);
    p.ended = true;
    return;
  }
}

// >>queries
bool qv_input_key_down(int key) { return key_valid(key) && g_input.key_down[key]; }
bool qv_input_key_pressed(int key) { return key_valid(key) && g_input.key_pressed[key]; }
bool qv_input_key_released(int key) { return key_valid(key) && g_input.key_released[key]; }

bool qv_input_any_key_pressed(void) {
  for (bool pressed : g_input.key_pressed)
    if (pressed) return true;
  return false;
}

bool qv_input_pop_char(int32_t* out) {
  if (g_input.text_read == g_input.text_write) return false;
  int32_t cp = g_input.text[g_input.text_read % QV_TEXT_RING_CAP];
  g_input.text_read += 1;
  // A null out still consumes the code point.
  if (out) *out = cp;
  return true;
}

bool qv_input_mouse_down(int button) {
  const qv_pointer* p = primary_pointer();
  return p && button_valid(button) && p->buttons[button].down;
}

bool qv_input_mouse_pressed(int button) {
  const qv_pointer* p = primary_pointer();
  return p && button_valid(button) && p->buttons[button].pressed;
}

bool qv_input_mouse_released(int button) {
  const qv_pointer* p = primary_pointer();
  return p && button_valid(button) && p->buttons[button].released;
}

// Points into the live record, so the contents change with later frame steps and pointer updates.
// Inactive slots are included and can hold old values, so check active first.
const qv_pointer* qv_input_pointers(void) { return g_input.pointers; }
const qv_pointer* qv_input_primary_pointer(void) { return primary_pointer(); }
