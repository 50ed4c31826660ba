// What the Win32 files of the platform layer take for an absolute path, a
// separator and a busy file; devices refused; and a target another program
// holds open, which is busy until it lets go (what the save's patient
// replace waits for).
#include <gtest/gtest.h>
#include <windows.h>

#include "engine/platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PlatformWin32, AbsolutePathsAndSeparators) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {{"C:/x", true},   {"c:\\x", true},  {"Z:/", true},          {"\\\\server\\share", true},
               {"/x", false},    {"\\x", false},   {"C:x", false},         {"x/y", false},
               {"1:/x", false},  {"", false}};
  for (const auto& c : cases) EXPECT_EQ(qv_platform_path_is_absolute(c.path), c.absolute) << c.path;
  EXPECT_TRUE(qv_platform_is_path_separator('/'));
  EXPECT_TRUE(qv_platform_is_path_separator('\\'));
  EXPECT_STREQ(qv_platform_error_word(), "win32 error");
}

TEST(PlatformWin32, SharingViolationsAndAccessDeniedAreBusy) {
  EXPECT_TRUE(qv_platform_error_is_busy(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(qv_platform_error_is_busy(ERROR_LOCK_VIOLATION));
  EXPECT_TRUE(qv_platform_error_is_busy(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(qv_platform_error_is_busy(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(qv_platform_error_is_busy(ERROR_DISK_FULL));
  EXPECT_TRUE(qv_platform_error_is_not_found(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(qv_platform_error_is_not_found(ERROR_PATH_NOT_FOUND));
}

TEST(PlatformWin32, ADeviceIsRefusedAsNotRegular) {
  // The null device opens, as a character device: refused by its file type.
  bool not_regular = false;
  int32_t code = 0;
  EXPECT_EQ(qv_platform_open_regular_read("NUL", &not_regular, &code), nullptr);
  EXPECT_TRUE(not_regular);
  not_regular = false;
  EXPECT_EQ(qv_platform_open_regular_write("NUL", &not_regular, &code), nullptr);
  EXPECT_TRUE(not_regular);
  // A pipe is refused by its name, before an open could take its instance.
  not_regular = false;
  EXPECT_EQ(qv_platform_open_regular_read("\\\\.\\pipe\\lurrow-none", &not_regular, &code), nullptr);
  EXPECT_TRUE(not_regular);
  EXPECT_EQ(qv_platform_path_attributes("//./pipe/lurrow-none") & QV_PATH_ATTR_SPECIAL, QV_PATH_ATTR_SPECIAL);
}

TEST(PlatformWin32, TheNullDeviceIsWrittenIntoNeverReplaced) {
  EXPECT_EQ(qv_platform_path_attributes("NUL") & QV_PATH_ATTR_SPECIAL, QV_PATH_ATTR_SPECIAL);
  char err[256];
  EXPECT_TRUE(qv_platform_write_file_atomic("NUL", "bytes", 5, err, sizeof err)) << err;
}

TEST(PlatformWin32, ATargetHeldOpenIsBusyUntilItIsClosed) {
  TestTempDir tmp("qv-platform-");
  const std::string target = tmp.file("save.json"), fresh = tmp.file("save.json.tmp");
  char err[256];
  ASSERT_TRUE(qv_platform_write_file_atomic(target.c_str(), "old", 3, err, sizeof err)) << err;
  ASSERT_TRUE(qv_platform_write_file_atomic(fresh.c_str(), "new", 3, err, sizeof err)) << err;
  // Another program reading the save, sharing neither writes nor deletes.
  std::wstring wide = test_fs_path(target).wstring();
  HANDLE reader = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  int32_t code = 0;
  EXPECT_FALSE(qv_platform_move_file(fresh.c_str(), target.c_str(), true, &code));
  EXPECT_TRUE(qv_platform_error_is_busy(code)) << code;
  EXPECT_FALSE(qv_platform_file_replace(fresh.c_str(), target.c_str(), err, sizeof err));
  CloseHandle(reader);
  EXPECT_TRUE(qv_platform_move_file(fresh.c_str(), target.c_str(), true, &code)) << code;
}

}  // namespace
