// The scene's gallery: the real game drawn at a few moments of its life, on
// saves the headless runner made, at 1280 x 720 and in portrait 480 x 854,
// each as the whole frame and as the scene alone - a new game (with the
// tutorial's demonstration), the first boss, act 4 after one simulated hour
// (about 300 people) and a choice's event card with its diorama. The
// pictures go to build/captures/gallery_*.ppm to be looked at; each run
// draws a few frames only.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/save_text.h"
#include "tests/app/temp_game_dir.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The integer after "key": in a JSON text (-1 when absent).
long long json_int(const std::string& text, const std::string& key) {
  size_t at = text.find("\"" + key + "\"");
  if (at == std::string::npos) return -1;
  at = text.find(':', at);
  while (at < text.size() && (text[at] == ':' || text[at] == ' ' || text[at] == '\t' || text[at] == '"')) ++at;
  return atoll(text.c_str() + at);
}

const std::string kCaptures = LURROW_CAPTURE_DIR;
// The frame the pictures are taken on: the scene's resources are active and
// the cards' pictures have faded in.
const int kCaptureFrame = 24;

struct Size {
  int w, h;
};
const Size kSizes[] = {{1280, 720}, {480, 854}};

class SceneGallery : public ::testing::Test {
 protected:
  int run(const char* exe, const std::vector<std::string>& args, std::string* out, double seconds = 120.0) {
    ChildProcess child;
    if (!child.start(exe, args)) return -1;
    ChildExit e = child.wait(seconds);
    *out = child.out() + child.err();
    return e.exited ? e.code : -2;
  }
  // A save folder of its own, played by the runner's bot for `seconds`
  // (none for 0); the runner's report.
  std::string save_after(const std::string& name, double seconds) {
    std::string root = dir.root() + "/" + name;
    std::filesystem::create_directories(root);
    if (seconds <= 0) return "";
    std::string report_path = root + "/report.json", log;
    std::vector<std::string> args = {"--save-root", root, "--wall-clock-ms", "1767225600000", "--log-level",
                                     "warn", "--bot", "--seconds", std::to_string(seconds), "--report",
                                     report_path};
    EXPECT_EQ(run(LURROW_SIM_EXE, args, &log, 300.0), 0) << log;
    mark_time_away_counted(name);
    return read_file(report_path);
  }
  // The runner's clock stands years before the game's: no welcome-back card
  // over the pictures.
  void mark_time_away_counted(const std::string& name) {
    std::string path = dir.root() + "/" + name + "/autosave.json";
    std::string text = save_text_time_away_counted(read_file(path));
    std::ofstream(path, std::ios::binary) << text;
  }
  // Draws the save folder `name` at both sizes; the pictures'
  // paths, the whole frame then the scene.
  std::vector<std::string> draw(const std::string& name, const std::string& extra_args = "") {
    std::vector<std::string> made;
    for (const Size& s : kSizes) {
      std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
      std::string frame = kCaptures + "/gallery_" + name + "_" + size + ".ppm";
      std::string scene = kCaptures + "/gallery_" + name + "_" + size + "_scene.ppm";
      std::string script_path = dir.root() + "/" + name + "_" + size + ".txt";
      {
        std::ofstream out(script_path);
        out << kCaptureFrame << " capture-scene " << scene << "\n"
            << kCaptureFrame + 1 << " capture " << frame << "\n"
            << kCaptureFrame + 2 << " quit\n";
      }
      // Fixed steps: the same save always gives the same picture.
      std::vector<std::string> args = {"--no-vsync", "--fixed-dt", "0.0166667", "--disable-autosave",
                                       "--window-size", size, "--save-root", dir.root() + "/" + name,
                                       "--input-script", script_path};
      if (!extra_args.empty()) args.push_back(extra_args);
      std::string log;
      EXPECT_EQ(run(LURROW_EXE, args, &log), 0) << log;
      for (const std::string& p : {frame, scene}) {
        std::string ppm = read_file(p);
        std::string header = "P6\n" + std::to_string(s.w) + " " + std::to_string(s.h) + "\n255\n";
        EXPECT_EQ(ppm.size(), header.size() + size_t(s.w) * s.h * 3) << p;
        EXPECT_EQ(ppm.compare(0, header.size(), header), 0) << p;
        made.push_back(p);
      }
    }
    return made;
  }
  // How much of a picture differs from the paper clear (0-1).
  static double drawn_share(const std::string& ppm_path) {
    std::string ppm = read_file(ppm_path);
    size_t start = ppm.find("255\n");
    if (start == std::string::npos) return 0;
    size_t n = 0, other = 0;
    for (size_t i = start + 4; i + 2 < ppm.size(); i += 3, ++n)
      if (abs(uint8_t(ppm[i]) - 230) + abs(uint8_t(ppm[i + 1]) - 227) + abs(uint8_t(ppm[i + 2]) - 219) > 24) ++other;
    return n ? double(other) / double(n) : 0;
  }

  TempGameDir dir;
};

TEST_F(SceneGallery, ANewGameTheFirstBossActFourAndAChoice) {
  // A new game: the tutorial's card shows the demonstration.
  save_after("new", 0);
  std::vector<std::string> pictures = draw("new", "--fresh-state");
  // The first boss walks the block after 90 s of the bot's play.
  std::string boss = save_after("boss", 90);
  EXPECT_EQ(json_int(boss, "act"), 0) << boss;
  EXPECT_NE(boss.find("\"alive\":\ttrue"), std::string::npos) << boss;
  for (const std::string& p : draw("boss")) pictures.push_back(p);
  // Act 4 after one simulated hour: the late game's crowd.
  std::string late = save_after("act4", 3600);
  EXPECT_EQ(json_int(late, "act"), 4) << late;
  EXPECT_GT(json_int(late, "population"), 200) << late;
  for (const std::string& p : draw("act4")) pictures.push_back(p);
  // A choice offered on the boss save: its event card with the fork.
  {
    std::filesystem::create_directories(dir.root() + "/choice");
    std::filesystem::copy_file(dir.root() + "/boss/autosave.json", dir.root() + "/choice/autosave.json");
    long long rank = json_int(boss, "rank_level");
    std::string script = dir.root() + "/offer.txt", log;
    {
      std::ofstream out(script);
      out << "0 command 17 0 0 " << (rank + 1) << "\n";
    }
    EXPECT_EQ(run(LURROW_SIM_EXE,
                  {"--save-root", dir.root() + "/choice", "--wall-clock-ms", "1767225700000", "--log-level", "warn",
                   "--seconds", "0.1", "--script", script},
                  &log),
              0)
        << log;
    mark_time_away_counted("choice");
  }
  for (const std::string& p : draw("choice")) pictures.push_back(p);
  // Every picture holds a drawn city, not the bare paper.
  for (const std::string& p : pictures) EXPECT_GT(drawn_share(p), 0.5) << p;
}

}  // namespace
