// The one atomic write of the tree, into every kind of target: nothing and a
// regular file are replaced by a new file in one rename; a device or a FIFO
// is written into and stays what it is; a folder at the path, or a parent
// that is not a folder, is refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/platform/platform.h"
#include "tests/support/special_output.h"

namespace {

namespace fs = std::filesystem;

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string(::testing::TempDir()) + "atomic_write_" + std::to_string(qv_platform_process_id());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  bool write(const std::string& path, const std::string& text) {
    err[0] = '\0';
    return qv_platform_write_file_atomic(path.c_str(), text.data(), text.size(), err, sizeof err);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Entries of the folder besides the ones named: a temporary left behind.
  int leftovers(const std::string& keep) const {
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.path().filename() != keep) ++n;
    return n;
  }

  std::string dir;
  char err[1200];
};

TEST_F(AtomicWrite, NothingOrARegularFileIsReplacedInOneRename) {
  const std::string path = dir + "/out.json";
  ASSERT_TRUE(write(path, "first")) << err;
  EXPECT_EQ(read(path), "first");
  ASSERT_TRUE(write(path, "second, longer")) << err;
  EXPECT_EQ(read(path), "second, longer");
  ASSERT_TRUE(write(path, "")) << err;
  EXPECT_EQ(read(path), "");
  EXPECT_EQ(leftovers("out.json"), 0);
}

// A temporary some other process (or a crash) left under the old fixed name
// is none of this write's business.
TEST_F(AtomicWrite, AStaleTemporaryNeverBlocksTheWrite) {
  const std::string path = dir + "/out.json";
  fs::create_directory(path + ".tmp");
  ASSERT_TRUE(write(path, "bytes")) << err;
  EXPECT_EQ(read(path), "bytes");
  EXPECT_TRUE(fs::is_directory(path + ".tmp"));
}

TEST_F(AtomicWrite, RefusedTargetsSayWhyAndChangeNothing) {
  fs::create_directory(dir + "/folder");
  std::ofstream(dir + "/plain") << "kept";
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder at the path", dir + "/folder", "cannot write '" + dir + "/folder': it is a folder"},
      {"a parent that is a file", dir + "/plain/out.json",
       "cannot write '" + dir + "/plain/out.json': '" + dir + "/plain' is not a folder"},
      {"a parent that does not exist", dir + "/missing/out.json",
       "cannot write '" + dir + "/missing/out.json': '" + dir + "/missing' does not exist"},
      {"no path", "", "no output path"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(write(c.path, "bytes")) << c.name;
    EXPECT_EQ(std::string(err), c.reason) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir + "/folder"));
  EXPECT_TRUE(fs::is_empty(dir + "/folder"));
  EXPECT_EQ(read(dir + "/plain"), "kept");
  EXPECT_FALSE(fs::exists(dir + "/missing"));
}

TEST_F(AtomicWrite, ADeviceOrAFifoIsWrittenIntoNeverReplaced) {
  if (!SpecialOutput::supported())
    GTEST_SKIP() << "devices and FIFOs made at a path are POSIX only (the Windows null device is tested on its own)";
  for (SpecialOutput::Kind kind : {SpecialOutput::kDevice, SpecialOutput::kFifo}) {
    const std::string path = dir + "/" + SpecialOutput::name(kind);
    SpecialOutput target;
    if (!target.make(kind, path)) {
      ASSERT_EQ(kind, SpecialOutput::kDevice) << "a FIFO can always be made";
      continue;  // not root: no device
    }
    // Larger than a pipe's buffer, so the FIFO's reader must keep up.
    std::string text(300000, 'x');
    ASSERT_TRUE(write(path, text)) << SpecialOutput::name(kind) << ": " << err;
    EXPECT_TRUE(target.intact()) << SpecialOutput::name(kind);
    if (kind == SpecialOutput::kFifo) {
      EXPECT_EQ(target.received(), text);
    }
    EXPECT_EQ(leftovers(SpecialOutput::name(kind)), 0) << SpecialOutput::name(kind);
    fs::remove(path);
  }
}

}  // namespace
