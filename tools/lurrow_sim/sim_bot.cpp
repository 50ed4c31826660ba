// The runner's bot: decisions and the pointer actions that carry them out.
#include "tools/lurrow_sim/sim_bot.h"

#include <math.h>
#include <string.h>

#include "game/records/gameplay_commands.h"
#include "game/systems/crowd.h"
#include "game/systems/onboarding.h"
#include "game/systems/track.h"
#include "game/systems/tram.h"
#include "game/systems/upgrade_catalogue.h"

namespace {

// A person's hand is not instant: these are the bot's human-like timings.
const double kTapGap = 0.15;        // after a tap
const double kDragGap = 0.2;        // after a drag
const double kPeopleDrag = 0.45;    // seconds a drag of people takes
const double kBossDrag = 0.5;       // seconds a drag of the boss takes
const double kPurchaseGap = 0.25;   // between two purchases
const double kThrowFlight = 0.56;   // a thrown person's flight from the carry height
const float kTwoPi = 6.28318530717958647692f;

bool near(float x, float z, float px, float pz, float r) {
  float dx = x - px, dz = z - pz;
  return dx * dx + dz * dz <= r * r;
}

void start_tap(SimBot* bot, double now, float x, float z) {
  bot->action = SIM_BOT_TAP;
  bot->frame_in_action = 0;
  bot->action_start = now;
  bot->x0 = bot->x1 = x;
  bot->z0 = bot->z1 = z;
  bot->stats.taps += 1;
}

void start_drag(SimBot* bot, double now, float x0, float z0, float x1, float z1, double duration, bool boss) {
  bot->action = SIM_BOT_DRAG;
  bot->frame_in_action = 0;
  bot->action_start = now;
  bot->action_end = now + duration;
  bot->x0 = x0;
  bot->z0 = z0;
  bot->x1 = x1;
  bot->z1 = z1;
  bot->boss_action = boss;
  if (boss) {
    bot->stats.boss_drags += 1;
  } else {
    bot->stats.drags += 1;
  }
}

void push_command(SimBot* bot, SimFrameInput* out, const GameplayCommand& command) {
  if (out->command_count >= 64) return;
  out->commands[out->command_count++] = command;
  bot->stats.commands += 1;
}

// The rail point the tram reaches `seconds` from now (at its present speed).
void rail_point_ahead(const GameWorld* w, double seconds, float min_lead, float* x, float* z) {
  float omega = tram_speed(w) / 5.0f;  // metres per second over a mean radius of about 5 m
  float lead = omega * (float)seconds;
  lead = fminf(2.6f, fmaxf(min_lead, lead));
  float theta = w->tram_angle + lead;
  if (theta > kTwoPi) theta -= kTwoPi;
  track_point(theta, x, z);
}

// A press there does something other than picking a person up.
bool press_taken(const GameWorld* w, float x, float z) {
  if (near(x, z, TRAM_LEVER_X, TRAM_LEVER_Z, TRAM_LEVER_REACH + 0.3f)) return true;
  if (near(x, z, CROWD_MAYOR_X, CROWD_MAYOR_Z, 1.2f)) return true;
  if (fabsf(x) <= 0.7f && fabsf(z) <= 0.5f) return true;  // the showcase opens the journal
  if (w->boss.alive && !w->boss.on_rails && near(x, z, w->boss.x, w->boss.z, 1.6f)) return true;
  return false;
}

// The grabbable person closest to the rails, away from everything a press
// would do instead.
int32_t pick_person(const GameWorld* w) {
  int32_t best = -1;
  float best_d = 1e30f;
  for (int32_t i = 0; i < w->person_count; ++i) {
    if (!crowd_grabbable(w, i)) continue;
    float x = w->people.x[i], z = w->people.z[i];
    if (!isfinite(x) || !isfinite(z) || press_taken(w, x, z)) continue;
    float rx, rz;
    float d = track_rail_point(x, z, &rx, &rz);
    if (track_on_rails(x, z)) d += 4.0f;  // leave people who walk the rails to the tram
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

bool buy_cheapest(GameplayRuntime* rt) {
  const char* best = nullptr;
  int64_t best_cost = 0;
  for (int32_t c = 0; c <= UPGRADE_CARD_COUNT; ++c) {
    const char* name = c < UPGRADE_CARD_COUNT ? kUpgradeCards[c].track : UPGRADE_TROLLEY_TRACK;
    if (!upgrade_can_buy(name)) continue;
    int64_t cost = upgrade_next_cost(name);
    if (cost < 0) continue;
    if (!best || cost < best_cost) {
      best = name;
      best_cost = cost;
    }
  }
  return best && upgrade_buy(rt, best);
}

// Chooses the next thing to do; false when there is nothing to do now.
bool decide(SimBot* bot, GameApp* app, double now, SimFrameInput* out) {
  GameplayRuntime* rt = &app->sim.runtime;
  const GameWorld* w = &app->world;
  GameplayView view = gameplay_view(rt);
  TutorialGate gate = tutorial_gate(&view);

  // Screens' commands: a choice on offer, abilities that are ready.
  if (gate.full_play && view.offered_choice > 0) {
    push_command(bot, out, gameplay_cmd_take_choice(view.offered_choice, sim_bot_side(bot, view.offered_choice)));
  }
  if (gate.full_play) {
    if (view.golden_unlocked && !view.golden_cooling) push_command(bot, out, gameplay_cmd_golden());
    if (view.snacks_unlocked && !view.snacks_cooling) push_command(bot, out, gameplay_cmd_snacks());
    if (view.blades_unlocked && !view.blades_active && !view.blades_cooling) {
      push_command(bot, out, gameplay_cmd_blades());
    }
  }
  // The upgrades panel.
  if (gate.upgrades && now >= bot->next_purchase) {
    if (buy_cheapest(rt)) bot->stats.purchases += 1;
    bot->next_purchase = now + kPurchaseGap;
  }

  // Pointer actions.
  if (gate.full_play && view.pending_decree) {
    start_tap(bot, now, CROWD_MAYOR_X, CROWD_MAYOR_Z);
    return true;
  }
  if (gate.lever || gate.full_play) {
    float want = w->tuning.overcharge_unlocked ? 1.15f : 0.95f;
    if (!w->tram_running || (gate.full_play && w->lever_energy < want)) {
      start_tap(bot, now, TRAM_LEVER_X, TRAM_LEVER_Z);
      bot->stats.lever_pulls += 1;
      return true;
    }
  }
  if (gate.full_play && w->boss.alive && !w->boss.on_rails && !w->boss.dragged && !w->boss_drag) {
    float tx, tz;
    rail_point_ahead(w, kBossDrag + 0.2, 0.6f, &tx, &tz);
    start_drag(bot, now, w->boss.x, w->boss.z, tx, tz, kBossDrag, true);
    return true;
  }
  if (gate.drag_people) {
    int32_t slot = pick_person(w);
    if (slot < 0) return false;
    float tx, tz;
    if (gate.full_play) {
      rail_point_ahead(w, kPeopleDrag + kThrowFlight + 0.3, 0.8f, &tx, &tz);
    } else {
      track_point(0.3f, &tx, &tz);  // the tutorial: anywhere away from the seeded people
    }
    start_drag(bot, now, w->people.x[slot], w->people.z[slot], tx, tz, kPeopleDrag, false);
    return true;
  }
  return false;
}

}  // namespace

void sim_bot_init(SimBot* bot, int32_t choices) {
  memset(bot, 0, sizeof *bot);
  bot->choices = choices;
}

int32_t sim_bot_side(const SimBot* bot, int32_t n) {
  if (bot->choices == SIM_BOT_CHOICES_RIGHT) return 2;
  if (bot->choices == SIM_BOT_CHOICES_ALTERNATE) return (n % 2 == 1) ? 1 : 2;
  return 1;
}

void sim_bot_frame(SimBot* bot, GameApp* app, double now, SimPointer* ptr, SimFrameInput* out) {
  memset(out, 0, sizeof *out);
  if (bot->action == SIM_BOT_IDLE && now >= bot->next_decision) decide(bot, app, now, out);

  switch (bot->action) {
    case SIM_BOT_TAP:
      ptr->active = true;
      ptr->x = bot->x0;
      ptr->z = bot->z0;
      if (bot->frame_in_action == 0) {
        ptr->down = true;
        out->pressed = true;
      } else {
        ptr->down = false;
        out->released = true;
        bot->action = SIM_BOT_IDLE;
        bot->next_decision = now + kTapGap;
      }
      bot->frame_in_action += 1;
      break;
    case SIM_BOT_DRAG: {
      ptr->active = true;
      if (bot->frame_in_action == 0) {
        ptr->x = bot->x0;
        ptr->z = bot->z0;
        ptr->down = true;
        out->pressed = true;
      } else {
        double span = bot->action_end - bot->action_start;
        double u = span > 0.0 ? (now - bot->action_start) / span : 1.0;
        if (u > 1.0) u = 1.0;
        ptr->x = bot->x0 + (bot->x1 - bot->x0) * (float)u;
        ptr->z = bot->z0 + (bot->z1 - bot->z0) * (float)u;
        if (u >= 1.0) {
          ptr->down = false;
          out->released = true;
          bot->action = SIM_BOT_IDLE;
          bot->next_decision = now + kDragGap;
        }
      }
      bot->frame_in_action += 1;
      break;
    }
    default: break;
  }
}
