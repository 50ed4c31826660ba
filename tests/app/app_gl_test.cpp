// The lurrow executable under the test's X display: the window it opens, and
// the quit paths (SIGTERM, SIGINT, the window manager's close) that end the
// loop after the current frame and shut down in order with exit status 0.
// Also the shell's window step in-process.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/window/window.h"
#include "tests/support/child_process.h"
#include "tests/app/temp_game_dir.h"

// After gtest: Xlib defines macros (None, Bool) that clash with its names.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const char* const kInitLine = "INFO [core] Quorvane Engine 0.1.0 initializing: app='Lurrow'\n";
const char* const kShutdownLine = "INFO [core] Quorvane Engine shutting down\n";

std::string window_title(Display* dpy, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(dpy, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

Window find_titled(Display* dpy, Window parent, const std::string& title) {
  Window root_ret, parent_ret;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, parent, &root_ret, &parent_ret, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    if (window_title(dpy, children[i]) == title)
      found = children[i];
    else
      found = find_titled(dpy, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// The game's window as the X server sees it, once it is mapped.
struct SeenWindow {
  Window id = 0;
  int width = 0, height = 0;
};

SeenWindow wait_for_window(Display* dpy, const std::string& title, double seconds) {
  SeenWindow seen;
  for (int i = 0; i < (int)(seconds * 50); ++i) {
    Window w = find_titled(dpy, DefaultRootWindow(dpy), title);
    XWindowAttributes attrs;
    if (w && XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable) {
      seen.id = w;
      seen.width = attrs.width;
      seen.height = attrs.height;
      return seen;
    }
    usleep(20000);
  }
  return seen;
}

class LurrowGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game saves while it runs: into the test's folder, never the user's.
    qv_platform_set_env("GAME_STORAGE_ROOT", dir.save_root().c_str());
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs an X display (run under xvfb-run)";
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
    qv_platform_set_env("GAME_STORAGE_ROOT", nullptr);
  }
  // Starts the game, waits for its window and returns what the server sees.
  SeenWindow start(ChildProcess* child, const std::vector<std::string>& args) {
    EXPECT_TRUE(child->start(LURROW_EXE, args));
    SeenWindow w = wait_for_window(dpy, "Lurrow", 20.0);
    EXPECT_NE(w.id, 0u) << "no window titled Lurrow; stderr: " << child->err();
    return w;
  }
  static void expect_orderly_exit(ChildProcess* child) {
    ChildExit e = child->wait(20.0);
    EXPECT_TRUE(e.exited) << "signal " << e.signal;
    EXPECT_EQ(e.code, 0);
    std::string out = child->out();
    EXPECT_EQ(out.rfind(kInitLine, 0), 0u) << out;
    ASSERT_GE(out.size(), strlen(kShutdownLine));
    EXPECT_EQ(out.substr(out.size() - strlen(kShutdownLine)), kShutdownLine) << out;
    EXPECT_EQ(child->err(), "");
  }
  Display* dpy = nullptr;
  TempGameDir dir;
};

TEST_F(LurrowGlTest, OpensA1280x720WindowAndSigtermShutsDownInOrder) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--no-vsync"});
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 720);
  usleep(200000);  // let the loop run some frames
  child.send(SIGTERM);
  expect_orderly_exit(&child);
}

TEST_F(LurrowGlTest, SigintWithARequestedWindowSize) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--window-size", "800x600", "--no-vsync"});
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  child.send(SIGINT);
  expect_orderly_exit(&child);
}

TEST_F(LurrowGlTest, ClosingTheWindowEndsTheGame) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--no-vsync"});
  ASSERT_NE(w.id, 0u);
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w.id;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w.id, False, NoEventMask, &ev);
  XFlush(dpy);
  expect_orderly_exit(&child);
}

TEST_F(LurrowGlTest, LogLevelAppliesBeforeTheEngineStarts) {
  ChildProcess child;
  start(&child, {"--log-level", "warn", "--no-vsync"});
  child.send(SIGTERM);
  ChildExit e = child.wait(20.0);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(child.out(), "");  // the info lines are filtered
}

// The shell's window step in-process: game title and size, and the engine's
// quit requests land on the window's close flag.
TEST(AppWindowTest, OpensTheGameWindowAndBecomesTheQuitHost) {
  AppOptions options;
  app_options_defaults(&options);
  options.no_vsync = true;
  ASSERT_TRUE(app_open_window(&options));
  GLFWwindow* w = g_qv_window.window;
  ASSERT_NE(w, nullptr);
  int width = 0, height = 0;
  glfwGetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_EQ(window_title(glfwGetX11Display(), glfwGetX11Window(w)), "Lurrow");
  EXPECT_FALSE(qv_window_should_close());
  qv_engine_request_quit();
  EXPECT_TRUE(qv_window_should_close());
  EXPECT_TRUE(glfwWindowShouldClose(w));
  app_close_window();
  EXPECT_EQ(g_qv_window.window, nullptr);
}

}  // namespace
