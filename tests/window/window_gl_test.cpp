// The real window under Xvfb: creation, the title the X server sees, size
// refresh by polling, vsync modes, pre-swap hooks on a real swap, the close
// flag, full-screen, and events that travel through GLFW into the callbacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

// After gtest: Xlib defines macros (None, Bool) that clash with its names.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "engine/log/log.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_internal.h"

namespace {

// The fixture resets the title, size and resizable flag of the shared record g_qv_window and
// installs a log sink, then shuts down input and window after each test. A test opens the window
// with qv_window_init, acts on it through the engine's calls, GLFW or raw Xlib, and compares the
// record, the input state or the captured log lines. Effects that pass through the X server are
// awaited with poll_until, which keeps running the engine's own polling. Input tests add one more
// step: qv_input_begin_frame must run before queued events show in the key and pointer queries.
struct Capture {
  std::vector<std::string> lines;
};
// Here `user` is the Capture given at registration. The line is built as "LEVEL [tag] message",
// the form the vsync test compares in full.
void capture_sink(int level, const char* tag, const char* message, void* user) {
  static_cast<Capture*>(user)->lines.push_back(std::string(qv_log_level_name(level)) + " [" + tag + "] " + message);
}

// Asks the X server rather than the record, so it shows what really reached the window. A window
// with no name gives an empty string.
std::string x11_title(GLFWwindow* window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(glfwGetX11Display(), glfwGetX11Window(window), &name) && name) {
    title = name;
    // Xlib allocated the name, so it is released here, after the copy.
    XFree(name);
  }
  return title;
}

// Polls until `done` holds or about two seconds pass (X requests are asynchronous).
template <typename F>
bool poll_until(F done) {
  for (int i = 0; i < 200; ++i) {
    // Polling comes before the check, so an event already waiting is seen on the first pass
    // without a sleep.
    qv_window_poll_events();
    if (done()) return true;
    usleep(10000);
  }
  return false;
}

class WindowGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no title in the record the window gets the default one, which the first test checks.
    // The size has to be non-zero or qv_window_init stops the program.
    g_qv_window.title = nullptr;
    g_qv_window.width = 640;
    g_qv_window.height = 360;
    g_qv_window.resizable = true;
    qv_log_add_sink(capture_sink, &cap);
  }
  void TearDown() override {
    // The sink holds a pointer to `cap`, a member of this fixture, so it must be gone before the
    // fixture is destroyed.
    qv_log_remove_sink(capture_sink, &cap);
    // Runs after every test, also where input was never started or the test has already shut the
    // window down itself.
    qv_input_shutdown();
    qv_window_shutdown();
    g_qv_window.title = nullptr;
    g_qv_window.width = g_qv_window.height = 0;
  }
  Capture cap;
};

TEST_F(WindowGlTest, OpensWithTheRecordSizeAndDefaultTitle) {
  ASSERT_TRUE(qv_window_init());
  GLFWwindow* w = g_qv_window.window;
  ASSERT_NE(w, nullptr);
  // The context has to be current after qv_window_init: the version and extension queries and the
  // swaps in these tests depend on it.
  EXPECT_EQ(glfwGetCurrentContext(), w);
  int width = 0, height = 0;
  glfwGetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 360);
  EXPECT_EQ(x11_title(w), "Quorvane");
  EXPECT_EQ(g_qv_window.scale, 1.0f);  // Xvfb has no pixel scaling
  EXPECT_EQ(g_qv_window.framebuffer_width, 640u);
  EXPECT_EQ(g_qv_window.framebuffer_height, 360u);
  EXPECT_EQ(g_qv_window.windowed_width, 640);
  EXPECT_EQ(g_qv_window.windowed_height, 360);
  // Mesa hands out its newest core version for a 3.3 request.
  int version = glfwGetWindowAttrib(w, GLFW_CONTEXT_VERSION_MAJOR) * 10 + glfwGetWindowAttrib(w, GLFW_CONTEXT_VERSION_MINOR);
  EXPECT_GE(version, 33);
  EXPECT_EQ(glfwGetWindowAttrib(w, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
  EXPECT_EQ(glfwGetWindowAttrib(w, GLFW_RESIZABLE), GLFW_TRUE);
  // A normal start is silent, so later tests can compare the captured lines exactly.
  EXPECT_TRUE(cap.lines.empty());

  qv_window_shutdown();
  EXPECT_EQ(g_qv_window.window, nullptr);
  EXPECT_FALSE(qv_window_should_close());
}

TEST_F(WindowGlTest, TitleFromTheRecordAndTheGameSize) {
  // These fields are filled in before qv_window_init, which takes title, size and resizability
  // from them.
  g_qv_window.title = "Lurrow";
  g_qv_window.width = 1280;
  g_qv_window.height = 720;
  g_qv_window.resizable = false;
  ASSERT_TRUE(qv_window_init());
  int width = 0, height = 0;
  glfwGetWindowSize(g_qv_window.window, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_EQ(x11_title(g_qv_window.window), "Lurrow");
  EXPECT_EQ(glfwGetWindowAttrib(g_qv_window.window, GLFW_RESIZABLE), GLFW_FALSE);
}

TEST_F(WindowGlTest, PollingPicksUpANewSize) {
  ASSERT_TRUE(qv_window_init());
  // Resizing through GLFW goes past the engine, so the record can only learn the new size while
  // polling.
  glfwSetWindowSize(g_qv_window.window, 800, 500);
  EXPECT_TRUE(poll_until([] { return g_qv_window.width == 800 && g_qv_window.height == 500; }));
  EXPECT_EQ(g_qv_window.framebuffer_width, 800u);
  EXPECT_EQ(g_qv_window.framebuffer_height, 500u);
}

TEST_F(WindowGlTest, FullScreenAndBack) {
  ASSERT_TRUE(qv_window_init());
  GLFWvidmode const* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  ASSERT_NE(mode, nullptr);
  qv_window_set_fullscreen(true);
  EXPECT_NE(glfwGetWindowMonitor(g_qv_window.window), nullptr);
  EXPECT_TRUE(poll_until([&] { return g_qv_window.width == (uint32_t)mode->width; }));
  // The windowed size must stay 640x360 while `width` follows the monitor, because it is the size
  // expected again after leaving full-screen.
  EXPECT_EQ(g_qv_window.windowed_width, 640);
  EXPECT_EQ(g_qv_window.windowed_height, 360);
  qv_window_set_fullscreen(true);  // already: nothing
  qv_window_set_fullscreen(false);
  EXPECT_EQ(glfwGetWindowMonitor(g_qv_window.window), nullptr);
  EXPECT_TRUE(poll_until([] { return g_qv_window.width == 640 && g_qv_window.height == 360; }));
  qv_window_set_fullscreen(false);  // already: nothing
}

TEST_F(WindowGlTest, VsyncModesAndAdaptiveFallback) {
  ASSERT_TRUE(qv_window_init());
  // The extension query needs a current context, so it comes after init. Its answer decides which
  // of the two outcomes below is right on this driver.
  bool tear = glfwExtensionSupported("GLX_EXT_swap_control_tear") || glfwExtensionSupported("WGL_EXT_swap_control_tear");
  qv_window_set_vsync(QV_VSYNC_OFF);
  qv_window_set_vsync(QV_VSYNC_ON);
  // Off and on log nothing, so any line found later comes from the adaptive calls.
  EXPECT_TRUE(cap.lines.empty());
  qv_window_set_vsync(QV_VSYNC_ADAPTIVE);
  qv_window_set_vsync(QV_VSYNC_ADAPTIVE);
  if (tear) {
    EXPECT_TRUE(cap.lines.empty());
  } else {
    const std::string line = "INFO [window] adaptive vsync not supported, falling back to vsync on";
    EXPECT_EQ(cap.lines, (std::vector<std::string>{line, line}));  // once per call
  }
  qv_window_set_vsync(QV_VSYNC_OFF);
}

// Hooks take no argument, so they leave their trace in a global that each use clears first.
std::vector<int> g_hook_order;
void first_hook() { g_hook_order.push_back(1); }
void second_hook() { g_hook_order.push_back(2); }

TEST_F(WindowGlTest, PreSwapHooksRunBeforeEachSwapAndClearOnShutdown) {
  ASSERT_TRUE(qv_window_init());
  // With swap interval 0 the swaps below do not wait for the display.
  qv_window_set_vsync(QV_VSYNC_OFF);
  g_hook_order.clear();
  qv_window_add_pre_swap_hook(first_hook);
  qv_window_add_pre_swap_hook(second_hook);
  qv_window_swap_buffers();
  qv_window_swap_buffers();
  // Two swaps with two hooks give 1, 2 for the first swap and 1, 2 again for the second.
  EXPECT_EQ(g_hook_order, (std::vector<int>{1, 2, 1, 2}));
  qv_window_shutdown();
  // The second window gets no hooks of its own, so an empty trace after its swap shows that
  // shutdown dropped the old ones.
  ASSERT_TRUE(qv_window_init());
  g_hook_order.clear();
  qv_window_swap_buffers();
  EXPECT_TRUE(g_hook_order.empty());
}

TEST_F(WindowGlTest, CloseFlagFromRequestAndFromTheWindowManager) {
  ASSERT_TRUE(qv_window_init());
  EXPECT_FALSE(qv_window_should_close());
  qv_window_request_close();
  EXPECT_TRUE(qv_window_should_close());
  qv_window_shutdown();

  ASSERT_TRUE(qv_window_init());
  EXPECT_FALSE(qv_window_should_close());  // a new window starts open
  Display* dpy = glfwGetX11Display();
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = glfwGetX11Window(g_qv_window.window);
  // A window manager asks for a close with a WM_PROTOCOLS client message whose first data item is
  // the WM_DELETE_WINDOW atom. Format 32 means the data is read as longs.
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window, here this process.
  XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
  // Xlib buffers requests, so without a flush the event could stay in this process while the loop
  // polls.
  XFlush(dpy);
  EXPECT_TRUE(poll_until([] { return qv_window_should_close(); }));
}

// Events sent to the window travel through GLFW's event processing into the
// installed callbacks and the queues, and the next input frame sees them.
TEST_F(WindowGlTest, EventsReachTheInputStateThroughTheCallbacks) {
  ASSERT_TRUE(qv_window_init());
  qv_input_init();
  Display* dpy = glfwGetX11Display();
  Window xw = glfwGetX11Window(g_qv_window.window);
  Window root = DefaultRootWindow(dpy);

  XEvent key = {};
  key.xkey.type = KeyPress;
  key.xkey.display = dpy;
  key.xkey.window = xw;
  key.xkey.root = root;
  key.xkey.time = CurrentTime;
  key.xkey.same_screen = True;
  // Keycodes depend on the server's keymap, so the code for Escape is looked up instead of fixed.
  key.xkey.keycode = XKeysymToKeycode(dpy, XK_Escape);
  XSendEvent(dpy, xw, True, KeyPressMask, &key);

  // X11 has no wheel event: a wheel step arrives as a press of button 4 or 5.
  XEvent scroll = {};
  scroll.xbutton.type = ButtonPress;
  scroll.xbutton.display = dpy;
  scroll.xbutton.window = xw;
  scroll.xbutton.root = root;
  scroll.xbutton.same_screen = True;
  scroll.xbutton.button = Button4;  // wheel away from the user
  XSendEvent(dpy, xw, True, ButtonPressMask, &scroll);

  XEvent move = {};
  move.xmotion.type = MotionNotify;
  move.xmotion.display = dpy;
  move.xmotion.window = xw;
  move.xmotion.root = root;
  move.xmotion.same_screen = True;
  move.xmotion.x = 30;
  move.xmotion.y = 40;
  XSendEvent(dpy, xw, True, PointerMotionMask, &move);
  XFlush(dpy);

  ASSERT_TRUE(poll_until([] { return qv_window_event_queues()->scroll_count > 0; }));
  qv_input_begin_frame();
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_ESCAPE));
  const qv_pointer* p = qv_input_primary_pointer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 30.0f);
  EXPECT_EQ(p->y, 40.0f);
  // GLFW reports button 4 as a positive offset, while scroll_y is negative for the same movement,
  // so the sign is turned on the way.
  EXPECT_LT(p->scroll_y, 0.0f);

  XEvent focus = {};
  focus.xfocus.type = FocusOut;
  focus.xfocus.display = dpy;
  focus.xfocus.window = xw;
  // GLFW ignores focus changes caused by grabs, so the mode must be NotifyNormal for the loss to
  // count.
  focus.xfocus.mode = NotifyNormal;
  focus.xfocus.detail = NotifyAncestor;
  XSendEvent(dpy, xw, True, FocusChangeMask, &focus);
  XFlush(dpy);
  ASSERT_TRUE(poll_until([] { return g_qv_window.focus_lost; }));
  qv_input_begin_frame();
  // No key release was ever sent: losing the focus alone must release Escape and end the pointer.
  EXPECT_TRUE(qv_input_key_released(QV_KEY_ESCAPE));
  EXPECT_TRUE(qv_input_pointers()[0].ended);
}

}  // namespace
