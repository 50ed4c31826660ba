// Tram motion, lever energy and handle, hit test.
#include "game/systems/tram.h"

#include <math.h>

namespace {
// Moves the tram round the ellipse at a speed set by the lever energy. A pull starts the tram or
// pumps energy in, tram_energy_drain takes it out, and tram_speed_factor turns what is left into
// the speed tram_move uses. tram_move stores the position and direction that tram_hit_test reads.
// The handle is a separate damped spring, driven by the side flip and kick of each pull.
const float kTwoPi = 6.28318530717958647692f;
const float kLeverRest = 0.9077f;

// A multiplier of zero or less counts as 1, which also keeps it from making a divisor zero in
// tram_energy_drain.
float positive_or_one(float v) { return v > 0.0f ? v : 1.0f; }
}  // namespace

void tram_reset(GameWorld* world) {
  // The position, direction and heading below are worked out for this angle (6 * sin 2.15 =
  // 5.0214), so they have to change together.
  world->tram_angle = 2.15f;
  world->tram_pos_x = 5.0214f;
  world->tram_pos_z = -2.7894f;
  world->tram_dir_x = -0.70031f;
  world->tram_dir_z = -0.71384f;
  world->tram_heading = -2.36576f;
  world->tuning.tram_speed_mult = 1.0f;
  world->tuning.tram_damage_mult = 1.0f;
  world->lever_energy = 0.0f;
  world->tram_running = false;
  world->tuning.drain_mult = 1.0f;
  world->tuning.overcharge_drain_mult = 1.0f;
  world->lever_side = false;
  world->lever_angle = kLeverRest;
  world->lever_velocity = 0.0f;
  world->lever_kick = 0.0f;
  world->lever_hover = false;
}

// >>lever
void tram_pull_lever(GameWorld* world) {
  if (!world->tram_running) {
    world->tram_running = true;
    world->lever_energy = 1.0f;
  } else {
    float e = world->lever_energy;
    bool over = world->tuning.overcharge_unlocked;
    float cap = over ? 1.25f : 1.0f;
    const float pump = 0.2f;
    if (e < 1.0f) {
      float step = fminf(1.0f - e, pump);
      e += step;
      // What is left of a pump after filling to 1 counts half as overcharge: from 0.9, 0.1 fills
      // up and the other 0.1 adds 0.05, giving 1.05.
      if (over) e += (pump - step) * 0.5f;
    } else if (over) {
      e += pump * 0.5f;
    }
    world->lever_energy = fminf(e, cap);
  }
  world->lever_side = !world->lever_side;
  world->lever_kick += 0.6f;
}

void lever_animate(GameWorld* world, float dt) {
  if (!(dt > 0.0f)) return;
  // Limits the step to 0.05 s, because a long frame could make the spring overshoot and blow up.
  float h = fminf(0.05f, dt);
  float rest = world->lever_side ? -kLeverRest : kLeverRest;
  float target = rest;
  if (world->lever_hover) target += rest > 0.0f ? -0.11f : 0.11f;
  if (world->lever_kick > 0.0f) {
    // Pushes the handle towards the other side, and the kick is cleared so that it acts once. One
    // pull's 0.6 adds 1.68 to the velocity.
    world->lever_velocity += world->lever_kick * (world->lever_angle > 0.0f ? -2.8f : 2.8f);
    world->lever_kick = 0.0f;
  }
  world->lever_velocity += (target - world->lever_angle) * 42.0f * h;
  world->lever_velocity -= 4.2f * world->lever_velocity * h;
  world->lever_angle += world->lever_velocity * h;
}

// >>speed and damage
float tram_speed_factor(const GameWorld* world) {
  if (!world->tram_running) return 0.0f;
  float e = world->lever_energy;
  // A running tram without energy still creeps at a tenth of its speed.
  if (e <= 0.0f) return 0.1f;
  if (e >= 1.0f) return 1.5f;
  if (e >= 0.5f) return 1.0f;
  // Below half energy the speed falls off along a cubic that meets the plateau at 0.5. An energy
  // of 0.25 gives k = 0.5 and a factor of 0.875.
  float k = 1.0f - 2.0f * e;
  float f = 1.0f - k * k * k;
  return f < 0.1f ? 0.1f : f;
}

bool tram_overcharged(const GameWorld* world) { return world->lever_energy >= 1.0f; }

float tram_speed(const GameWorld* world) {
  return tram_speed_factor(world) * positive_or_one(world->tuning.tram_speed_mult) *
         (world->tuning.speed_level + TRAM_BASE_SPEED_KMH) / 3.6f;
}

float tram_damage(const GameWorld* world) {
  return positive_or_one(world->tuning.tram_damage_mult) * world->tuning.tram_damage_base;
}

bool tram_active(const GameWorld* world) { return world->feature[WORLD_FEATURE_TRAM] && world->tram_running; }

// >>energy and motion
void tram_energy_drain(GameWorld* world, float dt) {
  if (!world->tram_running) return;
  float e = world->lever_energy;
  if (e > 1.0f) {
    // The overcharge part has its own, slower drain: at level 0 the 0.25 above full lasts 10 s,
    // while a full lever lasts 30 s.
    e -= dt * 0.25f / ((world->tuning.overcharge_level + 10.0f) * positive_or_one(world->tuning.overcharge_drain_mult));
  } else {
    e -= dt / ((world->tuning.energy_level + 30.0f) * positive_or_one(world->tuning.drain_mult));
  }
  world->lever_energy = e < 0.0f ? 0.0f : e;
}

void tram_move(GameWorld* world, float dt) {
  if (!tram_active(world)) return;
  float v = tram_speed(world);
  float theta = world->tram_angle;
  float c = cosf(theta), s = sinf(theta);
  float rate = sqrtf(36.0f * c * c + 16.0f * s * s);
  // Divides by the metres per radian at this angle, so the ground speed stays even although the
  // ellipse isn't a circle. At angle 0 that is 6, so 6 m/s for 0.1 s turns 0.1 radians.
  theta += v * dt / fmaxf(0.1f, rate);
  if (theta > kTwoPi) theta -= kTwoPi;
  world->tram_angle = theta;
  world->tram_pos_x = 6.0f * sinf(theta);
  world->tram_pos_z = 4.0f * cosf(theta) - 0.6f;
  float dx = 6.0f * cosf(theta), dz = -4.0f * sinf(theta);
  float len = sqrtf(dx * dx + dz * dz);
  if (len > 1e-6f) {
    world->tram_dir_x = dx / len;
    world->tram_dir_z = dz / len;
  }
  world->tram_heading = atan2f(world->tram_dir_x, world->tram_dir_z);
}

// >>hit test
float tram_hit_test(const GameWorld* world, float x, float z, float* nx, float* nz) {
  float dx = world->tram_dir_x, dz = world->tram_dir_z;
  float rear_x = world->tram_pos_x - 1.05f * dx, rear_z = world->tram_pos_z - 1.05f * dz;
  float t = (x - rear_x) * dx + (z - rear_z) * dz;
  t = t < 0.0f ? 0.0f : (t > 2.1f ? 2.1f : t);
  float px = rear_x + t * dx, pz = rear_z + t * dz;
  float ox = x - px, oz = z - pz;
  float d2 = ox * ox + oz * oz;
  float d = sqrtf(d2);
  // A point on the body line has no direction of its own, so the normal falls back to the
  // perpendicular of the travel direction instead of dividing by almost zero.
  if (d > 1e-4f) {
    *nx = ox / d;
    *nz = oz / d;
  } else {
    *nx = dz;
    *nz = -dx;
  }
  return d2;
}
