// How a run of the game ends when something outside it goes wrong: a second
// copy started on the same save folder, the terminal closed under it, the
// display gone, saves failing until the quit. Real processes, real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/child_process.h"
#include "tests/app/temp_game_dir.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long long save_seq(const std::string& path) {
  std::string text = read_file(path);
  size_t at = text.find("\"save_seq\":");
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + 11));
}

// The game has built its state (and so holds the save folder) once it asks
// for the music pack.
bool wait_until_started(const ChildProcess& child) { return child.wait_for_output("music.qvpack", 30.0); }

class LurrowQuitTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("GAME_STORAGE_ROOT", dir.save_root().c_str(), 1); }
  void TearDown() override { unsetenv("GAME_STORAGE_ROOT"); }
  std::string primary() const { return dir.save_root() + "/autosave.json"; }
  TempGameDir dir;
};

// A second click on the launcher: the second copy plays on what the first
// saved, says in the window and the log that it does not save, writes
// nothing, and ends with status 1 since its progress is not kept. The
// first copy is never disturbed.
TEST_F(LurrowQuitTest, ASecondCopyOnTheSameSaveFolderNeverWrites) {
  {
    ChildProcess once;
    ASSERT_TRUE(once.start(LURROW_EXE, {"--no-vsync", "--capture", dir.root() + "/first.ppm"}));
    ASSERT_EQ(once.wait(60.0).code, 0) << once.err();
  }
  // The first copy plays without autosave, so that once it has started
  // (and written the new game an unfinished tutorial starts over with) any
  // change of the file could only come from the second.
  ChildProcess first;
  ASSERT_TRUE(first.start(LURROW_EXE, {"--no-vsync", "--disable-autosave"}));
  ASSERT_TRUE(wait_until_started(first)) << first.err();
  const std::string before = read_file(primary());
  ASSERT_FALSE(before.empty());

  ChildProcess second;
  const std::string image = dir.root() + "/second.ppm";
  ASSERT_TRUE(second.start(LURROW_EXE, {"--no-vsync", "--capture", image}));
  ChildExit e = second.wait(60.0);
  ASSERT_TRUE(e.exited) << second.err();
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(second.err().find("WARN game_save: another running copy of the game uses the save folder " +
                              dir.save_root() + "; this copy does not save\n"),
            std::string::npos)
      << second.err();
  EXPECT_NE(second.err().find("ERROR game_save: quitting with unsaved progress (another running copy of the game uses "
                              "the save folder)\n"),
            std::string::npos)
      << second.err();
  EXPECT_TRUE(read_file(primary()) == before) << "the second copy wrote the save";
  EXPECT_EQ(read_file(image).substr(0, 3), "P6\n");
  first.send(SIGTERM);
  e = first.wait(20.0);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0) << first.err();
  EXPECT_TRUE(read_file(primary()) == before);
}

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

// Saves that keep failing until the quit: the quit says so and the exit
// status tells a script that progress was lost.
TEST_F(LurrowQuitTest, ProgressLeftUnsavedAtQuitExitsWithOne) {
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync"}));
  ASSERT_TRUE(wait_until_started(child)) << child.err();
  // The save folder is replaced by a plain file under the running game.
  std::filesystem::rename(dir.save_root(), dir.save_root() + ".away");
  { std::ofstream(dir.save_root()) << "in the way"; }
  usleep(3500000);  // at least one autosave fails
  child.send(SIGTERM);
  ChildExit e = child.wait(20.0);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 1);
  std::string err = child.err();
  EXPECT_NE(err.find("WARN game_save: save failed ("), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR game_save: quitting with unsaved progress ("), std::string::npos) << err;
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
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return false;
    name = ":" + std::to_string(atoi(buf));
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
