// The input state without a window: the window's event queues and the
// record's button mask, focus and hover flags cleared, the pixel scale set, the
// input module started; and all of it undone. For tests that feed the
// callbacks' bodies and run input frames as the frame loop does.
#pragma once

#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_internal.h"

inline void input_world_reset(float scale) {
  qv_window_clear_events();
  g_qv_window.mouse_button_mask = 0;
  g_qv_window.focus_lost = false;
  g_qv_window.hovered = false;
  g_qv_window.scale = scale;
}

inline void input_world_start() {
  input_world_reset(1.0f);
  qv_input_init();
}

inline void input_world_stop() {
  qv_input_shutdown();
  input_world_reset(0.0f);
}
