// The screen navigator: requests and their answers, processing over frames
// (readiness, transitions, leaving), update and draw order with the
// interactive flag, and every misuse that stops the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/navigator/navigator.h"

namespace {

std::vector<std::string> g_calls;
int g_poll_answer = 1;
int g_polls_until_ready = 0;
int g_transition_frames = 0;

struct ScreenContext {
  const char* name;
};

void log_call(void* c, const std::string& what) { g_calls.push_back(std::string(((ScreenContext*)c)->name) + " " + what); }
void on_enter(void* c, uint64_t id) { log_call(c, "enter " + std::to_string(id)); }
void on_leave(void* c) { log_call(c, "leave"); }
void on_update(void* c, float) { log_call(c, "update"); }
void on_draw(void* c, qv_ui_context*, bool interactive) { log_call(c, interactive ? "draw" : "draw passive"); }
int slow_poll(void* c) {
  log_call(c, "poll");
  return g_polls_until_ready-- > 0 ? 0 : g_poll_answer;
}
void on_transition_begin(void* c) { log_call(c, "transition"); }
bool on_transition_poll(void*) { return g_transition_frames-- <= 0; }

const NavCallbacks kPlain = {nullptr, on_enter, on_leave, on_update, on_draw, nullptr, nullptr};
const NavCallbacks kSlow = {slow_poll, on_enter, on_leave, on_update, on_draw, nullptr, nullptr};
const NavCallbacks kAnimated = {nullptr, on_enter, on_leave, on_update, on_draw, on_transition_begin, on_transition_poll};

ScreenContext kGame = {"game"}, kSettings = {"settings"}, kUpgrades = {"upgrades"}, kLadder = {"ladder"},
              kCard = {"card"}, kMap = {"map"}, kStill = {"still"};

// The game's four screens and a few test screens beside them.
const NavScreen kRegistry[] = {
    {"game", 0, 1, 0, 0, &kGame, &kPlain},
    {"settings", 1, 0, 1, 0, &kSettings, &kPlain},
    {"upgrades", 1, 0, 1, 0, &kUpgrades, &kPlain},
    {"trolley_ladder", 1, 0, 1, 0, &kLadder, &kSlow},
    {"card", 1, 0, 1, 8, &kCard, &kPlain},
    {"map", 0, 0, 0, 0, &kMap, &kAnimated},
    {"still", 1, 0, 0, 0, &kStill, &kPlain},
};

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_poll_answer = 1;
    g_polls_until_ready = 0;
    g_transition_frames = 0;
    nav_create(kRegistry, std::size(kRegistry));
    nav_start("game", nullptr, 0);
    frame();
    g_calls.clear();
  }
  void TearDown() override {
    if (nav_created()) nav_destroy();
  }
  void frame() { nav_process(frame_++, 1.0f / 60.0f); }
  std::string top() { return nav_screen_name(nav_top(nullptr)); }
  uint64_t frame_ = 0;
};

// >>requests
TEST_F(NavigatorTest, SecondPushInOneFrameIsBusyWithTheFirstId) {
  uint64_t first = 0, second = 0;
  EXPECT_EQ(nav_push("upgrades", nullptr, 0, &first), NAV_ACCEPTED);
  EXPECT_EQ(nav_push("upgrades", nullptr, 0, &second), NAV_BUSY);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(nav_busy());
  frame();
  EXPECT_FALSE(nav_busy());
  EXPECT_EQ(top(), "upgrades");
  EXPECT_EQ(nav_last_result().request_id, first);
  EXPECT_EQ(nav_last_result().kind, NAV_REQUEST_PUSH);
}

TEST_F(NavigatorTest, PushingTheTopAgainIsAlreadyShown) {
  EXPECT_EQ(nav_push("game", nullptr, 0, nullptr), NAV_ALREADY_SHOWN);
  nav_push("settings", nullptr, 0, nullptr);
  frame();
  EXPECT_EQ(nav_push("settings", nullptr, 0, nullptr), NAV_ALREADY_SHOWN);
  // A screen with a payload may be pushed over itself.
  uint8_t args[8] = {1};
  nav_push("card", args, 8, nullptr);
  frame();
  EXPECT_EQ(nav_push("card", args, 8, nullptr), NAV_ACCEPTED);
}

TEST_F(NavigatorTest, PopsAndTheirAnswers) {
  EXPECT_EQ(nav_pop_to_depth(1, nullptr), NAV_BAD_DEPTH);
  EXPECT_EQ(nav_close_modals(nullptr), NAV_ALREADY_SHOWN);
  nav_push("settings", nullptr, 0, nullptr);
  frame();
  nav_push("upgrades", nullptr, 0, nullptr);
  frame();
  uint8_t args[8] = {7, 7};
  nav_push("card", args, 8, nullptr);
  frame();
  EXPECT_EQ(nav_depth(), 4u);
  EXPECT_EQ(nav_pop_to_depth(4, nullptr), NAV_BAD_DEPTH);
  const void* top_args = nullptr;
  nav_top(&top_args);
  EXPECT_EQ(((const uint8_t*)top_args)[1], 7);
  EXPECT_EQ(nav_pop_to("upgrades", nullptr), NAV_ACCEPTED);
  frame();
  EXPECT_EQ(top(), "upgrades");
  EXPECT_TRUE(nav_is_shown("settings"));
  EXPECT_FALSE(nav_is_shown("game"));  // the root is not "shown" above itself
  EXPECT_EQ(nav_pop(nullptr), NAV_ACCEPTED);
  frame();
  EXPECT_EQ(top(), "settings");
  EXPECT_EQ(nav_close_modals(nullptr), NAV_ACCEPTED);
  frame();
  EXPECT_EQ(top(), "game");
  EXPECT_EQ(nav_depth(), 1u);
  EXPECT_FALSE(nav_modal_open());
}

TEST_F(NavigatorTest, CloseThenOpenSettingsAgain) {
  // What the back key does: open settings, close the modals, open again.
  nav_push("settings", nullptr, 0, nullptr);
  frame();
  EXPECT_TRUE(nav_modal_open());
  nav_close_modals(nullptr);
  frame();
  EXPECT_EQ(nav_screen_state("settings"), NAV_SCREEN_NOT_PREPARED);
  nav_push("settings", nullptr, 0, nullptr);
  frame();
  EXPECT_EQ(top(), "settings");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"settings enter 2", "settings leave", "settings enter 4"}));
}

TEST_F(NavigatorTest, ReplaceAndPushOfARootScreen) {
  nav_push("settings", nullptr, 0, nullptr);
  frame();
  EXPECT_EQ(nav_replace("upgrades", nullptr, 0, nullptr), NAV_ACCEPTED);
  frame();
  EXPECT_EQ(top(), "upgrades");
  EXPECT_EQ(nav_depth(), 2u);
  // A root screen pushed over modals replaces them.
  nav_push("map", nullptr, 0, nullptr);
  frame();
  EXPECT_EQ(nav_depth(), 2u);
  EXPECT_EQ(top(), "map");
  EXPECT_EQ(nav_screen_state("upgrades"), NAV_SCREEN_NOT_PREPARED);
  EXPECT_EQ(nav_screen_state("game"), NAV_SCREEN_READY);  // kept prepared
}

// >>processing over frames
TEST_F(NavigatorTest, ScreensPrepareUntilTheirPollSaysReady) {
  g_polls_until_ready = 2;
  nav_push("trolley_ladder", nullptr, 0, nullptr);
  frame();
  EXPECT_TRUE(nav_busy());
  EXPECT_EQ(nav_screen_state("trolley_ladder"), NAV_SCREEN_PREPARING);
  frame();
  EXPECT_TRUE(nav_busy());
  frame();
  EXPECT_FALSE(nav_busy());
  EXPECT_EQ(nav_screen_state("trolley_ladder"), NAV_SCREEN_READY);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ladder enter 2", "ladder poll", "ladder poll", "ladder poll"}));
}

TEST_F(NavigatorTest, OutgoingTopRunsItsTransitionBeforeTheChange) {
  nav_replace("map", nullptr, 0, nullptr);
  frame();
  nav_push("settings", nullptr, 0, nullptr);
  g_transition_frames = 2;
  frame();
  frame();
  EXPECT_TRUE(nav_busy());
  frame();
  EXPECT_FALSE(nav_busy());
  EXPECT_EQ(top(), "settings");
  int begins = 0;
  for (const std::string& c : g_calls) begins += c == "map transition";
  EXPECT_EQ(begins, 1);
}

// >>update and draw
TEST_F(NavigatorTest, GameKeepsUpdatingUnderAModalAndIsDrawnPassive) {
  nav_push("upgrades", nullptr, 0, nullptr);
  frame();
  g_calls.clear();
  nav_update(0.016f);
  nav_draw(nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"game update", "upgrades update", "game draw passive", "upgrades draw"}));
  // A modal that holds the screens beneath it still.
  nav_pop(nullptr);
  frame();
  nav_push("still", nullptr, 0, nullptr);
  frame();
  g_calls.clear();
  nav_update(0.016f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"still update"}));
}

TEST_F(NavigatorTest, NothingIsInteractiveWhileARequestIsPending) {
  g_polls_until_ready = 5;
  nav_push("trolley_ladder", nullptr, 0, nullptr);
  frame();
  g_calls.clear();
  nav_draw(nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"game draw passive"}));
  EXPECT_TRUE(nav_is_visible("game"));
  EXPECT_FALSE(nav_is_visible("trolley_ladder"));
}

TEST_F(NavigatorTest, DestroyLeavesPreparedScreensTopFirst) {
  nav_push("settings", nullptr, 0, nullptr);
  frame();
  nav_push("upgrades", nullptr, 0, nullptr);
  frame();
  g_calls.clear();
  nav_destroy();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"upgrades leave", "settings leave", "game leave"}));
  EXPECT_FALSE(nav_created());
}

// >>misuse
void push_from_enter(void*, uint64_t) { nav_push("settings", nullptr, 0, nullptr); }
void process_from_update(void*, float) { nav_process(99, 0.0f); }
const NavCallbacks kPushFromEnter = {nullptr, push_from_enter, nullptr, nullptr, nullptr, nullptr, nullptr};
const NavCallbacks kProcessFromUpdate = {nullptr, nullptr, nullptr, process_from_update, nullptr, nullptr, nullptr};

TEST(NavigatorDeathTest, BadRegistriesStop) {
  ScreenContext c = {"x"};
  struct Row {
    NavScreen screens[2];
    uint32_t count;
  };
  const Row rows[] = {
      {{{"Game", 0, 0, 0, 0, &c, &kPlain}}, 1},
      {{{"9lives", 0, 0, 0, 0, &c, &kPlain}}, 1},
      {{{"a b", 0, 0, 0, 0, &c, &kPlain}}, 1},
      {{{"", 0, 0, 0, 0, &c, &kPlain}}, 1},
      {{{"a", 0, 0, 0, 0, &c, &kPlain}, {"a", 1, 0, 0, 0, &c, &kPlain}}, 2},
      {{{"a", 0, 0, 0, 0, &c, nullptr}}, 1},
      {{{"a", 2, 0, 0, 0, &c, &kPlain}}, 1},
      {{{"a", 1, 0, 2, 0, &c, &kPlain}}, 1},
      {{{"a", 1, 0, 0, 65, &c, &kPlain}}, 1},
      {{{"a", 0, 0, 0, 0, &c, &kPlain}}, 0},
  };
  for (const Row& r : rows) EXPECT_DEATH(nav_create(r.screens, r.count), "nav_create") << r.screens[0].name;
  std::string long_name(128, 'a');
  NavScreen too_long = {long_name.c_str(), 0, 0, 0, 0, &c, &kPlain};
  EXPECT_DEATH(nav_create(&too_long, 1), "naming rules");
}

TEST_F(NavigatorTest, MisuseStops) {
  EXPECT_DEATH(nav_push("nowhere", nullptr, 0, nullptr), "not registered");
  EXPECT_DEATH(nav_push("card", nullptr, 0, nullptr), "payload size");
  EXPECT_DEATH(nav_push("settings", "x", 1, nullptr), "payload size");
  EXPECT_DEATH(nav_start("settings", nullptr, 0), "root screen");
  EXPECT_DEATH(nav_replace("settings", nullptr, 0, nullptr), "same kind");
  EXPECT_DEATH(nav_pop(nullptr), "above the root");
  frame();  // frame 1
  EXPECT_DEATH(nav_process(0, 0.0f), "backwards");
  g_poll_answer = 2;
  nav_push("trolley_ladder", nullptr, 0, nullptr);
  EXPECT_DEATH(frame(), "other than 0 or 1");
}

TEST_F(NavigatorTest, WatchdogsStopStuckRequests) {
  g_polls_until_ready = 1 << 30;
  nav_push("trolley_ladder", nullptr, 0, nullptr);
  EXPECT_DEATH(
      {
        for (int i = 0; i < NAV_PREPARE_FRAME_LIMIT + 1; ++i) frame();
      },
      "preparing for too long");
}

TEST_F(NavigatorTest, TransitionWatchdogStops) {
  nav_replace("map", nullptr, 0, nullptr);
  frame();
  g_transition_frames = 1 << 30;
  nav_push("settings", nullptr, 0, nullptr);
  EXPECT_DEATH(
      {
        for (int i = 0; i < NAV_TRANSITION_FRAME_LIMIT + 1; ++i) frame();
      },
      "transition is taking too long");
}

TEST(NavigatorDeathTest, CallsFromInsideCallbacksStop) {
  ScreenContext c = {"x"};
  const NavScreen pushes[] = {{"a", 0, 0, 0, 0, &c, &kPushFromEnter}, {"settings", 1, 0, 0, 0, &c, &kPlain}};
  EXPECT_DEATH(
      {
        nav_create(pushes, 2);
        nav_start("a", nullptr, 0);
        nav_process(0, 0.0f);
      },
      "from a navigator callback");
  const NavScreen processes[] = {{"a", 0, 0, 0, 0, &c, &kProcessFromUpdate}};
  EXPECT_DEATH(
      {
        nav_create(processes, 1);
        nav_start("a", nullptr, 0);
        nav_process(0, 0.0f);
        nav_update(0.0f);
      },
      "inside a navigator callback");
  EXPECT_DEATH(nav_busy(), "not created");
}

}  // namespace
