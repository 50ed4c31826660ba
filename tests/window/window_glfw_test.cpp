// The GLFW backend's own rules: its side of the key table, and a machine
// without a display failing start-up with GLFW's line.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>

#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_glfw.h"

namespace {

// >>key table
TEST(KeyTableTest, EveryMappedKey) {
  struct Row {
    int glfw;
    int engine;
  };
  const Row rows[] = {
      {GLFW_KEY_A, QV_KEY_A},
      {GLFW_KEY_M, 12},
      {GLFW_KEY_Z, QV_KEY_Z},
      {GLFW_KEY_0, QV_KEY_0},
      {GLFW_KEY_5, 31},
      {GLFW_KEY_9, QV_KEY_9},
      {GLFW_KEY_UP, 36},
      {GLFW_KEY_DOWN, 37},
      {GLFW_KEY_LEFT, 38},
      {GLFW_KEY_RIGHT, 39},
      {GLFW_KEY_SPACE, 40},
      {GLFW_KEY_ENTER, 41},
      {GLFW_KEY_ESCAPE, 42},
      {GLFW_KEY_TAB, 43},
      {GLFW_KEY_BACKSPACE, 44},
      {GLFW_KEY_LEFT_SHIFT, 45},
      {GLFW_KEY_RIGHT_SHIFT, 46},
      {GLFW_KEY_LEFT_CONTROL, 47},
      {GLFW_KEY_RIGHT_CONTROL, 48},
      {GLFW_KEY_LEFT_ALT, 49},
      {GLFW_KEY_RIGHT_ALT, 50},
      {GLFW_KEY_F1, 51},
      {GLFW_KEY_F6, 56},
      {GLFW_KEY_F12, 62},
      {GLFW_KEY_DELETE, 63},
      {GLFW_KEY_INSERT, 64},
      {GLFW_KEY_HOME, 65},
      {GLFW_KEY_END, 66},
      {GLFW_KEY_PAGE_UP, 67},
      {GLFW_KEY_PAGE_DOWN, 68},
      // Not in the table.
      {GLFW_KEY_UNKNOWN, -1},
      {GLFW_KEY_KP_ENTER, -1},
      {GLFW_KEY_KP_0, -1},
      {GLFW_KEY_F13, -1},
      {GLFW_KEY_MENU, -1},
      {GLFW_KEY_LEFT_SUPER, -1},
      {GLFW_KEY_APOSTROPHE, -1},
  };
  for (const Row& r : rows) EXPECT_EQ(qv_window_key_from_glfw(r.glfw), r.engine) << "GLFW key " << r.glfw;
}

TEST(KeyTableTest, ExactlySixtyNineKeysMapOneToOne) {
  std::set<int> seen;
  int mapped = 0;
  for (int k = -1; k <= GLFW_KEY_LAST + 1; ++k) {
    int e = qv_window_key_from_glfw(k);
    if (e < 0) continue;
    ++mapped;
    EXPECT_LT(e, QV_KEY_COUNT);
    EXPECT_TRUE(seen.insert(e).second) << "engine key " << e << " mapped twice";
  }
  EXPECT_EQ(mapped, QV_KEY_COUNT);
}

// No display is a start-up failure the caller reports, not a crash: the
// line is logged and qv_window_init returns false (the child exits 1 then).
TEST(WindowDeathTest, NoDisplayFailsWithTheGlfwInitLine) {
  g_qv_window.width = 320;
  g_qv_window.height = 200;
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        bool ok = qv_window_init();
        fflush(stderr);
        _exit(ok || g_qv_window.window ? 3 : 1);
      },
      ::testing::ExitedWithCode(1), "ERROR \\[window\\] GLFW: glfwInit\\(\\) failed");
  g_qv_window.width = g_qv_window.height = 0;
}

}  // namespace
