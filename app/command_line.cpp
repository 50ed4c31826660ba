// parse_command_line: the option table, value limits and refusal texts.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/command_line.h"
#include "engine/core/core.h"
#include "game/records/gameplay_types.h"

namespace {

const char* const kInvalidCommandLine = "invalid command line";
const char* const kBadValue = "option value is missing or too long";
const char* const kBadWindowSize = "invalid --window-size, expected WIDTHxHEIGHT";
const char* const kBadLogLevel = "invalid --log-level, expected info|warn|error|none";
const char* const kDevapiRefused = "--devapi requires GAME_DEVAPI_ENABLED=ON";
const char* const kUnknownOption = "unknown command-line option";
const char* const kReplayAlone = "--replay plays what it recorded: no --input-script, --record-input, --fresh-state or --window-size";
const char* const kNoDrawAlone = "--no-draw goes with --replay";
const char* const kBadQuality = "invalid --quality, expected full|half|auto";
const char* const kBadFixedDt =
    "invalid --fixed-dt, expected seconds from 0.0001 to 0.0666667 (a frame runs at most four fixed steps of 1/60 s)";

enum OptionId {
  kCapture,
  kCaptureScene,
  kSettings,
  kScene,
  kWindowSize,
  kNoVsync,
  kCaptureClean,
  kFreshState,
  kDisableAutosave,
  kLogLevel,
  kSaveRoot,
  kDevapi,
  kFrameStats,
  kInputScript,
  kFixedDt,
  kQuality,
  kHelp,
  kRecordInput,
  kReplay,
  kNoDraw,
};

struct OptionSpec {
  const char* name;
  OptionId id;
  // When true, the parser takes the next argument and guarantees a non-null value to the matching
  // case.
  bool takes_value;
};

// Compared in this order; the first exact match wins.
const OptionSpec kOptions[] = {
    {"--capture", kCapture, true},
    {"--capture-scene", kCaptureScene, true},
    {"--settings", kSettings, false},
    {"--scene", kScene, true},
    {"--window-size", kWindowSize, true},
    {"--no-vsync", kNoVsync, false},
    {"--capture-clean", kCaptureClean, false},
    {"--fresh-state", kFreshState, false},
    {"--disable-autosave", kDisableAutosave, false},
    {"--log-level", kLogLevel, true},
    {"--save-root", kSaveRoot, true},
    {"--devapi", kDevapi, false},
    {"--frame-stats", kFrameStats, true},
    {"--input-script", kInputScript, true},
    {"--fixed-dt", kFixedDt, true},
    {"--quality", kQuality, true},
    {"--help", kHelp, false},
    {"--record-input", kRecordInput, true},
    {"--replay", kReplay, true},
    {"--no-draw", kNoDraw, false},
};

const char* const kLogLevelWords[] = {"info", "warn", "error", "none"};
const char* const kQualityWords[] = {"full", "half", "auto"};

// Always returns false, so a caller can report and refuse in one return statement. A null or
// zero-sized buffer drops the text but not the refusal.
bool fail(char* error, size_t error_cap, const char* text) {
  if (error && error_cap > 0) snprintf(error, error_cap, "%s", text);
  return false;
}

// Copies a value of 1 .. cap-1 bytes; anything else is refused.
bool copy_value(char* dst, size_t cap, const char* value) {
  // strnlen stops at cap, so a result equal to cap means no terminator was found in time and the
  // value plus its terminator would not fit. With a cap of 64, 63 bytes pass and 64 are refused.
  size_t len = strnlen(value, cap);
  if (len == 0 || len >= cap) return false;
  memcpy(dst, value, len);
  dst[len] = '\0';
  return true;
}

// A fixed set of characters, so the result does not depend on the C locale as isspace would.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A base-10 integer filling [begin, end) exactly: leading white space and a
// sign are accepted, at least one digit is required. Large values saturate
// (they are out of range anyway).
bool parse_int(const char* begin, const char* end, long long* out) {
  const char* p = begin;
  while (p < end && is_space(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Rejects an empty range, a lone sign and a second sign before the digit loop, which would
  // otherwise accept them as 0.
  if (p == end || *p < '0' || *p > '9') return false;
  long long value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    // Once value reaches 1000000000000, further digits are still consumed but no longer added. The
    // largest possible result is 9999999999999, which fits a long long, so a very long number
    // cannot overflow and still fails the caller's range check.
    if (value < 1000000000000LL) value = value * 10 + (*p - '0');
  }
  // Leftover characters refuse the number: "720 " and "720px" both stop before the end.
  if (p != end) return false;
  *out = negative ? -value : value;
  return true;
}

// Splits at the first lower-case x, or at the first capital X if there is none. "1280x720" gives
// 1280 and 720; "1280x720x2" fails because the height text "720x2" is not all digits. The outputs
// are written only after both numbers pass the range check, so a refusal leaves the previous size
// in place.
bool parse_window_size(const char* text, int32_t* w, int32_t* h) {
  const char* sep = strchr(text, 'x');
  if (!sep) sep = strchr(text, 'X');
  if (!sep) return false;
  long long width = 0, height = 0;
  if (!parse_int(text, sep, &width)) return false;
  if (!parse_int(sep + 1, sep + 1 + strlen(sep + 1), &height)) return false;
  if (width < 1 || width > APP_WINDOW_SIZE_MAX || height < 1 || height > APP_WINDOW_SIZE_MAX) return false;
  *w = (int32_t)width;
  *h = (int32_t)height;
  return true;
}

// Seconds a frame may advance: above zero, at most the fixed steps one frame
// runs (a longer frame would leave the game behind its own clock).
bool parse_fixed_dt(const char* text, float* out) {
  char* end = nullptr;
  double v = strtod(text, &end);
  const double longest = (double)(int)GAME_FRAME_MAX_TICKS * (double)GAME_TICK_SECONDS;
  // The upper limit is taken as the refusal text rounds it.
  if (end == text || *end != '\0' || !(v >= 0.0001) || v > longest + 1e-6) return false;
  *out = (float)v;
  return true;
}

const char* missing_value_text(OptionId id) {
  if (id == kWindowSize) return kBadWindowSize;
  if (id == kFixedDt) return kBadFixedDt;
  if (id == kLogLevel) return kBadLogLevel;
  if (id == kQuality) return kBadQuality;
  return kBadValue;
}

// The returned pointer refers to the static table and stays valid; null means the argument matches
// no option name.
const OptionSpec* find_option(const char* arg) {
  for (const OptionSpec& spec : kOptions)
    if (strcmp(arg, spec.name) == 0) return &spec;
  return nullptr;
}

}  // namespace

void app_options_defaults(AppOptions* options) {
  *options = AppOptions{};
  options->window_width = APP_DEFAULT_WIDTH;
  options->window_height = APP_DEFAULT_HEIGHT;
  options->log_level = -1;
  options->quality = -1;
  options->devapi_port = APP_DEFAULT_DEVAPI_PORT;
}

bool parse_command_line(int argc, const char* const* argv, AppOptions* options, char* error, size_t error_cap) {
  if (!options) qv_fatal("parse_command_line", "options record is required");
  app_options_defaults(options);
  if (error && error_cap > 0) error[0] = '\0';
  if (!argv || argc <= 0) return fail(error, error_cap, kInvalidCommandLine);

  bool window_size_given = false;
  for (int i = 1; i < argc; ++i) {
    // A vector with holes is not a command line a shell can produce.
    if (!argv[i]) return fail(error, error_cap, kInvalidCommandLine);
    const OptionSpec* spec = find_option(argv[i]);
    if (!spec) return fail(error, error_cap, kUnknownOption);

    const char* value = nullptr;
    if (spec->takes_value) {
      if (i + 1 >= argc) return fail(error, error_cap, missing_value_text(spec->id));
      value = argv[++i];
      if (!value) return fail(error, error_cap, kInvalidCommandLine);
    }

    switch (spec->id) {
      case kCapture:
      case kCaptureScene:
        if (!copy_value(options->capture_path, sizeof options->capture_path, value))
          return fail(error, error_cap, kBadValue);
        options->capture = true;
        if (spec->id == kCaptureScene) options->capture_scene = true;
        break;
      case kSettings:
        options->settings = true;
        break;
      case kScene:
        if (!copy_value(options->scene, sizeof options->scene, value)) return fail(error, error_cap, kBadValue);
        break;
      case kWindowSize:
        if (!parse_window_size(value, &options->window_width, &options->window_height))
          return fail(error, error_cap, kBadWindowSize);
        break;
      case kNoVsync:
        options->no_vsync = true;
        break;
      case kCaptureClean:
        options->capture_clean = true;
        break;
      case kFreshState:
        options->fresh_state = true;
        break;
      case kDisableAutosave:
        options->disable_autosave = true;
        break;
      case kLogLevel: {
        int level = -1;
        for (int k = 0; k < 4; ++k)
          if (strcmp(value, kLogLevelWords[k]) == 0) level = k;
        if (level < 0) return fail(error, error_cap, kBadLogLevel);
        options->log_level = level;
        break;
      }
      case kSaveRoot:
        if (!copy_value(options->save_root, sizeof options->save_root, value))
          return fail(error, error_cap, kBadValue);
        break;
      case kDevapi:
        return fail(error, error_cap, kDevapiRefused);
      case kFrameStats:
        if (!copy_value(options->frame_stats_path, sizeof options->frame_stats_path, value))
          return fail(error, error_cap, kBadValue);
        break;
      case kInputScript:
        if (!copy_value(options->input_script, sizeof options->input_script, value))
          return fail(error, error_cap, kBadValue);
        break;
      case kFixedDt:
        if (!parse_fixed_dt(value, &options->fixed_dt)) return fail(error, error_cap, kBadFixedDt);
        break;
      case kQuality: {
        int quality = -1;
        for (int k = 0; k < 3; ++k)
          if (strcmp(value, kQualityWords[k]) == 0) quality = k;
        if (quality < 0) return fail(error, error_cap, kBadQuality);
        options->quality = quality;
        break;
      }
      case kHelp:
        options->help = true;
        break;
      case kRecordInput:
        if (!copy_value(options->record_input, sizeof options->record_input, value))
          return fail(error, error_cap, kBadValue);
        break;
      case kReplay:
        if (!copy_value(options->replay, sizeof options->replay, value)) return fail(error, error_cap, kBadValue);
        break;
      case kNoDraw:
        options->no_draw = true;
        break;
    }
    if (spec->id == kWindowSize) window_size_given = true;
  }
  if (options->replay[0] &&
      (options->input_script[0] || options->record_input[0] || options->fresh_state || window_size_given))
    return fail(error, error_cap, kReplayAlone);
  if (options->no_draw && !options->replay[0]) return fail(error, error_cap, kNoDrawAlone);
  if (options->fresh_state) options->disable_autosave = true;
  return true;
}

const char* command_line_usage(void) {
  return "usage: lurrow [options]\n"
         "  --window-size WxH      window size (default 1280x720)\n"
         "  --no-vsync             switch vsync off\n"
         "  --log-level LEVEL      info, warn, error or none\n"
         "  --save-root DIR        keep saves in DIR (absolute)\n"
         "  --fresh-state          new game, nothing read or written\n"
         "  --disable-autosave     never write the save automatically\n"
         "  --settings             open the settings sheet at start\n"
         "  --scene NAME           requested start screen\n"
         "  --capture PATH         write frame 61 as a PPM and quit\n"
         "  --capture-scene PATH   the same with the scene image\n"
         "  --capture-clean        accepted for capture runs\n"
         "  --fixed-dt SECONDS     every frame advances the game by exactly SECONDS\n"
         "                         (0.0001-0.0666667), whatever the clock: scripted runs\n"
         "  --quality MODE         full, half (the scene at half size) or auto (half\n"
         "                         while frames take over 1/15 s; the default, full\n"
         "                         with --fixed-dt)\n"
         "  --input-script FILE    replay timed input entries, one a line:\n"
         "      F move X Y | F press X Y | F release X Y | F click X Y\n"
         "      F drag X0 Y0 X1 Y1 N | F scroll DY | F key NAME | F text UTF8\n"
         "      F click-id ELEMENT_ID | F tap X Y | F tap-id ELEMENT_ID | F locate ELEMENT_ID\n"
         "      F capture PATH | F capture-scene PATH | F quit | F lose-context\n"
         "      F ad rewarded PLACEMENT | F ad interstitial PLACEMENT\n"
         "    F: frames since the game started; X Y: window pixels from the top left;\n"
         "    PLACEMENT: 1-32 of a-z 0-9 _ -\n"
         "  --record-input FILE    record the session: every frame's step, clocks and window\n"
         "                         input into FILE, the saves it began and ended with beside it\n"
         "                         (FILE.start.json, FILE.end.json)\n"
         "  --replay FILE          play a recorded session again, in a save folder of its own\n"
         "                         (FILE.replay, or --save-root DIR holding no save); exit 1 when\n"
         "                         it ends with another save than the recorded one\n"
         "  --no-draw              with --replay: lay the interface out but draw nothing\n"
         "  --help                 this text\n";
}
