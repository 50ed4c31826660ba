// A temporary folder for the run (/tmp/<prefix>XXXXXX), made on first use and
// removed when the program ends: a benchmark that builds the game's state
// keeps its save root there, so it never locks or writes the player's folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

inline const std::string& bench_folder(const char* prefix) {
  struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  if (folder.path.empty()) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    folder.path = pattern;
  }
  return folder.path;
}
