#include "bot_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

std::string bot_temp_dir(const char* name) {
  std::string dir = std::string(::testing::TempDir()) + "lurrow_bot_" + name + "_" + std::to_string(getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
  return dir;
}

int bot_run(const std::string& args, std::string* err, double* seconds) {
  std::string errfile = std::string(::testing::TempDir()) + "lurrow_bot_stderr_" + std::to_string(getpid()) + ".txt";
  std::string cmd = std::string(LURROW_SIM_PATH) + " " + args + " > /dev/null 2> '" + errfile + "'";
  auto start = std::chrono::steady_clock::now();
  int status = system(cmd.c_str());
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (err) *err = read_file(errfile);
  unlink(errfile.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
