// The Win32 window's message handling on a real window: the messages
// Windows sends for keys, typed text, buttons, the wheel, a change of pixel
// density, minimising and Alt+F4, each through the window procedure into the
// input state.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "engine/window/input.h"
#include "engine/window/window.h"
#include "engine/window/window_internal.h"

namespace {

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_qv_window.title = "win32 messages";
    g_qv_window.width = 640;
    g_qv_window.height = 360;
    g_qv_window.resizable = true;
    ASSERT_TRUE(qv_window_init());
    qv_input_init();
    hwnd = static_cast<HWND>(g_qv_window.window);
    frame();  // whatever showing the window queued
  }
  void TearDown() override {
    qv_input_shutdown();
    qv_window_shutdown();
    g_qv_window.width = g_qv_window.height = 0;
    g_qv_window.title = nullptr;
  }
  static void frame() {
    qv_window_poll_events();
    qv_input_begin_frame();
  }
  // A key message as the keyboard driver makes it: the scan code in bits
  // 16–23, the extended flag in bit 24, a release with bits 30 and 31.
  void key(UINT message, WPARAM vk, uint32_t scan, bool extended) {
    bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    LPARAM l = (LPARAM)(1 | (scan << 16) | (extended ? 1u << 24 : 0u) | (up ? 3u << 30 : 0u));
    SendMessageW(hwnd, message, vk, l);
  }
  HWND hwnd = nullptr;
};

TEST_F(Win32WindowTest, KeysBySideAndPlaceAndTheNumberPadLeftOut) {
  key(WM_KEYDOWN, VK_SHIFT, 0x2A, false);
  key(WM_KEYDOWN, VK_SHIFT, 0x36, false);
  key(WM_KEYDOWN, VK_CONTROL, 0x1D, true);
  key(WM_KEYDOWN, VK_RETURN, 0x1C, true);  // the number pad's Enter
  key(WM_KEYDOWN, VK_UP, 0x48, true);
  key(WM_KEYDOWN, VK_NUMPAD8, 0x48, false);
  frame();
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_LEFT_SHIFT));
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_RIGHT_SHIFT));
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_RIGHT_CONTROL));
  EXPECT_FALSE(qv_input_key_pressed(QV_KEY_LEFT_CONTROL));
  EXPECT_FALSE(qv_input_key_pressed(QV_KEY_ENTER));
  EXPECT_TRUE(qv_input_key_pressed(QV_KEY_UP));
  // Auto-repeat: more key-down messages, no new edge.
  key(WM_KEYDOWN, VK_UP, 0x48, true);
  frame();
  EXPECT_TRUE(qv_input_key_down(QV_KEY_UP));
  EXPECT_FALSE(qv_input_key_pressed(QV_KEY_UP));
  // With both Shift keys down Windows reports one release: both go up.
  key(WM_KEYUP, VK_SHIFT, 0x2A, false);
  key(WM_KEYUP, VK_UP, 0x48, true);
  frame();
  EXPECT_TRUE(qv_input_key_released(QV_KEY_LEFT_SHIFT));
  EXPECT_TRUE(qv_input_key_released(QV_KEY_RIGHT_SHIFT));
  EXPECT_TRUE(qv_input_key_released(QV_KEY_UP));
  EXPECT_TRUE(qv_input_key_down(QV_KEY_RIGHT_CONTROL));
}

TEST_F(Win32WindowTest, TypedTextJoinsSurrogatesAndLeavesControlsOut) {
  for (WPARAM unit : {(WPARAM)'h', (WPARAM)0x0416, (WPARAM)0xD83D, (WPARAM)0xDE00, (WPARAM)0x1B, (WPARAM)'\r',
                      (WPARAM)0x08, (WPARAM)0xDE00, (WPARAM)'!'})
    SendMessageW(hwnd, WM_CHAR, unit, 1);
  EXPECT_EQ(SendMessageW(hwnd, WM_UNICHAR, UNICODE_NOCHAR, 0), TRUE);  // code points are welcome
  SendMessageW(hwnd, WM_UNICHAR, 0x1F389, 1);
  frame();
  std::vector<int32_t> typed;
  int32_t cp = 0;
  while (qv_input_pop_char(&cp)) typed.push_back(cp);
  EXPECT_EQ(typed, (std::vector<int32_t>{'h', 0x0416, 0x1F600, '!', 0x1F389}));
}

TEST_F(Win32WindowTest, ButtonsCaptureTheMouseWhileHeld) {
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 50));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50));
  EXPECT_EQ(GetCapture(), hwnd);
  SendMessageW(hwnd, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(100, 50));
  frame();
  EXPECT_TRUE(qv_input_mouse_pressed(0));
  EXPECT_TRUE(qv_input_mouse_pressed(1));
  EXPECT_EQ(qv_input_primary_pointer()->x, 100.0f);
  // Dragged out of the window: the capture brings the move and the release,
  // at coordinates outside the client area.
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(-20, 400));
  SendMessageW(hwnd, WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(-20, 400));
  EXPECT_EQ(GetCapture(), hwnd);  // the right button still holds it
  SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(-20, 400));
  EXPECT_EQ(GetCapture(), nullptr);
  frame();
  const qv_pointer* p = qv_input_primary_pointer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, -20.0f);
  EXPECT_EQ(p->y, 400.0f);
  EXPECT_TRUE(qv_input_mouse_released(0));
  EXPECT_TRUE(qv_input_mouse_released(1));
  EXPECT_EQ(g_qv_window.mouse_button_mask, 0);
  // A button held while the focus goes: released, capture given back.
  SendMessageW(hwnd, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), hwnd);
  frame();
  SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  frame();
  EXPECT_TRUE(qv_input_mouse_released(2));
  EXPECT_TRUE(qv_input_pointers()[0].ended);
}

TEST_F(Win32WindowTest, WheelTurnsAndTilts) {
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(SHORT)(-2 * WHEEL_DELTA)), 0);  // two notches towards the user
  SendMessageW(hwnd, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0);  // half a notch to the right
  frame();
  const qv_pointer* p = qv_input_primary_pointer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->scroll_y, 2.0f);
  EXPECT_EQ(p->scroll_x, -0.5f);
}

// A move to a monitor of twice the density: the size in screen coordinates
// stays, the drawing size doubles, and pointer positions are still in
// framebuffer pixels.
TEST_F(Win32WindowTest, ADensityChangeKeepsTheSizeAndDoublesTheScale) {
  RECT outer = {};
  ASSERT_TRUE(GetWindowRect(hwnd, &outer));
  RECT client = {0, 0, 1280, 720};
  AdjustWindowRectEx(&client, (DWORD)GetWindowLongW(hwnd, GWL_STYLE), FALSE, (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
  RECT suggested = {outer.left, outer.top, outer.left + (client.right - client.left),
                    outer.top + (client.bottom - client.top)};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(192, 192), (LPARAM)&suggested);
  frame();
  EXPECT_EQ(g_qv_window.width, 640u);
  EXPECT_EQ(g_qv_window.height, 360u);
  EXPECT_EQ(g_qv_window.scale, 2.0f);
  EXPECT_EQ(g_qv_window.framebuffer_width, 1280u);
  EXPECT_EQ(g_qv_window.framebuffer_height, 720u);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));  // client pixels
  frame();
  EXPECT_EQ(qv_input_primary_pointer()->x, 300.0f);
  EXPECT_EQ(qv_input_primary_pointer()->y, 200.0f);
}

// Minimised, the window has no drawing area; restored, it has its size back.
TEST_F(Win32WindowTest, MinimisedIsZeroSizedAndRestoredIsNot) {
  ShowWindow(hwnd, SW_MINIMIZE);
  frame();
  EXPECT_EQ(g_qv_window.width, 0u);
  EXPECT_EQ(g_qv_window.framebuffer_width, 0u);
  EXPECT_EQ(g_qv_window.framebuffer_height, 0u);
  EXPECT_EQ(g_qv_window.scale, 1.0f);
  qv_window_swap_buffers();  // nothing to show, nothing breaks
  ShowWindow(hwnd, SW_RESTORE);
  frame();
  EXPECT_EQ(g_qv_window.width, 640u);
  EXPECT_EQ(g_qv_window.framebuffer_height, 360u);
}

TEST_F(Win32WindowTest, AltF4AsksToClose) {
  EXPECT_FALSE(qv_window_should_close());
  LPARAM alt_f4 = (LPARAM)(1 | (0x3Eu << 16) | (1u << 29));  // bit 29: Alt is down
  SendMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, alt_f4);
  frame();
  EXPECT_TRUE(qv_window_should_close());
  EXPECT_TRUE(IsWindow(hwnd));  // the game closes it in its own time
}

}  // namespace
