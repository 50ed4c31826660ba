// Window rules that need no display: size and scale refresh, the swap
// interval choice, pre-swap hooks, the close flag without a window, and the
// start-up failure that stops the program.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/window/window.h"
#include "engine/window/window_internal.h"

namespace {

// >>size and scale
TEST(WindowSizeTest, RefreshTable) {
  // `w`, `h`, `fw` and `fh` are the sizes passed in; `scale`, `fb_w` and `fb_h` are what the
  // record must hold afterwards.
  struct Case {
    const char* name;
    float max_ratio;
    int w, h, fw, fh;
    float scale;
    uint32_t fb_w, fb_h;
  };
  // The scale is framebuffer width over window width, held between 1 and the maximum, and the
  // stored framebuffer is the window size times that scale, not the size passed in. For 1280x720
  // with 3840x2160 the ratio 3 is cut to 2, giving 2560x1440. For 2x3 with 3x4 the scale is 1.5
  // and the height 3 * 1.5 = 4.5 rounds to 5, though 4 was passed.
  const Case cases[] = {
      {"ratio 1", 2.0f, 1280, 720, 1280, 720, 1.0f, 1280, 720},
      {"ratio 2", 2.0f, 1280, 720, 2560, 1440, 2.0f, 2560, 1440},
      {"ratio 3 clamps to 2", 2.0f, 1280, 720, 3840, 2160, 2.0f, 2560, 1440},
      {"ratio 3 under a higher maximum", 3.0f, 1280, 720, 3840, 2160, 3.0f, 3840, 2160},
      {"minimised: width 0 gives ratio 1", 2.0f, 0, 0, 0, 0, 1.0f, 0, 0},
      {"width 0 with a framebuffer", 2.0f, 0, 720, 100, 1440, 1.0f, 0, 720},
      {"ratio below 1 clamps to 1", 2.0f, 1000, 500, 500, 250, 1.0f, 1000, 500},
      {"fractional ratio, halves round away from zero", 2.0f, 2, 3, 3, 4, 1.5f, 3, 5},
      {"ratio 1.25", 2.0f, 1001, 7, 1251, 9, 1251.0f / 1001.0f, 1251, 9},
      {"largest window", 2.0f, 16384, 16384, 32768, 32768, 2.0f, 32768, 32768},
  };
  for (const Case& c : cases) {
    // Each case starts from a zeroed record, so the call must report a change. That holds even for
    // 0x0, where the scale still goes from 0 to 1.
    qv_window rec = {};
    rec.max_device_pixel_ratio = c.max_ratio;
    EXPECT_TRUE(qv_window_apply_size(&rec, c.w, c.h, c.fw, c.fh)) << c.name;
    EXPECT_FLOAT_EQ(rec.scale, c.scale) << c.name;
    EXPECT_EQ(rec.width, (uint32_t)c.w) << c.name;
    EXPECT_EQ(rec.height, (uint32_t)c.h) << c.name;
    EXPECT_EQ(rec.framebuffer_width, c.fb_w) << c.name;
    EXPECT_EQ(rec.framebuffer_height, c.fb_h) << c.name;
  }
}

TEST(WindowSizeTest, UnchangedSizeStopsEarlyUnlessTheRatioWasClamped) {
  qv_window rec = {};
  rec.max_device_pixel_ratio = 2.0f;
  EXPECT_TRUE(qv_window_apply_size(&rec, 800, 600, 1600, 1200));
  EXPECT_FALSE(qv_window_apply_size(&rec, 800, 600, 1600, 1200));
  // 1602 / 801 is still 2, so a changed width alone is enough for a refresh.
  EXPECT_TRUE(qv_window_apply_size(&rec, 801, 600, 1602, 1200));
  // Ratio 3 never equals the clamped scale: the refresh runs every time and
  // stores the same values.
  EXPECT_TRUE(qv_window_apply_size(&rec, 800, 600, 2400, 1800));
  EXPECT_TRUE(qv_window_apply_size(&rec, 800, 600, 2400, 1800));
  EXPECT_EQ(rec.scale, 2.0f);
  // 800 * 2 and 600 * 2: the clamped scale decides, not the 2400x1800 passed in.
  EXPECT_EQ(rec.framebuffer_width, 1600u);
  EXPECT_EQ(rec.framebuffer_height, 1200u);
}

// >>swap interval
TEST(WindowVsyncTest, SwapIntervalForEachMode) {
  // `tear` says whether the driver offers adaptive swapping, which GLFW requests with interval -1.
  struct Case {
    int mode;
    bool tear;
    int interval;
  };
  // Without driver support adaptive becomes 1. Unknown modes also give 1, and the mode value -1
  // must not slip through as the adaptive interval.
  const Case cases[] = {
      {QV_VSYNC_OFF, false, 0}, {QV_VSYNC_OFF, true, 0},       {QV_VSYNC_ON, false, 1},
      {QV_VSYNC_ON, true, 1},   {QV_VSYNC_ADAPTIVE, true, -1}, {QV_VSYNC_ADAPTIVE, false, 1},
      {7, true, 1},             {-1, false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qv_window_swap_interval_for(c.mode, c.tear), c.interval) << "mode " << c.mode << " tear " << c.tear;
}

// >>pre-swap hooks
std::vector<std::string> g_hook_calls;
// Five separate functions, because duplicates are told apart by function and the limit of four
// needs a fifth to break it. Each leaves its letter, so one string list shows both order and
// count.
void hook_a() { g_hook_calls.push_back("a"); }
void hook_b() { g_hook_calls.push_back("b"); }
void hook_c() { g_hook_calls.push_back("c"); }
void hook_d() { g_hook_calls.push_back("d"); }
void hook_e() { g_hook_calls.push_back("e"); }

TEST(WindowHookTest, RegistrationOrderNullAndDuplicates) {
  // The hook list is global and outlives a test, so it is emptied before and after use.
  qv_window_clear_pre_swap_hooks();
  g_hook_calls.clear();
  qv_window_add_pre_swap_hook(hook_b);
  qv_window_add_pre_swap_hook(nullptr);
  qv_window_add_pre_swap_hook(hook_a);
  qv_window_add_pre_swap_hook(hook_b);
  qv_window_run_pre_swap_hooks();
  // Null is ignored and the second hook_b neither runs twice nor moves: b, null, a, b leaves b, a.
  EXPECT_EQ(g_hook_calls, (std::vector<std::string>{"b", "a"}));
  qv_window_add_pre_swap_hook(hook_c);
  qv_window_add_pre_swap_hook(hook_d);
  qv_window_add_pre_swap_hook(hook_d);  // a duplicate of the fourth is not a fifth
  g_hook_calls.clear();
  qv_window_run_pre_swap_hooks();
  EXPECT_EQ(g_hook_calls, (std::vector<std::string>{"b", "a", "c", "d"}));
  qv_window_clear_pre_swap_hooks();
}

TEST(WindowHookDeathTest, FifthHookAborts) {
  // The block runs in a child process, so the hooks it registers never reach this one.
  EXPECT_DEATH(
      {
        qv_window_clear_pre_swap_hooks();
        qv_window_add_pre_swap_hook(hook_a);
        qv_window_add_pre_swap_hook(hook_b);
        qv_window_add_pre_swap_hook(hook_c);
        qv_window_add_pre_swap_hook(hook_d);
        qv_window_add_pre_swap_hook(hook_e);
      },
      "qv_window_add_pre_swap_hook: more than 4 pre-swap hooks");
}

// >>close flag and contract
TEST(WindowCloseTest, RequestWithoutAWindowIsRemembered) {
  // The rest only means something with no window open: the request must then be kept apart from
  // GLFW's own close flag, which belongs to a window.
  ASSERT_EQ(g_qv_window.window, nullptr);
  EXPECT_FALSE(qv_window_should_close());
  qv_window_request_close();
  EXPECT_TRUE(qv_window_should_close());
}

TEST(WindowDeathTest, CallsThatNeedTheWindowAbortWithoutOne) {
  // Each message names the function that was called, so the pattern also shows that the check sits
  // in that call and not deeper down.
  EXPECT_DEATH(qv_window_poll_events(), "qv_window_poll_events: no window");
  EXPECT_DEATH(qv_window_swap_buffers(), "qv_window_swap_buffers: no window");
  EXPECT_DEATH(qv_window_set_vsync(0), "qv_window_set_vsync: no window");
  EXPECT_DEATH(qv_window_set_fullscreen(true), "qv_window_set_fullscreen: no window");
}

// >>start-up failures
TEST(WindowDeathTest, MissingSizeStopsBeforeAnyWindow) {
  struct Case {
    uint32_t w, h;
  };
  // One missing dimension is enough to stop, so each is tried alone and then both together.
  for (Case c : {Case{0, 720}, Case{1280, 0}, Case{0, 0}}) {
    g_qv_window.width = c.w;
    g_qv_window.height = c.h;
    // The pattern is a regular expression, hence the escaped brackets and parentheses.
    EXPECT_DEATH(qv_window_init(), "ERROR \\[window\\] g_qv_window width/height must be set before qv_window_init\\(\\)")
        << c.w << "x" << c.h;
  }
  // The record was changed in this process, not only in the child, so it is put back to unset for
  // later tests.
  g_qv_window.width = g_qv_window.height = 0;
}

}  // namespace
