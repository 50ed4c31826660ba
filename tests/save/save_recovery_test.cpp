// Damaged and odd files in the save folder: every case keeps the damaged
// file, never lets a worse file replace a good backup, and never traps the
// player (no hang on a FIFO, no new game beside a loadable backup).
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "tests/save/save_fixture.h"
#include "tests/save/save_platform.h"
#include "tests/support/special_output.h"
#include "tests/support/watchdog.h"

namespace save_test {
namespace {

void make_fifo(const std::string& path) { ASSERT_TRUE(SpecialOutput::make_bare_fifo(path)) << path; }

bool is_fifo(const std::string& path) { return SpecialOutput::is_fifo(path); }

const std::string kGoodBackup = make_save(5, features_with(11, 12, 13, 14));

// >>missing and unreadable primaries
TEST_F(SaveTest, MissingPrimaryWithAGoodBackupRecoversIt) {
  write_file(backup(), kGoodBackup);
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_STREQ(report.message, "primary missing; recovered from backup");
  // A rollback to the backup is never silent.
  EXPECT_EQ(warnings(), std::vector<std::string>{"game_save: primary missing; recovered from backup"});
  EXPECT_EQ(g_docs[1].value, 12);
  EXPECT_EQ(seq_on_disk(), 6);
  EXPECT_EQ(read_file(backup()), read_file(primary()));

  // Without a backup it is still a new game, and nothing is logged about it.
  clear_root();
  lines.clear();
  start();
  report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_NEW_GAME);
  EXPECT_TRUE(warnings().empty());
}

// A FIFO or a folder at a save name: start-up neither hangs nor ignores the
// backup; the odd entry is moved aside like any unusable primary.
TEST_F(SaveTest, NonRegularEntriesAtSaveNamesAreMovedAsideWithoutBlocking) {
  struct Case {
    const char* what;
    bool fifo;  // else a folder
    bool with_backup;
    int state;
    const char* message;
  };
  const Case cases[] = {
      {"FIFO, good backup", true, true, GAME_SAVE_LOAD_RECOVERED, "primary unreadable; recovered from backup"},
      {"folder, good backup", false, true, GAME_SAVE_LOAD_RECOVERED, "primary unreadable; recovered from backup"},
      {"FIFO, no backup", true, false, GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE, "save unreadable; set aside; new save started"},
      {"folder, no backup", false, false, GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE,
       "save unreadable; set aside; new save started"},
  };
  // An open that waits on a FIFO would hang here: end the process instead.
  TestWatchdog watchdog(30, "start-up beside a FIFO");
  // FIFOs are POSIX only; the folder cases hold everywhere.
  const bool fifos = SpecialOutput::supported();
  for (const Case& c : cases) {
    if (c.fifo && !fifos) continue;
    SCOPED_TRACE(c.what);
    clear_root();
    std::filesystem::create_directories(root);
    if (c.fifo) make_fifo(primary());
    else std::filesystem::create_directories(primary() + "/inside");
    if (c.with_backup) write_file(backup(), kGoodBackup);
    lines.clear();
    start();
    game_save_load_report report = load();
    EXPECT_EQ(report.state, c.state);
    EXPECT_STREQ(report.message, c.message);
    EXPECT_FALSE(game_save_writes_held());
    EXPECT_EQ(g_docs[1].value, c.with_backup ? 12 : 100);
    // The entry itself is kept under the quarantine name; a real save replaces it.
    if (c.fifo) EXPECT_TRUE(is_fifo(path("autosave.corrupt")));
    else EXPECT_TRUE(exists(path("autosave.corrupt") + "/inside"));
    EXPECT_EQ(seq_on_disk(), c.with_backup ? 6 : 1);
    EXPECT_TRUE(contains(warnings().front(), "(storage file is not a regular file)")) << warnings().front();
  }

  // A FIFO at the backup's name is refused at once too, and kept aside.
  if (!fifos) return;
  clear_root();
  std::filesystem::create_directories(root);
  make_fifo(backup());
  lines.clear();
  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_NEW_GAME);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"game_save: backup unusable (storage file is not a regular file)",
                                                  "game_save: the unusable backup was moved to quarantine (" +
                                                      path("autosave.corrupt") + ")"}));
  EXPECT_TRUE(is_fifo(path("autosave.corrupt")));
  EXPECT_TRUE(game_storage_exists("autosave"));
  std::filesystem::remove(primary());
  make_fifo(primary());
  EXPECT_FALSE(game_storage_exists("autosave"));
}

// >>newer and malformed versions
TEST_F(SaveTest, NewerPrimaryBesideAGoodBackupRecoversTheBackup) {
  const std::string newer = make_save(3, R"("items":{"value":1,"v":2})");
  write_file(primary(), newer);
  write_file(backup(), kGoodBackup);
  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_STREQ(report.message, "save is newer than this build; set aside; recovered from backup");
  EXPECT_EQ(g_docs[1].value, 12);
  EXPECT_EQ(read_file(path("autosave.corrupt")), newer);
  EXPECT_EQ(seq_on_disk(), 6);

  // A backup that is newer too does not count: a new game as before, with
  // both files kept aside (the backup first).
  write_file(primary(), newer);
  write_file(backup(), newer + " ");
  start();
  report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_NEWER_SET_ASIDE);
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), newer + " ");
  EXPECT_EQ(read_file(path("autosave.corrupt-2")), newer);
  EXPECT_FALSE(exists(backup()));
}

TEST_F(SaveTest, MalformedVersionsAreCorruptNotNewer) {
  struct Case {
    const char* what;
    std::string fragment_v;
  };
  const Case cases[] = {
      {"negative", "-1"}, {"zero", "0"}, {"a string", "\"true\""}, {"an array", "[2]"},
      {"not integral", "1.5"}, {"a bool", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_root();
    write_file(primary(), make_save(3, R"("settings":{"value":1,"v":1},"items":{"value":7,"v":)" + c.fragment_v +
                                           R"(},"gameplay_boxes":{"value":3,"v":1},"game":{"value":4,"v":1})"));
    start();
    testing::internal::CaptureStderr();
    game_save_load_report report = load();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
    ASSERT_EQ(report.failed_count, 1);
    EXPECT_STREQ(report.failed_names[0], "items");
    EXPECT_TRUE(contains(err, "game_save: fragment 'items' failed to load, reset to defaults (invalid fragment version)\n"));
    EXPECT_EQ(g_docs[0].value, 1);
  }
  // A save_version or format that is not an integral number is invalid, not newer.
  const std::string head = R"("saved_at":1,"app":"game-lurrow","build":"0",)";
  for (const char* meta : {R"("format":1,"save_version":3.5,)", R"("format":1.5,"save_version":3,)"}) {
    SCOPED_TRACE(meta);
    clear_root();
    write_file(primary(), make_save(3, features_with(1, 2, 3, 4), std::string(meta) + head));
    write_file(backup(), kGoodBackup);
    start();
    EXPECT_EQ(load().state, GAME_SAVE_LOAD_RECOVERED);
  }
}

// >>fragments reset on load
// A primary that loses a fragment never becomes the backup: it is kept as a
// quarantine copy, and the backup supplies the fragment where it holds it.
TEST_F(SaveTest, APrimaryWithAResetFragmentNeverReplacesTheBackup) {
  const std::string damaged = make_save(9, R"("settings":{"value":1,"v":1},"items":{"value":"5","v":1},)"
                                           R"("gameplay_boxes":{"value":3,"v":1},"game":{"value":4,"v":1})");
  write_file(primary(), damaged);
  write_file(backup(), kGoodBackup);
  start();
  testing::internal::CaptureStderr();
  game_save_load_report report = load();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(report.failed_count, 0);
  EXPECT_EQ(g_docs[1].value, 12);  // from the backup
  EXPECT_EQ(g_docs[0].value, 1);   // the rest from the primary
  EXPECT_EQ(g_docs[2].value, 3);
  EXPECT_EQ(game_save_last_save_seq(), 9);
  EXPECT_EQ(warnings(), std::vector<std::string>{"game_save: fragment 'items' taken from the backup"});
  EXPECT_EQ(read_file(path("autosave.corrupt")), damaged);
  EXPECT_EQ(read_file(backup()), kGoodBackup);
  EXPECT_TRUE(game_save_is_dirty());
  tick_until(now_ms + 2500);
  EXPECT_EQ(seq_on_disk(), 10);
  EXPECT_EQ(read_file(backup()), kGoodBackup);

  // A backup without the fragment cannot help: it stays reset, and the
  // backup is still not replaced.
  const std::string partial_backup = make_save(5, R"("settings":{"value":21,"v":1},"game":{"value":24,"v":1})");
  write_file(primary(), damaged);
  write_file(backup(), partial_backup);
  start();
  testing::internal::CaptureStderr();
  report = load();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(report.failed_count, 1);
  EXPECT_STREQ(report.failed_names[0], "items");
  EXPECT_EQ(g_docs[1].value, 0);
  EXPECT_EQ(g_docs[0].value, 1);
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), damaged);
  EXPECT_EQ(read_file(backup()), partial_backup);
}

// >>permissions
// A permission error is permanent: it is reported at once, not waited for
// as if another program held the file.
// (The classification of the error numbers is the platform layer's, tested
// there; POSIX permissions are set in save_platform_posix.cpp.)
TEST_F(SaveTest, PermissionErrorsFailAtOnce) {
  // Permissions bind an unprivileged user only: the write runs as one.
  std::filesystem::create_directories(root);
  write_file(primary(), "old");
  std::string why;
  if (!forbid_writes(root, &why)) GTEST_SKIP() << why;
  struct Ctx {
    SaveTest* test;
  } ctx = {this};
  EXPECT_TRUE(run_unprivileged(
      base,
      [](void* user) {
        SaveTest* t = static_cast<Ctx*>(user)->test;
        char msg[128] = "";
        EXPECT_FALSE(game_storage_write("autosave", "new", true, msg, sizeof msg));
        EXPECT_EQ(std::string(msg), "failed to open storage temp file for write " +
                                        os_error_suffix(save_platform().err_no_permission));
        EXPECT_EQ(read_file(t->primary()), "old");
      },
      &ctx));
  allow_writes(root);
}

}  // namespace
}  // namespace save_test
