// Input from recorded callback sequences: the callback bodies are fed engine
// keys, buttons and positions exactly as a window backend delivers them,
// then qv_input_begin_frame is run as the frame loop runs it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_internal.h"
#include "tests/window/input_world.h"

namespace {

constexpr int LEFT = 0, RIGHT = 1, MIDDLE = 2;
constexpr bool PRESS = true, RELEASE = false;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { input_world_start(); }
  void TearDown() override { input_world_stop(); }
  static void frame() { qv_input_begin_frame(); }
  static const qv_pointer& slot(int i) { return qv_input_pointers()[i]; }
  static const qv_window_events& queues() { return *qv_window_event_queues(); }
  // A click as a backend delivers it, with the cursor position at the time.
  static void button(int b, bool down, double x, double y) { qv_window_on_mouse_button(b, down, x, y); }
};

// >>key edges
enum KeyAction { kUp, kDown, kFrame };  // kDown is a press or an auto-repeat; kFrame a frame boundary

struct KeyStep {
  int key;
  KeyAction action;
};

// The three flags describe the state after that final frame only; edges from earlier frames in the
// sequence are not checked.
struct KeyCase {
  const char* name;
  std::vector<KeyStep> steps;  // a final frame follows the last step
  bool down, pressed, released;
};

TEST_F(InputTest, KeyEdgesFromRecordedSequences) {
  const KeyStep F = {0, kFrame};
  const int A = QV_KEY_A;
  const KeyCase cases[] = {
      {"press", {{A, kDown}}, true, true, false},
      {"press and release in one frame", {{A, kDown}, {A, kUp}}, false, true, true},
      {"auto-repeat in the first frame", {{A, kDown}, {A, kDown}}, true, true, false},
      {"auto-repeat later: no new edge", {{A, kDown}, F, {A, kDown}, {A, kDown}}, true, false, false},
      {"held, nothing new", {{A, kDown}, F}, true, false, false},
      {"release a frame later", {{A, kDown}, F, {A, kUp}}, false, false, true},
      {"edges last one frame", {{A, kDown}, {A, kUp}, F}, false, false, false},
      {"release and press again while held", {{A, kDown}, F, {A, kUp}, {A, kDown}}, true, true, true},
      {"release without press", {{A, kUp}}, false, false, false},
  };
  for (const KeyCase& c : cases) {
    qv_input_shutdown();
    qv_window_clear_events();
    qv_input_init();
    for (const KeyStep& s : c.steps) {
      if (s.action == kFrame)
        frame();
      else
        qv_window_on_key(s.key, s.action == kDown);
    }
    frame();
    EXPECT_EQ(qv_input_key_down(QV_KEY_A), c.down) << c.name;
    EXPECT_EQ(qv_input_key_pressed(QV_KEY_A), c.pressed) << c.name;
    EXPECT_EQ(qv_input_key_released(QV_KEY_A), c.released) << c.name;
    EXPECT_EQ(qv_input_any_key_pressed(), c.pressed) << c.name;
  }
}

TEST_F(InputTest, KeysOutsideTheTableAreIgnoredAndOutOfRangeQueriesAreFalse) {
  qv_window_on_key(-1, true);  // a platform key outside the table
  qv_window_on_key(QV_KEY_COUNT, true);
  qv_window_on_key(1000, true);
  EXPECT_EQ(queues().key_count, 0u);
  frame();
  EXPECT_FALSE(qv_input_any_key_pressed());
  qv_window_on_key(QV_KEY_ESCAPE, true);
  frame();
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_ESCAPE));
  for (int key : {-1, (int)QV_KEY_COUNT, 1000}) {
    EXPECT_FALSE(qv_input_key_down(key));
    EXPECT_FALSE(qv_input_key_pressed(key));
    EXPECT_FALSE(qv_input_key_released(key));
  }
}

// >>queue overflow
TEST_F(InputTest, KeyQueueFullNewEventOverwritesLast) {
  for (int i = 0; i < QV_KEY_QUEUE_CAP - 1; ++i) qv_window_on_key(QV_KEY_A + 1, true);
  qv_window_on_key(QV_KEY_A + 2, true);  // the 64th entry
  qv_window_on_key(QV_KEY_A + 3, true);  // replaces it
  EXPECT_EQ(queues().key_count, (uint32_t)QV_KEY_QUEUE_CAP);
  frame();
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_A + 1));
  EXPECT_FALSE(qv_input_key_pressed(QV_KEY_A + 2));
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_A + 3));
}

TEST_F(InputTest, PointerQueueFullNewEventOverwritesLast) {
  for (int i = 0; i < QV_POINTER_QUEUE_CAP; ++i)
    button(LEFT, i % 2 == 0 ? PRESS : RELEASE, i, i);
  button(RIGHT, PRESS, 7, 7);
  ASSERT_EQ(queues().pointer_count, (uint32_t)QV_POINTER_QUEUE_CAP);
  const qv_pointer_event& last = queues().pointers[QV_POINTER_QUEUE_CAP - 1];
  EXPECT_EQ(last.x, 7.0);
  EXPECT_EQ(last.y, 7.0);
  EXPECT_EQ(last.buttons, 2);
  EXPECT_TRUE(last.is_press);
  frame();
  // The lost left release is healed by the mask the overwriting event carries.
  EXPECT_FALSE(qv_input_mouse_down(0));
  EXPECT_TRUE(qv_input_mouse_released(0));
  EXPECT_TRUE(qv_input_mouse_pressed(1));
  EXPECT_TRUE(qv_input_mouse_down(1));
  EXPECT_EQ(slot(0).x, 7.0f);
}

TEST_F(InputTest, ScrollQueueFullFoldsIntoLastEntry) {
  // Creates the mouse slot first, since scroll is dropped while no mouse slot exists.
  qv_window_on_cursor_pos(5, 5);
  frame();
  for (int i = 0; i < QV_SCROLL_QUEUE_CAP + 1; ++i) qv_window_on_scroll(1.0, 0.5);
  ASSERT_EQ(queues().scroll_count, (uint32_t)QV_SCROLL_QUEUE_CAP);
  // The extra event is added to the last entry, so no distance is lost: 1 + 1 = 2 across, and -0.5
  // - 0.5 = -1 down, the sign being flipped when queued.
  EXPECT_EQ(queues().scrolls[QV_SCROLL_QUEUE_CAP - 1].dx, 2.0f);
  EXPECT_EQ(queues().scrolls[QV_SCROLL_QUEUE_CAP - 1].dy, -1.0f);
  frame();
  // The total over 17 events: 17 * 1 = 17 and 17 * -0.5 = -8.5.
  EXPECT_EQ(slot(0).scroll_x, 17.0f);
  EXPECT_EQ(slot(0).scroll_y, -8.5f);
}

// A full text queue refuses new characters, unlike the key queue, which overwrites its last entry.
// What was typed first stays intact and in order.
TEST_F(InputTest, FortyTypedCharactersKeepTheFirstThirtyTwo) {
  for (int i = 0; i < 40; ++i) qv_window_on_char((uint32_t)(0x410 + i));  // Cyrillic А, Б, …
  EXPECT_EQ(queues().text_count, 32u);
  frame();
  int32_t cp = 0;
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(qv_input_pop_char(&cp)) << i;
    EXPECT_EQ(cp, 0x410 + i);
  }
  EXPECT_FALSE(qv_input_pop_char(&cp));
}

TEST_F(InputTest, UnreadCharactersLastOneFrame) {
  qv_window_on_char('x');
  qv_window_on_char('y');
  frame();
  int32_t cp = 0;
  ASSERT_TRUE(qv_input_pop_char(&cp));
  EXPECT_EQ(cp, 'x');
  // Starting a frame discards what was not popped, so the 'y' is gone.
  frame();
  EXPECT_FALSE(qv_input_pop_char(&cp));
}

// >>pointer events
TEST_F(InputTest, ConsecutiveMovesCoalesce) {
  qv_window_on_cursor_pos(10, 10);
  frame();
  EXPECT_TRUE(slot(0).active);
  EXPECT_EQ(slot(0).dx, 0.0f);  // a new slot gets no motion
  qv_window_on_cursor_pos(15, 12);
  qv_window_on_cursor_pos(30, 20);
  // The second move replaces the position in the waiting entry. Motion is still measured from the
  // last frame, 30 - 10 = 20, so merging loses nothing.
  EXPECT_EQ(queues().pointer_count, 1u);
  frame();
  EXPECT_EQ(slot(0).dx, 20.0f);
  EXPECT_EQ(slot(0).dy, 10.0f);
  EXPECT_EQ(slot(0).x, 30.0f);
  // Motion belongs to a single frame and returns to 0 when no new event arrives.
  frame();
  EXPECT_EQ(slot(0).dx, 0.0f);
}

TEST_F(InputTest, PressesAndReleasesBreakCoalescing) {
  struct Case {
    const char* name;
    std::vector<int> script;  // 0 move, 1 left press, 2 left release
    uint32_t events;
  };
  const Case cases[] = {
      {"move, press, move, move", {0, 1, 0, 0}, 3},
      {"press, release, move", {1, 2, 0}, 3},
      {"press, move, release, move", {1, 0, 2, 0}, 4},
      {"press, release, move, move", {1, 2, 0, 0}, 3},
      {"press, press of the same button", {1, 1}, 2},
  };
  for (const Case& c : cases) {
    qv_window_clear_events();
    g_qv_window.mouse_button_mask = 0;
    double x = 0;
    for (int op : c.script) {
      x += 1;
      if (op == 0) qv_window_on_cursor_pos(x, 0);
      if (op == 1) button(LEFT, PRESS, x, 0);
      if (op == 2) button(LEFT, RELEASE, x, 0);
    }
    EXPECT_EQ(queues().pointer_count, c.events) << c.name;
    EXPECT_EQ(queues().pointers[queues().pointer_count - 1].x, x) << c.name;
  }
}

TEST_F(InputTest, PointerPressMoveReleaseAtScaleTwo) {
  g_qv_window.scale = 2.0f;
  qv_window_on_cursor_pos(100, 50);
  frame();
  EXPECT_EQ(slot(0).x, 200.0f);
  EXPECT_EQ(slot(0).y, 100.0f);
  EXPECT_EQ(slot(0).id, 0);
  EXPECT_EQ(slot(0).kind, QV_POINTER_KIND_MOUSE);
  EXPECT_EQ(slot(0).pressure, 1.0f);

  button(LEFT, PRESS, 100, 50);
  frame();
  EXPECT_TRUE(qv_input_mouse_pressed(0));
  EXPECT_TRUE(qv_input_mouse_down(0));
  EXPECT_FALSE(qv_input_mouse_down(1));
  EXPECT_EQ(slot(0).dx, 0.0f);

  qv_window_on_cursor_pos(110, 60);
  frame();
  EXPECT_FALSE(qv_input_mouse_pressed(0));
  EXPECT_TRUE(qv_input_mouse_down(0));
  EXPECT_EQ(slot(0).dx, 20.0f);
  EXPECT_EQ(slot(0).dy, 20.0f);

  button(LEFT, RELEASE, 115, 60);  // a release is handled as a move
  frame();
  EXPECT_TRUE(qv_input_mouse_released(0));
  EXPECT_FALSE(qv_input_mouse_down(0));
  EXPECT_EQ(slot(0).dx, 10.0f);
  EXPECT_TRUE(slot(0).active);
  EXPECT_FALSE(slot(0).ended);
}


// A tap between two frames: the slot ends where the pointer went last, the
// press and the release keep the positions of their own events.
TEST_F(InputTest, ATapWithinOneFrameKeepsWhereItPressedAndReleased) {
  g_qv_window.scale = 2.0f;
  qv_window_on_cursor_pos(10, 10);
  frame();
  qv_window_on_cursor_pos(100, 50);
  button(LEFT, PRESS, 100, 50);
  qv_window_on_cursor_pos(104, 52);
  button(LEFT, RELEASE, 104, 52);
  qv_window_on_cursor_pos(300, 200);
  frame();
  const qv_pointer_button& b = slot(0).buttons[0];
  EXPECT_TRUE(b.pressed);
  EXPECT_TRUE(b.released);
  EXPECT_FALSE(b.down);
  EXPECT_EQ(b.press_x, 200.0f);
  EXPECT_EQ(b.press_y, 100.0f);
  EXPECT_EQ(b.release_x, 208.0f);
  EXPECT_EQ(b.release_y, 104.0f);
  EXPECT_EQ(slot(0).x, 600.0f);
  // Two taps in one frame: the first press and the last release count.
  button(LEFT, PRESS, 5, 5);
  button(LEFT, RELEASE, 5, 5);
  button(LEFT, PRESS, 7, 7);
  button(LEFT, RELEASE, 9, 9);
  frame();
  EXPECT_EQ(b.press_x, 10.0f);
  EXPECT_EQ(b.release_x, 18.0f);
  // A lost focus releases a held button where the pointer is.
  button(LEFT, PRESS, 20, 30);
  frame();
  qv_window_on_focus(false);
  frame();
  EXPECT_TRUE(b.released);
  EXPECT_EQ(b.release_x, 40.0f);
  EXPECT_EQ(b.release_y, 60.0f);
}
TEST_F(InputTest, ButtonsAboveTwoAreIgnored) {
  button(3, PRESS, 1, 1);
  EXPECT_EQ(queues().pointer_count, 0u);
  EXPECT_EQ(g_qv_window.mouse_button_mask, 0);
  button(MIDDLE, PRESS, 1, 1);
  EXPECT_EQ(g_qv_window.mouse_button_mask, 4);
  frame();
  EXPECT_TRUE(qv_input_mouse_pressed(2));
  EXPECT_FALSE(qv_input_mouse_pressed(3));
  EXPECT_FALSE(qv_input_mouse_pressed(-1));
}

TEST_F(InputTest, FocusLossReleasesEverythingAndEndsThePointer) {
  qv_window_on_key(QV_KEY_A, true);
  button(LEFT, PRESS, 10, 10);
  frame();
  ASSERT_TRUE(qv_input_mouse_down(0));
  ASSERT_TRUE(qv_input_key_down(QV_KEY_A));

  // Queued before the switch; dropped with the loss.
  qv_window_on_key(QV_KEY_A + 1, true);
  qv_window_on_char('b');
  qv_window_on_scroll(0, 1);
  qv_window_on_focus(false);
  EXPECT_EQ(g_qv_window.mouse_button_mask, 0);
  EXPECT_TRUE(g_qv_window.focus_lost);
  frame();
  EXPECT_FALSE(g_qv_window.focus_lost);
  EXPECT_TRUE(qv_input_key_released(QV_KEY_A));
  EXPECT_FALSE(qv_input_key_down(QV_KEY_A));
  EXPECT_FALSE(qv_input_key_pressed(QV_KEY_A + 1));
  EXPECT_TRUE(qv_input_mouse_released(0));
  EXPECT_FALSE(qv_input_mouse_down(0));
  EXPECT_TRUE(slot(0).active);
  EXPECT_TRUE(slot(0).ended);
  EXPECT_EQ(slot(0).scroll_y, 0.0f);
  int32_t cp = 0;
  EXPECT_FALSE(qv_input_pop_char(&cp));
  EXPECT_EQ(queues().key_count + queues().pointer_count + queues().scroll_count + queues().text_count, 0u);

  frame();
  EXPECT_FALSE(slot(0).active);
  EXPECT_EQ(qv_input_primary_pointer(), nullptr);
  EXPECT_FALSE(qv_input_mouse_released(0));
}

// The cursor leaving the window moves the pointer off it (the scene's hand
// and every hover under its last place go away); with a button held the
// platform goes on reporting it from outside, so nothing is made up; the
// next move inside brings it back.
TEST_F(InputTest, TheCursorLeavingTheWindowMovesThePointerOffIt) {
  qv_window_on_hover(true);
  qv_window_on_cursor_pos(200, 100);
  frame();
  ASSERT_EQ(slot(0).x, 200.0f);
  qv_window_on_hover(false);
  frame();
  EXPECT_TRUE(slot(0).active);
  EXPECT_LT(slot(0).x, 0.0f);
  EXPECT_LT(slot(0).y, 0.0f);
  qv_window_on_hover(false);  // still outside: nothing more
  frame();
  EXPECT_EQ(queues().pointer_count, 0u);
  qv_window_on_hover(true);
  qv_window_on_cursor_pos(210, 90);
  frame();
  EXPECT_EQ(slot(0).x, 210.0f);

  button(LEFT, PRESS, 210, 90);
  frame();
  qv_window_on_hover(false);
  EXPECT_EQ(queues().pointer_count, 0u) << "a drag out of the window keeps its reports";
  frame();
  EXPECT_EQ(slot(0).x, 210.0f);
  EXPECT_TRUE(qv_input_mouse_down(0));
  qv_window_on_hover(false);
  button(LEFT, RELEASE, 210, 90);
  frame();
}

TEST_F(InputTest, GainingFocusChangesNothing) {
  button(LEFT, PRESS, 1, 1);
  qv_window_on_focus(true);
  EXPECT_EQ(g_qv_window.mouse_button_mask, 1);
  EXPECT_FALSE(g_qv_window.focus_lost);
}

// The focus flag the audio follows: each focus event sets it, either way.
TEST_F(InputTest, TheFocusFlagFollowsFocusEvents) {
  // focused holds the current state, unlike focus_lost, which is a one-time signal consumed by the
  // next frame.
  qv_window_on_focus(false);
  EXPECT_FALSE(g_qv_window.focused);
  qv_window_on_focus(true);
  EXPECT_TRUE(g_qv_window.focused);
  qv_window_on_focus(true);
  EXPECT_TRUE(g_qv_window.focused);
}

TEST_F(InputTest, WheelAwayFromUserIsNegativeScrollForOneFrame) {
  qv_window_on_scroll(0, 1);  // no mouse slot yet: dropped
  frame();
  EXPECT_EQ(qv_input_primary_pointer(), nullptr);
  qv_window_on_cursor_pos(3, 4);
  // The slot created by the move queued just before already exists when this scroll is applied, so
  // both work within one frame.
  qv_window_on_scroll(0.5, 1);
  frame();
  // Only the vertical direction is flipped; the horizontal value passes through as given.
  EXPECT_EQ(slot(0).scroll_y, -1.0f);
  EXPECT_EQ(slot(0).scroll_x, 0.5f);
  frame();
  EXPECT_EQ(slot(0).scroll_y, 0.0f);
}

// >>pointer slots
TEST_F(InputTest, NinthPointerIsDroppedUntilASlotFrees) {
  // Ids 1 to 8 fill slots 0 to 7 in order, and the ninth finds no room and leaves no trace.
  for (int id = 1; id <= 9; ++id) qv_input_pointer_update(id, (float)id, 0, 0.5f, 1, 0, false);
  for (int i = 0; i < QV_MAX_POINTERS; ++i) {
    EXPECT_TRUE(slot(i).active);
    EXPECT_EQ(slot(i).id, i + 1);
  }
  qv_input_pointer_update(3, 30, 0, 0.5f, 1, 1, false);  // press on pointer 3
  // Ages the press by a frame, so the lift below acts on a button that is already held.
  frame();
  qv_input_pointer_lift(3);
  qv_input_pointer_lift(42);  // not active: nothing
  EXPECT_TRUE(slot(2).ended);
  EXPECT_TRUE(slot(2).buttons[0].released);
  EXPECT_FALSE(slot(2).buttons[0].down);
  // A lifted pointer keeps its slot until the next frame starts, so id 9 is turned away again
  // here.
  qv_input_pointer_update(9, 9, 0, 0.5f, 1, 0, false);  // still full this frame
  for (int i = 0; i < QV_MAX_POINTERS; ++i) EXPECT_NE(slot(i).id, 9);
  frame();
  EXPECT_FALSE(slot(2).active);
  // Slot 2 is now free, but a pointer refused earlier is not remembered, so it has to be sent
  // again.
  qv_input_pointer_update(9, 9, 0, 0.5f, 1, 0, false);
  EXPECT_TRUE(slot(2).active);
  EXPECT_EQ(slot(2).id, 9);
}

TEST_F(InputTest, EndedPointerComingBackStartsAfreshInItsSlot) {
  qv_input_pointer_update(5, 10, 10, 1.0f, 1, 1, false);
  frame();
  qv_input_pointer_lift(5);
  // The same id returns before a frame has freed the slot. It takes that slot over as a new
  // pointer, which also clears the release edge left by the lift.
  qv_input_pointer_update(5, 20, 20, 1.0f, 1, 0, true);
  EXPECT_TRUE(slot(0).active);
  EXPECT_FALSE(slot(0).ended);
  EXPECT_EQ(slot(0).dx, 0.0f);  // reset, so no motion from the old position
  EXPECT_FALSE(slot(0).buttons[0].released);
  EXPECT_EQ(slot(0).x, 20.0f);
}

TEST_F(InputTest, PrimaryPointerIsTheFirstActiveMouse) {
  qv_input_pointer_update(7, 1, 1, 0.3f, 1, 0, false);  // a touch-like pointer takes slot 0
  qv_window_on_cursor_pos(50, 60);
  qv_window_on_scroll(0, -2);
  button(RIGHT, PRESS, 50, 60);
  frame();
  const qv_pointer* primary = qv_input_primary_pointer();
  ASSERT_EQ(primary, &slot(1));
  EXPECT_EQ(primary->scroll_y, 2.0f);
  EXPECT_EQ(slot(0).scroll_y, 0.0f);
  EXPECT_TRUE(qv_input_mouse_pressed(1));
}

TEST(InputLifecycleTest, InitZeroesEverything) {
  qv_window_clear_events();
  g_qv_window.scale = 1.0f;
  qv_input_init();
  qv_window_on_key(QV_KEY_A, true);
  qv_window_on_cursor_pos(1, 1);
  qv_window_on_char('q');
  qv_input_begin_frame();
  qv_input_shutdown();
  qv_input_init();
  EXPECT_FALSE(qv_input_key_down(QV_KEY_A));
  EXPECT_FALSE(qv_input_pointers()[0].active);
  int32_t cp = 0;
  EXPECT_FALSE(qv_input_pop_char(&cp));
  qv_input_shutdown();
  g_qv_window.scale = 0.0f;
}

// Each statement runs in a child process, so the init inside it does not leak into this one. Input
// must be uninitialized on entry, which rules out the fixture. The DeathTest suffix makes gtest
// run this suite ahead of the ordinary ones.
TEST(InputLifecycleDeathTest, BeginFrameBeforeInitAndDoubleInitAbort) {
  EXPECT_DEATH(qv_input_begin_frame(), "qv_input_begin_frame: input is not initialized");
  EXPECT_DEATH(
      {
        qv_input_init();
        qv_input_init();
      },
      "qv_input_init: input is already initialized");
}

}  // namespace
