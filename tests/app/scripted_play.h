// Shared by the scripted plays of the real game: a fixture whose save folder
// is the game's (through GAME_STORAGE_ROOT), runs of the game or of the
// headless runner with their output, script files in the test's own folder,
// and numbers and documents read out of the save's text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "tests/app/temp_game_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/save_text.h"

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after "key": in a JSON text, from `from` on (-1 when absent).
inline double json_number(const std::string& text, const std::string& key, size_t from = 0) {
  size_t at = text.find("\"" + key + "\"", from);
  if (at == std::string::npos) return -1;
  at = text.find(':', at);
  while (at < text.size() && (text[at] == ':' || text[at] == ' ' || text[at] == '"')) ++at;
  return atof(text.c_str() + at);
}

// One document of a save's text: from its name to its version field.
inline std::string save_document(const std::string& save, const std::string& name) {
  size_t at = save.find("\"" + name + "\"");
  if (at == std::string::npos) return "";
  return save.substr(at, save.find("\"v\"", at) - at);
}

class ScriptedPlayTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_platform_set_env("GAME_STORAGE_ROOT", dir.save_root().c_str()); }
  void TearDown() override { qv_platform_set_env("GAME_STORAGE_ROOT", nullptr); }

  // Runs `exe` to its end (killed after `seconds`); its exit status, or -1
  // when it did not start and -2 when it did not exit.
  int run(const char* exe, const std::vector<std::string>& args, std::string* out, double seconds = 180.0) {
    ChildProcess child;
    if (!child.start(exe, args)) return -1;
    ChildExit e = child.wait(seconds);
    *out = child.out() + child.err();
    return e.exited ? e.code : -2;
  }
  // A script file in the test's folder; its path.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir.root() + "/" + name + ".txt";
    std::ofstream out(path);
    out << text;
    return path;
  }
  // The headless runner on the save folder with a fixed wall clock; its report.
  std::string runner(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--save-root", dir.save_root(), "--wall-clock-ms", "1760000000000",
                                    "--log-level", "warn"};
    all.insert(all.end(), args.begin(), args.end());
    std::string report;
    EXPECT_EQ(run(LURROW_SIM_EXE, all, &report), 0) << report;
    mark_time_away_counted();
    return report;
  }
  // The runner's clock stands years before the game's, and the game would
  // welcome the player back over what the test plays.
  void mark_time_away_counted() {
    std::string text = save();
    if (text.empty()) return;
    std::ofstream(dir.save_root() + "/autosave.json", std::ios::binary) << save_text_time_away_counted(text);
  }
  std::string save() { return read_file(dir.save_root() + "/autosave.json"); }
  // The save's onboarding document replaced by one at `step` (done from 4 on).
  void set_onboarding(int step) {
    std::string text = save();
    size_t at = text.find("\"gameplay_onboarding\"");
    ASSERT_NE(at, std::string::npos);
    size_t open = text.find('{', at), close = text.find('}', text.find("\"v\"", open));
    text.replace(open, close - open + 1,
                 "{\"step\": " + std::to_string(step) + ", \"progress\": 0, \"done\": " +
                     (step >= 4 ? "true" : "false") +
                     ", \"tutorial_revision\": 3, \"counted_residents\": {}, \"v\": 1}");
    write_save(text);
  }
  // An edited save, without the checksum it no longer matches.
  void write_save(const std::string& text) {
    std::ofstream out(dir.save_root() + "/autosave.json", std::ios::binary);
    out << save_text_unsealed(text);
  }

  TempGameDir dir;
  std::string output;
};
