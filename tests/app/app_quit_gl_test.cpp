// How a run of the game ends when something outside it goes wrong: a second
// copy started on the same save folder, saves failing until the quit. Real
// processes, real files. (The terminal closed and the display gone are
// POSIX's: app_quit_posix_gl_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/app_quit.h"

namespace {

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
  quit_game(&first);
  e = first.wait(20.0);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0) << first.err();
  EXPECT_TRUE(read_file(primary()) == before);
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
  qv_platform_sleep_ms(3500);  // at least one autosave fails
  quit_game(&child);
  ChildExit e = child.wait(20.0);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 1);
  std::string err = child.err();
  EXPECT_NE(err.find("WARN game_save: save failed ("), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR game_save: quitting with unsaved progress ("), std::string::npos) << err;
}

}  // namespace
