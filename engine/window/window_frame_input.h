// The input one frame received from the window: what the window's callbacks
// queued between two input frames (keys, pointer events, scrolling, typed
// text, a lost focus) and the window's size, taken just before the input
// frame reads them. A program that records its sessions takes it every
// frame; a replay puts a recorded one in its place, so the input frame and
// everything after it (the interface's pointer resolution, the scene) run
// exactly as they did, and whatever the platform delivered meanwhile is
// dropped.
//
// Not here: the per-frame input state itself (input.h).
// Main thread only; call between qv_window_poll_events and
// qv_input_begin_frame.
#pragma once

#include <stdint.h>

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

// The event queues the callbacks fill, in arrival order per kind (the input
// frame applies keys, then pointer events, then scrolling, then text).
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

typedef struct qv_window_frame_input {
  qv_window_events events;
  bool focus_lost;
  // The window's logical size, its drawing size and the scale between them
  // (pointer positions are scaled by it).
  uint32_t width, height;
  uint32_t framebuffer_width, framebuffer_height;
  float scale;
} qv_window_frame_input;

// A copy of this frame's input as the callbacks delivered it.
void qv_window_take_frame_input(qv_window_frame_input* out);
// This frame's input replaced by `in`: the queues, the focus loss and the
// window's size (the renderers and the input frame use the size given here,
// whatever size the platform's window has).
void qv_window_put_frame_input(const qv_window_frame_input* in);
// Drops what the callbacks delivered this frame (the focus loss too).
void qv_window_drop_frame_input(void);
