// Scripted input: the parser's refusals with their line numbers, the
// expansion of compound entries over frames, and the player feeding the
// window's callbacks so the per-frame input state sees real input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_script.h"
#include "engine/window/input.h"
#include "engine/window/window.h"

namespace {

// Tests scripted input from text to effect: parsing into a sorted event list, then playing that
// list frame by frame into the engine's input state. Parsed scripts land in this one shared
// object, so a test that reads or plays it parses its own text first. The play tests call frame
// with rising numbers; each call runs that frame's events, which reach the input state through the
// window or the host callbacks, and then starts the input frame so the result can be queried. The
// callbacks only record what they were asked, so captures, ads and quitting have no real effect
// here.
InputScript g_script;

// Returns "" on success and otherwise the refusal. The error buffer is read only after a failure,
// and the conversion to std::string copies it before the array goes out of scope. The length is
// passed explicitly, so a text may contain a NUL byte.
std::string parse(const std::string& text) {
  char error[256];
  return input_script_parse(&g_script, text.data(), text.size(), error, sizeof error) ? "" : error;
}

// >>parser
TEST(InputScriptParseTest, RefusesBadLinesNamingTheLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"0 jump 1 2", "input script line 1: unknown entry \"jump\""},
      {"# comment\n\n5 move 1", "input script line 3: expected X Y in window pixels"},
      {"x move 1 2", "input script line 1: expected a frame number first"},
      {"-1 move 1 2", "input script line 1: expected a frame number first"},
      {"10000001 quit", "input script line 1: frame 10000001 is above the last frame a script can name (10000000)"},
      {"99999999999999999999 quit",
       "input script line 1: frame 99999999999999999999 is above the last frame a script can name (10000000)"},
      {"\xef\xbb\xbf\xef\xbb\xbf" "1 quit", "input script line 1: expected a frame number first"},
      {"3", "input script line 1: expected an entry after the frame number"},
      {"1 move 1 nan", "input script line 1: expected X Y in window pixels"},
      {"1 move 1 2 3", "input script line 1: unexpected text after the entry"},
      {"1 drag 0 0 10 10 0", "input script line 1: expected a drag length of 1 to 3600 frames"},
      {"1 drag 0 0 10 10 3601", "input script line 1: expected a drag length of 1 to 3600 frames"},
      {"1 key Hyper", "input script line 1: unknown key name"},
      {"1 key", "input script line 1: expected a key name"},
      {"1 text \xff", "input script line 1: text is not valid UTF-8"},
      {"1 text \xed\xa0\x80", "input script line 1: text is not valid UTF-8"},
      {"1 text", "input script line 1: missing text"},
      {"1 click-id", "input script line 1: expected an element id"},
      {"1 tap-id", "input script line 1: expected an element id"},
      {"1 locate", "input script line 1: expected an element id"},
      {"1 tap 5", "input script line 1: expected X Y in window pixels"},
      {"1 lose-context now", "input script line 1: unexpected text after the entry"},
      {"1 capture", "input script line 1: expected a file path"},
      {"1 scroll", "input script line 1: expected a scroll amount"},
      {"1 quit now", "input script line 1: unexpected text after the entry"},
      {"1 quit\r\n2 Quit", "input script line 2: unknown entry \"Quit\""},
      {"1 ad", "input script line 1: expected rewarded or interstitial"},
      {"1 ad banner top", "input script line 1: expected rewarded or interstitial"},
      {"1 ad rewarded", "input script line 1: expected a placement of 1 to 32 characters a-z 0-9 _ -"},
      {"1 ad rewarded Chest", "input script line 1: expected a placement of 1 to 32 characters a-z 0-9 _ -"},
      {"1 ad rewarded chest.1", "input script line 1: expected a placement of 1 to 32 characters a-z 0-9 _ -"},
      {"1 ad interstitial abcdefghijklmnopqrstuvwxyz0123456",
       "input script line 1: expected a placement of 1 to 32 characters a-z 0-9 _ -"},
      {"1 ad rewarded chest 2", "input script line 1: unexpected text after the entry"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(parse(r.text), r.error) << r.text;
    EXPECT_EQ(g_script.count, 0u) << "a refused script loads nothing: " << r.text;
  }
  EXPECT_EQ(parse(std::string("1 capture ") + std::string(260, 'p')),
            "input script line 1: file path too long (259 bytes at most)");
  EXPECT_EQ(parse(std::string("1 quit\n2 mo\0ve 1 2", 18)), "input script line 2: the line holds a NUL byte");
}

// Editors that save UTF-8 with a byte-order mark put one in front of the
// first line: it is not part of the entry.
TEST(InputScriptParseTest, AByteOrderMarkIsAccepted) {
  ASSERT_EQ(parse("\xef\xbb\xbf" "10000000 quit\n2 move 1 2"), "");
  ASSERT_EQ(g_script.count, 2u);
  EXPECT_EQ(g_script.events[0].frame, 2u);
  EXPECT_EQ(g_script.events[1].frame, 10000000u);
  EXPECT_EQ(parse("\xef\xbb\xbf# only a comment\n"), "");
}

TEST(InputScriptParseTest, TooManyEventsIsRefused) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "0 drag 0 0 1 1 3600\n";
  EXPECT_EQ(parse(text), "input script line 5: too many events (16384 at most)");
}

TEST(InputScriptParseTest, CompoundEntriesSpreadOverFramesInOrder) {
  ASSERT_EQ(parse("  # a comment\r\n"
                  "4 quit\n"
                  "2 drag 0 0 30 60 3\n"
                  "2 key Escape\n"
                  "0 click 5 6\n"
                  "1 text Ёa\n"
                  "5 ad rewarded abcdefghijklmnopqrstuvwxyz_-0123\n"
                  "5 ad interstitial level_end\n"),
            "");
  struct Expect {
    uint32_t frame;
    InputScriptOp op;
    float x, y;
  };
  // A click is a move and a press, then a release one frame later; a key goes up one frame after
  // it goes down. The drag to (30, 60) over 3 frames moves by (10, 20) each frame, and its release
  // shares the last frame with the final move. Events without a position hold 0, 0.
  const Expect want[] = {
      {0, INPUT_OP_MOVE, 5, 6},    {0, INPUT_OP_PRESS, 5, 6},     {1, INPUT_OP_RELEASE, 5, 6},
      {1, INPUT_OP_CHAR, 0, 0},    {1, INPUT_OP_CHAR, 0, 0},      {2, INPUT_OP_MOVE, 0, 0},
      {2, INPUT_OP_PRESS, 0, 0},   {2, INPUT_OP_KEY_DOWN, 0, 0},  {3, INPUT_OP_MOVE, 10, 20},
      {3, INPUT_OP_KEY_UP, 0, 0},  {4, INPUT_OP_QUIT, 0, 0},      {4, INPUT_OP_MOVE, 20, 40},
      {5, INPUT_OP_MOVE, 30, 60},  {5, INPUT_OP_RELEASE, 30, 60}, {5, INPUT_OP_AD, 0, 0},
      {5, INPUT_OP_AD, 0, 0},
  };
  // ASSERT, because the loop below indexes the events by the length of want.
  ASSERT_EQ(g_script.count, std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const InputScriptEvent& e = g_script.events[i];
    EXPECT_EQ(e.frame, want[i].frame) << i;
    EXPECT_EQ(e.op, want[i].op) << i;
    EXPECT_FLOAT_EQ(e.x, want[i].x) << i;
    EXPECT_FLOAT_EQ(e.y, want[i].y) << i;
  }
  // Text becomes one event per code point, not per byte: the two UTF-8 bytes of this letter arrive
  // as a single value.
  EXPECT_EQ(g_script.events[3].value, 0x401);  // Ё
  EXPECT_EQ(g_script.events[4].value, 'a');
  EXPECT_EQ(g_script.events[7].value, QV_KEY_ESCAPE);
  // Each event keeps its script line through the sort, so an error during play can still name the
  // line.
  EXPECT_EQ(g_script.events[10].line, 2u);
  EXPECT_EQ(g_script.events[14].value, 1);  // rewarded
  // text is an offset into the shared texts buffer, where each string ends with a terminator. This
  // placement has exactly 32 characters, the longest allowed.
  EXPECT_STREQ(g_script.texts + g_script.events[14].text, "abcdefghijklmnopqrstuvwxyz_-0123");
  EXPECT_EQ(g_script.events[15].value, 0);
  EXPECT_STREQ(g_script.texts + g_script.events[15].text, "level_end");
}

TEST(InputScriptParseTest, KeyNames) {
  struct Row {
    const char* name;
    int key;
  };
  // Key names ignore case, unlike entry names, but must be complete: "Esc" is not accepted for
  // escape. Function keys outside the known range, an empty name and a null pointer all give -1.
  const Row rows[] = {{"a", QV_KEY_A},         {"Z", QV_KEY_Z},        {"7", QV_KEY_0 + 7}, {"F1", QV_KEY_F1},
                      {"f12", QV_KEY_F12},     {"F13", -1},            {"F0", -1},          {"escape", QV_KEY_ESCAPE},
                      {"PageDown", QV_KEY_PAGE_DOWN}, {"Esc", -1},     {"", -1},            {nullptr, -1}};
  for (const Row& r : rows) EXPECT_EQ(qv_input_key_from_name(r.name), r.key) << (r.name ? r.name : "null");
}

TEST(InputScriptParseTest, MissingFileIsRefused) {
  char error[256];
  EXPECT_FALSE(input_script_load(&g_script, "/nonexistent/play.txt", error, sizeof error));
  // No line number appears, because the failure comes before any line is read.
  EXPECT_STREQ(error, "input script: cannot open /nonexistent/play.txt");
}

// >>player
struct HostLog {
  std::vector<std::string> calls;
  // Set to false to play an element that is not on screen.
  bool has_element = true;
};

bool host_element(void* user, const char* id, float* x, float* y) {
  HostLog* log = (HostLog*)user;
  log->calls.push_back(std::string("element ") + id);
  *x = 40;
  *y = 50;
  return log->has_element;
}
void host_capture(void* user, const char* path, bool scene) {
  ((HostLog*)user)->calls.push_back(std::string(scene ? "capture-scene " : "capture ") + path);
}
void host_quit(void* user) { ((HostLog*)user)->calls.push_back("quit"); }
void host_request_ad(void* user, bool rewarded, const char* placement) {
  ((HostLog*)user)->calls.push_back(std::string(rewarded ? "ad rewarded " : "ad interstitial ") + placement);
}
void host_lose_context(void* user, bool lost) {
  ((HostLog*)user)->calls.push_back(lost ? "context lost" : "context back");
}
void host_located(void* user, const char* id, float x, float y) {
  ((HostLog*)user)->calls.push_back(std::string("located ") + id + " " + std::to_string((int)x) + " " +
                                    std::to_string((int)y));
}

class InputScriptPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_qv_window.scale = 1.0f;
    g_qv_window.mouse_button_mask = 0;
    qv_input_init();
  }
  void TearDown() override {
    qv_input_shutdown();
    g_qv_window.scale = 0.0f;
    g_qv_window.mouse_button_mask = 0;
  }
  // One frame as the shell runs it: the script's events, then the input frame.
  bool frame(uint32_t n) {
    bool ok = input_script_run_frame(&g_script, n, &host, error, sizeof error);
    qv_input_begin_frame();
    return ok;
  }
  HostLog log;
  InputScriptHost host = {host_element, host_capture, host_quit, host_request_ad, host_lose_context, host_located, &log};
  char error[256] = {};
};

TEST_F(InputScriptPlayTest, ClicksKeysAndTextReachTheInputState) {
  ASSERT_EQ(parse("0 click 100 200\n0 key Escape\n1 text ok\n2 scroll 3\n3 capture-scene a.ppm\n3 ad rewarded chest\n3 quit"), "");
  ASSERT_TRUE(frame(0));
  const qv_pointer* p = qv_input_primary_pointer();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->x, 100.0f);
  EXPECT_FLOAT_EQ(p->y, 200.0f);
  EXPECT_TRUE(qv_input_mouse_pressed(0));
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_ESCAPE));
  ASSERT_TRUE(frame(1));
  // The script has no release entry; it comes from the second half of the click on frame 0, as
  // does the key release on the next line.
  EXPECT_TRUE(qv_input_mouse_released(0));
  EXPECT_TRUE(qv_input_key_released(QV_KEY_ESCAPE));
  int32_t c = 0;
  ASSERT_TRUE(qv_input_pop_char(&c));
  EXPECT_EQ(c, 'o');
  ASSERT_TRUE(frame(2));
  EXPECT_FLOAT_EQ(qv_input_primary_pointer()->scroll_y, 3.0f);
  // Frame 2 has run but the entries of frame 3 are still waiting, so the script is not finished.
  EXPECT_FALSE(input_script_finished(&g_script));
  ASSERT_TRUE(frame(3));
  // Entries on the same frame reach the host in script order, with quit last, so a capture is
  // requested before the program is told to stop.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"capture-scene a.ppm", "ad rewarded chest", "quit"}));
  EXPECT_TRUE(input_script_finished(&g_script));
}

TEST_F(InputScriptPlayTest, DragHoldsTheButtonUntilItsLastFrame) {
  ASSERT_EQ(parse("0 drag 10 10 110 10 4"), "");
  ASSERT_TRUE(frame(0));
  EXPECT_TRUE(qv_input_mouse_pressed(0));
  for (uint32_t f = 1; f <= 3; ++f) {
    ASSERT_TRUE(frame(f));
    EXPECT_TRUE(qv_input_mouse_down(0)) << f;
    // 100 pixels over 4 frames is 25 per frame, so the pointer stands at 35, 60 and 85 with the
    // button held.
    EXPECT_FLOAT_EQ(qv_input_primary_pointer()->x, 10.0f + 25.0f * (float)f) << f;
  }
  ASSERT_TRUE(frame(4));
  // Release and final position fall on the same frame, so the drop happens at the end point.
  EXPECT_TRUE(qv_input_mouse_released(0));
  EXPECT_FLOAT_EQ(qv_input_primary_pointer()->x, 110.0f);
}

TEST_F(InputScriptPlayTest, ClickIdPressesTheElementCentreOrFailsNamingIt) {
  // The pointer arrives first, so the interface has it over the element
  // when the press comes on the next frame.
  ASSERT_EQ(parse("0 click-id hud/upgrades/toggle\n5 click-id settings/close"), "");
  ASSERT_TRUE(frame(0));
  // Unlike a plain click, which presses on its own frame, click-id takes three frames: move,
  // press, release.
  EXPECT_FALSE(qv_input_mouse_down(0));
  EXPECT_FLOAT_EQ(qv_input_primary_pointer()->x, 40.0f);
  ASSERT_TRUE(frame(1));
  EXPECT_TRUE(qv_input_mouse_pressed(0));
  EXPECT_FLOAT_EQ(qv_input_primary_pointer()->x, 40.0f);
  ASSERT_TRUE(frame(2));
  EXPECT_TRUE(qv_input_mouse_released(0));
  // Changed after parsing and still effective, because the element is looked up when its frame
  // runs and not when the script is read.
  log.has_element = false;
  // The failure surfaces through the return value of frame, and the text names both the script
  // line and the element.
  EXPECT_FALSE(frame(5));
  EXPECT_STREQ(error, "input script line 2: element \"settings/close\" is not laid out");
}

// A tap is a move, a press and a release within one frame, where a person's
// quick click or touch lands: the input state shows both edges at once and
// where each happened.
TEST_F(InputScriptPlayTest, TapsPressAndReleaseWithinOneFrame) {
  ASSERT_EQ(parse("0 move 1 1\n1 tap 100 200\n2 tap-id settings/close\n3 lose-context\n4 locate hud/coin_top"), "");
  ASSERT_TRUE(frame(0));
  ASSERT_TRUE(frame(1));
  const qv_pointer_button& b = qv_input_primary_pointer()->buttons[0];
  EXPECT_TRUE(b.pressed);
  EXPECT_TRUE(b.released);
  EXPECT_FALSE(b.down);
  EXPECT_FLOAT_EQ(b.press_x, 100.0f);
  EXPECT_FLOAT_EQ(b.release_y, 200.0f);
  ASSERT_TRUE(frame(2));
  EXPECT_TRUE(b.pressed && b.released);
  EXPECT_FLOAT_EQ(b.press_x, 40.0f);
  EXPECT_FLOAT_EQ(b.press_y, 50.0f);
  ASSERT_TRUE(frame(3));
  ASSERT_TRUE(frame(4));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"element settings/close", "context lost", "context back",
                                                 "element hud/coin_top", "located hud/coin_top 40 50"}));
}

}  // namespace
