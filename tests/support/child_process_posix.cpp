// The child-process helper over posix_spawn.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#include "tests/support/child_process.h"

extern char** environ;

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill((pid_t)pid_, SIGKILL);
    waitpid((pid_t)pid_, nullptr, 0);
  }
  remove_files();
}

bool ChildProcess::start(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options) {
  if (pid_ > 0 || !prepare_files()) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The parent's environment less the names the options set, then those.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& kv : options.env) {
      size_t n = kv.first.size();
      if (strncmp(*e, kv.first.c_str(), n) == 0 && (*e)[n] == '=') replaced = true;
    }
    if (!replaced) env_text.push_back(*e);
  }
  for (const auto& kv : options.env)
    if (!kv.second.empty()) env_text.push_back(kv.first + "=" + kv.second);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in_path_.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path_.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err_path_.c_str(), O_WRONLY | O_TRUNC, 0);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    start_error_ = "posix_spawn " + exe + ": " + strerror(rc);
    return false;
  }
  pid_ = pid;
  return true;
}

std::string ChildProcess::text_of(std::string raw) { return raw; }

bool ChildProcess::send(int sig) const { return pid_ > 0 && ::kill((pid_t)pid_, sig) == 0; }

void ChildProcess::kill() const { send(SIGKILL); }

ChildExit ChildProcess::wait(double seconds) {
  ChildExit result;
  if (pid_ <= 0) return result;
  struct timespec pause = {0, 10 * 1000000l};
  for (int i = 0; i <= (int)(seconds * 100); ++i) {
    int status = 0;
    pid_t r = waitpid((pid_t)pid_, &status, WNOHANG);
    if (r == (pid_t)pid_) {
      pid_ = 0;
      if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.killed = result.signal == SIGKILL;
      }
      return result;
    }
    if (r < 0 && errno != EINTR) return result;
    nanosleep(&pause, nullptr);
  }
  return result;
}
