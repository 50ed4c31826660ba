#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/save/save_platform.h"

namespace save_test {

const SavePlatform& save_platform() {
  static const SavePlatform p = {
      "/",
      {
          {"override wins over GAME_STORAGE_ROOT", "/o/x", "/g", "/l", "/x", "/h", "/o/x", false},
          {"GAME_STORAGE_ROOT used as given", "", "/g/saves", "/l", "/x", "/h", "/g/saves", false},
          {"relative GAME_STORAGE_ROOT falls to LOCALAPPDATA, with a warning", "", "rel/dir", "/l", "/x", "/h",
           "/l/quorvane/game-lurrow/saves", false,
           "game_storage: GAME_STORAGE_ROOT 'rel/dir' is not an absolute path and is not used; saving in "
           "/l/quorvane/game-lurrow/saves"},
          {"empty GAME_STORAGE_ROOT falls to LOCALAPPDATA", "", "", "/l", "/x", "/h", "/l/quorvane/game-lurrow/saves",
           false},
          {"a relative override is the candidate, so GAME_STORAGE_ROOT is not consulted", "./saves", "/g", "/l", "/x",
           "/h", "/l/quorvane/game-lurrow/saves", false,
           "game_storage: --save-root './saves' is not an absolute path and is not used; saving in "
           "/l/quorvane/game-lurrow/saves"},
          {"a Windows LOCALAPPDATA is not native here: XDG_DATA_HOME", "", nullptr, "C:\\Users\\u\\AppData\\Local",
           "/x", "/h", "/x/quorvane/game-lurrow/saves", false},
          {"no LOCALAPPDATA: XDG_DATA_HOME", "", nullptr, nullptr, "/x", "/h", "/x/quorvane/game-lurrow/saves", false},
          {"relative XDG_DATA_HOME: HOME", "", nullptr, nullptr, "x", "/h",
           "/h/.local/share/quorvane/game-lurrow/saves", false},
          {"empty XDG_DATA_HOME: HOME", "", nullptr, "", "", "/h", "/h/.local/share/quorvane/game-lurrow/saves", false},
          {"nothing usable: the temporary folder, with a warning", "", nullptr, nullptr, nullptr, nullptr,
           "/tmp/qvtemp/quorvane/game-lurrow/saves", true},
          {"relative HOME is not usable either", "", "", "rel", "rel", "rel",
           "/tmp/qvtemp/quorvane/game-lurrow/saves", true},
      },
      "TMPDIR",
      "/tmp/qvtemp/",
      "/tmp/qvtemp",
      EISDIR,
      EISDIR,
      ENOTDIR,
      EACCES,
  };
  return p;
}

bool forbid_writes(const std::string& folder, std::string*) { return chmod(folder.c_str(), 0555) == 0; }

bool run_unprivileged(const std::string& base, void (*body)(void* user), void* user) {
  if (geteuid() != 0) {
    body(user);
    return !::testing::Test::HasFailure();
  }
  const uid_t kNobody = 65534;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::error_code ec;
    if (chown(base.c_str(), kNobody, kNobody) != 0) _exit(3);
    for (const auto& e : std::filesystem::recursive_directory_iterator(base, ec))
      if (lchown(e.path().c_str(), kNobody, kNobody) != 0) _exit(3);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(4);
    body(user);
    fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Hand the folder back so that the test can clean up after itself.
  std::error_code ec;
  if (chown(base.c_str(), 0, 0) == 0)
    for (const auto& e : std::filesystem::recursive_directory_iterator(base, ec)) (void)lchown(e.path().c_str(), 0, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


bool forbid_search(const std::string& folder, std::string*) { return chmod(folder.c_str(), 0600) == 0; }

void allow_writes(const std::string& folder) { chmod(folder.c_str(), 0755); }

bool links_supported(std::string*) { return true; }

}  // namespace save_test
