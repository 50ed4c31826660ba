// The window probe on X11, beside the GLFW window backend: the engine's
// window through GLFW's native access, any window through a connection of
// the probe's own.
#include "tests/support/window_probe.h"

#include <unistd.h>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "engine/window/window.h"

namespace {

Display* display() {
  static Display* dpy = XOpenDisplay(nullptr);
  return dpy;
}

GLFWwindow* engine_glfw() { return static_cast<GLFWwindow*>(g_qv_window.window); }

Window find_titled(Display* dpy, Window parent, const std::string& title) {
  Window root_ret, parent_ret;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, parent, &root_ret, &parent_ret, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attrs;
    if (probe_title(children[i]) == title && XGetWindowAttributes(dpy, children[i], &attrs) &&
        attrs.map_state == IsViewable)
      found = children[i];
    else
      found = find_titled(dpy, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

void send(ProbeWindow window, long mask, XEvent* ev) {
  XSendEvent(display(), (Window)window, True, mask, ev);
  XFlush(display());
}

}  // namespace

// >>the engine's window
ProbeWindow probe_engine_window(void) { return engine_glfw() ? (ProbeWindow)glfwGetX11Window(engine_glfw()) : 0; }

bool probe_context_current(void) { return engine_glfw() && glfwGetCurrentContext() == engine_glfw(); }
void probe_release_context(void) { glfwMakeContextCurrent(nullptr); }
void probe_restore_context(void) { glfwMakeContextCurrent(engine_glfw()); }

bool probe_resizable(void) {
  XSizeHints hints = {};
  long supplied = 0;
  if (!XGetWMNormalHints(display(), (Window)probe_engine_window(), &hints, &supplied)) return true;
  bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
               hints.min_height == hints.max_height;
  return !fixed;
}

void probe_set_size(int width, int height) {
  XResizeWindow(display(), (Window)probe_engine_window(), (unsigned)width, (unsigned)height);
  XFlush(display());
}

bool probe_fullscreen(void) { return engine_glfw() && glfwGetWindowMonitor(engine_glfw()) != nullptr; }

bool probe_primary_mode(int* width, int* height) {
  const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  if (!mode) return false;
  *width = mode->width;
  *height = mode->height;
  return true;
}

bool probe_tear_control(void) { return glfwExtensionSupported("GLX_EXT_swap_control_tear") == GLFW_TRUE; }

int probe_swap_interval(void) { return kProbeUnknown; }

// >>the window system
bool probe_display_can_be_missing(void) { return true; }
bool probe_runs_xdotool(void) { return true; }

// >>any window
ProbeWindow probe_find_window(const std::string& title, double seconds) {
  for (int i = 0; i < (int)(seconds * 50); ++i) {
    if (Window w = find_titled(display(), DefaultRootWindow(display()), title)) return w;
    usleep(20000);
  }
  return 0;
}

// The UTF-8 title (_NET_WM_NAME), else the Latin-1 one (WM_NAME).
std::string probe_title(ProbeWindow window) {
  Display* dpy = display();
  std::string title;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, (Window)window, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data) {
    title.assign((const char*)data, count);
    XFree(data);
    if (!title.empty()) return title;
  }
  char* name = nullptr;
  if (XFetchName(dpy, (Window)window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

bool probe_client_size(ProbeWindow window, int* width, int* height) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display(), (Window)window, &attrs)) return false;
  *width = attrs.width;
  *height = attrs.height;
  return true;
}

void probe_send_close(ProbeWindow window) {
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = (Window)window;
  ev.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(display(), "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(display(), (Window)window, False, NoEventMask, &ev);
  XFlush(display());
}

// Iconifying is a window manager's to do, and the test display has none.
bool probe_minimise(ProbeWindow) { return false; }
void probe_restore(ProbeWindow) {}

// >>events
// Key, button and motion events share their leading fields (XKeyEvent's).
static XEvent input_event(ProbeWindow window, int type) {
  XEvent ev = {};
  ev.xkey.type = type;
  ev.xkey.display = display();
  ev.xkey.window = (Window)window;
  ev.xkey.root = DefaultRootWindow(display());
  ev.xkey.time = CurrentTime;
  ev.xkey.same_screen = True;
  return ev;
}

void probe_send_escape(ProbeWindow window) {
  XEvent ev = input_event(window, KeyPress);
  ev.xkey.keycode = XKeysymToKeycode(display(), XK_Escape);
  send(window, KeyPressMask, &ev);
}

void probe_send_move(ProbeWindow window, int x, int y) {
  XEvent ev = input_event(window, MotionNotify);
  ev.xmotion.x = x;
  ev.xmotion.y = y;
  send(window, PointerMotionMask, &ev);
}

void probe_send_wheel_away(ProbeWindow window) {
  XEvent ev = input_event(window, ButtonPress);
  ev.xbutton.button = Button4;  // the wheel turned away from the user
  send(window, ButtonPressMask, &ev);
}

void probe_send_focus_out(ProbeWindow window) {
  XEvent ev = {};
  ev.xfocus.type = FocusOut;
  ev.xfocus.display = display();
  ev.xfocus.window = (Window)window;
  ev.xfocus.mode = NotifyNormal;
  ev.xfocus.detail = NotifyAncestor;
  send(window, FocusChangeMask, &ev);
}
