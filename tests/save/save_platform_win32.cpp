#include <gtest/gtest.h>
#include <windows.h>

#include "tests/save/save_platform.h"

namespace save_test {

// The forms a Windows player meets: drive letters, backslashes, network
// shares, a user folder in Cyrillic letters; "/x" is not absolute here.
const SavePlatform& save_platform() {
  static const SavePlatform p = {
      "C:/",
      {
          {"override wins over GAME_STORAGE_ROOT", "D:/x", "C:/g", "C:\\l", "C:/x", "C:/h", "D:/x", false},
          {"GAME_STORAGE_ROOT used as given", "", "C:\\g\\saves", "C:\\l", "C:/x", "C:/h", "C:\\g\\saves", false},
          {"a network share is absolute", "", "\\\\server\\share\\saves", "C:\\l", nullptr, nullptr,
           "\\\\server\\share\\saves", false},
          {"relative GAME_STORAGE_ROOT falls to LOCALAPPDATA, with a warning", "", "rel\\dir",
           "C:\\Users\\u\\AppData\\Local", nullptr, nullptr, "C:\\Users\\u\\AppData\\Local/quorvane/game-lurrow/saves",
           false,
           "game_storage: GAME_STORAGE_ROOT 'rel\\dir' is not an absolute path and is not used; saving in "
           "C:\\Users\\u\\AppData\\Local/quorvane/game-lurrow/saves"},
          {"a POSIX root is not absolute here", "", "/g", "C:\\Users\\u\\AppData\\Local", nullptr, nullptr,
           "C:\\Users\\u\\AppData\\Local/quorvane/game-lurrow/saves", false,
           "game_storage: GAME_STORAGE_ROOT '/g' is not an absolute path and is not used; saving in "
           "C:\\Users\\u\\AppData\\Local/quorvane/game-lurrow/saves"},
          {"a drive without a separator is relative", "C:saves", nullptr, "C:\\Users\\u\\AppData\\Local", nullptr,
           nullptr, "C:\\Users\\u\\AppData\\Local/quorvane/game-lurrow/saves", false,
           "game_storage: --save-root 'C:saves' is not an absolute path and is not used; saving in "
           "C:\\Users\\u\\AppData\\Local/quorvane/game-lurrow/saves"},
          {"a Cyrillic user folder", "", nullptr, "C:\\Users\\Пользователь\\AppData\\Local", nullptr, nullptr,
           "C:\\Users\\Пользователь\\AppData\\Local/quorvane/game-lurrow/saves", false},
          {"nothing usable: the temporary folder, with a warning", "", nullptr, nullptr, nullptr, nullptr,
           "C:\\qvtemp/quorvane/game-lurrow/saves", true},
          {"relative folders are not usable either", "", "", "rel", "rel", "rel",
           "C:\\qvtemp/quorvane/game-lurrow/saves", true},
      },
      "TMP",
      "C:\\qvtemp\\",
      "C:\\qvtemp",
      ERROR_ACCESS_DENIED,
      ERROR_ACCESS_DENIED,
      ERROR_PATH_NOT_FOUND,
      ERROR_ACCESS_DENIED,
  };
  return p;
}

bool forbid_writes(const std::string&, std::string* why) {
  *why = "a Windows folder refuses new files through its access list, which this test does not set up (and Wine "
         "does not enforce)";
  return false;
}

bool forbid_search(const std::string&, std::string* why) {
  *why = "a Windows folder has no search permission of its own (access lists again, which this test does not set up)";
  return false;
}

void allow_writes(const std::string&) {}

bool links_supported(std::string* why) {
  *why = "symbolic links need a right Windows gives few users, and the Win32 platform layer follows a link only to a "
         "target that exists: the link cases are POSIX-only for now";
  return false;
}

// No root to drop here: the body runs as the user the tests run as.
bool run_unprivileged(const std::string&, void (*body)(void* user), void* user) {
  body(user);
  return !::testing::Test::HasFailure();
}

}  // namespace save_test
