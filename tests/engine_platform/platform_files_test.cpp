// The platform layer's files, folders, environment, clocks and error texts
// on the real system, with UTF-8 names: a user folder in Cyrillic letters
// must work like any other.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_all(const std::string& path) {
  char* data = nullptr;
  size_t size = 0;
  int32_t code = 0;
  int r = qv_platform_read_file(path.c_str(), 1 << 20, &data, &size, &code);
  if (r != QV_FILE_OK) return "<read failed: " + std::to_string(r) + ">";
  std::string out(data, size);
  free(data);
  return out;
}

class PlatformFiles : public ::testing::Test {
 protected:
  TestTempDir tmp_{"qv-platform-"};
};

TEST_F(PlatformFiles, CyrillicFoldersAndFilesWorkThroughEveryCall) {
  ASSERT_FALSE(tmp_.path().empty());
  // A user folder as Windows names it, and a save folder under it.
  const std::string user = tmp_.file("Пользователь Ёж");
  const std::string saves = user + "/AppData/Local/quorvane/сохранения";
  char err[512];
  ASSERT_TRUE(qv_platform_make_dirs(saves.c_str(), err, sizeof err)) << err;
  EXPECT_TRUE(qv_platform_dir_exists(saves.c_str()));
  EXPECT_EQ(qv_platform_path_attributes(saves.c_str()) & QV_PATH_ATTR_DIRECTORY, QV_PATH_ATTR_DIRECTORY);

  const std::string file = saves + "/игра.json";
  const std::string text = "{\"имя\": \"Ёжик\"}\n";
  ASSERT_TRUE(qv_platform_write_file_atomic(file.c_str(), text.data(), text.size(), err, sizeof err)) << err;
  EXPECT_TRUE(qv_platform_file_exists(file.c_str()));
  EXPECT_FALSE(qv_platform_path_entry_exists((file + ".tmp").c_str()));
  EXPECT_EQ(read_all(file), text);

  // The atomic write replaces what is there.
  const std::string again = "{\"имя\": \"Заяц\"}\n";
  ASSERT_TRUE(qv_platform_write_file_atomic(file.c_str(), again.data(), again.size(), err, sizeof err)) << err;
  EXPECT_EQ(read_all(file), again);

  // Moves: without replace an existing target is refused and both stay.
  const std::string other = saves + "/копия.json";
  int32_t code = 0;
  ASSERT_TRUE(qv_platform_move_file(file.c_str(), other.c_str(), false, &code)) << code;
  EXPECT_FALSE(qv_platform_path_entry_exists(file.c_str()));
  ASSERT_TRUE(qv_platform_write_file_atomic(file.c_str(), text.data(), text.size(), err, sizeof err)) << err;
  EXPECT_FALSE(qv_platform_move_file(file.c_str(), other.c_str(), false, &code));
  EXPECT_EQ(read_all(other), again);
  ASSERT_TRUE(qv_platform_move_file(file.c_str(), other.c_str(), true, &code)) << code;
  EXPECT_EQ(read_all(other), text);

  // The folder's name survives the environment both ways.
  ASSERT_TRUE(qv_platform_set_env("QV_TEST_USER_FOLDER", user.c_str()));
  const char* back = qv_platform_getenv("QV_TEST_USER_FOLDER");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), user);
  ASSERT_TRUE(qv_platform_set_env("QV_TEST_USER_FOLDER", nullptr));
  EXPECT_EQ(qv_platform_getenv("QV_TEST_USER_FOLDER"), nullptr);

  EXPECT_TRUE(qv_platform_remove_file(other.c_str()));
  EXPECT_FALSE(qv_platform_path_entry_exists(other.c_str()));
}

TEST_F(PlatformFiles, MissingFilesAndFoldersAreToldApart) {
  const std::string missing = tmp_.file("нет/файла.json");
  char* data = nullptr;
  int32_t code = 0;
  EXPECT_EQ(qv_platform_read_file(missing.c_str(), 100, &data, nullptr, &code), QV_FILE_MISSING);
  EXPECT_TRUE(qv_platform_error_is_not_found(code)) << code;
  EXPECT_EQ(qv_platform_path_attributes(missing.c_str()), 0u);
  // A folder where a file is expected is not a regular file, and is not waited on.
  bool not_regular = false;
  EXPECT_EQ(qv_platform_open_regular_read(tmp_.path().c_str(), &not_regular, &code), nullptr);
  EXPECT_TRUE(not_regular);
  EXPECT_EQ(qv_platform_read_file(tmp_.path().c_str(), 100, &data, nullptr, &code), QV_FILE_NOT_REGULAR);
  // A file is too large for a smaller limit.
  const std::string file = tmp_.file("ten.bin");
  char err[256];
  ASSERT_TRUE(qv_platform_write_file_atomic(file.c_str(), "0123456789", 10, err, sizeof err)) << err;
  EXPECT_EQ(qv_platform_read_file(file.c_str(), 9, &data, nullptr, &code), QV_FILE_TOO_LARGE);
  // A file on the way of a folder path.
  EXPECT_FALSE(qv_platform_make_dirs((file + "/sub").c_str(), err, sizeof err));
  EXPECT_NE(std::string(err).find("ten.bin"), std::string::npos) << err;
}

bool collect_name(const char* name, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(name);
  return true;
}

// The save folder's lock and its sweep of stale temporaries stand on these.
TEST_F(PlatformFiles, ALockIsHeldOnceAndAFolderListsItsEntries) {
  const std::string path = tmp_.file("замок.lock");
  qv_file_lock first = {0}, second = {0};
  int32_t code = 0;
  ASSERT_EQ(qv_platform_lock_file(path.c_str(), &first, &code), QV_LOCK_TAKEN) << code;
  EXPECT_EQ(qv_platform_lock_file(path.c_str(), &second, &code), QV_LOCK_BUSY);
  EXPECT_EQ(second.handle, 0);
  qv_platform_unlock_file(&first);
  EXPECT_EQ(first.handle, 0);
  ASSERT_EQ(qv_platform_lock_file(path.c_str(), &second, &code), QV_LOCK_TAKEN) << code;
  qv_platform_unlock_file(&second);

  char err[256];
  ASSERT_TRUE(qv_platform_write_file_atomic(tmp_.file("а.json").c_str(), "1", 1, err, sizeof err)) << err;
  ASSERT_TRUE(qv_platform_make_dirs(tmp_.file("папка").c_str(), err, sizeof err)) << err;
  std::vector<std::string> names;
  ASSERT_TRUE(qv_platform_list_dir(tmp_.path().c_str(), collect_name, &names, &code)) << code;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"а.json", "замок.lock", "папка"}));
  EXPECT_FALSE(qv_platform_list_dir(tmp_.file("нет").c_str(), collect_name, &names, &code));

  EXPECT_EQ(qv_platform_path_entry_lookup(path.c_str(), &code), 1);
  EXPECT_EQ(qv_platform_path_entry_lookup(tmp_.file("нет").c_str(), &code), 0);
  char resolved[1024];
  ASSERT_TRUE(qv_platform_resolve_link(path.c_str(), resolved, sizeof resolved, &code)) << code;
  EXPECT_EQ(std::string(resolved), path);  // not a link: the path itself
}

TEST_F(PlatformFiles, TemporaryFoldersAreNewAndDistinct) {
  char a[1024], b[1024];
  ASSERT_TRUE(qv_platform_make_temp_dir("qv-unique-", a, sizeof a));
  ASSERT_TRUE(qv_platform_make_temp_dir("qv-unique-", b, sizeof b));
  EXPECT_STRNE(a, b);
  EXPECT_TRUE(qv_platform_dir_exists(a));
  EXPECT_TRUE(qv_platform_dir_exists(b));
  EXPECT_NE(std::string(a).find("qv-unique-"), std::string::npos);
  char temp[1024];
  ASSERT_TRUE(qv_platform_temp_dir(temp, sizeof temp));
  EXPECT_EQ(std::string(a).rfind(temp, 0), 0u) << a << " is not in " << temp;
  EXPECT_TRUE(qv_platform_is_path_separator(a[strlen(temp)]));
  for (const char* dir : {a, b}) std::filesystem::remove(test_fs_path(dir));
}

TEST(PlatformPlaces, TheExecutableFolderIsTheBuildsTestFolder) {
  char dir[1024];
  ASSERT_TRUE(qv_platform_exe_dir(dir, sizeof dir));
  EXPECT_TRUE(qv_platform_path_is_absolute(dir)) << dir;
  EXPECT_TRUE(std::filesystem::equivalent(test_fs_path(dir), test_fs_path(QV_TEST_EXE_DIR))) << dir;
  char cwd[1024];
  ASSERT_TRUE(qv_platform_current_dir(cwd, sizeof cwd));
  EXPECT_TRUE(qv_platform_path_is_absolute(cwd)) << cwd;
}

TEST(PlatformClock, TheClocksMoveForwardAndTheWallClockIsUnixTime) {
  uint64_t f = qv_platform_clock_frequency();
  ASSERT_GT(f, 0u);
  uint64_t t0 = qv_platform_clock_ticks();
  qv_platform_timer_resolution_1ms();
  qv_platform_sleep_ms(20);
  double slept = double(qv_platform_clock_ticks() - t0) / double(f);
  EXPECT_GE(slept, 0.015);
  EXPECT_LT(slept, 5.0);
  int64_t ms = qv_platform_wall_clock_ms();
  int64_t now = (int64_t)time(nullptr) * 1000;
  EXPECT_LT(ms > now ? ms - now : now - ms, 2000) << ms;
}

TEST(PlatformErrors, EveryErrorHasAText) {
  const std::string word = qv_platform_error_word();
  EXPECT_TRUE(word == "errno" || word == "win32 error") << word;
  char* data = nullptr;
  int32_t code = 0;
  ASSERT_EQ(qv_platform_read_file("", 10, &data, nullptr, &code), QV_FILE_MISSING);
  std::string text = qv_platform_error_text(code);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  // The system's own words, not the number the text falls back to.
  EXPECT_EQ(text.find("error " + std::to_string(code)), std::string::npos) << text;
  char locale[64];
  if (qv_platform_locale_name(locale, sizeof locale)) {
    EXPECT_GT(strlen(locale), 0u);
  }
}

}  // namespace
