// The real game tapped where its screens could trap or hide something: a
// choice that becomes due while a sheet is open waits for the sheet and is
// then taken on its card, and the choice due after it is presented by the
// card's "next"; during the tutorial's first purchase the upgrades panel
// stays open against the HUD's sticker, Escape and a tap beside it until
// the purchase. Captures go to build/captures/trust_*.ppm.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/app/scripted_play.h"

namespace {

const std::string kCaptures = LURROW_CAPTURE_DIR;

class ScreensTrustTest : public ScriptedPlayTest {
 protected:
  static std::string capture(const std::string& name) { return kCaptures + "/trust_" + name + ".ppm"; }
  int play(const std::string& name, const std::string& script, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--no-vsync", "--fixed-dt", "0.0166667", "--input-script", write(name, script)};
    args.insert(args.end(), more.begin(), more.end());
    return run(LURROW_EXE, args, &output);
  }
  std::string side(int n) {
    std::string choices = save_document(save(), "gameplay_choices");
    std::string key = "\"";  // built in steps: g++ 12 warns falsely on "..." + std::to_string
    key += std::to_string(n);
    key += "\":{\"side\":\"";
    size_t at = choices.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return choices.substr(at, choices.find('"', at) - at);
  }
};

TEST_F(ScreensTrustTest, ChoicesDueUnderASheetWaitForItAndTheNextIsPresented) {
  // A played save with the next two ranks' choices due at once.
  std::string report = runner({"--bot", "--seconds", "150"});
  int rank = (int)json_number(report, "rank_level");
  ASSERT_GE(rank, 1);
  ASSERT_LT(rank, 8);
  const int n = rank + 1;
  runner({"--seconds", "0.1", "--script",
          write("due", "0 command 17 0 0 " + std::to_string(n) + "\n0 command 17 0 0 " + std::to_string(n + 1) + "\n")});
  // The game starts with the settings open over the due choices. A tap on
  // the sheet reaches the sheet, not a card drawn over it; the card comes
  // when the sheet goes and takes its taps; its "next" brings the second.
  std::ostringstream s;
  s << "20 capture " << capture("1_settings_over_due_choice") << "\n"
    << "22 tap-id settings/language/en/button\n"
    << "30 locate gameplay/dilemma_rank_callout/waiting\n"
    << "32 tap-id settings/close/button\n"
    << "40 capture " << capture("2_card_after_the_sheet") << "\n"
    << "42 tap-id gameplay/choice_event/lever/button\n"
    // The resolve takes 1.6 s of play, 96 frames.
    << "150 capture " << capture("3_settled_next_waits") << "\n"
    << "152 tap-id gameplay/choice_event/next/button\n"
    << "160 tap-id gameplay/choice_event/left/button\n"
    << "270 quit\n";
  ASSERT_EQ(play("due", s.str(), {"--settings"}), 0) << output;
  EXPECT_NE(output.find("element gameplay/dilemma_rank_callout/waiting at "), std::string::npos) << output;
  EXPECT_NE(save_document(save(), "settings").find("\"language\":\"en\""), std::string::npos)
      << "the tap on the sheet reached it";
  EXPECT_EQ(side(n), "right");
  EXPECT_EQ(side(n + 1), "left");
}

TEST_F(ScreensTrustTest, TheTutorialsPanelStaysOpenUntilItsPurchase) {
  // A new game's save moved on to the tutorial's first purchase.
  ASSERT_EQ(play("first", "10 quit\n"), 0) << output;
  set_onboarding(3);
  // What would close the panel leaves it open: the HUD's sticker the hand
  // points at, Escape, a tap beside the sheet. Each later tap needs the
  // panel there (an element not laid out ends the run with an error).
  std::ostringstream s;
  s << "20 capture " << capture("4_tutorial_points_at_upgrades") << "\n"
    << "22 tap-id upgrades_panel/toggle/button\n"
    << "30 tap-id upgrades_panel/toggle/button\n"
    << "36 key Escape\n"
    << "42 tap 20 700\n"
    << "48 tap-id upgrades_tree_view/hand_capacity_1\n"
    << "54 capture " << capture("5_tutorial_card") << "\n"
    << "56 tap-id upgrades_tree_view/detail/buy/button\n"
    << "64 tap-id upgrades_tree_view/detail/close/button\n"
    << "70 tap-id upgrades_panel/close/button\n"
    << "78 capture " << capture("6_tutorial_done") << "\n"
    << "80 quit\n";
  ASSERT_EQ(play("purchase", s.str()), 0) << output;
  std::string after = save();
  EXPECT_EQ(json_number(after, "level", after.find("\"t.hand_capacity_1\"")), 1);
  EXPECT_NE(save_document(after, "gameplay_onboarding").find("\"done\":true"), std::string::npos)
      << save_document(after, "gameplay_onboarding");
}

}  // namespace
