// The real game's interface tapped as a touch screen, a touchpad or a quick
// click does it: the pointer moves, presses and releases within one frame,
// onto an element it did not rest on before. One run on a played save taps
// the choice card, the journal, the lever's sign, every control of the
// settings sheet, the upgrades panel and its card, the tram ladder (and the
// paper beside it) and both abilities, loses and regains the graphics
// context with the interface drawing, and checks each act in the save and
// the log. Another drives the window with real X input (xdotool) at a
// window size whose interface scale is not 1. Captures go to
// build/captures/taps_*.ppm.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/systems/upgrade_catalogue.h"
#include "tests/app/scripted_play.h"
#include "tests/support/window_probe.h"

namespace {

const std::string kCaptures = LURROW_CAPTURE_DIR;

class InterfaceTapsTest : public ScriptedPlayTest {
 protected:
  static std::string capture(const std::string& name) { return kCaptures + "/taps_" + name + ".ppm"; }
};

// Pixels of two captures of the same size that differ by more than a little.
double differing(const std::string& a, const std::string& b, size_t rows, size_t width) {
  size_t header = std::string("P6\n1280 720\n255\n").size();
  if (a.size() != b.size() || a.size() < header + rows * width * 3) return 1.0;
  size_t differ = 0;
  for (size_t i = header; i < header + rows * width * 3; ++i)
    if (abs((int)(uint8_t)a[i] - (int)(uint8_t)b[i]) > 24) ++differ;
  return (double)differ / (double)(rows * width * 3);
}

TEST_F(InterfaceTapsTest, EveryButtonActsOnATap) {
  // A played campaign: the tutorial over, abilities and the tram ladder
  // owned, the next rank's choice waiting, and coins for anything.
  std::string report = runner({"--bot", "--seconds", "300"});
  int rank = (int)json_number(report, "rank_level");
  ASSERT_GE(rank, 1);
  ASSERT_LT(rank, 9);
  const int n = rank + 1;
  runner({"--seconds", "0.1", "--script", write("pending", "0 command 17 0 0 " + std::to_string(n) + "\n")});
  std::string text = save();
  size_t coins = text.find("\"def_id\":\"trolley.coins\"");
  ASSERT_NE(coins, std::string::npos);
  size_t count = text.find("\"count\":\"", coins) + 9;
  text.replace(count, text.find('"', count) - count, "100000000");
  write_save(text);
  const std::string before = text;
  const double kills = json_number(save_document(before, "gameplay_ranks"), "kills");
  const double tram_level = json_number(before, "level", before.find("\"t.trolley_level\""));
  const double golden_until = json_number(save_document(before, "gameplay_abilities"), "golden_active_until_ms");
  // An upgrade the panel offers (its parent bought, a level left).
  int card = -1, level = 0;
  size_t upgrades = report.find("\"upgrades\"");
  for (int c = 0; c < UPGRADE_CARD_COUNT && card < 0; ++c) {
    const UpgradeCard& u = kUpgradeCards[c];
    double l = json_number(report, u.track, upgrades);
    double pl = u.parent < 0 ? 1 : json_number(report, kUpgradeCards[u.parent].track, upgrades);
    if (l < 0 || pl <= 0 || l >= u.max_level) continue;
    card = c;
    level = (int)l;
  }
  ASSERT_GE(card, 0) << report;
  std::string node = std::string(kUpgradeCards[card].track).substr(2);
  std::string node_id = "upgrades_tree_view/" + node + (level > 0 ? "/paid" : "");

  // Each tap lands where the pointer did not rest: after a tap the pointer
  // stays on that element until the next tap elsewhere. A tap that fails to
  // open a sheet leaves the next tap's element unlaid, which ends the run
  // with an error naming it.
  const std::string journal = "gameplay/choice_journal/" + std::to_string(n);
  std::ostringstream s;
  s << "20 tap-id gameplay/choice_event/left/button\n"
    // The machine resolves the pick in 1.6 s (96 frames).
    << "118 capture " << capture("1_choice_left") << "\n"
    << "120 tap-id gameplay/choice_event/change/button\n"
    << "126 tap-id gameplay/choice_event/lever/button\n"
    << "226 tap-id gameplay/choice_event/close/button\n"
    << "232 tap-id gameplay/dilemma_rank_callout/hover\n"
    << "238 tap-id " << journal << "/focus/button\n"
    << "242 capture " << capture("2_journal") << "\n"
    << "244 tap-id " << journal << "/effect/focus/button\n"
    << "250 tap-id gameplay/choice_journal/close/button\n"
    << "256 tap-id gameplay/lever_prompt/plate\n"
    << "262 tap-id settings/gear/button\n"
    << "268 tap-id settings/master/slider\n"
    << "272 tap-id settings/music/slider\n"
    << "276 tap-id settings/sfx/slider\n"
    << "280 tap-id settings/language/en/button\n"
    << "284 tap-id settings/reset/button\n"  // a tap is no hold: nothing is erased
    << "286 capture " << capture("3_settings_en") << "\n"
    << "288 tap-id settings/close/button\n"
    << "294 tap-id upgrades_panel/toggle/button\n"
    << "300 tap-id " << node_id << "\n"
    << "304 capture " << capture("4_upgrade_card_en") << "\n"
    << "306 tap-id upgrades_tree_view/detail/buy/button\n"
    << "312 tap-id upgrades_tree_view/detail/close/button\n"
    << "318 tap-id upgrades_panel/close/button\n"
    << "324 tap-id trolley_ladder_modal/toggle/button\n"
    << "330 tap-id trolley_ladder_modal/upgrade/button\n"
    << "334 capture " << capture("5_ladder_en") << "\n"
    << "336 tap-id trolley_ladder_modal/close/button\n"
    << "342 tap-id trolley_ladder_modal/toggle/button\n"
    << "348 tap 20 700\n"  // the paper beside the ladder closes it
    // The abilities act only with no sheet open.
    << "354 tap-id gameplay/ability/golden/button\n"
    << "360 tap-id gameplay/ability/snacks/button\n"
    << "364 capture " << capture("6_before_restore") << "\n"
    << "366 lose-context\n"
    << "372 capture " << capture("7_after_restore") << "\n"
    // Escape opens the settings only when no sheet is open; the interface
    // takes taps after the restore.
    << "374 key Escape\n"
    << "380 tap-id settings/close/button\n"
    << "386 quit\n";
  ASSERT_EQ(run(LURROW_EXE, {"--no-vsync", "--fixed-dt", "0.0166667", "--input-script", write("taps", s.str())},
                &output),
            0)
      << output;
  std::string after = save();
  std::string settings = save_document(after, "settings");
  EXPECT_NE(settings.find("\"language\":\"en\""), std::string::npos) << settings;
  for (const char* volume : {"master_volume", "music_volume", "sfx_volume"})
    EXPECT_NEAR(json_number(settings, volume), 0.5, 0.02) << volume << ": " << settings;
  // Left on the card, changed to the lever on the card, back in the journal.
  std::string choices = save_document(after, "gameplay_choices");
  EXPECT_NE(choices.find("\"" + std::to_string(n) + "\":{\"side\":\"left\"}"), std::string::npos) << choices;
  EXPECT_EQ(json_number(after, "level", after.find(std::string("\"") + kUpgradeCards[card].track + "\"")), level + 1)
      << node;
  EXPECT_EQ(json_number(after, "level", after.find("\"t.trolley_level\"")), tram_level + 1);
  // The sign started the tram, which ran people over.
  EXPECT_GT(json_number(save_document(after, "gameplay_ranks"), "kills"), kills);
  std::string abilities = save_document(after, "gameplay_abilities");
  EXPECT_GT(json_number(abilities, "golden_active_until_ms"), golden_until) << abilities;
  EXPECT_GT(json_number(abilities, "snacks_active_until_ms"), 0) << abilities;
  EXPECT_EQ(json_number(after, "level", after.find("\"t.rank\"")), rank) << "the reset's tap erased nothing";
  // The context's loss is the only error; the restored interface draws as before.
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ERROR", 0) == 0) {
      EXPECT_EQ(line, "ERROR [gfx] WebGL context lost");
    }
  }
  EXPECT_LT(differing(read_file(capture("6_before_restore")), read_file(capture("7_after_restore")), 70, 1280), 0.05)
      << "the HUD's top row after the restore";
}

// Real X input into the window (a move and a click at once, as a tap) at
// 960 x 540, where the interface is drawn at three quarters of its layout
// size: the settings open, switch to English and close.
TEST_F(InterfaceTapsTest, RealXTapsAtAScaledWindowSize) {
  if (!probe_runs_xdotool())
    GTEST_SKIP() << "a Windows program under Wine gets no exit status from xdotool; scripts/windows.sh taps the "
                    "Windows game with it";
  std::string script = write("located",
                             "20 locate settings/gear/button\n"
                             "120 locate settings/language/en/button\n"
                             "220 locate settings/close/button\n"
                             "320 key Escape\n"  // opens the settings again only if they closed
                             "330 locate settings/close/button\n"
                             "340 quit\n");
  ChildProcess game;
  ASSERT_TRUE(game.start(LURROW_EXE, {"--no-vsync", "--window-size", "960x540", "--input-script", script}));
  auto tap = [&](const std::string& id) {
    std::string needle = "element " + id + " at ";
    ASSERT_TRUE(game.wait_for_output(needle, 60.0)) << game.out() << game.err();
    std::string out = game.out();
    int x = 0, y = 0;
    ASSERT_EQ(sscanf(out.c_str() + out.find(needle) + needle.size(), "%d %d", &x, &y), 2);
    ChildProcess xdotool;
    ASSERT_TRUE(xdotool.start("/usr/bin/xdotool", {"search", "--sync", "--name", "^Lurrow$", "mousemove", "--window",
                                                   "%1", std::to_string(x), std::to_string(y), "click", "1"}));
    ChildExit e = xdotool.wait(20.0);
    ASSERT_TRUE(e.exited && e.code == 0) << xdotool.err();
  };
  tap("settings/gear/button");
  tap("settings/language/en/button");
  tap("settings/close/button");
  ChildExit e = game.wait(120.0);
  output = game.out() + game.err();
  ASSERT_TRUE(e.exited) << output;
  EXPECT_EQ(e.code, 0) << output;
  EXPECT_NE(save_document(save(), "settings").find("\"language\":\"en\""), std::string::npos);
}

}  // namespace
