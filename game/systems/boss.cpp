// Bosses: the runtime's boss and campaign commands, the boss's body in the
// world, its defeat event and the boss transition timer.
#include "game/systems/boss.h"

#include <math.h>
#include <string.h>

#include "engine/core/hash.h"
#include "game/events/game_event_names.h"
#include "game/events/game_events.h"
#include "game/systems/act_table.h"
#include "game/systems/choices.h"
#include "game/systems/ranks.h"
#include "game/systems/track.h"
#include "game/systems/tram.h"

namespace {

// A boss exists twice: the runtime record holds its hp, act and defeats, and the world body holds
// position and motion. Syncing copies act, hp and life into the body; the contact step moves the
// body and sends tram damage back to the runtime record. A defeat pays coins, queues its event
// and, before the last act, leaves a decree pending. Accepting the decree advances the act and
// spawns the next boss, and the transition timer signals when that is due.
const float kPi = 3.14159265358979323846f;
const float kTwoPi = 6.28318530717958647692f;
const float kPhaseWrap = 20.0f * 3.14159265358979323846f;

bool valid_act(int32_t act) { return act >= 0 && act < GAME_ACT_COUNT; }

float wrap_pi(float a) {
  // Removes whole turns at once, however many there are: 4.0 becomes about -2.28.
  if (a > kPi || a < -kPi) a -= kTwoPi * floorf((a + kPi) / kTwoPi);
  return a;
}

float lcg_draw(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  // Uses the upper 24 bits, as the low bits of such a generator repeat quickly. The result is at
  // least 0 and below 1.
  return (float)(*s >> 8) * (1.0f / 16777216.0f);
}

void advance_phase(WorldBoss& b, float amount) {
  b.anim_phase += amount;
  // The wrap is ten full turns, so a sine of the phase continues without a jump while the float
  // stays small.
  if (b.anim_phase > kPhaseWrap) b.anim_phase -= kPhaseWrap;
}

void new_heading(WorldBoss& b) {
  b.desired_heading = lcg_draw(&b.rng) * kTwoPi - kPi;
  b.walk_timer = 1.5f + 2.5f * lcg_draw(&b.rng);
}

struct Bounds {
  float x0, x1, z0, z1;
};

Bounds bounds_of(const GameWorld* world) {
  // Empty or inverted world limits fall back to fixed ones, so placement and clamping have a real
  // area to work with.
  if (world->x_min < world->x_max && world->z_min < world->z_max) {
    return Bounds{world->x_min, world->x_max, world->z_min, world->z_max};
  }
  return Bounds{-9.28f, 9.28f, -9.3f, 4.24f};
}

int64_t round_coins(double v) {
  if (!isfinite(v) || v <= 0.0) return 0;
  // Capped because the payout effect carries the amount as an unsigned 32-bit value.
  if (v > 4294967295.0) return 4294967295LL;
  return (int64_t)nearbyint(v);
}

uint64_t defeated_type(void) {
  static const uint64_t kType = qv_hash64_str("gameplay.boss_defeated");
  return kType;
}

}  // namespace

// >>runtime boss
bool boss_spawn(GameplayBoss* b, int32_t act, int32_t hp) {
  if (act < 0 || act > 4 || hp <= 0 || b->alive || b->defeated[act]) return false;
  b->act_index = act;
  b->hp = hp;
  b->alive = true;
  return true;
}

int32_t boss_damage(GameplayBoss* b, int32_t act, float amount) {
  if (!b->alive || b->act_index != act || !isfinite(amount) || !(amount > 0.0f)) return BOSS_DAMAGE_NOTHING;
  double whole = ceil((double)amount);
  // Damage is rounded up first, so even 0.4 costs one hp. With 10 hp left, a hit of 9.2 becomes 10
  // and defeats the boss.
  if (whole < (double)b->hp) {
    b->hp -= (int32_t)whole;
    return BOSS_DAMAGE_HURT;
  }
  b->hp = 0;
  b->alive = false;
  if (valid_act(act)) b->defeated[act] = true;
  return BOSS_DAMAGE_DEFEATED;
}

int32_t boss_id(const GameplayBoss* b) { return b->act_index + 1; }

bool boss_command_hit(GameplayRuntime* rt, float amount, bool tram) {
  int32_t act = rt->campaign.active_act;
  int32_t result = boss_damage(&rt->boss, act, amount);
  if (result == BOSS_DAMAGE_NOTHING) return false;
  const GameplayParams& p = rt->params;
  double act_mult = (double)act_row(act)->coin_multiplier;
  if (result == BOSS_DAMAGE_HURT) {
    if (tram) {
      // In act 2 the multiplier is 4, so a tram hit pays 100 coins with both factors at 1, and the
      // defeat below pays 6000.
      int64_t coins = round_coins(act_mult * 25.0 * (double)p.coin_mult * (double)p.boss_reward_factor);
      if (coins > 0) gameplay_effect_push(rt, EFFECT_COIN_PAYOUT, 0, 1, (uint32_t)coins);
    }
    return true;
  }
  int64_t coins = round_coins(act_mult * 1500.0 * (double)p.coin_mult * (double)p.boss_reward_factor);
  if (coins > 0) gameplay_effect_push(rt, EFFECT_COIN_PAYOUT, 0, 2, (uint32_t)coins);
  ranks_add_kills(rt, 1);
  gameplay_effect_push(rt, EFFECT_BOSS_DEFEATED, (uint64_t)boss_id(&rt->boss), (uint32_t)act, 1);
  // Act 4 is the last, so its boss leaves no decree.
  if (act >= 0 && act <= 3) rt->campaign.pending_decree = true;
  choices_offer_update(rt);  // the last boss's defeat opens the final choice
  return true;
}

bool boss_accept_decree(GameplayRuntime* rt) {
  GameplayCampaign& c = rt->campaign;
  if (!c.pending_decree || c.active_act >= 4) return false;
  c.pending_decree = false;
  c.active_act += 1;
  c.transition_id += 1;
  gameplay_effect_push(rt, EFFECT_ACT_CHANGED, 0, (uint32_t)c.active_act, (uint32_t)c.transition_id);
  // Must follow the act increment, since hits are accepted only when the boss's act equals the
  // active one.
  boss_spawn(&rt->boss, c.active_act, act_row(c.active_act)->boss_hp);
  return true;
}

bool boss_spawn_current(GameplayRuntime* rt) {
  int32_t act = rt->campaign.active_act;
  if (!valid_act(act)) return false;
  return boss_spawn(&rt->boss, act, act_row(act)->boss_hp);
}

// >>world body
void boss_world_reset(GameWorld* world) {
  memset(&world->boss, 0, sizeof world->boss);
  world->boss.act = -1;
  world->boss.size = BOSS_SIZE;
  world->boss_drag = false;
}

void boss_world_sync(GameWorld* world, int32_t act, int32_t hp, bool alive) {
  WorldBoss& b = world->boss;
  // Only a change of act rebuilds the body. Repeated syncs in the same act refresh hp and life and
  // keep the position and walk.
  if (act != b.act) {
    memset(&b, 0, sizeof b);
    b.act = act;
    world->boss_drag = false;
    if (valid_act(act)) {
      // Seeded from the act alone, so each act's boss starts with the same sequence of draws.
      b.rng = ((uint32_t)act * 0x9e3779b9u + 0x9e3779b9u) ^ 0xb055c0deu;
      if (act == 0) {
        Bounds r = bounds_of(world);
        b.x = r.x0 + (r.x1 - r.x0) * lcg_draw(&b.rng);
        b.z = r.z0 + (r.z1 - r.z0) * lcg_draw(&b.rng);
        b.heading = b.desired_heading = lcg_draw(&b.rng) * kTwoPi - kPi;
        b.walk_timer = 1.5f + 2.5f * lcg_draw(&b.rng);
      } else {
        b.x = 0.0f;
        b.z = 4.24f;
        // Heading 0 points along +z, so pi faces the boss from the far edge into the area.
        b.heading = b.desired_heading = kPi;
        b.vx = 0.0f;
        b.vz = -0.55f;
        b.entering = true;
      }
    }
  }
  b.max_hp = valid_act(act) ? act_row(act)->boss_hp : 0;
  b.hp = hp > 0 ? hp : 0;
  b.size = BOSS_SIZE;
  b.alive = alive && b.hp > 0 && valid_act(act);
  // Ends every special motion but leaves x and z alone, as the defeat event reads the position
  // from this body.
  if (!b.alive) {
    b.dragged = b.on_rails = b.flying = false;
    b.lift = b.vy = 0.0f;
    b.heading = 0.0f;
    b.anim_phase = 0.0f;
    world->boss_drag = false;
  }
}

bool boss_body_grab(GameWorld* world, float x, float z) {
  WorldBoss& b = world->boss;
  // A boss on the rails cannot be picked up again, but one in flight can be caught.
  if (!b.alive || b.on_rails || b.dragged || !isfinite(x) || !isfinite(z)) return false;
  float dx = b.x - x, dz = b.z - z;
  if (dx * dx + dz * dz > BOSS_GRAB_REACH * BOSS_GRAB_REACH) return false;
  b.dragged = true;
  b.flying = false;
  b.lift = 0.0f;
  b.vy = 0.0f;
  return true;
}

void boss_body_drag(GameWorld* world, float x, float z) {
  WorldBoss& b = world->boss;
  if (!b.dragged || !isfinite(x) || !isfinite(z)) return;
  b.x = x;
  b.z = z;
}

bool boss_body_drop(GameWorld* world, float x, float z) {
  WorldBoss& b = world->boss;
  if (!b.dragged) return false;
  b.dragged = false;
  b.vx = b.vz = 0.0f;
  // A drop at an unusable point counts as a drop where the body was last dragged.
  if (!isfinite(x) || !isfinite(z)) {
    x = b.x;
    z = b.z;
  }
  if (track_on_rails(x, z)) {
    // Snaps the boss to the track point at the drop's angle instead of leaving it where it was
    // released.
    track_point(track_angle_of(x, z), &b.x, &b.z);
    b.on_rails = true;
    return true;
  }
  Bounds r = bounds_of(world);
  b.x = fminf(r.x1, fmaxf(r.x0, x));
  b.z = fminf(r.z1, fmaxf(r.z0, z));
  b.on_rails = false;
  b.entering = false;
  return false;
}

BossHit boss_tram_contact(GameWorld* world, float dt) {
  BossHit hit = {false, -1, 0.0f};
  WorldBoss& b = world->boss;
  if (!b.alive) return hit;
  Bounds r = bounds_of(world);

  if (b.dragged || b.on_rails) {
    advance_phase(b, 2.2f * dt);  // fidgeting
  } else if (b.flying) {
    b.flight_time += dt;
    b.x += b.vx * dt;
    b.z += b.vz * dt;
    if (b.lift > 0.0f || b.vy > 0.0f) {
      b.vy -= 9.8f * dt;
      b.lift += b.vy * dt;
      if (b.lift <= 0.0f) {
        b.lift = 0.0f;
        // Landing faster than 2 bounces back with 28% of the speed, so -4 becomes 1.12. Slower
        // landings stop, which ends the bouncing.
        b.vy = b.vy < -2.0f ? -0.28f * b.vy : 0.0f;
      }
    }
    // Ground friction applies only at zero lift. At 1/60 s it keeps about 93% of the sideways
    // speed per step.
    if (b.lift <= 0.0f) {
      float damp = fmaxf(0.0f, 1.0f - 4.0f * dt);
      b.vx *= damp;
      b.vz *= damp;
    }
    if (b.x < r.x0) {
      b.x = r.x0;
      // Forcing the sign, instead of flipping it, sends the boss inward even if it was already
      // moving that way.
      b.vx = fabsf(b.vx);
    } else if (b.x > r.x1) {
      b.x = r.x1;
      b.vx = -fabsf(b.vx);
    }
    if (b.z < r.z0) {
      b.z = r.z0;
      b.vz = fabsf(b.vz);
    } else if (b.z > r.z1) {
      b.z = r.z1;
      b.vz = -fabsf(b.vz);
    }
    if (b.flight_time >= 3.2f) {
      b.flying = false;
      b.entering = false;
      b.lift = 0.0f;
      b.vy = 0.0f;
      new_heading(b);
    }
  } else {
    float delta = wrap_pi(b.desired_heading - b.heading);
    float turn = fminf(1.6f * dt, fmaxf(-1.6f * dt, delta));
    b.heading = wrap_pi(b.heading + turn);
    // Speed depends on how far the boss still has to turn: 0.55 when aligned and about 0.19 when
    // facing the opposite way.
    float v = 0.55f * (0.35f + 0.65f * (0.5f + 0.5f * cosf(delta)));
    b.vx = v * sinf(b.heading);
    b.vz = v * cosf(b.heading);
    advance_phase(b, (2.0f * v + 2.2f) * dt);
    // During entry only z changes and the area clamp is skipped. Walking from 4.24 to 1.75 takes
    // about 4.5 s, after which free walking begins.
    if (b.entering) {
      b.z += b.vz * dt;
      if (b.z <= 1.75f) {
        b.z = 1.75f;
        b.entering = false;
        new_heading(b);
      }
    } else {
      b.walk_timer -= dt;
      if (b.walk_timer <= 0.0f) new_heading(b);
      b.x += b.vx * dt;
      b.z += b.vz * dt;
      float d = b.desired_heading;
      // Negating the heading mirrors x, and pi minus it mirrors z. The sign tests reflect only a
      // heading that points outward, so it does not flip back each step while the boss is still
      // turning at the edge.
      if ((b.x >= r.x1 && sinf(d) > 0.0f) || (b.x <= r.x0 && sinf(d) < 0.0f)) d = -d;
      if ((b.z >= r.z1 && cosf(d) > 0.0f) || (b.z <= r.z0 && cosf(d) < 0.0f)) d = kPi - d;
      b.desired_heading = wrap_pi(d);
      b.x = fminf(r.x1, fmaxf(r.x0, b.x));
      b.z = fminf(r.z1, fmaxf(r.z0, b.z));
    }
  }

  if (!tram_active(world) || b.dragged || b.flying) return hit;
  float nx, nz;
  float d2 = tram_hit_test(world, b.x, b.z, &nx, &nz);
  // Contact starts below a squared distance of 0.7225 and is released only above 1.0. The gap
  // makes one pass of the tram count as one hit.
  if (b.tram_contact) {
    if (d2 > 1.0f) b.tram_contact = false;
    return hit;
  }
  float sf = tram_speed_factor(world);
  if (!(d2 < 0.7225f) || sf < 0.05f) return hit;
  b.tram_contact = true;
  const WorldTuning& t = world->tuning;
  float damage = tram_damage(world);
  // The bonuses multiply: a rail bonus of 0.5 with an overcharge bonus of 1 triples the damage.
  if (b.on_rails) damage *= t.rail_danger + 1.0f;
  if (tram_overcharged(world)) damage *= t.overcharge_damage + 1.0f;
  // Heavier bodies fly less far. At size 2.6 the quotient is about 0.15, so the floor of 0.35
  // applies.
  float k = fmaxf(0.35f, 1.0f / (BOSS_SIZE * BOSS_SIZE));
  b.on_rails = false;
  b.flying = true;
  b.flight_time = 0.0f;
  b.vx = (nx * 4.2f + world->tram_dir_x * sf * 5.556f * 0.7f) * k;
  b.vz = (nz * 4.2f + world->tram_dir_z * sf * 5.556f * 0.7f) * k;
  b.vy = (0.25f * k + 0.75f) * 4.4f;
  b.lift = 0.01f;
  b.heading = atan2f(b.vx, b.vz);
  // The knock happens in any case, but without damage no hit is reported to the runtime.
  hit.hit = damage > 0.0f;
  hit.act = b.act;
  hit.damage = damage;
  return hit;
}

bool boss_contact_step_runtime(GameplayRuntime* rt, GameWorld* world) {
  BossHit h = boss_tram_contact(world, GAME_TICK_SECONDS);
  // The body may still belong to another act than the campaign's active one; such a hit must not
  // reach the current boss.
  if (!h.hit || h.act != rt->campaign.active_act) return false;
  if (!boss_command_hit(rt, h.damage, true)) return false;
  rt->changed = true;
  return true;
}

void boss_defeated_effect(GameWorld* world, const GameplayEffect* e) {
  BossDefeatedPayload p;
  memset(&p, 0, sizeof p);
  p.boss_id = (int32_t)e->subject;
  p.act = (int32_t)e->a;
  p.count = 1;
  p.x = (double)world->boss.x;
  p.z = (double)world->boss.z;
  game_events_emit(defeated_type(), &p, (uint32_t)sizeof p, 8);
}

// >>transition
bool boss_transition_update(BossTransition* t, bool pending_decree, float dt) {
  // Clearing the decree rearms the timer for the next one.
  if (!pending_decree) {
    t->state = BOSS_TRANSITION_IDLE;
    t->time = 0.0f;
    return false;
  }
  // Staying in the done state while the decree is pending is what limits the true result to one
  // frame.
  if (t->state == BOSS_TRANSITION_DONE) return false;
  if (t->state == BOSS_TRANSITION_IDLE) {
    t->state = BOSS_TRANSITION_RUNNING;
    t->time = 0.0f;
  }
  if (dt > 0.0f) t->time += dt;
  // A frame sum of 1/60 s steps lands a hair off 5.6 in float.
  if (t->time + 1e-4f < BOSS_TRANSITION_SECONDS) return false;
  t->time = BOSS_TRANSITION_SECONDS;
  t->state = BOSS_TRANSITION_DONE;
  return true;
}
