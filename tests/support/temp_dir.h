// Test helpers: a temporary folder removed with everything in it when the
// test is done, and std::filesystem paths from the tree's UTF-8 texts.
#pragma once

#include <filesystem>
#include <string>

// A path from UTF-8 (std::filesystem takes a plain string in the system's
// narrow code page, which on Windows is not UTF-8).
inline std::filesystem::path test_fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class TestTempDir {
 public:
  // A new folder in the system's temporary folder, named `prefix` and a
  // unique suffix; path() is empty when it could not be made.
  explicit TestTempDir(const char* prefix);
  ~TestTempDir();
  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable (or removes it: null) until the end of the
// scope, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, saved_;
  bool had_ = false;
};
