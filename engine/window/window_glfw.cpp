// The window backend over GLFW (Linux): the window with its 3.3 core
// context, the six GLFW callbacks as thin wrappers of the callback bodies,
// event polling, swaps, the swap interval, full-screen and GL lookup.
#include <GLFW/glfw3.h>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/window/input.h"
#include "engine/window/window_backend.h"
#include "engine/window/window_glfw.h"
#include "engine/window/window_internal.h"

namespace {

const char* const kTag = "window";

GLFWwindow* g_window;

struct KeyMapping {
  int glfw;
  int engine;
};

// Keys outside the letter, digit and function-key runs.
const KeyMapping kNamedKeys[] = {
    {GLFW_KEY_UP, QV_KEY_UP},
    {GLFW_KEY_DOWN, QV_KEY_DOWN},
    {GLFW_KEY_LEFT, QV_KEY_LEFT},
    {GLFW_KEY_RIGHT, QV_KEY_RIGHT},
    {GLFW_KEY_SPACE, QV_KEY_SPACE},
    {GLFW_KEY_ENTER, QV_KEY_ENTER},
    {GLFW_KEY_ESCAPE, QV_KEY_ESCAPE},
    {GLFW_KEY_TAB, QV_KEY_TAB},
    {GLFW_KEY_BACKSPACE, QV_KEY_BACKSPACE},
    {GLFW_KEY_LEFT_SHIFT, QV_KEY_LEFT_SHIFT},
    {GLFW_KEY_RIGHT_SHIFT, QV_KEY_RIGHT_SHIFT},
    {GLFW_KEY_LEFT_CONTROL, QV_KEY_LEFT_CONTROL},
    {GLFW_KEY_RIGHT_CONTROL, QV_KEY_RIGHT_CONTROL},
    {GLFW_KEY_LEFT_ALT, QV_KEY_LEFT_ALT},
    {GLFW_KEY_RIGHT_ALT, QV_KEY_RIGHT_ALT},
    {GLFW_KEY_DELETE, QV_KEY_DELETE},
    {GLFW_KEY_INSERT, QV_KEY_INSERT},
    {GLFW_KEY_HOME, QV_KEY_HOME},
    {GLFW_KEY_END, QV_KEY_END},
    {GLFW_KEY_PAGE_UP, QV_KEY_PAGE_UP},
    {GLFW_KEY_PAGE_DOWN, QV_KEY_PAGE_DOWN},
};

// >>glfw callbacks
void key_callback(GLFWwindow*, int key, int, int action, int) {
  qv_window_on_key(qv_window_key_from_glfw(key), action != GLFW_RELEASE);
}
void char_callback(GLFWwindow*, unsigned int codepoint) { qv_window_on_char(codepoint); }
void cursor_pos_callback(GLFWwindow*, double x, double y) { qv_window_on_cursor_pos(x, y); }
void scroll_callback(GLFWwindow*, double x, double y) { qv_window_on_scroll(x, y); }
void focus_callback(GLFWwindow*, int focused) { qv_window_on_focus(focused == GLFW_TRUE); }
void mouse_button_callback(GLFWwindow* window, int button, int action, int) {
  double x = 0.0, y = 0.0;
  glfwGetCursorPos(window, &x, &y);
  qv_window_on_mouse_button(button, action == GLFW_PRESS, x, y);
}

}  // namespace

int qv_window_key_from_glfw(int glfw_key) {
  if (glfw_key >= GLFW_KEY_A && glfw_key <= GLFW_KEY_Z) return QV_KEY_A + (glfw_key - GLFW_KEY_A);
  if (glfw_key >= GLFW_KEY_0 && glfw_key <= GLFW_KEY_9) return QV_KEY_0 + (glfw_key - GLFW_KEY_0);
  if (glfw_key >= GLFW_KEY_F1 && glfw_key <= GLFW_KEY_F12) return QV_KEY_F1 + (glfw_key - GLFW_KEY_F1);
  for (const KeyMapping& m : kNamedKeys)
    if (m.glfw == glfw_key) return m.engine;
  return -1;
}

// >>start
void* qv_window_backend_open(const char* title, uint32_t width, uint32_t height, bool resizable) {
  if (!glfwInit()) {
    qv_log(QV_LOG_ERROR, kTag, "GLFW: glfwInit() failed");
    return nullptr;
  }
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow((int)width, (int)height, title, nullptr, nullptr);
  // The GL driver stays mapped once loaded, also after glfwTerminate (and
  // after a context it could not give): a later window needs no second load,
  // and leak checkers can still name the driver's own blocks at exit.
  qv_platform_pin_loaded_libraries("_dri.so");
  if (!window) {
    glfwTerminate();
    qv_log(QV_LOG_ERROR, kTag, "GLFW: glfwCreateWindow() failed");
    return nullptr;
  }
  g_window = window;
  glfwMakeContextCurrent(window);
  glfwSetKeyCallback(window, key_callback);
  glfwSetCharCallback(window, char_callback);
  glfwSetCursorPosCallback(window, cursor_pos_callback);
  glfwSetMouseButtonCallback(window, mouse_button_callback);
  glfwSetScrollCallback(window, scroll_callback);
  glfwSetWindowFocusCallback(window, focus_callback);
  return window;
}

// >>per frame
void qv_window_backend_poll(void) {
  glfwPollEvents();
  // Polled rather than a callback: the window takes the six callbacks it has.
  qv_window_on_hover(glfwGetWindowAttrib(g_window, GLFW_HOVERED) != 0);
}

void qv_window_backend_sizes(int* w, int* h, int* fw, int* fh) {
  glfwGetWindowSize(g_window, w, h);
  glfwGetFramebufferSize(g_window, fw, fh);
}

void qv_window_backend_position(int* x, int* y) { glfwGetWindowPos(g_window, x, y); }

void qv_window_backend_swap(void) { glfwSwapBuffers(g_window); }

bool qv_window_backend_close_flag(void) { return glfwWindowShouldClose(g_window) == GLFW_TRUE; }

void qv_window_backend_set_close_flag(void) { glfwSetWindowShouldClose(g_window, GLFW_TRUE); }

bool qv_window_backend_has_extension(const char* name) { return glfwExtensionSupported(name) == GLFW_TRUE; }

void qv_window_backend_set_swap_interval(int interval) { glfwSwapInterval(interval); }

bool qv_window_backend_is_fullscreen(void) { return glfwGetWindowMonitor(g_window) != nullptr; }

void qv_window_backend_enter_fullscreen(void) {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  if (!mode) return;
  glfwSetWindowMonitor(g_window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

void qv_window_backend_leave_fullscreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  glfwSetWindowMonitor(g_window, nullptr, x, y, width, height, 0);
}

qv_window_gl_proc qv_window_backend_gl_proc_address(const char* name) { return glfwGetProcAddress(name); }

// >>shut-down
void qv_window_backend_close(void) {
  if (g_window) glfwDestroyWindow(g_window);
  g_window = nullptr;
  glfwTerminate();
}
