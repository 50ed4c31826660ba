// Private to engine/window (and its tests): the event queues between the
// backend's event delivery and the input pump, the callback bodies every
// backend feeds (in the engine's vocabulary, window_backend.h), and the pure
// size/scale and swap-interval rules. Tests feed recorded event sequences
// through these without a display.
#pragma once

#include <stdint.h>

#include "engine/window/window.h"
#include "engine/window/window_frame_input.h"

// >>queues
qv_window_events* qv_window_event_queues(void);
void qv_window_clear_events(void);

// >>callback bodies
// engine_key: QV_KEY_… (others, -1 included, are ignored); down: a press or
// an auto-repeat, false a release.
void qv_window_on_key(int engine_key, bool down);
void qv_window_on_char(uint32_t codepoint);
// button: 0 left, 1 right, 2 middle (others are ignored); x, y: the cursor
// position at the time of the click, in screen coordinates.
void qv_window_on_mouse_button(int button, bool down, double x, double y);
void qv_window_on_cursor_pos(double x, double y);
// The platform's offsets: positive y is the wheel turned away from the user.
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

// >>a lost display
// Logs the loss and runs the lost-display hook once; a backend calls it when
// the window system's connection breaks under the running program.
void qv_window_on_display_lost(void);
