// The real game played by scripted input from an empty save folder: the
// tutorial's first beat by drags, the upgrades toggle clicked by id twice,
// the settings opened by escape and the language switched to English and
// kept after a restart; the mock advertisements asked for by the script and
// answered with each of their buttons. Each step leaves a capture in
// build/captures/ to look at (screens_*.ppm, mock_ad_*.ppm).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "game/platform/platform_sdk.h"
#include "game/runtime/game_view.h"
#include "game/systems/crowd.h"
#include "game/systems/track.h"
#include "game/systems/tram.h"
#include "engine/platform/platform.h"
#include "tests/app/temp_game_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/save_text.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kCaptures = LURROW_CAPTURE_DIR;

class ScreensPlayTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_platform_set_env("GAME_STORAGE_ROOT", dir.save_root().c_str()); }
  void TearDown() override { qv_platform_set_env("GAME_STORAGE_ROOT", nullptr); }

  // Runs the game on a script; its exit status.
  int play(const std::string& name, const std::string& script, const char* extra = nullptr) {
    std::string path = dir.root() + "/" + name + ".txt";
    {
      std::ofstream out(path);
      out << script;
    }
    ChildProcess child;
    // Frames are game time: each one a sixtieth of a second of play.
    std::vector<std::string> args = {"--no-vsync", "--fixed-dt", "0.0166667", "--input-script", path};
    if (extra) args.push_back(extra);
    if (!child.start(LURROW_EXE, args)) return -1;
    ChildExit e = child.wait(120.0);
    output = child.out() + child.err();
    return e.exited ? e.code : -2;
  }
  std::string save() { return read_file(dir.save_root() + "/autosave.json"); }
  static std::string capture(const std::string& name) { return kCaptures + "/screens_" + name + ".ppm"; }

  // The pixel of a 1280 x 720 capture.
  static bool pixel(const std::string& ppm, int x, int y, int rgb[3]) {
    const std::string header = "P6\n1280 720\n255\n";
    if (ppm.size() != header.size() + 1280u * 720u * 3u) return false;
    size_t i = header.size() + ((size_t)y * 1280 + (size_t)x) * 3;
    for (int c = 0; c < 3; ++c) rgb[c] = (uint8_t)ppm[i + c];
    return true;
  }

  TempGameDir dir;
  std::string output;
};

TEST_F(ScreensPlayTest, EscapeOpensSettingsAndEnglishIsKeptAfterARestart) {
  std::ostringstream s;
  s << "30 capture " << capture("1_hud_ru") << "\n"
    << "32 key Escape\n"
    << "40 capture " << capture("2_settings_ru") << "\n"
    << "42 click-id settings/language/en/button\n"
    << "50 capture " << capture("3_settings_en") << "\n"
    << "52 key Escape\n"
    << "60 capture " << capture("4_hud_en") << "\n"
    << "62 quit\n";
  ASSERT_EQ(play("language", s.str()), 0) << output;
  EXPECT_NE(save().find("\"language\":\"en\""), std::string::npos) << save().substr(0, 400);
  std::ostringstream again;
  again << "30 capture " << capture("5_restart_en") << "\n"
        << "31 quit\n";
  ASSERT_EQ(play("restart", again.str()), 0) << output;
  EXPECT_NE(save().find("\"language\":\"en\""), std::string::npos);
  EXPECT_FALSE(read_file(capture("5_restart_en")).empty());
}

TEST_F(ScreensPlayTest, TheSettingsOptionOpensTheSheetAtTheStart) {
  std::ostringstream s;
  s << "20 capture " << capture("0_settings_option") << "\n"
    << "22 click-id settings/close/button\n"
    << "30 capture " << capture("0_settings_closed") << "\n"
    << "32 quit\n";
  ASSERT_EQ(play("settings", s.str(), "--settings"), 0) << output;
  // The sheet's paper left of the window's middle (the tutorial's hand
  // shows the drag in the middle), then the scene again.
  int open[3], closed[3];
  ASSERT_TRUE(pixel(read_file(capture("0_settings_option")), 430, 330, open));
  ASSERT_TRUE(pixel(read_file(capture("0_settings_closed")), 430, 330, closed));
  EXPECT_GT(open[0], 225);
  EXPECT_GT(open[1], 220);
  EXPECT_NE(closed[0], open[0]);
}

TEST_F(ScreensPlayTest, TheUpgradesToggleClickedByIdTwice) {
  // A save whose tutorial is over, so the panel may open.
  ASSERT_EQ(play("first", "10 quit\n"), 0) << output;
  std::string text = save();
  size_t at = text.find("\"gameplay_onboarding\"");
  ASSERT_NE(at, std::string::npos);
  size_t open = text.find('{', at), close = text.find('}', text.find("\"v\"", open));
  text.replace(open, close - open + 1,
               "{\"step\": 4, \"progress\": 0, \"done\": true, \"tutorial_revision\": 3, \"counted_residents\": {}, "
               "\"v\": 1}");
  {
    std::ofstream out(dir.save_root() + "/autosave.json", std::ios::binary);
    out << save_text_unsealed(text);
  }
  std::ostringstream s;
  s << "30 capture " << capture("6_before_upgrades") << "\n"
    << "32 click-id upgrades_panel/toggle/button\n"
    << "40 capture " << capture("7_upgrades_open") << "\n"
    << "42 click-id upgrades_panel/toggle/button\n"
    << "50 capture " << capture("8_upgrades_closed") << "\n"
    << "52 quit\n";
  ASSERT_EQ(play("upgrades", s.str()), 0) << output;
  // The panel's paper (its sheet's lower left corner) shows where the sky was, and goes again.
  int before[3], opened[3], closed[3];
  ASSERT_TRUE(pixel(read_file(capture("6_before_upgrades")), 385, 640, before));
  ASSERT_TRUE(pixel(read_file(capture("7_upgrades_open")), 385, 640, opened));
  ASSERT_TRUE(pixel(read_file(capture("8_upgrades_closed")), 385, 640, closed));
  EXPECT_GT(opened[0], before[0] + 40);
  EXPECT_EQ(closed[0], before[0]);
}

TEST_F(ScreensPlayTest, TheTutorialsFirstBeatsByDragsAndTheLever) {
  // Sweeps the block with drags onto the rails: the people caught are tied
  // there by the player, which the tutorial counts.
  GameViewRecord view;
  game_view_compute(&view, 1280, 720);
  std::ostringstream s;
  s << "20 capture " << capture("9_tutorial_start") << "\n";
  uint32_t frame = 24;
  for (float z = CROWD_Z_MIN + 0.5f; z < CROWD_Z_MAX; z += 1.8f) {
    for (float x = CROWD_X_MIN + 0.5f; x < CROWD_X_MAX; x += 1.8f) {
      float px, py, rx, rz, qx, qy;
      track_point(track_angle_of(x, z), &rx, &rz);
      if (!game_view_ground_to_pointer(&view, 1280, 720, x, z, &px, &py) ||
          !game_view_ground_to_pointer(&view, 1280, 720, rx, rz, &qx, &qy))
        continue;
      if (px < 0 || py < 0 || px >= 1280 || py >= 720) continue;
      s << frame << " drag " << (int)px << " " << (int)py << " " << (int)qx << " " << (int)qy << " 3\n";
      frame += 5;
    }
  }
  s << frame + 30 << " capture " << capture("10_tutorial_after_drags") << "\n";
  // The next beat: a pull of the lever starts the tram.
  float lx, ly;
  ASSERT_TRUE(game_view_ground_to_pointer(&view, 1280, 720, TRAM_LEVER_X, TRAM_LEVER_Z, &lx, &ly));
  s << frame + 34 << " click " << (int)lx << " " << (int)ly << "\n"
    << frame + 60 << " capture " << capture("11_tutorial_lever") << "\n"
    << frame + 62 << " quit\n";
  ASSERT_EQ(play("tutorial", s.str()), 0) << output;
  std::string text = save();
  size_t at = text.find("\"gameplay_onboarding\"");
  ASSERT_NE(at, std::string::npos);
  std::string onboarding = text.substr(at, text.find("\"v\"", at) - at);
  ASSERT_NE(onboarding.find("\"counted_residents\""), std::string::npos) << onboarding;
  EXPECT_EQ(onboarding.find("\"counted_residents\":{}"), std::string::npos) << onboarding;
  EXPECT_EQ(onboarding.find("\"step\":0"), std::string::npos) << onboarding;
  EXPECT_EQ(onboarding.find("\"step\":1"), std::string::npos) << onboarding;
}

TEST_F(ScreensPlayTest, TheMockAdvertisementsAnswerEachButtonInBothLanguages) {
  // From the first tutorial step, as a fresh game starts: the advertisement
  // covers it. Each answer is followed by a new request.
  const char* const kRewardedButtons[] = {"reward_success", "reward_skip", "reward_decline", "reward_fail"};
  std::ostringstream s;
  uint32_t f = 20;
  for (const char* button : kRewardedButtons) {
    s << f << " ad rewarded daily_chest\n";
    // After the reward was granted: the longest status line.
    if (f == 32) s << f + 4 << " capture " << kCaptures << "/mock_ad_rewarded_ru.ppm\n";
    s << f + 6 << " click-id platform_sdk/mock_ad/" << button << "\n";
    f += 12;
  }
  s << f << " ad interstitial level_end\n"
    << f + 4 << " capture " << kCaptures << "/mock_ad_interstitial_ru.ppm\n"
    << f + 6 << " click-id platform_sdk/mock_ad/close_interstitial\n"
    // English through the settings, then the rewarded advertisement again;
    // a second request while it shows is refused and does not replace it.
    << f + 12 << " key Escape\n"
    << f + 20 << " click-id settings/language/en/button\n"
    << f + 28 << " key Escape\n"
    << f + 36 << " ad rewarded daily_chest\n"
    << f + 37 << " ad interstitial level_end\n"
    << f + 40 << " capture " << kCaptures << "/mock_ad_rewarded_en.ppm\n"
    << f + 42 << " click-id platform_sdk/mock_ad/reward_decline\n"
    << f + 48 << " quit\n";
  ASSERT_EQ(play("ads", s.str()), 0) << output;
  std::vector<std::string> results;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("ad result: ");
    if (at != std::string::npos) results.push_back(line.substr(at));
  }
  // Only an explicit success grants the reward; "Decline" shows nothing.
  const std::vector<std::string> want = {
      "ad result: rewarded placement=daily_chest supported=1 shown=1 rewarded=1 reason=completed",
      "ad result: rewarded placement=daily_chest supported=1 shown=1 rewarded=0 reason=skipped",
      "ad result: rewarded placement=daily_chest supported=1 shown=0 rewarded=0 reason=declined",
      "ad result: rewarded placement=daily_chest supported=1 shown=0 rewarded=0 reason=failed",
      "ad result: interstitial placement=level_end supported=1 shown=1 reason=completed",
      "ad result: rewarded placement=daily_chest supported=1 shown=0 rewarded=0 reason=declined",
  };
  EXPECT_EQ(results, want) << output;
  EXPECT_NE(output.find("ad request refused: interstitial placement=level_end code=" + std::to_string(PLATFORM_BUSY)),
            std::string::npos)
      << output;
  EXPECT_NE(save().find("\"language\":\"en\""), std::string::npos);
  for (const char* name : {"rewarded_ru", "interstitial_ru", "rewarded_en"})
    EXPECT_FALSE(read_file(kCaptures + "/mock_ad_" + name + ".ppm").empty()) << name;
}

}  // namespace
