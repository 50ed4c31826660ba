// Abilities: golden rails, snacks and blades, the blade strike, glows and
// sparks.
#include "game/systems/abilities.h"

#include <math.h>
#include <string.h>

#include "game/records/gameplay_types.h"
#include "game/systems/boss.h"
#include "game/systems/crowd.h"
#include "game/systems/tram.h"

namespace {

// Golden and snacks run on deadlines compared with the runtime's millisecond clock, while the
// blades count simulation ticks in float timers. Switching an ability on queues an effect, and the
// blades' tick queues a strike every period, so timing stays apart from the damage that the strike
// function deals to people and the boss. Glows have a target and a level: the target can be raised
// at once or set from the view, and the level follows it over time. Sparks keep no state and are
// computed from index, time and glow.
const float kStep = GAME_TICK_SECONDS;

void push_on(GameplayRuntime* rt, uint32_t ability) { gameplay_effect_push(rt, EFFECT_ABILITY_ON, 0, ability, 0); }

void blades_activate(GameplayRuntime* rt) {
  GameplayAbilities& a = rt->abilities;
  a.blades_active = true;
  a.blades_elapsed = 0.0f;
  a.blades_strike_timer = 0.0f;
  push_on(rt, ABILITY_BLADES);
}

// Clamping to the target prevents overshoot, so a level settles exactly. With rates 8 and 2.6, a
// glow rises fully in 0.125 s and fades in about 0.385 s.
float approach(float v, float target, float up, float down, float dt) {
  if (v < target) return fminf(target, v + up * dt);
  if (v > target) return fmaxf(target, v - down * dt);
  return v;
}

// The spark mix: the coin-motion mix of a 32-bit value, as a number 0..1.
float mix01(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  // The xor leaves 24 bits, which a float holds exactly, and the factor is about 1/2^24.
  return (float)((x >> 8) ^ (x >> 24)) * 5.960465e-8f;
}

// Using floorf keeps the result non-negative for negative input too: -0.25 gives 0.75.
float fract(float v) { return v - floorf(v); }

}  // namespace

// >>commands
bool abilities_golden(GameplayRuntime* rt) {
  const GameplayParams& p = rt->params;
  GameplayAbilities& a = rt->abilities;
  int64_t now = (int64_t)rt->now_ms;
  if (!p.golden_unlocked || now < a.golden_cooldown_until_ms) return false;
  a.golden_active_until_ms = now + (int64_t)llround(ABILITY_GOLDEN_ACTIVE_MS * (double)p.golden_duration_factor);
  // The cooldown is counted from activation, not from the end of the effect. With both factors at
  // 1, golden lasts 20 s and can be used again 100 s after it ends.
  a.golden_cooldown_until_ms = now + (int64_t)llround(ABILITY_GOLDEN_COOLDOWN_MS * (double)p.golden_cooldown_factor);
  push_on(rt, ABILITY_GOLDEN);
  return true;
}

bool abilities_snacks(GameplayRuntime* rt) {
  GameplayAbilities& a = rt->abilities;
  int64_t now = (int64_t)rt->now_ms;
  if (rt->params.snacks_mode == SNACKS_MODE_NONE || now < a.snacks_cooldown_until_ms) return false;
  a.snacks_active_until_ms = now + ABILITY_SNACKS_ACTIVE_MS;
  a.snacks_cooldown_until_ms = now + ABILITY_SNACKS_COOLDOWN_MS;
  push_on(rt, ABILITY_SNACKS);
  return true;
}

bool abilities_blades_now(GameplayRuntime* rt) {
  GameplayAbilities& a = rt->abilities;
  if (!rt->params.blades_unlocked || a.blades_active || a.blades_cooldown > 0.0f) return false;
  blades_activate(rt);
  return true;
}

// >>blades
float abilities_blade_radius(const GameplayParams* p) { return (p->blade_size + 1.0f) * 1.5f; }
float abilities_blades_active_length(const GameplayParams* p) { return 5.0f + p->blade_duration; }
float abilities_blades_rest(float reduction) { return fmaxf(5.0f, 25.0f - reduction); }
float abilities_blades_cooldown_length(const GameplayParams* p) { return abilities_blades_rest(p->blade_cooldown); }
double abilities_golden_reward_factor(const GameplayRuntime* rt) { return gameplay_golden_active(rt) ? ABILITY_GOLDEN_REWARD_FACTOR : 1.0; }
float abilities_golden_duration(const GameplayParams* p) {
  return (float)(ABILITY_GOLDEN_ACTIVE_MS / 1000.0 * (double)p->golden_duration_factor);
}
float abilities_golden_cooldown(const GameplayParams* p) {
  return (float)(ABILITY_GOLDEN_COOLDOWN_MS / 1000.0 * (double)p->golden_cooldown_factor);
}
float abilities_snacks_duration(const GameplayParams*) { return (float)ABILITY_SNACKS_ACTIVE_MS / 1000.0f; }
float abilities_snacks_cooldown(const GameplayParams*) { return (float)ABILITY_SNACKS_COOLDOWN_MS / 1000.0f; }

void abilities_blades_tick(GameplayRuntime* rt) {
  GameplayAbilities& a = rt->abilities;
  const GameplayParams& p = rt->params;
  if (!a.blades_active) {
    if (a.blades_cooldown > 0.0f) a.blades_cooldown = fmaxf(0.0f, a.blades_cooldown - kStep);
    // Blades restart by themselves on the tick that empties the cooldown. That tick only activates
    // them; elapsed time starts counting on the next one.
    if (a.blades_cooldown <= 0.0f && p.blades_unlocked) blades_activate(rt);
    return;
  }
  a.blades_elapsed += kStep;
  a.blades_strike_timer += kStep;
  // The small tolerance keeps float error in the summed steps from delaying a strike by a tick.
  // Subtracting the period instead of zeroing the timer carries the remainder over.
  while (a.blades_strike_timer + 1e-6f >= BLADES_STRIKE_PERIOD) {
    a.blades_strike_timer -= BLADES_STRIKE_PERIOD;
    gameplay_effect_push(rt, EFFECT_BLADES_STRIKE, 0, 0, 0);
  }
  // Checked after the strikes, so one due on the last tick still goes out. A 5 s run gives 11
  // strikes at 0.45 s each.
  if (a.blades_elapsed >= abilities_blades_active_length(&p)) {
    a.blades_active = false;
    a.blades_strike_timer = 0.0f;
    a.blades_cooldown = abilities_blades_cooldown_length(&p);
  }
}

void abilities_blade_strike(GameplayRuntime* rt, GameWorld* world) {
  float radius = abilities_blade_radius(&rt->params);
  float r2 = radius * radius;
  float damage = tram_damage(world) * 0.1f;
  float tx = world->tram_pos_x, tz = world->tram_pos_z;
  CrowdPeople& p = world->people;
  for (int32_t i = 0; i < world->person_count; ++i) {
    uint8_t ph = p.phase[i];
    if (ph == PHASE_CARRIED || ph == PHASE_DYING || ph == PHASE_DEAD) continue;
    float dx = p.x[i] - tx, dz = p.z[i] - tz;
    if (dx * dx + dz * dz > r2) continue;
    p.hp[i] -= damage;
    if (p.hp[i] <= 0.0f) crowd_kill(world, i, 1);
  }
  const WorldBoss& b = world->boss;
  if (b.alive) {
    float dx = b.x - tx, dz = b.z - tz;
    if (dx * dx + dz * dz <= r2) {
      // The runtime owns the boss's hp, so the hit goes there and not to the world's body. Passing
      // false means no coins per hit, though a defeat still pays.
      if (boss_command_hit(rt, damage, false)) rt->changed = true;
    }
  }
}

void abilities_switched_on(GameWorld* world, uint32_t ability) {
  if (ability == ABILITY_GOLDEN) world->golden_glow_target = true;
  if (ability == ABILITY_BLADES) world->blades_glow_target = true;
}

// >>glow
void abilities_glow_targets(GameWorld* world, const GameplayView* view) {
  world->golden_glow_target = view->golden_active;
  world->blades_glow_target = view->blades_active;
}

void abilities_glow_update(GameWorld* world, float dt) {
  // Written as a negated comparison so that a NaN step is rejected along with zero and negative
  // ones.
  if (!(dt > 0.0f)) return;
  world->golden_glow = approach(world->golden_glow, world->golden_glow_target ? 1.0f : 0.0f, 8.0f, 2.6f, dt);
  world->blades_glow = approach(world->blades_glow, world->blades_glow_target ? 1.0f : 0.0f, 8.0f, 2.6f, dt);
}

bool abilities_golden_spark(int32_t i, float t, float q, GoldenSpark* out) {
  if (i < 0 || i > 95 || !isfinite(t) || !(q > 0.0f)) return false;
  uint32_t g = (uint32_t)(i + 1) * 0x9E3779B1u;
  // Each constant k picks a separate draw from the spark's own seed, so a spark keeps its traits
  // from frame to frame without storage.
  auto v = [g](uint32_t k) { return mix01(g + k); };
  float period = 1.9f + 2.4f * v(13);
  float f = fract(v(15) + t / period);
  // A spark lives for the first 72% of its period and is absent for the rest.
  if (!(f < 0.72f)) return false;
  // Half a sine over the live part: size grows from zero, peaks at f = 0.36 and returns to zero,
  // so sparks do not pop in or out.
  float e = sinf(3.14159265358979323846f * f / 0.72f);
  float size = (0.055f + 0.05f * v(49)) * e * fminf(1.0f, q);
  if (size <= 0.0015f) return false;
  const float two_pi = 6.28318530717958647692f;
  float w = 0.045f + 0.075f * v(19);
  if (v(21) < 0.5f) w = -w;
  // Steps of 0.618034 turns spread neighbouring indices around the track, and fract keeps the
  // angle within one turn for either drift direction.
  out->angle = two_pi * fract(w * t / two_pi + 0.618034f * (float)i + 0.014f * v(25));
  out->offset = 0.62f * (2.0f * v(45) - 1.0f);
  float k = 0.06f + 0.13f * v(27);
  // The mean stays at least k inside 0.22 and 1.3, so the bobbing never leaves that range. With k
  // = 0.1 it lies between 0.32 and 1.2.
  float mean = (0.22f + k) + (1.3f - k - (0.22f + k)) * v(37);
  out->height = mean + k * sinf(two_pi * ((0.24f + 0.34f * v(31)) * t + v(39)));
  out->size = size;
  out->spin = 2.0f * out->angle + 1.7f * t;
  out->heat = v(51);
  return true;
}
