// Command line of the headless runner.
#pragma once

#include <stdint.h>

typedef struct SimOptions {
  char save_root[512];
  char script[512];
  char report[512];
  bool fresh_state;
  bool disable_autosave;
  bool help;
  double seconds;  // default 10
  double dt;       // default 1/60
  bool wall_clock_given;
  int64_t wall_clock_ms;
  int32_t log_level;  // -1 not given
  bool bot;            // the bot plays (sim_bot.h)
  int32_t bot_choices;  // SIM_BOT_CHOICES_*: left 0, right 1, alternate 2
  bool until_ending;    // stop once an ending is reached
  char strings[8];      // --strings ru|en: print that language's string table and exit
  bool offline_earnings;  // a load pays for the time away, taken at once (the report says how much)
} SimOptions;

// Fills `out`; false with the reason in `err` (exit status 2).
bool sim_parse_options(int argc, char** argv, SimOptions* out, char* err, int err_len);
const char* sim_usage(void);
