// The window over GLFW: creation and shut-down, polling with the size and
// scale refresh, buffer swaps with pre-swap hooks, the close flag, vsync and
// full-screen. The six GLFW callbacks are thin wrappers of the record-level
// bodies in window_events.cpp.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <GLFW/glfw3.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/window/window.h"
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
  fflush(stdout);
  fflush(stderr);
  abort();
}

GLFWwindow* require_window(const char* function) {
  if (!g_qv_window.window) qv_fatal(function, "no window: call qv_window_init first");
  return g_qv_window.window;
}

void refresh_size(GLFWwindow* window) {
  int w = 0, h = 0, fw = 0, fh = 0;
  glfwGetWindowSize(window, &w, &h);
  glfwGetFramebufferSize(window, &fw, &fh);
  qv_window_apply_size(&g_qv_window, w, h, fw, fh);
}

// >>glfw callbacks
void key_callback(GLFWwindow*, int key, int, int action, int) { qv_window_on_key(key, action); }
void char_callback(GLFWwindow*, unsigned int codepoint) { qv_window_on_char(codepoint); }
void cursor_pos_callback(GLFWwindow*, double x, double y) { qv_window_on_cursor_pos(x, y); }
void scroll_callback(GLFWwindow*, double x, double y) { qv_window_on_scroll(x, y); }
void focus_callback(GLFWwindow*, int focused) { qv_window_on_focus(focused == GLFW_TRUE); }
void mouse_button_callback(GLFWwindow* window, int button, int action, int) {
  double x = 0.0, y = 0.0;
  glfwGetCursorPos(window, &x, &y);
  qv_window_on_mouse_button(button, action, x, y);
}

}  // namespace

// >>lifecycle
bool qv_window_init(void) {
  if (g_qv_window.window) qv_fatal("qv_window_init", "the window already exists");
  if (g_qv_window.width == 0 || g_qv_window.height == 0)
    stop_program("g_qv_window width/height must be set before qv_window_init()");
  if (!glfwInit()) {
    qv_log(QV_LOG_ERROR, kTag, "GLFW: glfwInit() failed");
    return false;
  }

  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_RESIZABLE, g_qv_window.resizable ? GLFW_TRUE : GLFW_FALSE);

  const char* title = g_qv_window.title ? g_qv_window.title : kDefaultTitle;
  GLFWwindow* window =
      glfwCreateWindow((int)g_qv_window.width, (int)g_qv_window.height, title, nullptr, nullptr);
  if (!window) {
    glfwTerminate();
    qv_log(QV_LOG_ERROR, kTag, "GLFW: glfwCreateWindow() failed");
    return false;
  }
  g_qv_window.window = window;
  g_state.close_requested = false;

  glfwMakeContextCurrent(window);
  // The GL driver stays mapped once loaded, also after glfwTerminate: a
  // later window needs no second load, and leak checkers can still name the
  // driver's own blocks at exit.
  qv_platform_pin_loaded_libraries("_dri.so");
  refresh_size(window);
  int x = 0, y = 0;
  glfwGetWindowPos(window, &x, &y);
  g_qv_window.windowed_x = x;
  g_qv_window.windowed_y = y;
  g_qv_window.windowed_width = (int32_t)g_qv_window.width;
  g_qv_window.windowed_height = (int32_t)g_qv_window.height;

  glfwSetKeyCallback(window, key_callback);
  glfwSetCharCallback(window, char_callback);
  glfwSetCursorPosCallback(window, cursor_pos_callback);
  glfwSetMouseButtonCallback(window, mouse_button_callback);
  glfwSetScrollCallback(window, scroll_callback);
  glfwSetWindowFocusCallback(window, focus_callback);
  g_qv_window.focused = true;
  glfwSwapInterval(1);
  qv_window_backend_watch_display();
  return true;
}

void qv_window_shutdown(void) {
  if (g_qv_window.window) glfwDestroyWindow(g_qv_window.window);
  g_qv_window.window = nullptr;
  g_qv_window.mouse_button_mask = 0;
  g_qv_window.focus_lost = false;
  g_qv_window.focused = false;
  g_qv_window.hovered = false;
  qv_window_clear_events();
  qv_window_clear_pre_swap_hooks();
  glfwTerminate();
}

// >>frame
void qv_window_poll_events(void) {
  GLFWwindow* window = require_window("qv_window_poll_events");
  glfwPollEvents();
  // Polled rather than a callback: the window takes the six callbacks it has.
  qv_window_on_hover(glfwGetWindowAttrib(window, GLFW_HOVERED) != 0);
  refresh_size(window);
}

void qv_window_swap_buffers(void) {
  GLFWwindow* window = require_window("qv_window_swap_buffers");
  qv_window_run_pre_swap_hooks();
  glfwSwapBuffers(window);
}

// >>pre-swap hooks
void qv_window_add_pre_swap_hook(qv_window_hook_fn hook) {
  if (!hook) return;
  for (int i = 0; i < g_state.hook_count; ++i)
    if (g_state.hooks[i] == hook) return;
  if (g_state.hook_count == QV_WINDOW_MAX_PRE_SWAP_HOOKS)
    qv_fatal("qv_window_add_pre_swap_hook", "more than 4 pre-swap hooks");
  g_state.hooks[g_state.hook_count++] = hook;
}

void qv_window_run_pre_swap_hooks(void) {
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
  return g_qv_window.window && glfwWindowShouldClose(g_qv_window.window);
}

void qv_window_request_close(void) {
  if (g_qv_window.window)
    glfwSetWindowShouldClose(g_qv_window.window, GLFW_TRUE);
  else
    g_state.close_requested = true;
}

// >>swap interval
int qv_window_swap_interval_for(int mode, bool tear_control_supported) {
  if (mode == QV_VSYNC_OFF) return 0;
  if (mode == QV_VSYNC_ADAPTIVE) return tear_control_supported ? -1 : 1;
  return 1;
}

void qv_window_set_vsync(int mode) {
  require_window("qv_window_set_vsync");
  bool tear = false;
  if (mode == QV_VSYNC_ADAPTIVE) {
    tear = glfwExtensionSupported("WGL_EXT_swap_control_tear") == GLFW_TRUE ||
           glfwExtensionSupported("GLX_EXT_swap_control_tear") == GLFW_TRUE;
    if (!tear) qv_log(QV_LOG_INFO, kTag, "adaptive vsync not supported, falling back to vsync on");
  }
  glfwSwapInterval(qv_window_swap_interval_for(mode, tear));
}

// >>full-screen
void qv_window_set_fullscreen(bool on) {
  GLFWwindow* window = require_window("qv_window_set_fullscreen");
  bool is_fullscreen = glfwGetWindowMonitor(window) != nullptr;
  if (on == is_fullscreen) return;
  if (on) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;  // no monitor to fill: stay windowed
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &w, &h);
    g_qv_window.windowed_x = x;
    g_qv_window.windowed_y = y;
    g_qv_window.windowed_width = w;
    g_qv_window.windowed_height = h;
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else {
    glfwSetWindowMonitor(window, nullptr, g_qv_window.windowed_x, g_qv_window.windowed_y,
                         g_qv_window.windowed_width, g_qv_window.windowed_height, 0);
  }
}

// >>size and scale
bool qv_window_apply_size(qv_window* record, int w, int h, int fw, int fh) {
  (void)fh;  // one ratio for both axes, taken from the widths
  // GLFW never reports negative sizes; treat them as empty rather than wrap.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  float ratio = w < 1 ? 1.0f : (float)fw / (float)w;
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
  record->framebuffer_width = (uint32_t)lroundf((float)w * scale);
  record->framebuffer_height = (uint32_t)lroundf((float)h * scale);
  return true;
}
