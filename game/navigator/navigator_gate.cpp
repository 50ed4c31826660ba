// The navigator's input gate: while a request is pending, one invisible
// full-screen element above everything takes every pointer for the frame.
#include "game/navigator/navigator.h"
#include "engine/ui/ui.h"

void nav_input_gate(qv_ui_context* ui) {
  if (!nav_busy()) return;
  qv_layout_dims size = qv_ui_layout_size(ui);
  qv_ui_style s{};
  s.sizing = {qv_layout_fixed(size.width), qv_layout_fixed(size.height)};
  s.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
  s.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  s.floating.z_index = 32000;
  qv_ui_open(ui, nullptr, qv_ui_id(NAV_INPUT_GATE_ID), &s, nullptr, true, nullptr);
  qv_ui_close(ui);
}
