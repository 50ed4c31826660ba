#include "tests/support/temp_dir.h"

#include "engine/platform/platform.h"

TestTempDir::TestTempDir(const char* prefix) {
  char buf[1024];
  if (qv_platform_make_temp_dir(prefix, buf, sizeof buf)) path_ = buf;
}

TestTempDir::~TestTempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(test_fs_path(path_), ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = qv_platform_getenv(name);
  had_ = old != nullptr;
  if (old) saved_ = old;
  qv_platform_set_env(name, value);
}

ScopedEnv::~ScopedEnv() { qv_platform_set_env(name_.c_str(), had_ ? saved_.c_str() : nullptr); }
