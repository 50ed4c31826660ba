// The window above the seam: the record, creation and shut-down checks,
// polling with the size and scale refresh, buffer swaps with pre-swap hooks,
// the close flag, vsync with its fallback, full-screen bookkeeping and the GL
// entry points. The window system itself is the backend's (window_backend.h).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/window/window.h"
#include "engine/window/window_backend.h"
#include "engine/window/window_internal.h"

qv_window g_qv_window = {
    2.0f, nullptr, true, 0, 0, 0, 0, 0.0f, nullptr, 0, 0, 0, 0, 0, false, false, false,
};

namespace {

const char* const kTag = "window";
const char* const kDefaultTitle = "Quorvane";

struct WindowState {
  qv_window_hook_fn hooks[QV_WINDOW_MAX_PRE_SWAP_HOOKS];
  int hook_count;
  bool close_requested;  // a request made while no window exists
  qv_window_lost_fn lost_hook;
  void* lost_user;
  bool lost;
};
WindowState g_state;

// Stops the program after the error line: an abnormal termination.
[[noreturn]] void stop_program(const char* message) {
  qv_log(QV_LOG_ERROR, kTag, "%s", message);
  // abort() need not flush stdio buffers, so without these calls the error line could be lost.
  fflush(stdout);
  fflush(stderr);
  abort();
}

void require_window(const char* function) {
  if (!g_qv_window.window) qv_fatal(function, "no window: call qv_window_init first");
}

void refresh_size(void) {
  int w = 0, h = 0, fw = 0, fh = 0;
  qv_window_backend_sizes(&w, &h, &fw, &fh);
  qv_window_apply_size(&g_qv_window, w, h, fw, fh);
}

}  // namespace

// >>lifecycle
bool qv_window_init(void) {
  if (g_qv_window.window) qv_fatal("qv_window_init", "the window already exists");
  if (g_qv_window.width == 0 || g_qv_window.height == 0)
    stop_program("g_qv_window width/height must be set before qv_window_init()");

  const char* title = g_qv_window.title ? g_qv_window.title : kDefaultTitle;
  void* window = qv_window_backend_open(title, g_qv_window.width, g_qv_window.height, g_qv_window.resizable);
  if (!window) return false;
  g_qv_window.window = window;
  g_state.close_requested = false;

  refresh_size();
  int x = 0, y = 0;
  qv_window_backend_position(&x, &y);
  g_qv_window.windowed_x = x;
  g_qv_window.windowed_y = y;
  g_qv_window.windowed_width = (int32_t)g_qv_window.width;
  g_qv_window.windowed_height = (int32_t)g_qv_window.height;
  g_qv_window.focused = true;
  qv_window_backend_set_swap_interval(1);
  qv_window_backend_watch_display();
  return true;
}

void qv_window_shutdown(void) {
  qv_window_backend_close();
  g_qv_window.window = nullptr;
  g_qv_window.mouse_button_mask = 0;
  g_qv_window.focus_lost = false;
  g_qv_window.focused = false;
  g_qv_window.hovered = false;
  qv_window_clear_events();
  qv_window_clear_pre_swap_hooks();
}

// >>frame
void qv_window_poll_events(void) {
  require_window("qv_window_poll_events");
  qv_window_backend_poll();
  refresh_size();
}

void qv_window_swap_buffers(void) {
  require_window("qv_window_swap_buffers");
  qv_window_run_pre_swap_hooks();
  qv_window_backend_swap();
}

// >>pre-swap hooks
void qv_window_add_pre_swap_hook(qv_window_hook_fn hook) {
  if (!hook) return;
  // The duplicate check comes before the capacity check, so adding a known hook again is no error
  // even when the table is full.
  for (int i = 0; i < g_state.hook_count; ++i)
    if (g_state.hooks[i] == hook) return;
  if (g_state.hook_count == QV_WINDOW_MAX_PRE_SWAP_HOOKS)
    qv_fatal("qv_window_add_pre_swap_hook", "more than 4 pre-swap hooks");
  g_state.hooks[g_state.hook_count++] = hook;
}

void qv_window_run_pre_swap_hooks(void) {
  // The count is read again on each pass, so a hook added by a running hook also runs before this
  // swap.
  for (int i = 0; i < g_state.hook_count; ++i) g_state.hooks[i]();
}

void qv_window_clear_pre_swap_hooks(void) {
  for (int i = 0; i < QV_WINDOW_MAX_PRE_SWAP_HOOKS; ++i) g_state.hooks[i] = nullptr;
  g_state.hook_count = 0;
}

// >>a lost display
void qv_window_set_display_lost_hook(qv_window_lost_fn hook, void* user) {
  g_state.lost_hook = hook;
  g_state.lost_user = user;
}

void qv_window_on_display_lost(void) {
  if (g_state.lost) return;
  g_state.lost = true;
  qv_log(QV_LOG_ERROR, kTag, "the connection to the display was lost; the program ends");
  if (g_state.lost_hook) g_state.lost_hook(g_state.lost_user);
}

// >>close flag
bool qv_window_should_close(void) {
  if (g_state.close_requested) return true;
  return g_qv_window.window && qv_window_backend_close_flag();
}

void qv_window_request_close(void) {
  if (g_qv_window.window)
    qv_window_backend_set_close_flag();
  else
    g_state.close_requested = true;
}

// >>swap interval
int qv_window_swap_interval_for(int mode, bool tear_control_supported) {
  if (mode == QV_VSYNC_OFF) return 0;
  // Interval -1 waits for the refresh but lets a late frame swap at once, which may tear; it is
  // valid only with a tear-control extension. Without one, adaptive gives 1, as does an unknown
  // mode such as 7.
  if (mode == QV_VSYNC_ADAPTIVE) return tear_control_supported ? -1 : 1;
  return 1;
}

void qv_window_set_vsync(int mode) {
  require_window("qv_window_set_vsync");
  bool tear = false;
  if (mode == QV_VSYNC_ADAPTIVE) {
    tear = qv_window_backend_has_extension("WGL_EXT_swap_control_tear") ||
           qv_window_backend_has_extension("GLX_EXT_swap_control_tear");
    if (!tear) qv_log(QV_LOG_INFO, kTag, "adaptive vsync not supported, falling back to vsync on");
  }
  qv_window_backend_set_swap_interval(qv_window_swap_interval_for(mode, tear));
}

// >>full-screen
void qv_window_set_fullscreen(bool on) {
  require_window("qv_window_set_fullscreen");
  if (on == qv_window_backend_is_fullscreen()) return;
  if (on) {
    // The last windowed geometry: still true when there is no monitor to fill.
    int x = 0, y = 0, w = 0, h = 0, fw = 0, fh = 0;
    qv_window_backend_position(&x, &y);
    qv_window_backend_sizes(&w, &h, &fw, &fh);
    g_qv_window.windowed_x = x;
    g_qv_window.windowed_y = y;
    g_qv_window.windowed_width = w;
    g_qv_window.windowed_height = h;
    qv_window_backend_enter_fullscreen();
  } else {
    qv_window_backend_leave_fullscreen(g_qv_window.windowed_x, g_qv_window.windowed_y, g_qv_window.windowed_width,
                                       g_qv_window.windowed_height);
  }
}

// >>gl entry points
qv_window_gl_proc qv_window_gl_proc_address(const char* name) {
  if (!g_qv_window.window || !name) return nullptr;
  return qv_window_backend_gl_proc_address(name);
}

// >>size and scale
bool qv_window_apply_size(qv_window* record, int w, int h, int fw, int fh) {
  (void)fh;  // one ratio for both axes, taken from the widths
  // Backends never report negative sizes; treat them as empty rather than wrap.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // A window without width would divide by zero, so it counts as ratio 1.
  float ratio = w < 1 ? 1.0f : (float)fw / (float)w;
  // The scale starts at 0, so the first refresh of a drawable window passes this check even if it
  // got exactly the requested size, and the framebuffer size is filled in.
  if ((uint32_t)w == record->width && (uint32_t)h == record->height && ratio == record->scale) return false;
  float max_ratio = record->max_device_pixel_ratio;
  float scale;
  if (isnan(ratio))
    scale = max_ratio;
  else
    scale = ratio < 1.0f ? 1.0f : (ratio > max_ratio ? max_ratio : ratio);
  record->scale = scale;
  record->width = (uint32_t)w;
  record->height = (uint32_t)h;
  // The drawing size follows the clamped scale, not fw and fh. With an 800 x 600 window and a
  // limit of 2, fw 1000 gives scale 1.25 and 1000 x 750, while fw 2400 gives ratio 3, scale 2 and
  // 1600 x 1200.
  record->framebuffer_width = (uint32_t)lroundf((float)w * scale);
  record->framebuffer_height = (uint32_t)lroundf((float)h * scale);
  return true;
}
