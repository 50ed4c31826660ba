// The real game on an X display with its sound going to a file (this
// build's game with OpenAL Soft's WAV writer; the Windows build's under
// Wine with ALSA's file plugin: game_under_test.h, audio_output.h): the
// device does not run before the first click in the window; after it the
// music plays at the level of the decoded clip x 0.6 x the settings'
// volumes; without the focus nothing plays (a click while the window has
// no focus starts nothing until the focus is back; where a click gives the
// focus back, as under Wine, the output stops while X's focus is elsewhere
// and goes on after a click: game_under_test.h); with the music volume at 0
// in the save's settings document the run is silent although the music
// starts.
//
// (OpenAL Soft 1.19's WAV writer rewrites its header when the device stops,
// and a device started again then writes over it: each run starts the
// device once, so the file stays whole.)
//
// The click is a real X button press sent to the game's window. The music
// volume is set through the save file, which the game reads at start-up.
#include <gtest/gtest.h>
#include <math.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_decode.h"
#include "engine/platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/save_text.h"
#include "tests/app/temp_game_dir.h"
#include "tests/audio/audio_fixture.h"
#include "tests/audio/audio_output.h"
#include "tests/audio/game_under_test.h"
#include "tests/json/json_text.h"

// After gtest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xlib.h>

namespace {

const char* const kMusicReady = "[audio] resource audio/music/relax state=3";
const char* const kMusicStarted = "[audio] music started: audio/music/relax";
constexpr uint32_t kRate = 48000;

// >>the game's window
Window find_titled(Display* dpy, Window parent, const char* title) {
  Window root_ret, parent_ret, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, parent, &root_ret, &parent_ret, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (!found) found = find_titled(dpy, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

Window wait_for_window(Display* dpy, double seconds) {
  for (int i = 0; i < (int)(seconds * 50); ++i) {
    Window w = find_titled(dpy, DefaultRootWindow(dpy), "Lurrow");
    XWindowAttributes attrs;
    if (w && XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable) return w;
    qv_platform_sleep_ms(20);
  }
  return 0;
}

// A left click in the middle of the window's client area (1280 x 720),
// press then release, sent where X itself would deliver it: to the deepest
// window under that point (Wine draws its frame in the top window and
// takes input in a child of it).
void click(Display* dpy, Window w) {
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, w, &attrs);
  int x = attrs.width - 640, y = attrs.height - 360;  // the frame, if any, is around the client area
  Window target = w, child = 0;
  int cx = x, cy = y;
  while (XTranslateCoordinates(dpy, w, target, x, y, &cx, &cy, &child) && child) target = child;
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent ev = {};
    ev.xbutton.type = type;
    ev.xbutton.display = dpy;
    ev.xbutton.window = target;
    ev.xbutton.root = DefaultRootWindow(dpy);
    ev.xbutton.x = cx;
    ev.xbutton.y = cy;
    ev.xbutton.x_root = attrs.x + x;
    ev.xbutton.y_root = attrs.y + y;
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
    ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    XSendEvent(dpy, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    XFlush(dpy);
    qv_platform_sleep_ms(50);
  }
}

// A focus change as the window manager would report it.
void send_focus(Display* dpy, Window w, bool in) {
  XEvent ev = {};
  ev.xfocus.type = in ? FocusIn : FocusOut;
  ev.xfocus.display = dpy;
  ev.xfocus.window = w;
  ev.xfocus.mode = NotifyNormal;
  ev.xfocus.detail = NotifyAncestor;
  XSendEvent(dpy, w, True, FocusChangeMask, &ev);
  XFlush(dpy);
}

// X's input focus to the root window: the game's window loses it for real.
void move_focus_away(Display* dpy) {
  XSetInputFocus(dpy, DefaultRootWindow(dpy), RevertToPointerRoot, CurrentTime);
  XFlush(dpy);
}

// >>the save's settings
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Volumes {
  double master = -1, music = -1, sfx = -1;
};

Volumes saved_volumes(const std::string& save) {
  Volumes v;
  JsonDoc doc(slurp(save));
  const qv_json_value* s = qv_json_get(qv_json_get(doc.root(), "features"), "settings");
  if (s) {
    v.master = qv_json_number(qv_json_get(s, "master_volume"));
    v.music = qv_json_number(qv_json_get(s, "music_volume"));
    v.sfx = qv_json_number(qv_json_get(s, "sfx_volume"));
  }
  return v;
}

// Sets the music volume in the save's settings document. The tutorial is
// marked done, as a player's save would be by then: a save with an
// unfinished tutorial starts over as a new game, settings included.
bool set_saved_music_volume(const std::string& save, double volume) {
  JsonDoc doc(save_text_unsealed(slurp(save)));
  qv_json_value* features = qv_json_get(doc.root(), "features");
  qv_json_value* s = qv_json_get(features, "settings");
  qv_json_value* onboarding = qv_json_get(features, "gameplay_onboarding");
  bool ok = s && onboarding && qv_json_get(s, "music_volume") && qv_json_get(onboarding, "done") &&
            qv_json_set(doc.arena(), s, "music_volume", qv_json_make_number(doc.arena(), volume)) &&
            qv_json_set(doc.arena(), onboarding, "done", qv_json_make_bool(doc.arena(), true));
  if (ok) std::ofstream(save, std::ios::binary | std::ios::trunc) << json_print(doc.root());
  return ok;
}

// >>the clip as the game decodes it
std::vector<float> decoded_music() {
  std::string pack = slurp(std::string(QV_TEST_PACK_DIR) + "/music.qvpack");
  std::vector<float> clip;
  qv_resource_init();
  uint32_t id = qv_pack_id("music");
  qv_resource_mount(id, 90);
  if (qv_resource_parse_pack(id, (const uint8_t*)pack.data(), pack.size()) == QV_RESOURCE_OK) {
    qv_resource_handle h = qv_resource_request(qv_resource_id("audio/music/relax"), QV_RESOURCE_RAW);
    qv_resource_poll();
    uint32_t size = 0, frames = 0;
    const uint8_t* raw = qv_resource_raw(h, &size);
    float* out = raw ? qv_audio_decode_clip(raw, size, QV_AUDIO_CLIP_LIMIT_BYTES, &frames, nullptr, 0) : nullptr;
    if (out) clip.assign(out, out + (size_t)frames * 2);
    free(out);
  }
  qv_resource_shutdown();
  return clip;
}

// >>one run of the game
struct GameRun {
  audiofix::Output before_click;    // what the file held just before the click
  double seconds_before_click = 0;  // from the start of the game
  audiofix::Output output;          // the whole file after the game ended
  std::string out, err;
  bool music_started = false;
  bool started_without_focus = false;  // with a click while unfocused (GAME_FOCUS_EVENT)
  size_t frames_without_focus = 0;
  size_t frames_while_away = 0;        // while X's focus was elsewhere (GAME_FOCUS_MOVED)
  size_t frames_after_return = 0;      // in the second after the click that gave it back
  bool exited_cleanly = false;
};

class GameWavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = game_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs an X display (run under xvfb-run)";
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
  }

  // Starts the game writing its sound to a file, waits until the music's pack
  // is there, clicks, lets the music play `seconds`, then ends the game.
  // With `unfocused`, the window loses its focus for `unfocused` seconds:
  // before the click (GAME_FOCUS_EVENT), or after the music played, until a
  // click gives it back (GAME_FOCUS_MOVED).
  GameRun run(double seconds, double unfocused = 0) {
    GameRun r;
    std::string file = audiofix::output_to_file(dir.root());
    ChildProcess child;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(game_start(&child, dir.save_root())) << child.start_error();
    Window w = wait_for_window(dpy, 30.0);
    EXPECT_NE(w, 0u) << "no window; stderr: " << child.err();
    EXPECT_TRUE(child.wait_for_output(kMusicReady, 30.0)) << child.out();
    qv_platform_sleep_ms(1500);  // the game runs a while with everything ready but no gesture
    r.before_click = audiofix::read_output(file);
    auto clicked = std::chrono::steady_clock::now();
    r.seconds_before_click = std::chrono::duration<double>(clicked - start).count();
    bool event_focus = unfocused > 0 && game_focus_loss() == GAME_FOCUS_EVENT;
    bool moved_focus = unfocused > 0 && game_focus_loss() == GAME_FOCUS_MOVED;
    if (w && event_focus) {
      send_focus(dpy, w, false);
      qv_platform_sleep_ms(200);
    }
    if (w) click(dpy, w);
    if (w && event_focus) {
      qv_platform_sleep_ms((uint32_t)(unfocused * 1000));
      r.started_without_focus = child.out().find(kMusicStarted) != std::string::npos;
      r.frames_without_focus = audiofix::read_output(file).frames();
      send_focus(dpy, w, true);
    }
    r.music_started = child.wait_for_output(kMusicStarted, 30.0);
    qv_platform_sleep_ms((uint32_t)(seconds * 1000));
    if (w && moved_focus) {
      move_focus_away(dpy);
      qv_platform_sleep_ms(500);  // the device stops within a few buffers
      size_t left = audiofix::read_output(file).frames();
      qv_platform_sleep_ms((uint32_t)(unfocused * 1000));
      size_t away = audiofix::read_output(file).frames();
      r.frames_while_away = away - left;
      click(dpy, w);
      qv_platform_sleep_ms(1000);
      r.frames_after_return = audiofix::read_output(file).frames() - away;
    }
    child.send(game_quit_signal());
    ChildExit e = child.wait(30.0);
    r.exited_cleanly = e.exited && e.code == 0;
    r.out = child.out();
    r.err = child.err();
    r.output = audiofix::read_output(file);
    return r;
  }

  Display* dpy = nullptr;
  TempGameDir dir;
};

double db(double ratio) { return 20.0 * log10(ratio); }

TEST_F(GameWavTest, SilentUntilTheClickThenMusicAtTheSettingsLevelNothingWithoutFocusSilentAtMusicVolumeZero) {
  std::vector<float> clip = decoded_music();
  ASSERT_GE(clip.size(), (size_t)kRate * 2 * 60) << "the music clip did not decode";

  // >>first run: a new game with the default volumes
  GameRun first = run(3.0);
  EXPECT_TRUE(first.exited_cleanly) << first.err;
  ASSERT_TRUE(first.music_started) << first.out;
  EXPECT_EQ(first.err, "");
  ASSERT_TRUE(first.output.ok) << first.output.why;
  // The device did not run before the click, although the game ran for a
  // while with everything ready: not one frame in the file.
  EXPECT_GT(first.seconds_before_click, 1.0);
  EXPECT_TRUE(first.before_click.ok) << first.before_click.why;
  EXPECT_EQ(first.before_click.frames(), 0u) << "the device ran before the click";

  // The music begins where the output first moves (after the silence the
  // device mixed while the clip decoded); compare 2 s of it with the clip.
  const std::vector<float>& out = first.output.samples;
  size_t onset = 0;
  while (onset < out.size() && fabs(out[onset]) < 1e-4f) ++onset;
  onset &= ~(size_t)1;
  size_t skip = kRate / 10 * 2, window = (size_t)kRate * 2 * 2;
  ASSERT_GE(out.size(), onset + skip + window) << "less than 2 s of music in the file";
  EXPECT_LT(audiofix::peak(out.data(), onset), 1e-4) << "silence until the music starts";
  Volumes v = saved_volumes(dir.save_root() + "/autosave.json");
  ASSERT_GE(v.master, 0.0) << "no settings in the save";
  double gain = 0.6 * v.master * v.music;
  double expected = audiofix::rms(clip.data() + skip, window) * gain;
  double measured = audiofix::rms(out.data() + onset + skip, window);
  printf("game ran %.2f s before the click, %zu frames in the file then; %zu frames in the file at the end; "
         "music onset at frame %zu\n",
         first.seconds_before_click, first.before_click.frames(), out.size() / 2, onset / 2);
  printf("music: %.4f RMS measured, %.4f expected (0.6 x master %.2f x music %.2f), %+.2f dB\n", measured, expected,
         v.master, v.music, db(measured / expected));
  EXPECT_NEAR(db(measured / expected), 0.0, 2.0);

  // >>second run: the same save with the music volume at 0, and the focus
  // away for a while: nothing runs without it.
  ASSERT_TRUE(set_saved_music_volume(dir.save_root() + "/autosave.json", 0.0));
  GameRun second = run(2.0, 1.5);
  if (game_focus_loss() == GAME_FOCUS_EVENT) {
    EXPECT_FALSE(second.started_without_focus);
    EXPECT_EQ(second.frames_without_focus, 0u) << "the device ran without focus";
  } else {
    printf("focus elsewhere: %zu frames written in 1.5 s; %zu in the second after the click that gave it back\n",
           second.frames_while_away, second.frames_after_return);
    EXPECT_EQ(second.frames_while_away, 0u) << "the device ran without focus";
    EXPECT_GT(second.frames_after_return, (size_t)kRate / 4) << "the click gave the focus back, the device runs";
  }
  EXPECT_TRUE(second.exited_cleanly) << second.err;
  EXPECT_TRUE(second.music_started) << "the music starts, at volume 0: " << second.out;
  ASSERT_TRUE(second.output.ok) << second.output.why;
  EXPECT_GE(second.output.samples.size(), (size_t)kRate * 2 * 2) << "the device ran for the whole wait";
  double quiet = audiofix::rms(second.output.samples.data(), second.output.samples.size());
  printf("music volume 0: %.6f RMS over %zu frames (%.1f dB below the first run)\n", quiet,
         second.output.samples.size() / 2, quiet > 0 ? db(measured / quiet) : INFINITY);
  EXPECT_LT(audiofix::peak(second.output.samples.data(), second.output.samples.size()), 1e-4);
  EXPECT_DOUBLE_EQ(saved_volumes(dir.save_root() + "/autosave.json").music, 0.0) << "the game kept the setting";
}

}  // namespace
