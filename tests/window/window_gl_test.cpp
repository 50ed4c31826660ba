// The real window on the test display (Xvfb with GLFW, Wine with Win32):
// creation with a 3.3 core context whose entry points the loader finds, the
// title the window system sees, size refresh by polling, vsync modes,
// pre-swap hooks on a real swap, the close flag, full-screen, and events that
// travel through the window system into the callbacks.
#include <glad/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/log/log.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_internal.h"
#include "tests/support/window_probe.h"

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

// Polls until `done` holds or about two seconds pass (window systems answer
// asynchronously).
template <typename F>
bool poll_until(F done) {
  for (int i = 0; i < 200; ++i) {
    qv_window_poll_events();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

TEST_F(WindowGlTest, OpensWithTheRecordSizeDefaultTitleAndA33CoreContext) {
  ASSERT_TRUE(qv_window_init());
  ASSERT_NE(g_qv_window.window, nullptr);
  EXPECT_TRUE(probe_context_current());
  ProbeWindow w = probe_engine_window();
  int width = 0, height = 0;
  ASSERT_TRUE(probe_client_size(w, &width, &height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 360);
  EXPECT_EQ(probe_title(w), "Quorvane");
  EXPECT_TRUE(probe_resizable());
  EXPECT_EQ(g_qv_window.scale, 1.0f);  // the test display has no pixel scaling
  EXPECT_EQ(g_qv_window.framebuffer_width, 640u);
  EXPECT_EQ(g_qv_window.framebuffer_height, 360u);
  EXPECT_EQ(g_qv_window.windowed_width, 640);
  EXPECT_EQ(g_qv_window.windowed_height, 360);

  // The loader finds the context's entry points through the window: Mesa
  // hands out its newest core version for a 3.3 request.
  EXPECT_EQ(qv_window_gl_proc_address(nullptr), nullptr);
  ASSERT_NE(gladLoadGL(qv_window_gl_proc_address), 0);
  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_TRUE(cap.lines.empty());

  qv_window_shutdown();
  EXPECT_EQ(g_qv_window.window, nullptr);
  EXPECT_EQ(qv_window_gl_proc_address("glClear"), nullptr);
  EXPECT_FALSE(qv_window_should_close());
}

TEST_F(WindowGlTest, TitleFromTheRecordAndTheGameSize) {
  g_qv_window.title = "Lurrow — тест";
  g_qv_window.width = 1280;
  g_qv_window.height = 720;
  g_qv_window.resizable = false;
  ASSERT_TRUE(qv_window_init());
  ProbeWindow w = probe_engine_window();
  int width = 0, height = 0;
  ASSERT_TRUE(probe_client_size(w, &width, &height));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_EQ(probe_title(w), "Lurrow — тест");
  EXPECT_FALSE(probe_resizable());
}

TEST_F(WindowGlTest, PollingPicksUpANewSize) {
  ASSERT_TRUE(qv_window_init());
  probe_set_size(800, 500);
  EXPECT_TRUE(poll_until([] { return g_qv_window.width == 800 && g_qv_window.height == 500; }));
  EXPECT_EQ(g_qv_window.framebuffer_width, 800u);
  EXPECT_EQ(g_qv_window.framebuffer_height, 500u);
}

TEST_F(WindowGlTest, FullScreenAndBack) {
  ASSERT_TRUE(qv_window_init());
  int mode_w = 0, mode_h = 0;
  ASSERT_TRUE(probe_primary_mode(&mode_w, &mode_h));
  qv_window_set_fullscreen(true);
  EXPECT_TRUE(probe_fullscreen());
  EXPECT_TRUE(poll_until([&] { return g_qv_window.width == (uint32_t)mode_w; }));
  EXPECT_EQ(g_qv_window.height, (uint32_t)mode_h);
  EXPECT_EQ(g_qv_window.windowed_width, 640);
  EXPECT_EQ(g_qv_window.windowed_height, 360);
  qv_window_set_fullscreen(true);  // already: nothing
  qv_window_set_fullscreen(false);
  EXPECT_FALSE(probe_fullscreen());
  EXPECT_TRUE(poll_until([] { return g_qv_window.width == 640 && g_qv_window.height == 360; }));
  qv_window_set_fullscreen(false);  // already: nothing
}

// The interval the window system reports, where it has a query.
void expect_swap_interval(int expected) {
  int got = probe_swap_interval();
  if (got != kProbeUnknown) {
    EXPECT_EQ(got, expected);
  }
}

TEST_F(WindowGlTest, VsyncModesAndAdaptiveFallback) {
  ASSERT_TRUE(qv_window_init());
  bool tear = probe_tear_control();
  qv_window_set_vsync(QV_VSYNC_OFF);
  expect_swap_interval(0);
  qv_window_set_vsync(QV_VSYNC_ON);
  expect_swap_interval(1);
  EXPECT_TRUE(cap.lines.empty());
  qv_window_set_vsync(QV_VSYNC_OFF);
  qv_window_set_vsync(QV_VSYNC_ADAPTIVE);
  qv_window_set_vsync(QV_VSYNC_ADAPTIVE);
  if (tear) {
    EXPECT_TRUE(cap.lines.empty());
    expect_swap_interval(-1);
  } else {
    const std::string line = "INFO [window] adaptive vsync not supported, falling back to vsync on";
    EXPECT_EQ(cap.lines, (std::vector<std::string>{line, line}));  // once per call
    expect_swap_interval(1);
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
  probe_send_close(probe_engine_window());
  EXPECT_TRUE(poll_until([] { return qv_window_should_close(); }));
  EXPECT_NE(g_qv_window.window, nullptr);  // closing is the game's to do
}

// Events sent to the window travel through the window system's event
// processing into the callbacks and the queues, and the next input frame
// sees them.
TEST_F(WindowGlTest, EventsReachTheInputStateThroughTheCallbacks) {
  ASSERT_TRUE(qv_window_init());
  qv_input_init();
  ProbeWindow w = probe_engine_window();
  probe_send_escape(w);
  probe_send_wheel_away(w);
  probe_send_move(w, 30, 40);
  ASSERT_TRUE(poll_until([] { return qv_window_event_queues()->scroll_count > 0; }));
  qv_input_begin_frame();
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_ESCAPE));
  const qv_pointer* p = qv_input_primary_pointer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 30.0f);
  EXPECT_EQ(p->y, 40.0f);
  EXPECT_LT(p->scroll_y, 0.0f);

  probe_send_focus_out(w);
  ASSERT_TRUE(poll_until([] { return g_qv_window.focus_lost; }));
  qv_input_begin_frame();
  EXPECT_TRUE(qv_input_key_released(QV_KEY_ESCAPE));
  EXPECT_TRUE(qv_input_pointers()[0].ended);
}

// A driver without OpenGL 3.3 is a start-up failure: one line saying why
// ("GLFW: glfwCreateWindow() failed"; on Windows the WGL line naming the
// version the driver offers, which scripts/windows.sh reads from the game),
// and no window. Mesa is told to offer 3.0 from the start of the process, by
// a test entry of its own (tests/window/CMakeLists.txt): it reads its
// environment once, when the driver loads (and Wine hands a Windows child
// none of the Win32 environment's changes for Mesa to see).
TEST(WindowStartTest, NoCoreContextIsAStartUpFailure) {
  const char* offered = getenv("MESA_GL_VERSION_OVERRIDE");
  if (!offered || strcmp(offered, "3.0") != 0)
    GTEST_SKIP() << "runs as window_gl_tests.no_core_context, with MESA_GL_VERSION_OVERRIDE=3.0";
  Capture cap;
  qv_log_add_sink(capture_sink, &cap);
  g_qv_window.width = 320;
  g_qv_window.height = 200;
  EXPECT_FALSE(qv_window_init());
  qv_log_remove_sink(capture_sink, &cap);
  EXPECT_EQ(g_qv_window.window, nullptr);
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].rfind("ERROR [window] ", 0), 0u) << cap.lines[0];
  g_qv_window.width = g_qv_window.height = 0;
}

}  // namespace
