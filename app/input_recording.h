// The text of a recorded session (lurrow --record-input FILE): every frame's
// time step, the two clocks the game read in it and the window's input as
// its callbacks delivered it, from the frame the game started in to the last
// one. A replay (lurrow --replay FILE) feeds them back in the same order.
//
//   lurrow-input-recording 1
//   platform NAME                the system and processor that made it
//   start save | start new-game LANG | start fresh
//                                how the session began: from the save copied
//                                beside the file (FILE.start.json), from a new
//                                game in language LANG ("ru", "en"), or from
//                                --fresh-state
//   window W H FW FH SCALE       the window's size before the first frame
//   f DT WALL MONO               a frame: its time step in seconds, the wall
//                                clock and the monotonic clock in ms
//   k KEY 0|1                    a key up or down (the engine's key numbers)
//   c CODEPOINT                  a typed character
//   p X Y BUTTONS move|press|release   a pointer event (screen coordinates,
//                                the button mask after it)
//   s DX DY                      scrolling
//   l                            the window lost the focus
//   w W H FW FH SCALE            the window's size from this frame on
//   u                            the frame drew nothing (a lost graphics
//                                context: its interface did not run)
//   end FRAMES
//
// Event lines belong to the frame line above them, in the order the input
// frame applies them. Blank lines and lines starting with '#' are skipped. A
// recording cut short (a session that crashed) has no end line: the frames
// it holds are read, a last line cut in the middle is dropped. Numbers keep
// every bit: steps and scrolling with 9 significant digits, positions 17.
//
// Error policy: a text that is not a recording is refused with a message
// naming the line ("input recording line 7: expected f DT WALL MONO"). A null
// record is a programming error (qv_fatal).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/window/window_frame_input.h"

enum {
  INPUT_RECORDING_VERSION = 1,
  INPUT_RECORDING_PLATFORM_CAP = 32,
  INPUT_RECORDING_FRAME_TEXT_CAP = 8192,  // the longest text of one frame
  INPUT_RECORDING_FILE_MAX = 256 << 20,   // what a replay reads: hours of play
};

typedef enum InputRecordingStart {
  INPUT_RECORDING_START_SAVE = 0,
  INPUT_RECORDING_START_NEW_GAME = 1,
  INPUT_RECORDING_START_FRESH = 2,
} InputRecordingStart;

typedef struct InputRecordingHeader {
  char platform[INPUT_RECORDING_PLATFORM_CAP];
  int32_t start;     // InputRecordingStart
  char language[8];  // the new game's language (INPUT_RECORDING_START_NEW_GAME)
  qv_window_frame_input window;  // only the size fields
} InputRecordingHeader;

typedef struct InputRecordingFrame {
  float dt;
  int64_t wall_ms;
  int64_t monotonic_ms;
  qv_window_frame_input input;  // the events, the focus loss and the size of this frame
  bool undrawn;
} InputRecordingFrame;

// >>writing: each returns the text's length, 0 when it does not fit `cap`.
size_t input_recording_header_text(const InputRecordingHeader* header, char* out, size_t cap);
// A size line is written when the frame's size differs from `*size`, which
// then takes it (start it with the header's window).
size_t input_recording_frame_text(const InputRecordingFrame* frame, qv_window_frame_input* size, char* out,
                                  size_t cap);
size_t input_recording_end_text(uint32_t frames, char* out, size_t cap);

// >>reading
typedef struct InputRecordingReader {
  const char* text;
  size_t length;
  size_t at;      // the next line
  uint32_t line;  // the number of the line at `at` - 1
  size_t first_frame;
  uint32_t first_frame_line;
  qv_window_frame_input size;  // the size the next frame has
  qv_window_frame_input header_size;
  uint32_t frames;  // every frame of the text (known once opened)
  bool complete;    // the text has its end line (a session that ended in order)
  bool ended;       // the end line was read
} InputRecordingReader;

// Reads the header and checks every frame of `text` (which must outlive the
// reader); false with the reason in `error`. The reader then stands before
// the first frame.
bool input_recording_open(InputRecordingReader* reader, const char* text, size_t length,
                          InputRecordingHeader* header, char* error, size_t error_cap);
// The next frame; false after the last.
bool input_recording_next(InputRecordingReader* reader, InputRecordingFrame* frame);
// Back before the first frame.
void input_recording_rewind(InputRecordingReader* reader);
