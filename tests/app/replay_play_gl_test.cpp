// A recorded session played again: the game plays the tutorial and its first
// purchase from a new game on a script while recording itself, and the
// recording is replayed twice, drawn and undrawn; each replay must end with
// the save the session ended with, byte for byte. A short session at the
// window's own frame times (no fixed step) replays alike, and a session
// from a save starts from the copy beside its recording.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/runtime/game_view.h"
#include "game/systems/crowd.h"
#include "game/systems/track.h"
#include "game/systems/tram.h"
#include "tests/app/scripted_play.h"

namespace {

class ReplayPlayTest : public ScriptedPlayTest {
 protected:
  // Records `script` into the test's folder; the recording's path.
  std::string record(const std::string& name, const std::string& script, bool fixed_step, const char* size = nullptr) {
    std::string recording = dir.root() + "/" + name + ".rec";
    std::vector<std::string> args = {"--no-vsync", "--input-script", write(name, script), "--record-input", recording};
    if (fixed_step) args.insert(args.begin(), {"--fixed-dt", "0.0166667"});
    if (size) args.insert(args.begin(), {"--window-size", size});
    EXPECT_EQ(run(LURROW_EXE, args, &output), 0) << output;
    EXPECT_NE(output.find("recording: "), std::string::npos) << output;
    return recording;
  }
  // Replays a recording; its exit status, the save it ended with in `save`.
  int replay(const std::string& recording, std::string* save, bool draw = true) {
    std::vector<std::string> args = {"--replay", recording};
    if (!draw) args.push_back("--no-draw");
    int status = run(LURROW_EXE, args, &output);
    *save = read_file(recording + ".replay/autosave.json");
    return status;
  }
};

const char kSameSave[] = "the save is the recorded one, byte for byte";

// From a new game: three people dragged onto the rails, the lever, the tram
// running over the seven seeded people, the upgrades panel and the first
// upgrade bought; in the smallest landscape window, which draws fastest.
const uint32_t kW = 800, kH = 450;
std::string tutorial_script() {
  GameViewRecord view;
  game_view_compute(&view, kW, kH);
  std::ostringstream s;
  // Twenty sweeps of the block from its near corner catch the three (ten do).
  uint32_t frame = 24, drags = 0;
  for (float z = CROWD_Z_MIN + 0.5f; z < CROWD_Z_MAX && drags < 20; z += 1.8f) {
    for (float x = CROWD_X_MIN + 0.5f; x < CROWD_X_MAX && drags < 20; x += 1.8f) {
      float px, py, rx, rz, qx, qy;
      track_point(track_angle_of(x, z), &rx, &rz);
      if (!game_view_ground_to_pointer(&view, kW, kH, x, z, &px, &py) ||
          !game_view_ground_to_pointer(&view, kW, kH, rx, rz, &qx, &qy))
        continue;
      if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
      s << frame << " drag " << (int)px << " " << (int)py << " " << (int)qx << " " << (int)qy << " 3\n";
      frame += 5;
      drags += 1;
    }
  }
  float lx, ly;
  game_view_ground_to_pointer(&view, kW, kH, TRAM_LEVER_X, TRAM_LEVER_Z, &lx, &ly);
  frame += 20;
  s << frame << " click " << (int)lx << " " << (int)ly << "\n";
  // The tram runs over the seeded people (in 90 frames), then the purchase.
  frame += 150;
  s << frame << " tap-id upgrades_panel/toggle/button\n"
    << frame + 20 << " tap-id upgrades_tree_view/hand_capacity_1\n"
    << frame + 30 << " click-id upgrades_tree_view/detail/buy/button\n"
    << frame + 40 << " tap-id upgrades_tree_view/detail/close/button\n"
    << frame + 50 << " tap-id upgrades_panel/close/button\n"
    << frame + 70 << " quit\n";
  return s.str();
}

TEST_F(ReplayPlayTest, TheTutorialAndTheFirstPurchaseReplayToTheSameSave) {
  std::string recording = record("tutorial", tutorial_script(), true, "800x450");
  std::string ended = read_file(recording + ".end.json");
  ASSERT_FALSE(ended.empty()) << output;
  // The session did what it was recorded for.
  EXPECT_NE(save_document(ended, "gameplay_onboarding").find("\"done\":true"), std::string::npos)
      << save_document(ended, "gameplay_onboarding");
  EXPECT_EQ(json_number(ended, "level", ended.find("\"t.hand_capacity_1\"")), 1);
  std::string text = read_file(recording);
  EXPECT_EQ(text.find("lurrow-input-recording 1\n"), 0u);
  // The new game's language, the one the locale gave it, is in the recording.
  std::string settings = save_document(ended, "settings");
  size_t lang = settings.find("\"language\":\"");
  ASSERT_NE(lang, std::string::npos) << settings;
  std::string code = settings.substr(lang + 12, 2);
  EXPECT_NE(text.find("\nstart new-game " + code + "\nwindow 800 450 800 450 1\n"), std::string::npos) << code;

  // Twice: drawn, and laid out without drawing (as a quick check of a bug
  // report runs).
  std::string first, second;
  ASSERT_EQ(replay(recording, &first), 0) << output;
  EXPECT_NE(output.find(kSameSave), std::string::npos) << output;
  ASSERT_EQ(replay(recording, &second, false), 0) << output;
  EXPECT_NE(output.find(kSameSave), std::string::npos) << output;
  EXPECT_EQ(first, ended);
  EXPECT_EQ(second, first);
}

// A played game away for three hours: the session takes the welcome-back
// card's coins, plays on and opens the upgrades panel.
TEST_F(ReplayPlayTest, ASessionFromASaveAtTheWindowsOwnStepsReplaysToTheSameSave) {
  int64_t away = qv_platform_wall_clock_ms() - 3 * 3600 * 1000LL - 120 * 1000LL;
  std::string report;
  ASSERT_EQ(run(LURROW_SIM_EXE, {"--bot", "--seconds", "120", "--wall-clock-ms", std::to_string(away), "--save-root",
                                 dir.save_root(), "--log-level", "error"},
                &report),
            0)
      << report;
  std::string started = save();
  std::string recording = record("steps",
                                 "20 click-id away_card/take/button\n40 click 640 400\n50 key Escape\n60 key Escape\n"
                                 "70 drag 300 500 640 420 5\n80 tap-id upgrades_panel/toggle/button\n90 scroll 2\n"
                                 "100 key Escape\n130 quit\n",
                                 false);
  EXPECT_EQ(read_file(recording + ".start.json"), started);
  EXPECT_NE(read_file(recording).find("\nstart save\n"), std::string::npos);
  std::string ended = read_file(recording + ".end.json");
  // The card was there to take (a click-id on nothing fails the run), and was taken.
  EXPECT_GT(json_number(ended, "counted_through_ms"), json_number(started, "counted_through_ms"));
  EXPECT_EQ(json_number(ended, "offer_coins"), 0) << save_document(ended, "away_earnings");
  std::string replayed;
  ASSERT_EQ(replay(recording, &replayed), 0) << output;
  EXPECT_EQ(replayed, ended);
  EXPECT_NE(output.find(kSameSave), std::string::npos) << output;
  // The replay played in its own folder: the player's save is the session's.
  EXPECT_EQ(save(), ended);
}

// A replay that ends with another save says so and fails; a file that is not
// a recording starts nothing.
TEST_F(ReplayPlayTest, AReplayEndingWithAnotherSaveFailsAndABadFileStartsNothing) {
  std::string recording = record("short", "20 click 640 400\n40 quit\n", true);
  std::string ended = read_file(recording + ".end.json");
  ASSERT_FALSE(ended.empty());
  ended.replace(ended.find("\"save_seq\""), 10, "\"save_sEq\"");
  {
    std::ofstream out(recording + ".end.json", std::ios::binary);
    out << ended;
  }
  std::string replayed;
  EXPECT_EQ(replay(recording, &replayed), 1) << output;
  EXPECT_NE(output.find("the save differs from the recorded one from byte "), std::string::npos) << output;

  std::string bad = write("bad", "lurrow-input-recording 1\nplatform Linux-x86_64\nstart fresh\nwindow 1280 720 1280 720 1\n"
                                 "f 0.016 1 2\nq 1\n");
  EXPECT_EQ(run(LURROW_EXE, {"--replay", bad}, &output), 2) << output;
  EXPECT_NE(output.find("--replay: " + bad + ": input recording line 6: unknown line in a frame"), std::string::npos)
      << output;
}

}  // namespace
