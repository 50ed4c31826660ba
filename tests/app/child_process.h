// Test helper: runs the lurrow executable as a child process with its
// standard output and error going to temporary files, so a test can wait for
// a line, send signals and read the exit status.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ChildExit {
  bool exited = false;  // false: killed by a signal or still running at the deadline
  int code = -1;
  int signal = 0;
};

class ChildProcess {
 public:
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!out_path_.empty()) unlink(out_path_.c_str());
    if (!err_path_.empty()) unlink(err_path_.c_str());
  }

  bool start(const std::string& exe, const std::vector<std::string>& args) {
    out_path_ = temp_file();
    err_path_ = temp_file();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
      int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(exe.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    return true;
  }

  std::string out() const { return slurp(out_path_); }
  std::string err() const { return slurp(err_path_); }

  // Waits until standard output contains `needle`; false after `seconds`.
  bool wait_for_output(const std::string& needle, double seconds) const {
    for (int i = 0; i < (int)(seconds * 100); ++i) {
      if (out().find(needle) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  }

  void send(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }

  // Waits for the child to end; after `seconds` it is killed and reported as not exited.
  ChildExit wait(double seconds) {
    ChildExit result;
    if (pid_ <= 0) return result;
    int status = 0;
    for (int i = 0; i < (int)(seconds * 100); ++i) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = 0;
        if (WIFEXITED(status)) {
          result.exited = true;
          result.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
          result.signal = WTERMSIG(status);
        }
        return result;
      }
      usleep(10000);
    }
    return result;  // the destructor kills it
  }

  pid_t pid() const { return pid_; }

 private:
  static std::string temp_file() {
    const char* dir = getenv("TMPDIR");
    std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/lurrow-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd >= 0) close(fd);
    return std::string(buf.data());
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  pid_t pid_ = 0;
  std::string out_path_, err_path_;
};
