// Lurrow's command line: the AppOptions record and the parser that fills it.
// Arguments are compared exactly and case-sensitively with the option names;
// an option that takes a value consumes the next argument whatever it looks
// like; a repeated option keeps its last value; --fresh-state implies
// --disable-autosave. A replay takes what it plays from the recording: it
// refuses options that would change it (an input script, --record-input, a
// fresh state, a window size), and --no-draw goes only with it.
//
// Error policy: a refused command line returns false and writes one fixed
// text into the caller's buffer (cut to its capacity; a null buffer is
// allowed). A null options record is a programming error (qv_fatal).
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  APP_PATH_CAP = 260,        // capture path and save root: at most 259 bytes
  APP_SCENE_CAP = 64,        // at most 63 bytes
  APP_ERROR_CAP = 128,       // the buffer the shell passes
  APP_WINDOW_SIZE_MAX = 16384,
  APP_DEFAULT_WIDTH = 1280,
  APP_DEFAULT_HEIGHT = 720,
  APP_DEFAULT_DEVAPI_PORT = 17890,
};

typedef struct AppOptions {
  char capture_path[APP_PATH_CAP];
  char save_root[APP_PATH_CAP];
  char scene[APP_SCENE_CAP];
  char frame_stats_path[APP_PATH_CAP];  // --frame-stats: empty when not asked
  char input_script[APP_PATH_CAP];  // empty: no scripted input
  char record_input[APP_PATH_CAP];  // --record-input: the session is recorded there
  char replay[APP_PATH_CAP];        // --replay: the recorded session played back
  int32_t window_width;
  int32_t window_height;
  int32_t log_level;  // -1: not given
  float fixed_dt;     // --fixed-dt: seconds every frame advances; 0 = the clock's
  int32_t quality;    // --quality: 0 full, 1 half, 2 auto; -1 not given
  uint16_t devapi_port;
  bool capture;
  bool capture_scene;
  bool settings;
  bool no_vsync;
  bool capture_clean;
  bool fresh_state;
  bool disable_autosave;
  bool devapi_enabled;
  bool help;  // --help: print the usage and start nothing
  bool no_draw;  // --no-draw (with --replay): frames played without drawing
} AppOptions;

void app_options_defaults(AppOptions* options);

// Resets `options` to the defaults, then applies argv[1 .. argc-1].
bool parse_command_line(int argc, const char* const* argv, AppOptions* options, char* error, size_t error_cap);
// The options and the input-script entries, for --help.
const char* command_line_usage(void);
