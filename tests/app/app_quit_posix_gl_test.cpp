// How a run of the game ends when its terminal or its display goes away
// under it: signals and X servers, POSIX's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/app/app_quit.h"

namespace {

// The terminal the game was started from is closed: a quit like any other,
// in order and with the quit save.
TEST_F(LurrowQuitTest, SighupEndsTheGameInOrder) {
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync"}));
  ASSERT_TRUE(wait_until_started(child)) << child.err();
  child.send(SIGHUP);
  ChildExit e = child.wait(20.0);
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 0) << child.err();
  EXPECT_NE(child.out().find("INFO [core] Quorvane Engine shutting down\n"), std::string::npos) << child.out();
}

// >>a lost display
// An X server of the test's own, so that it can go away under the game.
struct OwnDisplay {
  pid_t pid = -1;
  std::string name;
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
             (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The server writes the number and its newline in two writes, and ends
    // itself if the second finds the pipe closed: read up to the newline.
    char buf[32] = {};
    size_t n = 0;
    while (n < sizeof buf - 1 && (n == 0 || buf[n - 1] != '\n')) {
      ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - n);
      if (got <= 0) break;
      n += (size_t)got;
    }
    close(fds[0]);
    if (n == 0 || buf[n - 1] != '\n') return false;
    char display_name[32];
    snprintf(display_name, sizeof display_name, ":%d", atoi(buf));
    name = display_name;
    return true;
  }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~OwnDisplay() { stop(); }
};

// The display goes away while the game runs (the X server ends, a remote
// session drops): nothing of the window can be used any more, but the
// progress since the last autosave is written before the process ends.
TEST_F(LurrowQuitTest, ALostDisplayStillSavesTheProgress) {
  OwnDisplay display;
  ASSERT_TRUE(display.start());
  const char* old_display = getenv("DISPLAY");
  std::string saved_display = old_display ? old_display : "";
  setenv("DISPLAY", display.name.c_str(), 1);
  ChildProcess child;
  bool started = child.start(LURROW_EXE, {"--no-vsync"});
  setenv("DISPLAY", saved_display.c_str(), 1);
  ASSERT_TRUE(started);
  ASSERT_TRUE(wait_until_started(child)) << child.err();
  // Right after an autosave the next one is two seconds away, and play
  // changes the game every frame: whatever reaches the disk after the
  // display is gone is the save made for the loss.
  long long seq = save_seq(primary());
  for (int i = 0; i < 1000 && save_seq(primary()) == seq; ++i) usleep(10000);
  long long after_autosave = save_seq(primary());
  ASSERT_GT(after_autosave, seq);
  usleep(300000);
  display.stop();
  ChildExit e = child.wait(20.0);
  ASSERT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(child.err().find("ERROR [window] the connection to the display was lost; the program ends\n"),
            std::string::npos)
      << child.err();
  EXPECT_EQ(save_seq(primary()), after_autosave + 1);
}

}  // namespace
