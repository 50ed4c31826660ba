// Command line of the headless runner.
#include "tools/lurrow_sim/sim_options.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/records/gameplay_types.h"

namespace {

// Always returns false, so a failing check can write its message and leave the parser in one
// return statement. A null buffer or a length of 0 drops the text but still reports the failure; a
// long text is cut to fit.
bool set_error(char* err, int err_len, const char* text) {
  if (err && err_len > 0) snprintf(err, (size_t)err_len, "%s", text);
  return false;
}

// Moves the caller's index from the option to its value, so the loop in sim_parse_options steps
// over the value next. An empty value is refused because main reads an empty field as "option not
// given".
bool take_text(int argc, char** argv, int* i, char* out, size_t cap) {
  if (*i + 1 >= argc) return false;
  const char* v = argv[++*i];
  size_t n = strlen(v);
  // The length must stay below cap to leave room for the terminator, which the copy of n + 1 bytes
  // brings along: a cap of 260 takes at most 259 characters.
  if (n == 0 || n >= cap) return false;
  memcpy(out, v, n + 1);
  return true;
}

// Advances the index as take_text does, and writes the result only on success, so a default
// already in place survives a refused value.
bool take_number(int argc, char** argv, int* i, double* out) {
  if (*i + 1 >= argc) return false;
  const char* v = argv[++*i];
  char* end = nullptr;
  double d = strtod(v, &end);
  // The whole argument has to be a number: "1/60" stops strtod at the slash and is refused, as is
  // "10s". The finite test turns away "inf", "nan" and overflowing values such as "1e999", so
  // callers need only range checks.
  if (end == v || *end != 0 || !isfinite(d)) return false;
  *out = d;
  return true;
}

}  // namespace

const char* sim_usage(void) {
  return "usage: lurrow-sim [--save-root DIR] [--fresh-state] [--disable-autosave] [--seconds S] [--dt SECONDS]\n"
         "                  [--wall-clock-ms T] [--script FILE] [--report FILE] [--log-level LEVEL]\n"
         "                  [--bot [--bot-choices left|right|alternate] [--until-ending]] [--offline-earnings]\n"
         "       lurrow-sim --strings ru|en\n"
         "\n"
         "Builds the game state as the game does (storage root, save load with recovery, runtime, world) and\n"
         "runs S seconds (default 10) of game frames of SECONDS each (default 1/60) without a window, as fast\n"
         "as the machine allows. The save system's clocks follow simulated time; --wall-clock-ms fixes the\n"
         "wall clock's start (milliseconds since 1970) so that two runs with the same inputs are identical.\n"
         "At the end it shuts down as the game does (including the shut-down save) and writes a JSON report\n"
         "to FILE, or to standard output without --report.\n"
         "\n"
         "A relative --save-root DIR (or GAME_STORAGE_ROOT) is taken from the working folder.\n"
         "--fresh-state resets every document and reads no save (it implies --disable-autosave).\n"
         "--log-level is info, warn, error or none. --dt is at most 4/60: a frame runs at most four fixed\n"
         "steps of 1/60 s. Without --report, log lines go to standard error and standard output holds only\n"
         "the report.\n"
         "--offline-earnings: a loaded save past the tutorial pays for the time since its stamp, as the game\n"
         "does (at least a minute, at most eight hours, a third of the income rate play measured), and the\n"
         "runner takes the coins at once; the report then says \"away\": {seconds, coins}. Without it the time\n"
         "between two runs earns nothing.\n"
         "--strings prints the whole string table of that language as one JSON object (key to text in row\n"
         "order, plural rows as an object of their forms) on standard output and exits; nothing else runs.\n"
         "\n"
         "--bot lets a bot play as a person would, through the game's own input (taps and drags at ground\n"
         "points, lever pulls, the commands and purchases the screens make): it finishes the tutorial, keeps\n"
         "the tram pumped, drags people and the boss onto the rails, buys the cheapest affordable upgrade,\n"
         "accepts decrees, uses abilities and answers every choice with the --bot-choices side (left by\n"
         "default; alternate takes odd choices left and even ones right, so the final choice right).\n"
         "--until-ending stops the run at the frame an ending is reached (or when the seconds run out).\n"
         "A script and the bot may be combined; the bot's pointer wins while it acts.\n"
         "The report holds, beside the counts, tutorial_step, tutorial_done, boss {act, hp, alive}, rank_level,\n"
         "choices (the ten sides by number), ending, ending_reached_at, upgrades (every track's level by name)\n"
         "and act_reached_at (the simulated second each act began in this run; the act it starts in counts\n"
         "from 0).\n"
         "\n"
         "Script (--script FILE): one entry per line, '#' starts a comment. TIME is simulated seconds; an\n"
         "entry takes effect in the frame whose interval holds it. X Z are ground points in metres, turned\n"
         "into framebuffer positions of a 1280x720 view with the game's camera.\n"
         "  TIME press X Z              mouse button down at (X, Z)\n"
         "  TIME move X Z               mouse moves to (X, Z)\n"
         "  TIME release [X Z]          button up\n"
         "  TIME tap X Z                press, release on the next frame\n"
         "  TIME drag X0 Z0 X1 Z1 D     press, glide to (X1, Z1) over D seconds, release\n"
         "  TIME lever                  a tap on the lever at (0, -7.75)\n"
         "  TIME command KIND [ID0 ID1 I0 I1 F0 F1]   a gameplay command (kind 1-17)\n"
         "  TIME repeat COUNT PERIOD    the entries up to 'end', COUNT times, PERIOD apart,\n"
         "  ...                         with their times relative to each repetition\n"
         "  end\n"
         "Example: '0 lever' then '0.5 drag -3 2.5 -5.4 -1 0.6' starts the tram and drops a person on\n"
         "the rails.\n";
}

bool sim_parse_options(int argc, char** argv, SimOptions* o, char* err, int err_len) {
  memset(o, 0, sizeof *o);
  o->seconds = 10.0;
  o->dt = 1.0 / 60.0;
  o->log_level = -1;
  if (argc < 1 || !argv) return set_error(err, err_len, "invalid command line");
  const char* kMissing = "option value is missing or too long";
  bool bot_choices_given = false, until_given = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (strcmp(a, "--save-root") == 0) {
      if (!take_text(argc, argv, &i, o->save_root, 260)) return set_error(err, err_len, kMissing);
    } else if (strcmp(a, "--fresh-state") == 0) {
      o->fresh_state = true;
    } else if (strcmp(a, "--disable-autosave") == 0) {
      o->disable_autosave = true;
    } else if (strcmp(a, "--seconds") == 0) {
      if (!take_number(argc, argv, &i, &o->seconds) || o->seconds < 0.0 || o->seconds > 86400.0 * 30) {
        return set_error(err, err_len, "invalid --seconds, expected a number of seconds from 0 to 2592000");
      }
    } else if (strcmp(a, "--dt") == 0) {
      // A frame runs at most four fixed steps of 1/60 s; a longer frame would
      // leave simulated time behind the runner's clock.
      const double longest = (double)(int)GAME_FRAME_MAX_TICKS * (double)GAME_TICK_SECONDS;
      // The upper limit is taken as the refusal text rounds it.
      if (!take_number(argc, argv, &i, &o->dt) || !(o->dt >= 0.0001) || o->dt > longest + 1e-6) {
        return set_error(err, err_len,
                         "invalid --dt, expected seconds from 0.0001 to 0.0666667 (a frame runs at most four "
                         "fixed steps of 1/60 s)");
      }
    } else if (strcmp(a, "--wall-clock-ms") == 0) {
      double v;
      if (!take_number(argc, argv, &i, &v) || v < 0.0 || v > 9.0e15 || v != floor(v)) {
        return set_error(err, err_len, "invalid --wall-clock-ms, expected whole milliseconds since 1970");
      }
      o->wall_clock_given = true;
      o->wall_clock_ms = (int64_t)v;
    } else if (strcmp(a, "--script") == 0) {
      if (!take_text(argc, argv, &i, o->script, sizeof o->script)) return set_error(err, err_len, kMissing);
    } else if (strcmp(a, "--report") == 0) {
      if (!take_text(argc, argv, &i, o->report, sizeof o->report)) return set_error(err, err_len, kMissing);
    } else if (strcmp(a, "--log-level") == 0) {
      const char* v = i + 1 < argc ? argv[++i] : "";
      static const char* const kLevels[4] = {"info", "warn", "error", "none"};
      o->log_level = -1;
      for (int k = 0; k < 4; ++k) {
        if (strcmp(v, kLevels[k]) == 0) o->log_level = k;
      }
      if (o->log_level < 0) return set_error(err, err_len, "invalid --log-level, expected info|warn|error|none");
    } else if (strcmp(a, "--bot") == 0) {
      o->bot = true;
    } else if (strcmp(a, "--bot-choices") == 0) {
      const char* v = i + 1 < argc ? argv[++i] : "";
      static const char* const kSides[3] = {"left", "right", "alternate"};
      o->bot_choices = -1;
      for (int k = 0; k < 3; ++k) {
        if (strcmp(v, kSides[k]) == 0) o->bot_choices = k;
      }
      if (o->bot_choices < 0) return set_error(err, err_len, "invalid --bot-choices, expected left|right|alternate");
      bot_choices_given = true;
    } else if (strcmp(a, "--until-ending") == 0) {
      until_given = true;
      o->until_ending = true;
    } else if (strcmp(a, "--strings") == 0) {
      const char* v = i + 1 < argc ? argv[++i] : "";
      if (strcmp(v, "ru") != 0 && strcmp(v, "en") != 0) return set_error(err, err_len, "invalid --strings, expected ru|en");
      snprintf(o->strings, sizeof o->strings, "%s", v);
    } else if (strcmp(a, "--offline-earnings") == 0) {
      o->offline_earnings = true;
    } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      o->help = true;
    } else {
      if (err && err_len > 0) snprintf(err, (size_t)err_len, "unknown command-line option: %s", a);
      return false;
    }
  }
  if ((bot_choices_given || until_given) && !o->bot) {
    return set_error(err, err_len, "--bot-choices and --until-ending need --bot");
  }
  if (o->fresh_state) o->disable_autosave = true;
  return true;
}
