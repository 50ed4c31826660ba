// The frame's delivered input, taken or replaced before the input frame.
#include "engine/window/window_frame_input.h"

#include "engine/window/window_internal.h"

void qv_window_take_frame_input(qv_window_frame_input* out) {
  out->events = *qv_window_event_queues();
  out->focus_lost = g_qv_window.focus_lost;
  out->width = g_qv_window.width;
  out->height = g_qv_window.height;
  out->framebuffer_width = g_qv_window.framebuffer_width;
  out->framebuffer_height = g_qv_window.framebuffer_height;
  out->scale = g_qv_window.scale;
}

void qv_window_put_frame_input(const qv_window_frame_input* in) {
  *qv_window_event_queues() = in->events;
  g_qv_window.focus_lost = in->focus_lost;
  g_qv_window.width = in->width;
  g_qv_window.height = in->height;
  g_qv_window.framebuffer_width = in->framebuffer_width;
  g_qv_window.framebuffer_height = in->framebuffer_height;
  g_qv_window.scale = in->scale;
}

void qv_window_drop_frame_input(void) {
  qv_window_clear_events();
  g_qv_window.focus_lost = false;
}
