// The lurrow executable on the test display: the window it opens, and the
// quit paths (SIGTERM, SIGINT, the window manager's close) that end the loop
// after the current frame and shut down in order with exit status 0. Also
// the shell's window step in-process.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/window/window.h"
#include "tests/app/temp_game_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/window_probe.h"

namespace {

const char* const kInitLine = "INFO [core] Quorvane Engine 0.1.0 initializing: app='Lurrow'\n";
const char* const kShutdownLine = "INFO [core] Quorvane Engine shutting down\n";
const char* const kNoConsoleSignal =
    "this system does not deliver a console interrupt to a child (Wine 8 refuses GenerateConsoleCtrlEvent); "
    "scripts/windows.sh sends the game a real Ctrl+C";

// The game's window as the window system sees it, once it is shown.
struct SeenWindow {
  ProbeWindow id = 0;
  int width = 0, height = 0;
};

class LurrowGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game saves while it runs: into the test's folder, never the user's.
    qv_platform_set_env("GAME_STORAGE_ROOT", dir.save_root().c_str());
  }
  void TearDown() override { qv_platform_set_env("GAME_STORAGE_ROOT", nullptr); }
  // Starts the game, waits for its window and returns what the server sees.
  SeenWindow start(ChildProcess* child, const std::vector<std::string>& args) {
    EXPECT_TRUE(child->start(LURROW_EXE, args));
    SeenWindow w;
    w.id = probe_find_window("Lurrow", 20.0);
    EXPECT_NE(w.id, 0u) << "no window titled Lurrow; stderr: " << child->err();
    if (w.id) probe_client_size(w.id, &w.width, &w.height);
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
  // The quit signal, or a skip where the system cannot deliver one.
  static bool quit_by(ChildProcess* child, int sig) {
    if (child->send(sig)) return true;
    child->kill();
    return false;
  }
  TempGameDir dir;
};

TEST_F(LurrowGlTest, OpensA1280x720WindowAndSigtermShutsDownInOrder) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--no-vsync"});
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 720);
  qv_platform_sleep_ms(200);  // let the loop run some frames
  if (!quit_by(&child, SIGTERM)) GTEST_SKIP() << kNoConsoleSignal;
  expect_orderly_exit(&child);
}

TEST_F(LurrowGlTest, SigintWithARequestedWindowSize) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--window-size", "800x600", "--no-vsync"});
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  if (!quit_by(&child, SIGINT)) GTEST_SKIP() << kNoConsoleSignal;
  expect_orderly_exit(&child);
}

TEST_F(LurrowGlTest, ClosingTheWindowEndsTheGame) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--no-vsync"});
  ASSERT_NE(w.id, 0u);
  probe_send_close(w.id);
  expect_orderly_exit(&child);
}

// Minimised, the window has no drawing area for a while: the game goes on
// without a complaint, and draws its whole size again once restored.
TEST_F(LurrowGlTest, AMinimisedWindowGoesOnAndComesBack) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--no-vsync"});
  ASSERT_NE(w.id, 0u);
  qv_platform_sleep_ms(500);
  if (!probe_minimise(w.id)) {
    probe_send_close(w.id);
    child.wait(20.0);
    GTEST_SKIP() << "the test display has no window manager to minimise a window";
  }
  qv_platform_sleep_ms(1500);  // frames with a 0 x 0 drawing area
  EXPECT_FALSE(child.wait(0.0).exited) << child.err();
  probe_restore(w.id);
  qv_platform_sleep_ms(500);
  int width = 0, height = 0;
  EXPECT_TRUE(probe_client_size(w.id, &width, &height));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  probe_send_close(w.id);
  expect_orderly_exit(&child);
}

TEST_F(LurrowGlTest, LogLevelAppliesBeforeTheEngineStarts) {
  ChildProcess child;
  SeenWindow w = start(&child, {"--log-level", "warn", "--no-vsync"});
  ASSERT_NE(w.id, 0u);
  probe_send_close(w.id);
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
  ProbeWindow w = probe_engine_window();
  ASSERT_NE(w, 0u);
  int width = 0, height = 0;
  ASSERT_TRUE(probe_client_size(w, &width, &height));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_EQ(probe_title(w), "Lurrow");
  EXPECT_FALSE(qv_window_should_close());
  qv_engine_request_quit();
  EXPECT_TRUE(qv_window_should_close());
  app_close_window();
  EXPECT_EQ(g_qv_window.window, nullptr);
}

}  // namespace
