// Storage: the root folder rules, slot names and the file protocol on disk.
#include <filesystem>
#include <string>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "tests/save/save_fixture.h"
#include "tests/save/save_platform.h"

namespace save_test {
namespace {

// Resolves the root afresh on each call and folds a failure into the returned text, so one
// EXPECT_EQ can check either a folder or an error. A refusal with the message "x" comes back as
// "error: x".
std::string root_now() {
  char out[GAME_STORAGE_PATH_CAP] = "";
  char msg[128] = "";
  if (!game_storage_resolve_root(out, sizeof out, msg, sizeof msg)) return std::string("error: ") + msg;
  return out;
}

void set_or_unset(const char* name, const char* value) { qv_platform_set_env(name, value); }

// Restores the variables the root rules read.
class StorageRootTest : public SaveTest {
 public:
  void SetUp() override {
    SaveTest::SetUp();
    for (const char* name : kNames) {
      const char* v = qv_platform_getenv(name);
      saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved.size(); ++i) set_or_unset(kNames[i], saved[i] ? saved[i]->c_str() : nullptr);
    game_storage_set_root_override("", nullptr, 0);
    SaveTest::TearDown();
  }
  static constexpr const char* kNames[] = {"GAME_STORAGE_ROOT", "LOCALAPPDATA", "XDG_DATA_HOME", "HOME", "TMPDIR", "TMP"};
  std::vector<std::optional<std::string>> saved;
};

// The cases in this platform's own path forms (save_platform_*.cpp).
TEST_F(StorageRootTest, RootRulesForEveryEnvironment) {
  const SavePlatform& platform = save_platform();
  for (const RootCase& c : platform.root_cases) {
    SCOPED_TRACE(c.what);
    qv_log_reset_unique_for_tests();
    lines.clear();
    ASSERT_TRUE(game_storage_set_root_override(c.override_root, nullptr, 0));
    set_or_unset("GAME_STORAGE_ROOT", c.storage_root);
    set_or_unset("LOCALAPPDATA", c.local_app_data);
    set_or_unset("XDG_DATA_HOME", c.xdg_data_home);
    set_or_unset("HOME", c.home);
    set_or_unset(platform.temp_variable, platform.temp_value);
    EXPECT_EQ(root_now(), c.want);
    if (c.relative_warning) {
      ASSERT_EQ(warnings().size(), 1u);
      EXPECT_EQ(warnings()[0], c.relative_warning);
      continue;
    }
    ASSERT_EQ(warnings().size(), c.temp_warning ? 1u : 0u);
    if (c.temp_warning) {
      EXPECT_EQ(warnings()[0], std::string("game_storage: no data folder is usable (LOCALAPPDATA, XDG_DATA_HOME, "
                                           "HOME); saving under the temporary folder ") +
                                   platform.temp_folder + ", where a save is lost at reboot");
    }
  }
}

TEST_F(StorageRootTest, OverlongPathsAreRefused) {
  const std::string absolute = save_platform().absolute_root;
  std::string long_root = absolute + std::string(600, 'a');
  char msg[128] = "";
  EXPECT_FALSE(game_storage_set_root_override(long_root.c_str(), msg, sizeof msg));
  EXPECT_STREQ(msg, "storage path is too long");
  set_or_unset("GAME_STORAGE_ROOT", long_root.c_str());
  EXPECT_EQ(root_now(), "error: resolved storage path is too long");
  // A root that fits while the slot's file names do not.
  set_or_unset("GAME_STORAGE_ROOT", (absolute + std::string(500, 'b')).c_str());
  char out[GAME_STORAGE_PATH_CAP];
  EXPECT_FALSE(game_storage_slot_path("autosave", GAME_STORAGE_FILE_PRIMARY, out, sizeof out, msg, sizeof msg));
  EXPECT_STREQ(msg, "resolved storage path is too long");
}

TEST_F(SaveTest, SlotFilesAndNames) {
  struct Case {
    int file;
    const char* name;
  };
  // Quarantine copies are numbered upwards from GAME_STORAGE_FILE_QUARANTINE: adding 0 gives the
  // bare .corrupt name, adding 2 gives .corrupt-2. The values just above that constant are
  // therefore taken and cannot name another kind of file.
  const Case files[] = {
      {GAME_STORAGE_FILE_PRIMARY, "autosave.json"},        {GAME_STORAGE_FILE_PRIMARY_TMP, "autosave.json.tmp"},
      {GAME_STORAGE_FILE_BACKUP, "autosave.bak"},          {GAME_STORAGE_FILE_BACKUP_TMP, "autosave.bak.tmp"},
      {GAME_STORAGE_FILE_QUARANTINE, "autosave.corrupt"},  {GAME_STORAGE_FILE_QUARANTINE + 1, "autosave.corrupt-1"},
      {GAME_STORAGE_FILE_QUARANTINE + 2, "autosave.corrupt-2"},
  };
  for (const Case& c : files) {
    char out[GAME_STORAGE_PATH_CAP];
    // A null message buffer of size 0 is accepted by callers that do not want the text.
    ASSERT_TRUE(game_storage_slot_path("autosave", c.file, out, sizeof out, nullptr, 0));
    EXPECT_EQ(std::string(out), path(c.name));
  }
  struct Name {
    const char* slot;
    bool ok;
  };
  // Lower-case letters, digits, underscore and hyphen pass. A slash would turn the slot into a
  // path below the root, and a dot would blur the line between the slot and its suffix.
  const Name names[] = {{"autosave", true}, {"slot_2-b", true}, {"Autosave", false}, {"a/b", false},
                        {"", false},        {"a.b", false},     {"a b", false}};
  for (const Name& n : names) {
    SCOPED_TRACE(n.slot);
    char msg[128] = "";
    // The names go through a real write, so the two accepted ones also leave files in the test's
    // root.
    bool ok = game_storage_write(n.slot, "x", false, msg, sizeof msg);
    EXPECT_EQ(ok, n.ok);
    if (!n.ok) {
      EXPECT_STREQ(msg, "storage slot must be a simple name");
    }
  }
  char msg[128] = "";
  EXPECT_FALSE(game_storage_write(nullptr, "x", false, msg, sizeof msg));
  EXPECT_STREQ(msg, "storage slot must be a simple name");
}

TEST_F(SaveTest, WriteCreatesFoldersAndLeavesNoTemporary) {
  root = base + "/deep/er/root";
  qv_platform_set_env("GAME_STORAGE_ROOT", root.c_str());
  char msg[128] = "";
  ASSERT_TRUE(game_storage_write("autosave", "{\"a\":1}", false, msg, sizeof msg)) << msg;
  EXPECT_EQ(read_file(primary()), "{\"a\":1}");
  ASSERT_TRUE(game_storage_write("autosave", "second", true, msg, sizeof msg)) << msg;
  EXPECT_EQ(read_file(primary()), "second");
  EXPECT_EQ(list_dir(root), std::vector<std::string>{"autosave.json"});
  EXPECT_TRUE(game_storage_exists("autosave"));
}

TEST_F(SaveTest, WriteLimitsAndRefusals) {
  char msg[128] = "";
  EXPECT_FALSE(game_storage_write("autosave", nullptr, false, msg, sizeof msg));
  EXPECT_STREQ(msg, "storage text is required");
  std::string big(GAME_STORAGE_TEXT_MAX + 1, 'x');
  EXPECT_FALSE(game_storage_write("autosave", big.c_str(), false, msg, sizeof msg));
  EXPECT_STREQ(msg, "storage text is too large");
  // Dropping one character brings the text to exactly GAME_STORAGE_TEXT_MAX, which must be
  // accepted: the limit is inclusive.
  big.pop_back();
  EXPECT_TRUE(game_storage_write("autosave", big.c_str(), false, msg, sizeof msg)) << msg;
  EXPECT_EQ(read_file(primary()).size(), (size_t)GAME_STORAGE_TEXT_MAX);
}

// A failure before the rename leaves the previous primary as it was; here
// the rename itself fails (a folder where the primary should be), and the
// temporary goes again.
TEST_F(SaveTest, FailedWritesLeaveThePrimaryUntouched) {
  char msg[128] = "";
  std::filesystem::create_directories(primary());
  EXPECT_FALSE(game_storage_write("autosave", "new", true, msg, sizeof msg));
  EXPECT_EQ(std::string(msg), "failed to replace storage file " + os_error_suffix(save_platform().err_is_folder_replace));
  EXPECT_EQ(list_dir(root), std::vector<std::string>{"autosave.json"});
  EXPECT_FALSE(game_storage_exists("autosave"));
}

TEST_F(SaveTest, FolderCreationFailureNamesTheFolder) {
  write_file(base + "/file", "not a folder");
  root = base + "/file/sub";
  qv_platform_set_env("GAME_STORAGE_ROOT", root.c_str());
  char msg[256] = "";
  EXPECT_FALSE(game_storage_write("autosave", "x", false, msg, sizeof msg));
  EXPECT_EQ(std::string(msg),
            "failed to create storage directory: " + root + " " + os_error_suffix(save_platform().err_not_a_folder));
}

TEST_F(SaveTest, ReadSizesAndQuarantineCopies) {
  // Starting at -1 shows that the call really wrote a status.
  int status = -1;
  char msg[128] = "";
  EXPECT_EQ(game_storage_read("autosave", &status, nullptr, msg, sizeof msg), nullptr);
  EXPECT_EQ(status, GAME_STORAGE_READ_MISSING);
  EXPECT_STREQ(msg, "no storage file for slot");

  std::string exact(GAME_STORAGE_TEXT_MAX, 'a');
  write_file(primary(), exact);
  size_t length = 0;
  char* text = game_storage_read("autosave", &status, &length, msg, sizeof msg);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(status, GAME_STORAGE_READ_OK);
  EXPECT_EQ(length, exact.size());
  // The returned text belongs to the caller and goes back through the storage's own free function.
  game_storage_free_text(text);

  // One byte more: each read keeps a copy under the next free name, until
  // the names run out; the primary is never touched.
  std::string over = exact + "b";
  write_file(primary(), over);
  const char* copies[] = {"autosave.corrupt", "autosave.corrupt-1", "autosave.corrupt-2"};
  // The primary does not change between the three reads, yet each makes another copy: identical
  // content is not recognised as already kept.
  for (const char* copy : copies) {
    SCOPED_TRACE(copy);
    lines.clear();
    EXPECT_EQ(game_storage_read("autosave", &status, nullptr, msg, sizeof msg), nullptr);
    EXPECT_EQ(status, GAME_STORAGE_READ_QUARANTINED);
    EXPECT_STREQ(msg, "storage file is too large");
    EXPECT_EQ(read_file(path(copy)), over);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0], "game_storage: read slot 'autosave' failed (storage file is too large); quarantine copy verified");
  }
  // All names taken: the oldest copy goes (logged), the others move down one
  // name, and the newest damaged file gets the last name.
  const std::string newest = exact + "c";
  // Same length as the earlier text but a different last byte, so the copies can be told apart
  // after the shift.
  write_file(primary(), newest);
  lines.clear();
  EXPECT_EQ(game_storage_read("autosave", &status, nullptr, msg, sizeof msg), nullptr);
  EXPECT_EQ(status, GAME_STORAGE_READ_QUARANTINED);
  ASSERT_EQ(warnings().size(), 2u);
  EXPECT_EQ(warnings()[0], "game_storage: every quarantine name was taken; removed the oldest copy (" +
                               path("autosave.corrupt") + ")");
  EXPECT_EQ(read_file(path("autosave.corrupt-2")), newest);
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), over);
  EXPECT_EQ(read_file(primary()), newest);
  // The primary and three copies, with no temporary left over from copying.
  EXPECT_EQ(list_dir(root).size(), 4u);

  // When no name can be freed (a folder sits at the oldest name), no copy
  // is made and the primary is left alone.
  std::filesystem::remove(path("autosave.corrupt"));
  // The inner folder matters: an empty folder could simply be removed, a filled one cannot.
  std::filesystem::create_directories(path("autosave.corrupt") + "/inside");
  lines.clear();
  EXPECT_EQ(game_storage_read("autosave", &status, nullptr, msg, sizeof msg), nullptr);
  // The status differs from QUARANTINED, so a caller can tell that no copy of the damaged file
  // exists.
  EXPECT_EQ(status, GAME_STORAGE_READ_UNREADABLE);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0],
            "game_storage: read slot 'autosave' failed (storage file is too large); primary preserved, quarantine unavailable");
  EXPECT_EQ(read_file(primary()), newest);
}

TEST_F(SaveTest, QuarantineMoveNeverOverwritesAndRotatesWhenFull) {
  char msg[128] = "";
  EXPECT_FALSE(game_storage_quarantine("autosave", true, msg, sizeof msg));
  EXPECT_STREQ(msg, "no primary to quarantine");

  write_file(path("autosave.corrupt"), "kept");
  write_file(primary(), "bad one");
  // "kept" holds the first name, so the file goes to .corrupt-1. Unlike the copy made by a failed
  // read, this takes the primary away.
  ASSERT_TRUE(game_storage_quarantine("autosave", true, msg, sizeof msg)) << msg;
  EXPECT_FALSE(exists(primary()));
  EXPECT_EQ(read_file(path("autosave.corrupt")), "kept");
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), "bad one");

  write_file(path("autosave.corrupt-2"), "also kept");
  write_file(primary(), "bad two");
  lines.clear();
  // With three names taken, "kept" is dropped, "bad one" and "also kept" move down one name, and
  // "bad two" takes the last.
  ASSERT_TRUE(game_storage_quarantine("autosave", true, msg, sizeof msg)) << msg;
  EXPECT_FALSE(exists(primary()));
  EXPECT_EQ(read_file(path("autosave.corrupt")), "bad one");
  EXPECT_EQ(read_file(path("autosave.corrupt-1")), "also kept");
  EXPECT_EQ(read_file(path("autosave.corrupt-2")), "bad two");
  EXPECT_EQ(warnings(), std::vector<std::string>{"game_storage: every quarantine name was taken; removed the oldest copy (" +
                                                 path("autosave.corrupt") + ")"});

  // A folder at the oldest name cannot be replaced: the move fails and the
  // primary stays where it is.
  std::filesystem::remove(path("autosave.corrupt"));
  std::filesystem::create_directories(path("autosave.corrupt") + "/inside");
  write_file(primary(), "bad three");
  EXPECT_FALSE(game_storage_quarantine("autosave", true, msg, sizeof msg));
  EXPECT_STREQ(msg, "quarantine retention limit reached for this slot");
  EXPECT_EQ(read_file(primary()), "bad three");
  // The failed rotation must stop before it touches the later copies.
  EXPECT_EQ(read_file(path("autosave.corrupt-2")), "bad two");
}

// A verifier that refuses whatever it is given, to force the rejection path without needing
// damaged text.
bool reject_all(const char*, size_t, void*) { return false; }

TEST_F(SaveTest, BackupCommitAndRead) {
  char msg[128] = "";
  // With no primary there is nothing to back up, and that counts as success, whereas quarantine
  // reports it as a failure. A null verifier means no check.
  EXPECT_TRUE(game_storage_commit_backup("autosave", nullptr, nullptr, msg, sizeof msg));
  EXPECT_FALSE(exists(backup()));
  EXPECT_EQ(game_storage_read_backup("autosave", nullptr, msg, sizeof msg), nullptr);
  EXPECT_STREQ(msg, "no backup file for slot");

  write_file(primary(), "one");
  ASSERT_TRUE(game_storage_commit_backup("autosave", nullptr, nullptr, msg, sizeof msg)) << msg;
  size_t length = 0;
  char* text = game_storage_read_backup("autosave", &length, msg, sizeof msg);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "one");
  EXPECT_EQ(length, 3u);
  game_storage_free_text(text);

  write_file(primary(), "two");
  // The verifier turns down "two", so the earlier backup "one" must survive and no .bak.tmp may
  // remain.
  EXPECT_FALSE(game_storage_commit_backup("autosave", reject_all, nullptr, msg, sizeof msg));
  EXPECT_STREQ(msg, "primary failed verification; backup kept");
  EXPECT_EQ(read_file(backup()), "one");
  EXPECT_FALSE(exists(backup() + ".tmp"));
}

}  // namespace
}  // namespace save_test
