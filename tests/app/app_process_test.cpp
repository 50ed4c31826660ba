// The lurrow executable refuses bad command lines before starting anything:
// exit status 2, the refusal text and a line break on standard error, nothing
// on standard output. No display is needed: nothing opens a window.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/app/temp_game_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/window_probe.h"

namespace {

TEST(LurrowProcessTest, RefusedCommandLinesExitTwoWithTheirText) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"--window-size", "800x"}, "invalid --window-size, expected WIDTHxHEIGHT"},
      {{"--window-size"}, "invalid --window-size, expected WIDTHxHEIGHT"},
      {{"--log-level", "INFO"}, "invalid --log-level, expected info|warn|error|none"},
      {{"--capture"}, "option value is missing or too long"},
      {{"--save-root", std::string(260, 's')}, "option value is missing or too long"},
      {{"--no-vsync", "--devapi"}, "--devapi requires GAME_DEVAPI_ENABLED=ON"},
      {{"--bogus"}, "unknown command-line option"},
      {{"--input-script", "/nonexistent/play.txt"}, "input script: cannot open /nonexistent/play.txt"},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    ASSERT_TRUE(child.start(LURROW_EXE, c.args));
    ChildExit e = child.wait(20.0);
    ASSERT_TRUE(e.exited) << c.text;
    EXPECT_EQ(e.code, 2) << c.text;
    EXPECT_EQ(child.err(), c.text + "\n");
    EXPECT_EQ(child.out(), "") << c.text;  // the engine never started
  }
}

// Without a display the game cannot open its window: a start-up failure with
// the window's error line and status 1, not an abort.
TEST(LurrowProcessTest, NoDisplayExitsOneWithTheWindowError) {
  if (!probe_display_can_be_missing()) GTEST_SKIP() << "Windows has no display to take away: its desktop is always there";
  ChildOptions no_display;
  no_display.env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--log-level", "error"}, no_display));
  ChildExit e = child.wait(20.0);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(child.err().find("ERROR [window] GLFW: glfwInit() failed\n"), std::string::npos) << child.err();
}

TEST(LurrowProcessTest, BadInputScriptLineExitsTwoNamingTheLine) {
  TempGameDir dir;
  std::string script = dir.root() + "/play.txt";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("10 click 100 100\n20 clik 5 5\n", f);
  fclose(f);
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--input-script", script}));
  ChildExit e = child.wait(20.0);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 2);
  EXPECT_EQ(child.err(), "input script line 2: unknown entry \"clik\"\n");
  EXPECT_EQ(child.out(), "");
}

}  // namespace
