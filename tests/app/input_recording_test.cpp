// A recorded session's text: frames of every kind of input written and read
// back bit for bit, a session cut short (no end line, a torn last line), and
// the refusals naming their line.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/input_recording.h"

namespace {

qv_window_frame_input sized(uint32_t w, uint32_t h, float scale) {
  qv_window_frame_input in = {};
  in.width = w;
  in.height = h;
  in.framebuffer_width = (uint32_t)((float)w * scale);
  in.framebuffer_height = (uint32_t)((float)h * scale);
  in.scale = scale;
  return in;
}

InputRecordingHeader header(int32_t start) {
  InputRecordingHeader h = {};
  strcpy(h.platform, "Linux-x86_64");
  h.start = start;
  strcpy(h.language, "en");
  h.window = sized(1280, 720, 1.0f);
  return h;
}

// The text of a session of `frames` from `h`, with its end line when `end`.
std::string text_of(const InputRecordingHeader& h, const std::vector<InputRecordingFrame>& frames, bool end) {
  char buf[INPUT_RECORDING_FRAME_TEXT_CAP];
  std::string text(buf, input_recording_header_text(&h, buf, sizeof buf));
  qv_window_frame_input size = h.window;
  for (const InputRecordingFrame& f : frames) {
    size_t n = input_recording_frame_text(&f, &size, buf, sizeof buf);
    EXPECT_GT(n, 0u);
    text.append(buf, n);
  }
  if (end) text.append(buf, input_recording_end_text((uint32_t)frames.size(), buf, sizeof buf));
  return text;
}

std::vector<InputRecordingFrame> sample_frames() {
  std::vector<InputRecordingFrame> v(3);
  v[0].dt = 1.0f / 60.0f;
  v[0].wall_ms = 1767225600123LL;
  v[0].monotonic_ms = 42;
  v[0].input = sized(1280, 720, 1.0f);
  qv_window_events& e = v[0].input.events;
  e.keys[e.key_count++] = {256, true};
  e.keys[e.key_count++] = {65, false};
  e.pointers[e.pointer_count++] = {0.1 + 0.2, 719.99999999999989, 0, false, false};
  e.pointers[e.pointer_count++] = {640.5, 360.25, 1, true, false};
  e.pointers[e.pointer_count++] = {640.5, 360.25, 0, false, true};
  e.scrolls[e.scroll_count++] = {0.0f, -1.0f / 3.0f};
  e.text[e.text_count++] = 0x0416;  // Ж
  e.text[e.text_count++] = 0x1F600;
  v[1].dt = 0.0333333351f;
  v[1].wall_ms = 1767225600156LL;
  v[1].monotonic_ms = -7;
  v[1].input = sized(480, 854, 1.5f);  // a new size, then kept
  v[1].input.focus_lost = true;
  v[1].undrawn = true;
  v[2].dt = 0.0f;
  v[2].wall_ms = 0;
  v[2].monotonic_ms = 9000000000000LL;
  v[2].input = sized(480, 854, 1.5f);
  return v;
}

void expect_same(const InputRecordingFrame& a, const InputRecordingFrame& b, size_t i) {
  SCOPED_TRACE(i);
  EXPECT_EQ(memcmp(&a.dt, &b.dt, sizeof a.dt), 0) << a.dt << " " << b.dt;
  EXPECT_EQ(a.wall_ms, b.wall_ms);
  EXPECT_EQ(a.monotonic_ms, b.monotonic_ms);
  EXPECT_EQ(a.undrawn, b.undrawn);
  EXPECT_EQ(a.input.focus_lost, b.input.focus_lost);
  EXPECT_EQ(a.input.width, b.input.width);
  EXPECT_EQ(a.input.height, b.input.height);
  EXPECT_EQ(a.input.framebuffer_width, b.input.framebuffer_width);
  EXPECT_EQ(a.input.framebuffer_height, b.input.framebuffer_height);
  EXPECT_EQ(a.input.scale, b.input.scale);
  const qv_window_events &x = a.input.events, &y = b.input.events;
  ASSERT_EQ(x.key_count, y.key_count);
  for (uint32_t k = 0; k < x.key_count; ++k) {
    EXPECT_EQ(x.keys[k].key, y.keys[k].key);
    EXPECT_EQ(x.keys[k].down, y.keys[k].down);
  }
  ASSERT_EQ(x.pointer_count, y.pointer_count);
  for (uint32_t k = 0; k < x.pointer_count; ++k) {
    EXPECT_EQ(memcmp(&x.pointers[k].x, &y.pointers[k].x, sizeof(double)), 0);
    EXPECT_EQ(memcmp(&x.pointers[k].y, &y.pointers[k].y, sizeof(double)), 0);
    EXPECT_EQ(x.pointers[k].buttons, y.pointers[k].buttons);
    EXPECT_EQ(x.pointers[k].is_press, y.pointers[k].is_press);
    EXPECT_EQ(x.pointers[k].is_release, y.pointers[k].is_release);
  }
  ASSERT_EQ(x.scroll_count, y.scroll_count);
  for (uint32_t k = 0; k < x.scroll_count; ++k) {
    EXPECT_EQ(memcmp(&x.scrolls[k], &y.scrolls[k], sizeof x.scrolls[k]), 0);
  }
  ASSERT_EQ(x.text_count, y.text_count);
  for (uint32_t k = 0; k < x.text_count; ++k) EXPECT_EQ(x.text[k], y.text[k]);
}

TEST(InputRecordingTest, EveryKindOfInputReadsBackBitForBit) {
  std::vector<InputRecordingFrame> frames = sample_frames();
  for (int32_t start : {INPUT_RECORDING_START_SAVE, INPUT_RECORDING_START_NEW_GAME, INPUT_RECORDING_START_FRESH}) {
    SCOPED_TRACE(start);
    InputRecordingHeader h = header(start);
    std::string text = text_of(h, frames, true);
    InputRecordingReader r;
    InputRecordingHeader got;
    char error[256] = "";
    ASSERT_TRUE(input_recording_open(&r, text.data(), text.size(), &got, error, sizeof error)) << error << "\n" << text;
    EXPECT_STREQ(got.platform, "Linux-x86_64");
    EXPECT_EQ(got.start, start);
    EXPECT_STREQ(got.language, start == INPUT_RECORDING_START_NEW_GAME ? "en" : "");
    EXPECT_EQ(got.window.width, 1280u);
    EXPECT_EQ(r.frames, 3u);
    EXPECT_TRUE(r.complete);
    // Twice: the reader rewinds to the first frame with the header's size.
    for (int pass = 0; pass < 2; ++pass) {
      InputRecordingFrame f;
      for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(input_recording_next(&r, &f));
        expect_same(f, frames[i], i);
      }
      EXPECT_FALSE(input_recording_next(&r, &f));
      input_recording_rewind(&r);
    }
  }
  // The size is written once, on the frame it changes in.
  std::string text = text_of(header(0), frames, true);
  EXPECT_NE(text.find("\nw 480 854 720 1281 1.5\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nw ", text.find("\nw ") + 1), std::string::npos) << text;
}

// A session that crashed: no end line, its last line torn in the middle.
TEST(InputRecordingTest, ASessionCutShortPlaysTheFramesItHolds) {
  std::vector<InputRecordingFrame> frames = sample_frames();
  std::string text = text_of(header(0), frames, false) + "f 0.0166";
  InputRecordingReader r;
  InputRecordingHeader h;
  char error[256] = "";
  ASSERT_TRUE(input_recording_open(&r, text.data(), text.size(), &h, error, sizeof error)) << error;
  EXPECT_EQ(r.frames, 3u);
  EXPECT_FALSE(r.complete);
}

TEST(InputRecordingTest, RefusesTextsThatAreNotRecordingsNamingTheLine) {
  const std::string head = "lurrow-input-recording 1\nplatform Linux-x86_64\nstart save\nwindow 1280 720 1280 720 1\n";
  struct Row {
    std::string text;
    const char* error;
  };
  const Row rows[] = {
      {"", "input recording line 1: this is not an input recording"},
      {"lurrow-input-script 1\n", "input recording line 1: this is not an input recording"},
      {"# made by hand\nlurrow-input-recording 2\n", "input recording line 2: a recording of another version"},
      {"lurrow-input-recording 1\nstart save\n", "input recording line 2: expected platform NAME"},
      {"lurrow-input-recording 1\nplatform x\nstart later\n",
       "input recording line 3: expected start save, start new-game LANG or start fresh"},
      {"lurrow-input-recording 1\nplatform x\nstart new-game\n",
       "input recording line 3: expected start save, start new-game LANG or start fresh"},
      {"lurrow-input-recording 1\nplatform x\nstart fresh\nwindow 1280 720\n",
       "input recording line 4: expected window W H FW FH SCALE"},
      {head + "k 1 1\n", "input recording line 5: expected f DT WALL MONO"},
      {head + "f -0.1 0 0\n", "input recording line 5: expected f DT WALL MONO"},
      {head + "f 2 0 0\n", "input recording line 5: expected f DT WALL MONO"},
      {head + "f nan 0 0\n", "input recording line 5: expected f DT WALL MONO"},
      {head + "f 0.016 -1 0\n", "input recording line 5: expected f DT WALL MONO"},
      {head + "f 0.016 0 0\nk 1 2\n", "input recording line 6: expected k KEY 0|1"},
      {head + "f 0.016 0 0\nc 1114112\n", "input recording line 6: expected c CODEPOINT"},
      {head + "f 0.016 0 0\np 1 2 8 press\n", "input recording line 6: expected p X Y BUTTONS move|press|release"},
      {head + "f 0.016 0 0\np 1 2 1 hold\n", "input recording line 6: expected p X Y BUTTONS move|press|release"},
      {head + "f 0.016 0 0\ns 1\n", "input recording line 6: expected s DX DY"},
      {head + "f 0.016 0 0\nw 0 0 0 0 0\n", "input recording line 6: expected w W H FW FH SCALE"},
      {head + "f 0.016 0 0\nl 1\n", "input recording line 6: unknown line in a frame"},
      {head + "f 0.016 0 0\n\n# note\nend 2\n", "input recording line 8: the end line counts other frames than the file holds"},
      {head + "f 0.016 0 0\nend 1\nf 0.016 0 0\n", "input recording line 7: text after the end line"},
      {head + "end\n", "input recording line 5: expected end FRAMES"},
  };
  for (const Row& row : rows) {
    InputRecordingReader r;
    InputRecordingHeader h;
    char error[256] = "";
    EXPECT_FALSE(input_recording_open(&r, row.text.data(), row.text.size(), &h, error, sizeof error)) << row.text;
    EXPECT_STREQ(error, row.error) << row.text;
  }
  // More events in a frame than the window's queue holds.
  std::string keys = head + "f 0.016 0 0\n";
  for (int i = 0; i <= QV_KEY_QUEUE_CAP; ++i) keys += "k 1 1\n";
  InputRecordingReader r;
  InputRecordingHeader h;
  char error[256] = "";
  EXPECT_FALSE(input_recording_open(&r, keys.data(), keys.size(), &h, error, sizeof error));
  EXPECT_STREQ(error, "input recording line 70: more key events in a frame than the window queues");
}

TEST(InputRecordingTest, AFrameThatDoesNotFitItsBufferWritesNothing) {
  InputRecordingFrame f = sample_frames()[0];
  qv_window_frame_input size = f.input;
  char small[24];
  EXPECT_EQ(input_recording_frame_text(&f, &size, small, sizeof small), 0u);
}

}  // namespace
