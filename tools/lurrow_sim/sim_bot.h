// The runner's bot: plays the campaign as a person would, only through the
// game's own input paths. Each frame it looks at the game (world, runtime
// and view, read-only) and decides the mouse pointer of the frame (taps and
// drags at ground points, played like the script's pointer), the gameplay
// commands the screens would send (choices, abilities) and purchases through
// the shop entry the upgrades panel and the tram ladder use.
//
// What it does, by priority: answer an offered choice (by the side policy),
// tap the mayor while a decree is pending, keep the lever energy up, use
// abilities that are ready, buy the cheapest affordable upgrade, drag the
// boss onto the rails ahead of the tram, drag people onto the rails. In the
// tutorial it ties three people, pulls the lever, waits and buys the first
// upgrade.
//
// Deterministic: no random numbers and no clocks of its own. No allocation.
#pragma once

#include <stdint.h>

#include "game/runtime/game_app.h"
#include "tools/lurrow_sim/sim_script.h"

enum {
  SIM_BOT_CHOICES_LEFT = 0,
  SIM_BOT_CHOICES_RIGHT = 1,
  SIM_BOT_CHOICES_ALTERNATE = 2,  // odd choices left, even ones right
};

enum {
  SIM_BOT_IDLE = 0,
  SIM_BOT_TAP = 1,
  SIM_BOT_DRAG = 2,
};

typedef struct SimBotStats {
  uint32_t taps;
  uint32_t lever_pulls;
  uint32_t drags;
  uint32_t boss_drags;
  uint32_t purchases;
  uint32_t commands;
} SimBotStats;

typedef struct SimBot {
  int32_t choices;  // SIM_BOT_CHOICES_*
  int32_t action;   // SIM_BOT_*
  int32_t frame_in_action;
  double action_start;
  double action_end;
  double next_decision;  // simulated seconds
  double next_purchase;
  float x0, z0, x1, z1;
  bool boss_action;
  SimBotStats stats;
} SimBot;

void sim_bot_init(SimBot* bot, int32_t choices);
// One frame ending at `now` (simulated seconds): the pointer and the frame's
// edges and commands; purchases happen inside.
void sim_bot_frame(SimBot* bot, GameApp* app, double now, SimPointer* pointer, SimFrameInput* out);
// The side the policy takes for choice n (1-10).
int32_t sim_bot_side(const SimBot* bot, int32_t n);
