// The GLFW window's start-up failure on the test display: a driver without
// OpenGL 3.3 (Mesa told to offer 3.0) gives GLFW's line and no window.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include "engine/window/window.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GlfwWindowStartTest, NoCoreContextIsAStartUpFailure) {
  ScopedEnv old_driver("MESA_GL_VERSION_OVERRIDE", "3.0");
  g_qv_window.width = 320;
  g_qv_window.height = 200;
  EXPECT_EXIT(
      {
        bool ok = qv_window_init();
        fflush(stderr);
        _exit(ok || g_qv_window.window ? 3 : 1);
      },
      ::testing::ExitedWithCode(1), "ERROR \\[window\\] GLFW: glfwCreateWindow\\(\\) failed");
  g_qv_window.width = g_qv_window.height = 0;
}

}  // namespace
