// What the save tests expect of this platform: its absolute roots, the
// root rules' cases in its own path forms, and the OS error numbers its
// storage failures carry. One file per platform (CMake picks it).
#pragma once

#include <string>
#include <vector>

namespace save_test {

struct RootCase {
  const char* what;
  const char* override_root;
  const char* storage_root;
  const char* local_app_data;
  const char* xdg_data_home;
  const char* home;
  const char* want;
  bool temp_warning;
  const char* relative_warning = nullptr;
};

struct SavePlatform {
  const char* absolute_root;  // "/" or "C:/": what makes a root absolute here
  std::vector<RootCase> root_cases;
  // The variable that names the temporary folder, a value for it, and the
  // folder the storage then falls back to.
  const char* temp_variable;
  const char* temp_value;
  const char* temp_folder;
  // OS error numbers: a folder where a file is opened for writing or
  // replaced, a file where a folder is on the way.
  int err_is_folder_open;
  int err_is_folder_replace;
  int err_not_a_folder;
  int err_no_permission;  // a folder that refuses new files
};

const SavePlatform& save_platform();

// Makes `folder` refuse new files (false, with the reason, where this
// platform or user cannot), and undoes it.
bool forbid_writes(const std::string& folder, std::string* why);
// The same for looking files up in `folder` (its names stay readable);
// allow_writes undoes it too.
bool forbid_search(const std::string& folder, std::string* why);
void allow_writes(const std::string& folder);
// Whether the save's cases with symbolic links run here (false, with the
// reason, where they do not).
bool links_supported(std::string* why);

// Runs `body` as an unprivileged user (a child process that gives up root
// on POSIX when the tests run as root, so that permissions bind); true when
// it ran without a failure.
bool run_unprivileged(const std::string& base, void (*body)(void* user), void* user);

// "(errno 21)", "(win32 error 5)": how storage messages end.
std::string os_error_suffix(int code);

}  // namespace save_test
