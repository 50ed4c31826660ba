// The real game played by scripted input on saves the headless runner made:
// a pending choice picked on both sides and changed again in the journal; an
// upgrade bought through the panel and the tram ladder opened, in English;
// the final choice confirmed, its ending kept after a restart. Each step
// leaves a capture in build/captures/ to look at (choices_*.ppm).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/systems/upgrade_catalogue.h"
#include "tests/app/scripted_play.h"

namespace {

const std::string kCaptures = LURROW_CAPTURE_DIR;

class ChoiceScreensPlayTest : public ScriptedPlayTest {
 protected:
  // The headless runner: a bot for `seconds`, then an optional script.
  std::string runner(double seconds, const std::string& script = "") {
    if (script.empty()) return ScriptedPlayTest::runner({"--bot", "--seconds", std::to_string(seconds)});
    return ScriptedPlayTest::runner({"--seconds", std::to_string(seconds), "--script", write("runner", script)});
  }
  int play(const std::string& name, const std::string& script) {
    // Every frame is a sixtieth of a second of play, however long the
    // software renderer takes to draw it: the frames below are game time.
    return run(LURROW_EXE, {"--no-vsync", "--fixed-dt", "0.0166667", "--input-script", write(name, script)}, &output);
  }
  static std::string capture(const std::string& name) { return kCaptures + "/choices_" + name + ".ppm"; }
  // The "side" of decision n in the saved choices document, or "".
  std::string decision(int n) {
    std::string text = save();
    size_t at = text.find("\"gameplay_choices\"");
    if (at == std::string::npos) return "";
    size_t d = text.find("\"" + std::to_string(n) + "\":{\"side\":\"", at);
    if (d == std::string::npos) return "";
    d = text.find("\"side\":\"", d) + 8;
    return text.substr(d, text.find('"', d) - d);
  }
};

TEST_F(ChoiceScreensPlayTest, APendingChoicePickedOnBothSidesAndChangedInTheJournal) {
  std::string report = runner(240);
  long long rank = (long long)json_number(report, "rank_level");
  ASSERT_GE(rank, 1);
  ASSERT_LT(rank, 9);
  int n = (int)rank + 1;  // the next rank's choice becomes pending
  runner(0.1, "0 command 17 0 0 " + std::to_string(n) + "\n");
  std::ostringstream s;
  s << "20 capture " << capture("1_event_ru") << "\n"
    << "22 click-id gameplay/choice_event/lever/button\n"
    // The resolve takes 1.6 s of play, 96 frames.
    << "130 capture " << capture("2_settled_right_ru") << "\n"
    << "132 click-id gameplay/choice_event/change/button\n"
    << "140 click-id gameplay/choice_event/left/button\n"
    << "250 click-id gameplay/choice_event/close/button\n"
    << "260 click-id gameplay/dilemma_rank_callout/hover\n"
    << "270 click-id gameplay/choice_journal/" << n << "/focus/button\n"
    << "280 capture " << capture("3_journal_left_ru") << "\n"
    << "282 click-id gameplay/choice_journal/" << n << "/effect/focus/button\n"
    << "290 capture " << capture("4_journal_right_ru") << "\n"
    << "292 key Escape\n"
    << "300 quit\n";
  ASSERT_EQ(play("choice", s.str()), 0) << output;
  // Right, switched to left, and back to right in the journal.
  EXPECT_EQ(decision(n), "right") << save().substr(save().find("\"gameplay_choices\""), 300);
  for (const char* c : {"1_event_ru", "2_settled_right_ru", "3_journal_left_ru", "4_journal_right_ru"})
    EXPECT_FALSE(read_file(capture(c)).empty()) << c;
}

TEST_F(ChoiceScreensPlayTest, AnUpgradeBoughtThroughThePanelAndTheTramLadderInEnglish) {
  std::string report = runner(300);
  // The bot spends what it earns: fill the wallet so every open card is affordable.
  long long wallet = 100000000;
  {
    std::string text = save();
    size_t at = text.find("\"def_id\":\"trolley.coins\"");
    ASSERT_NE(at, std::string::npos);
    size_t count = text.find("\"count\":\"", at) + 9;
    text.replace(count, text.find('"', count) - count, std::to_string(wallet));
    write_save(text);
  }
  // The first card the panel offers for the wallet (its parent bought).
  int card = -1, level = 0;
  for (int c = 0; c < UPGRADE_CARD_COUNT && card < 0; ++c) {
    const UpgradeCard& u = kUpgradeCards[c];
    size_t upgrades = report.find("\"upgrades\"");
    long long l = (long long)json_number(report, u.track, upgrades);
    long long pl = u.parent < 0 ? 1 : (long long)json_number(report, kUpgradeCards[u.parent].track, upgrades);
    if (l < 0 || pl <= 0 || l >= u.max_level || u.cost[l] > wallet) continue;
    card = c;
    level = (int)l;
  }
  ASSERT_GE(card, 0) << "nothing affordable for " << wallet << ": " << report;
  std::string name(kUpgradeCards[card].track);
  name.erase(0, 2);  // without "t."
  std::string node = "upgrades_tree_view/" + name + (level > 0 ? "/paid" : "");
  std::ostringstream s;
  s << "20 key Escape\n"
    << "30 click-id settings/language/en/button\n"
    << "40 key Escape\n"
    << "50 click-id upgrades_panel/toggle/button\n"
    << "60 capture " << capture("5_upgrades_en") << "\n"
    << "62 click-id " << node << "\n"
    << "72 capture " << capture("6_detail_en") << "\n"
    << "74 click-id upgrades_tree_view/detail/buy/button\n"
    << "84 capture " << capture("7_bought_en") << "\n"
    << "86 click-id upgrades_tree_view/detail/close/button\n"
    << "92 click-id upgrades_panel/close/button\n"
    << "100 click-id trolley_ladder_modal/toggle/button\n"
    << "110 capture " << capture("8_ladder_en") << "\n"
    << "112 click-id trolley_ladder_modal/close/button\n"
    << "120 quit\n";
  ASSERT_EQ(play("upgrade", s.str()), 0) << output;
  std::string text = save();
  size_t tracks = text.find("\"progression\"");
  size_t track = text.find(std::string("\"") + kUpgradeCards[card].track + "\"", tracks);
  ASSERT_NE(track, std::string::npos) << name;
  EXPECT_EQ((long long)json_number(text, "level", track), level + 1) << name;
}

TEST_F(ChoiceScreensPlayTest, TheFinalChoiceConfirmedReachesItsEndingAndKeepsIt) {
  runner(240);
  // Just before the final choice: every other choice decided, the final one offered.
  std::string text = save();
  size_t at = text.find("\"gameplay_choices\"");
  ASSERT_NE(at, std::string::npos);
  size_t open = text.find('{', at), close = text.find('}', text.find("\"v\"", open));
  std::string decisions;
  for (int n = 1; n <= 9; ++n) {
    char entry[40];
    snprintf(entry, sizeof entry, "%s\"%d\":{\"side\":\"left\"}", n > 1 ? "," : "", n);
    decisions += entry;
  }
  text.replace(open, close - open + 1,
               "{\"decisions\":{" + decisions + "},\"pending_mask\":0,\"offered_choice\":10,\"ending\":\"none\",\"v\":1}");
  // ... and the last boss down.
  auto replace_document = [&](const char* name, const std::string& body) {
    size_t doc = text.find(std::string("\"") + name + "\"");
    ASSERT_NE(doc, std::string::npos) << name;
    size_t from = text.find('{', doc), to = text.find('}', text.find("\"v\"", from));
    text.replace(from, to - from + 1, body);
  };
  replace_document("gameplay_boss", "{\"act_index\":4,\"hp\":0,\"alive\":false,\"defeated_mask\":31,\"v\":1}");
  replace_document("gameplay_campaign",
                   "{\"active_act\":4,\"pending_decree\":false,\"transition_id\":\"4\",\"v\":1}");
  write_save(text);
  std::ostringstream s;
  s << "20 capture " << capture("9_final_event_ru") << "\n"
    << "22 click-id gameplay/choice_event/lever/button\n"
    << "30 capture " << capture("10_final_confirm_ru") << "\n"
    << "32 click-id gameplay/choice_journal/final_confirm/close/button\n"
    << "40 click-id gameplay/choice_event/lever/button\n"
    << "50 click-id gameplay/choice_journal/final_confirm/proceed/button\n"
    << "200 quit\n";
  ASSERT_EQ(play("final", s.str()), 0) << output;
  EXPECT_EQ(decision(10), "right");
  EXPECT_NE(save().find("\"ending\":\"machine_stopped\""), std::string::npos);
  // After a restart the journal shows it sealed and the ending stays.
  std::ostringstream again;
  again << "20 click-id gameplay/dilemma_rank_callout/hover\n"
        << "30 click-id gameplay/choice_journal/10/focus/button\n"
        << "40 capture " << capture("11_final_sealed_ru") << "\n"
        << "42 quit\n";
  ASSERT_EQ(play("restart", again.str()), 0) << output;
  EXPECT_NE(save().find("\"ending\":\"machine_stopped\""), std::string::npos);
  std::string report = runner(0.1, "# nothing\n");
  size_t ending = report.find("\"ending\"");
  ASSERT_NE(ending, std::string::npos) << report;
  EXPECT_EQ(report.compare(report.find('"', report.find(':', ending)), 17, "\"machine_stopped\""), 0) << report;
}

}  // namespace
