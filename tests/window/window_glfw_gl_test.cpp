// The GLFW window's start-up failure on the test display: a driver without
// OpenGL 3.3 gives GLFW's line and no window. Mesa is told to offer 3.0 from
// the start of the process, by a test entry of its own
// (tests/window/CMakeLists.txt): it reads its environment once, when the
// driver loads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/window/window.h"

namespace {

TEST(GlfwWindowStartTest, NoCoreContextIsAStartUpFailure) {
  const char* offered = getenv("MESA_GL_VERSION_OVERRIDE");
  if (!offered || strcmp(offered, "3.0") != 0)
    GTEST_SKIP() << "runs as window_gl_tests.no_core_context, with MESA_GL_VERSION_OVERRIDE=3.0";
  std::vector<std::string> lines;
  qv_log_sink_fn sink = [](int level, const char* tag, const char* message, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(qv_log_level_name(level)) + " [" + tag +
                                                            "] " + message);
  };
  qv_log_add_sink(sink, &lines);
  g_qv_window.width = 320;
  g_qv_window.height = 200;
  EXPECT_FALSE(qv_window_init());
  qv_log_remove_sink(sink, &lines);
  EXPECT_EQ(g_qv_window.window, nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"ERROR [window] GLFW: glfwCreateWindow() failed"});
  g_qv_window.width = g_qv_window.height = 0;
}

}  // namespace
