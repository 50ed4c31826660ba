// The save folder as players really have it: a second copy of the game on
// it, temporaries left by a crash or another program, saves that are links
// into a synced folder, a save root that is a link to nothing, and a folder
// that cannot be searched. Each case on real files.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "tests/save/save_fixture.h"
#include "tests/support/temp_dir.h"

namespace save_test {
namespace {

namespace fs = std::filesystem;

bool is_link(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(test_fs_path(path), ec));
}

const std::string kSave = make_save(7, features_with(1, 2, 3, 4));

// >>a second copy
// Another copy of the game holds the folder (here: the same lock taken
// through another open of the lock file, which the OS refuses just as it
// refuses another process). This copy loads the save and plays, writes
// nothing at all, and says why.
TEST_F(SaveTest, ASecondCopyLoadsButNeverWrites) {
  write_file(primary(), kSave);
  write_file(backup(), "{\"damaged backup");
  qv_file_lock other = {};
  ASSERT_EQ(qv_platform_lock_file(path("game-lurrow.lock").c_str(), &other, nullptr), QV_LOCK_TAKEN);

  start();
  game_save_load_report report = load();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(g_docs[1].value, 2);
  EXPECT_EQ(game_save_notice(), GAME_SAVE_NOTICE_OTHER_COPY);
  ASSERT_FALSE(warnings().empty());
  EXPECT_EQ(warnings()[0], "game_save: another running copy of the game uses the save folder " + root +
                               "; this copy does not save");

  g_docs[1].value = 999;
  game_save_mark_dirty();
  now_ms += 60000;
  game_save_tick();
  char msg[GAME_SAVE_REASON_CAP] = "";
  EXPECT_FALSE(game_save_save_now(msg, sizeof msg, true));
  EXPECT_STREQ(msg, "another running copy of the game uses the save folder");
  EXPECT_FALSE(game_save_shutdown(false));
  started = false;
  EXPECT_EQ(read_file(primary()), kSave);
  EXPECT_EQ(read_file(backup()), "{\"damaged backup");
  EXPECT_EQ(list_dir(root), (std::vector<std::string>{"autosave.bak", "autosave.json", "game-lurrow.lock"}));

  // Unusable files are not moved aside by a copy that does not own the folder.
  write_file(primary(), "{\"damaged");
  start();
  report = load();
  EXPECT_EQ(g_docs[1].value, 100);  // a new game in memory
  EXPECT_EQ(read_file(primary()), "{\"damaged");
  EXPECT_FALSE(exists(path("autosave.corrupt")));
  game_save_shutdown(true);
  started = false;

  // A run that reads no save (a fresh state) claims the folder too: its New
  // Game is not written beside the other copy.
  start();
  game_save_claim_folder();
  game_save_reset_documents();
  char reason[GAME_SAVE_REASON_CAP] = "";
  game_save_new_game_result ng = game_save_new_game(nullptr, reason, sizeof reason);
  EXPECT_TRUE(ng.applied);
  EXPECT_FALSE(ng.saved);
  EXPECT_EQ(game_save_notice(), GAME_SAVE_NOTICE_OTHER_COPY);
  EXPECT_EQ(read_file(primary()), "{\"damaged");
  game_save_shutdown(true);
  started = false;

  // Once the other copy has ended, the next start owns the folder again.
  qv_platform_unlock_file(&other);
  write_file(primary(), kSave);
  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(game_save_notice(), GAME_SAVE_NOTICE_NONE);
  g_docs[1].value = 55;
  game_save_mark_dirty();
  EXPECT_TRUE(game_save_save_now(msg, sizeof msg, true)) << msg;
  EXPECT_EQ(seq_on_disk(), 8);
}

// >>temporaries
// Temporaries get unique names created exclusively, so whatever sits at the
// old fixed names (a folder, a file another program keeps) never stops a save.
TEST_F(SaveTest, StaleTemporariesNeverBlockASave) {
  fs::create_directories(primary() + ".tmp/inside");
  fs::create_directories(backup() + ".tmp/inside");
  write_file(primary() + ".tmp." + std::to_string(qv_platform_process_id()) + ".0", "another program's bytes");
  char msg[128] = "";
  ASSERT_TRUE(game_storage_write("autosave", "new", false, msg, sizeof msg)) << msg;
  EXPECT_EQ(read_file(primary()), "new");
  ASSERT_TRUE(game_storage_commit_backup("autosave", nullptr, nullptr, msg, sizeof msg)) << msg;
  EXPECT_EQ(read_file(backup()), "new");
  EXPECT_EQ(read_file(primary() + ".tmp." + std::to_string(qv_platform_process_id()) + ".0"), "another program's bytes");
  EXPECT_TRUE(exists(primary() + ".tmp/inside"));
}

// A read-only file at the old temporary name (permissions bind only an
// unprivileged user, so this runs as one).
TEST_F(SaveTest, AReadOnlyFileAtTheOldTemporaryNameNeverBlocksASave) {
  write_file(primary(), "old");
  write_file(primary() + ".tmp", "read-only leftover");
  fs::permissions(test_fs_path(primary() + ".tmp"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Ctx {
    SaveTest* test;
  } ctx = {this};
  EXPECT_TRUE(run_unprivileged(
      base,
      [](void* user) {
        SaveTest* t = static_cast<Ctx*>(user)->test;
        char msg[128] = "";
        EXPECT_TRUE(game_storage_write("autosave", "new", false, msg, sizeof msg)) << msg;
        EXPECT_EQ(read_file(t->primary()), "new");
      },
      &ctx));
}

// At start-up, under the lock, temporaries of this program's own naming are
// stale (no other copy can be writing) and are removed; nothing else is.
TEST_F(SaveTest, StaleTemporariesOfOurNamingAreRemovedAtStartUp) {
  write_file(primary(), kSave);
  const std::vector<std::string> stale = {"autosave.json.tmp", "autosave.json.tmp.4242.0", "autosave.bak.tmp",
                                          "autosave.bak.tmp.17.3", "slot_2.json.tmp.1.2"};
  const std::vector<std::string> kept = {"autosave.json.tmp.x.1", "autosave.json.tmpfoo", "notes.txt",
                                         "autosave.json.tmp.1"};
  for (const std::string& name : stale) write_file(path(name.c_str()), "partial");
  for (const std::string& name : kept) write_file(path(name.c_str()), "keep me");
  fs::create_directories(path("autosave.json.tmp.9.9") + "/inside");  // a folder is nobody's temporary
  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  for (const std::string& name : stale) EXPECT_FALSE(exists(path(name.c_str()))) << name;
  for (const std::string& name : kept) EXPECT_EQ(read_file(path(name.c_str())), "keep me") << name;
  EXPECT_TRUE(exists(path("autosave.json.tmp.9.9") + "/inside"));
  int removed = 0;
  for (const LogLine& l : lines) removed += contains(l.text, "game_storage: removed a stale temporary file ");
  EXPECT_EQ(removed, (int)stale.size());
}

// >>links
// A save that is a link into another folder (a synced folder) is written
// through the link: the link stays, its target gets the new save, and the
// temporary lives beside the target.
TEST_F(SaveTest, LinkedSavesAreWrittenThroughTheirLinks) {
  std::string why;
  if (!links_supported(&why)) GTEST_SKIP() << why;
  const std::string synced = base + "/synced";
  fs::create_directories(synced);
  fs::create_directories(root);
  write_file(synced + "/lurrow.json", kSave);
  fs::create_symlink("../synced/lurrow.json", primary());
  fs::create_symlink(synced + "/lurrow.bak", backup());  // dangling until the first backup

  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_TRUE(is_link(backup()));
  EXPECT_EQ(read_file(synced + "/lurrow.bak"), kSave);
  g_docs[1].value = 77;
  game_save_mark_dirty();
  char msg[128] = "";
  ASSERT_TRUE(game_save_save_now(msg, sizeof msg, false)) << msg;
  EXPECT_TRUE(is_link(primary()));
  EXPECT_TRUE(contains(read_file(synced + "/lurrow.json"), "\"items\":{\"value\":77"));
  EXPECT_EQ(list_dir(synced), (std::vector<std::string>{"lurrow.bak", "lurrow.json"}));

  // A damaged save behind a link is kept as a quarantine copy; the link
  // stays and the recovered save goes to its target.
  write_file(synced + "/lurrow.json", "{\"damaged");
  start();
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_EQ(read_file(path("autosave.corrupt")), "{\"damaged");
  EXPECT_TRUE(is_link(primary()));
  EXPECT_TRUE(contains(read_file(synced + "/lurrow.json"), "\"items\":{\"value\":2"));
}

// A save root that is a link to a folder that does not exist: every save
// fails with a message that says so (the link's target is not invented).
TEST_F(SaveTest, ASaveRootLinkedToNothingSaysSo) {
  std::string why;
  if (!links_supported(&why)) GTEST_SKIP() << why;
  fs::create_symlink(base + "/unmounted/saves", root);
  char msg[GAME_SAVE_REASON_CAP] = "";
  EXPECT_FALSE(game_storage_write("autosave", "x", false, msg, sizeof msg));
  EXPECT_EQ(std::string(msg), "storage directory " + root + " is a link to " + base +
                                   "/unmounted/saves, which does not exist");
  EXPECT_FALSE(exists(base + "/unmounted"));
}

// >>a folder that cannot be searched
TEST_F(SaveTest, AFolderThatCannotBeSearchedIsNamedAsSuch) {
  write_file(primary(), "{\"damaged");
  std::string why;
  if (!forbid_search(root, &why)) GTEST_SKIP() << why;  // readable names, no access to the files
  struct Ctx {
    SaveTest* test;
  } ctx = {this};
  EXPECT_TRUE(run_unprivileged(
      base,
      [](void*) {
        char msg[GAME_SAVE_REASON_CAP] = "";
        EXPECT_FALSE(game_storage_quarantine("autosave", false, msg, sizeof msg));
        EXPECT_EQ(std::string(msg), "failed to look up storage file " + os_error_suffix(save_platform().err_no_permission));
      },
      &ctx));
  allow_writes(root);
  EXPECT_EQ(read_file(primary()), "{\"damaged");
}

}  // namespace
}  // namespace save_test
