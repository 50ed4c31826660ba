// The platform-free half of the child-process helper: its folder, its output
// files and the run-and-wait call.
#include "tests/support/child_process.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(test_fs_path(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

bool ChildProcess::prepare_files() {
  remove_files();
  char buf[1024];
  if (!qv_platform_make_temp_dir("qv-child-", buf, sizeof buf)) {
    start_error_ = std::string("cannot make a temporary folder: ") + qv_platform_last_error_text();
    return false;
  }
  dir_ = buf;
  in_path_ = dir_ + "/stdin";
  out_path_ = dir_ + "/stdout";
  err_path_ = dir_ + "/stderr";
  for (const std::string* p : {&in_path_, &out_path_, &err_path_}) {
    std::ofstream f(test_fs_path(*p), std::ios::binary);
    if (!f) {
      start_error_ = "cannot create " + *p;
      return false;
    }
  }
  return true;
}

void ChildProcess::remove_files() {
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(test_fs_path(dir_), ec);
  dir_.clear();
}

std::string ChildProcess::out() const { return out_path_.empty() ? std::string() : text_of(slurp(out_path_)); }
std::string ChildProcess::err() const { return err_path_.empty() ? std::string() : text_of(slurp(err_path_)); }

bool ChildProcess::wait_for_output(const std::string& needle, double seconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (out().find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return out().find(needle) != std::string::npos;
}

ChildResult run_child(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options,
                      double seconds) {
  ChildResult r;
  ChildProcess child;
  r.started = child.start(exe, args, options);
  if (!r.started) {
    r.start_error = child.start_error();
    return r;
  }
  r.exit = child.wait(seconds);
  r.out = child.out();
  r.err = child.err();
  return r;
}

std::vector<std::string> split_command_line(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : text) {
    if (c == '\'') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}
