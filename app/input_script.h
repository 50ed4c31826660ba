// Scripted input for tests and demos: a text file of timed entries, one a
// line, replayed into the window layer's event callbacks so the game sees
// them as real input.
//
//   FRAME move X Y            FRAME press X Y          FRAME release X Y
//   FRAME click X Y           (press, release on the next frame)
//   FRAME drag X0 Y0 X1 Y1 N  (press at the start, N frames of moves, release at the end)
//   FRAME scroll DY           FRAME key NAME           (down, up on the next frame)
//   FRAME text UTF8           FRAME click-id ELEMENT_ID (move there, press on the
//                             next frame, release on the one after)
//   FRAME tap X Y             (move, press and release within the frame, as a
//                             touch screen or a quick click delivers them)
//   FRAME tap-id ELEMENT_ID   (the same at the element's centre)
//   FRAME locate ELEMENT_ID   (logs the element's centre in window pixels,
//                             for input from outside the game)
//   FRAME capture PATH        FRAME capture-scene PATH FRAME quit
//   FRAME lose-context        (the graphics context is lost, and comes back on
//                             the next frame, as after a driver reset)
//   FRAME ad rewarded PLACEMENT   FRAME ad interstitial PLACEMENT (asks the
//                             platform for that advertisement)
//
// FRAME counts frames since the game started (0 is the first); X Y are window
// pixels (screen coordinates, origin top-left). Blank lines and lines that
// start with '#' are ignored. Entries may come in any order; those of one
// frame run in file order. NAME is a key name (qv_input_key_from_name).
// PLACEMENT is 1..32 of a-z 0-9 _ - (the platform's name rule).
//
// Not here: what a capture, an element lookup or an advertisement request
// does — the host supplies them through InputScriptHost.
//
// Capacities: 16384 events after expansion (a drag is N + 2, a click-id or a tap 3), 32 KiB of
// texts and paths, a file of at most 1 MiB.
//
// Error policy: a file that cannot be read or a bad line is refused with a
// message naming the line ("input script line 3: unknown entry \"jump\"")
// and nothing is loaded. At play time an element id that is not laid out
// fails the frame's run with a message naming the id. A null script record is
// a programming error (qv_fatal).
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  INPUT_SCRIPT_EVENT_CAP = 16384,
  INPUT_SCRIPT_TEXT_CAP = 32768,
  INPUT_SCRIPT_FILE_MAX = 1 << 20,
  INPUT_SCRIPT_FRAME_MAX = 10000000,
  INPUT_SCRIPT_DRAG_FRAMES_MAX = 3600,
};

typedef enum InputScriptOp {
  INPUT_OP_MOVE,
  INPUT_OP_PRESS,
  INPUT_OP_RELEASE,
  INPUT_OP_SCROLL,
  INPUT_OP_KEY_DOWN,
  INPUT_OP_KEY_UP,
  INPUT_OP_CHAR,
  INPUT_OP_CLICK_ID,          // move to the element's centre
  INPUT_OP_PRESS_CLICK_ID,    // press there on the next frame (the interface has seen the pointer over it)
  INPUT_OP_RELEASE_CLICK_ID,  // release where the last click-id pressed, a frame later
  INPUT_OP_CAPTURE,
  INPUT_OP_CAPTURE_SCENE,
  INPUT_OP_QUIT,
  INPUT_OP_AD,  // value 1: rewarded, 0: interstitial; text: the placement
  INPUT_OP_LOSE_CONTEXT,
  INPUT_OP_RESTORE_CONTEXT,
  INPUT_OP_LOCATE,
} InputScriptOp;

typedef struct InputScriptEvent {
  uint32_t frame;
  uint32_t line;  // 1-based line of the entry it came from
  uint8_t op;     // InputScriptOp
  int32_t value;  // key, code point
  float x, y;     // window pixels; y is the scroll amount of INPUT_OP_SCROLL
  uint32_t text;  // offset of a NUL-terminated id or path in `texts`
} InputScriptEvent;

typedef struct InputScript {
  InputScriptEvent events[INPUT_SCRIPT_EVENT_CAP];
  uint32_t count;
  uint32_t next;  // first event not yet delivered
  char texts[INPUT_SCRIPT_TEXT_CAP];
  uint32_t texts_used;
  float click_x, click_y;  // where the last click-id pressed
} InputScript;

typedef struct InputScriptHost {
  // The centre of an element's last laid-out rectangle in window pixels;
  // false when no element with that id was laid out.
  bool (*element_center)(void* user, const char* id, float* x, float* y);
  // A capture of the whole window (scene false) or of the scene image.
  void (*capture)(void* user, const char* path, bool scene);
  void (*quit)(void* user);
  // Asks the platform for a rewarded (or interstitial) advertisement.
  void (*request_ad)(void* user, bool rewarded, const char* placement);
  // The graphics context is lost (true) or may come back (false).
  void (*lose_context)(void* user, bool lost);
  // Reports where an element is (its centre in window pixels).
  void (*located)(void* user, const char* id, float x, float y);
  void* user;
} InputScriptHost;

// Parses `len` bytes of script text into `script` (replacing what it held).
bool input_script_parse(InputScript* script, const char* text, size_t len, char* error, size_t error_cap);
// Reads and parses a script file.
bool input_script_load(InputScript* script, const char* path, char* error, size_t error_cap);
// Delivers every event due at or before `frame`, in order. False when an
// event could not be delivered (the message in `error`); later events stay.
bool input_script_run_frame(InputScript* script, uint32_t frame, const InputScriptHost* host, char* error,
                            size_t error_cap);
bool input_script_finished(const InputScript* script);
