#include "bot_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

std::string bot_temp_dir(const char* name) {
  std::string dir = std::string(::testing::TempDir()) + "lurrow_bot_" + name + "_" +
                    std::to_string(qv_platform_process_id());
  std::error_code ec;
  std::filesystem::remove_all(test_fs_path(dir), ec);
  EXPECT_TRUE(std::filesystem::create_directories(test_fs_path(dir), ec)) << dir;
  return dir;
}

int bot_run(const std::string& args, std::string* err, double* seconds) {
  auto start = std::chrono::steady_clock::now();
  ChildResult r = run_child(LURROW_SIM_PATH, split_command_line(args), {}, 3600.0);
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (err) *err = r.err;
  return exit_code(r);
}

Report::Report(const std::string& path) : doc(read_file(path)), root(doc.root()) {}

double Report::num(const char* name) const {
  const qv_json_value* v = qv_json_get(root, name);
  return qv_json_is_number(v) ? qv_json_number(v) : -1e300;
}

std::string Report::str(const char* name) const {
  const qv_json_value* v = qv_json_get(root, name);
  return qv_json_is_string(v) ? qv_json_string(v) : "";
}

bool Report::flag(const char* name) const { return qv_json_is_true(qv_json_get(root, name)); }

const qv_json_value* Report::obj(const char* name) const { return qv_json_get(root, name); }

std::string Report::json(const char* name) const {
  const qv_json_value* v = obj(name);
  return v ? json_print(v) : "(missing)";
}
