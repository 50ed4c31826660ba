// Test helper: runs a program as a child process without a shell, so the
// arguments reach it exactly as given on every platform (posix_spawn here,
// CreateProcessW on Windows). Its standard input is an empty file, its
// standard output and error go to files in a temporary folder of its own,
// which a test reads while it runs or after it ended.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

struct ChildExit {
  bool exited = false;  // false: killed by a signal, or still running at the deadline
  int code = -1;
  int signal = 0;       // POSIX only: the signal that ended it
  bool killed = false;  // ended by kill() (SIGKILL, or TerminateProcess with kKilledExitCode)
};

// The exit code TerminateProcess gives a child that kill() ended on Windows
// (128 + SIGKILL, as a POSIX shell reports it).
enum { kKilledExitCode = 137 };

struct ChildOptions {
  std::string cwd;                                       // working folder; empty: the test's own
  std::vector<std::pair<std::string, std::string>> env;  // set (or, with an empty value, removed) in the child
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed; the output files are removed.
  ~ChildProcess();

  bool start(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options = {});

  // What the child wrote. Windows programs end their text lines with CR LF
  // on a console stream; they read back as LF, as the program meant them.
  std::string out() const;
  std::string err() const;
  // Why start() failed, for the test's message.
  const std::string& start_error() const { return start_error_; }

  // Waits until standard output contains `needle`; false after `seconds`.
  bool wait_for_output(const std::string& needle, double seconds) const;

  // Asks the child to quit: the signal on POSIX; on Windows SIGINT and
  // SIGTERM become a Ctrl+Break to the child's console process group. False
  // when the system did not deliver it.
  bool send(int sig) const;
  // Ends the child at once (SIGKILL, TerminateProcess).
  void kill() const;

  // Waits for the child to end; after `seconds` it is reported as not exited
  // (the destructor kills it).
  ChildExit wait(double seconds);

 private:
  // The child's folder with its empty standard input and its output files.
  bool prepare_files();
  void remove_files();
  // The platform's text of the child's raw output (CR LF to LF on Windows).
  static std::string text_of(std::string raw);

  int64_t pid_ = 0;
  intptr_t process_ = 0;  // the process handle on Windows
  std::string dir_, in_path_, out_path_, err_path_;
  std::string start_error_;
};

struct ChildResult {
  bool started = false;
  std::string start_error;
  ChildExit exit;
  std::string out, err;
};

// Runs `exe` with `args` and waits at most `seconds` for it to end.
ChildResult run_child(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options = {},
                      double seconds = 600.0);

// Words of a command line as the tests write them: blanks separate words,
// single quotes keep blanks inside one ("--root '/a b/c'"). No shell, so no
// other character means anything.
std::vector<std::string> split_command_line(const std::string& text);

// The exit code of a child that exited, -1 otherwise (killed, or timed out).
inline int exit_code(const ChildResult& r) { return r.started && r.exit.exited ? r.exit.code : -1; }
