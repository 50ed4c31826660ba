// What the POSIX files of the platform layer take for an absolute path, a
// separator and a busy file, and a FIFO refused without waiting on it.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PlatformPosix, AbsolutePathsAndSeparators) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {{"/", true}, {"/home/u", true}, {"home/u", false}, {"./x", false}, {"C:/x", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(qv_platform_path_is_absolute(c.path), c.absolute) << c.path;
  EXPECT_TRUE(qv_platform_is_path_separator('/'));
  EXPECT_FALSE(qv_platform_is_path_separator('\\'));
}

TEST(PlatformPosix, OnlyABusyFileIsWorthWaitingFor) {
  EXPECT_TRUE(qv_platform_error_is_busy(EBUSY));
  EXPECT_TRUE(qv_platform_error_is_busy(ETXTBSY));
  EXPECT_FALSE(qv_platform_error_is_busy(EACCES));
  EXPECT_FALSE(qv_platform_error_is_busy(EPERM));
  EXPECT_FALSE(qv_platform_error_is_busy(ENOENT));
  EXPECT_TRUE(qv_platform_error_is_not_found(ENOENT));
  EXPECT_TRUE(qv_platform_error_is_not_found(ENOTDIR));
}

TEST(PlatformPosix, AFifoIsRefusedWithoutWaitingForItsOtherEnd) {
  TestTempDir tmp("qv-platform-");
  const std::string fifo = tmp.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  bool not_regular = false;
  int32_t code = 0;
  EXPECT_EQ(qv_platform_open_regular_read(fifo.c_str(), &not_regular, &code), nullptr);
  EXPECT_TRUE(not_regular);
  not_regular = false;
  EXPECT_EQ(qv_platform_open_regular_write(fifo.c_str(), &not_regular, &code), nullptr);
  EXPECT_TRUE(not_regular);
}

}  // namespace
