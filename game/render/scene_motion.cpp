// The scene objects' motion from the simulation's state.
#include "game/render/scene_motion.h"

#include <math.h>

#include <initializer_list>

#include "game/systems/track.h"

namespace {
// Computes poses, colours and curves for the scene's moving parts from ages, ids and simulation
// values. Nothing is stored here: the hand cursor keeps its state in a struct owned by the caller,
// and the rest depends on the arguments alone. Random-looking variation comes from hashing an id
// with a piece number, so a fragment or coin follows the same path each time it is evaluated. The
// track functions and the tram pose assume one ellipse, with half axes 6 along x and 4 along z,
// which has to agree with track_point.
const float kPi = 3.14159265358979f;
// A NaN fails both comparisons and is returned unchanged.
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

// >>rotations
void motion_quat_yaw(float a, float q[4]) {
  q[0] = 0.0f, q[1] = sinf(a * 0.5f), q[2] = 0.0f, q[3] = cosf(a * 0.5f);
}

void motion_quat_roll(float a, float q[4]) {
  q[0] = 0.0f, q[1] = 0.0f, q[2] = sinf(a * 0.5f), q[3] = cosf(a * 0.5f);
}

void motion_quat_mul(const float a[4], const float b[4], float q[4]) {
  // The product is built in `r` first, so q may be the same array as a or b.
  float r[4] = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
  for (int i = 0; i < 4; ++i) q[i] = r[i];
}

void motion_quat_euler(float x, float y, float z, float q[4]) {
  const float qx[4] = {sinf(x * 0.5f), 0.0f, 0.0f, cosf(x * 0.5f)};
  float qy[4], qz[4], t[4];
  motion_quat_yaw(y, qy);
  motion_quat_roll(z, qz);
  motion_quat_mul(qy, qx, t);
  motion_quat_mul(qz, t, q);
}

// >>track
void motion_track_normal(float theta, float* nx, float* nz) {
  // Dividing by the half axes gives the ellipse's gradient: theta 0 yields (0, 1), pi/2 yields (1,
  // 0). Sine and cosine are never both zero, so the length is never zero.
  float x = sinf(theta) / 6.0f, z = cosf(theta) / 4.0f;
  float len = sqrtf(x * x + z * z);
  *nx = x / len;
  *nz = z / len;
}

float motion_track_nearest(float x, float z, float* px, float* pz) {
  // Coarse scan of the ellipse, then a few refinements around the best.
  float best_t = 0.0f, best_d = 1e30f;
  // Sampling the whole loop first keeps the refinement from settling on the wrong side of the
  // ellipse. Distances stay squared until the return.
  for (int i = 0; i < 128; ++i) {
    float t = 2 * kPi * float(i) / 128.0f, tx, tz;
    track_point(t, &tx, &tz);
    float d = (tx - x) * (tx - x) + (tz - z) * (tz - z);
    if (d < best_d) best_d = d, best_t = t;
  }
  float step = 2 * kPi / 128.0f;
  for (int it = 0; it < 24; ++it) {
    step *= 0.5f;
    // Both candidates are computed before the loop body runs, so the second still lies around the
    // old best_t even if the first one has just replaced it.
    for (float t : {best_t - step, best_t + step}) {
      float tx, tz;
      track_point(t, &tx, &tz);
      float d = (tx - x) * (tx - x) + (tz - z) * (tz - z);
      if (d < best_d) best_d = d, best_t = t;
    }
  }
  track_point(best_t, px, pz);
  return sqrtf(best_d);
}

// >>death stains
float stain_growth(float t, bool fading_or_merged) {
  if (fading_or_merged) return 1.0f;
  // Growth starts at 0.18, overshoots to 1.08 at x = 0.72 (about 0.245 s) and settles to 1 at 0.34
  // s. At t = 0.17, x is 0.5 and the result about 1.054.
  float x = clampf(t / 0.34f, 0.0f, 1.0f);
  if (x < 0.72f) {
    float k = 1.0f - x / 0.72f;
    return (1.0f - k * k * k) * 0.9f + 0.18f;
  }
  return 1.08f - (x - 0.72f) * 0.28571427f;
}

float stain_splash_weight(float t) {
  // Not clamped: the weight falls from 0.82 to 0 at t = 0.2, but the square makes it rise again
  // afterwards, so callers must stop there.
  float k = 1.0f - t / 0.2f;
  return 0.82f * k * k;
}

// Grows as the splash fades: about 0.82 at w = 0.82, 1.6 at w = 0.
float stain_splash_scale(float w) { return 0.95f * (1.0f - w) + 0.65f; }

// >>golden tint
void track_golden_tint(const float base[3], float g, float out[4]) {
  // Red and green rise while blue falls: a base of 0.5 in each channel at g = 1 becomes 0.81, 0.6,
  // 0.21. Only the upper end is limited.
  out[0] = fminf(1.0f, base[0] * (1.0f + 0.62f * g));
  out[1] = fminf(1.0f, base[1] * (1.0f + 0.2f * g));
  out[2] = fminf(1.0f, base[2] * (1.0f - 0.58f * g));
  out[3] = 1.0f;
}

// >>drag arrow
int32_t drag_arrow_layout(float x, float z, ArrowPiece out[9]) {
  float px, pz;
  float d = motion_track_nearest(x, z, &px, &pz);
  // Written as a negation so that NaN is rejected too; it also protects the divisions by d.
  if (!(d >= 0.9f)) return 0;
  float ux = (px - x) / d, uz = (pz - z) / d;
  float p = d - 0.42f;  // the tip stops short of the rails
  // This is the stricter test, since it needs d above 1.04.
  if (!(p > 0.62f)) return 0;
  float s = p - 0.62f;
  float yaw = atan2f(ux, uz);
  for (int k = 0; k < 7; ++k) {
    // Pieces sit at the centres of seven equal parts of the shaft. With d = 2.44, s is 1.4 and the
    // first centre lies 0.72 from the pointer. The factor 1.06 in the length makes neighbours
    // overlap slightly.
    float f = float(2 * k + 1) / 14.0f;
    float along = 0.62f + s * f;
    out[k] = {x + ux * along, z + uz * along, yaw, {0.13f + 0.19f * f, 0.03f, 1.06f * s / 7.0f}};
  }
  float tx = x + ux * p, tz = z + uz * p;
  for (int h = 0; h < 2; ++h) {
    // The two head pieces turn about 139 degrees away from the heading, so they run back from the
    // tip; 0.26 is half their length scale.
    float a = yaw + (h ? -2.42f : 2.42f);
    out[7 + h] = {tx + sinf(a) * 0.26f, tz + cosf(a) * 0.26f, a, {0.17f, 0.03f, 0.52f}};
  }
  return 9;
}

// >>impact fragments
uint32_t motion_hash_u32(uint32_t u) {
  u = (u ^ (u >> 16)) * 0x7FEB352Du;
  u ^= u >> 15;
  u *= 0x846CA68Bu;
  return u;
}

float motion_hash_unit(uint32_t u) {
  uint32_t h = motion_hash_u32(u);
  // Leaves 24 bits, which a float holds exactly, so the result is at least 0 and below 1.
  return float((h >> 8) ^ (h >> 24)) * (1.0f / 16777216.0f);
}

void impact_fragment(uint64_t flash_id, int32_t kind, float x, float z, float age, int32_t j, ImpactFragment* out) {
  // Set first because the early return leaves the other fields unwritten.
  out->visible = false;
  const float up_speed = kind == 1 ? 1.5f : 3.1f, start = kind == 1 ? 0.24f : 0.42f;
  const float out_speed = kind == 1 ? 3.6f : 2.35f, size = kind == 1 ? 0.055f : 0.115f;
  const float spin = kind == 1 ? 15.0f : 7.5f;
  const uint32_t c = uint32_t(flash_id) * 0x9E3779B1u, d = uint32_t(j) * 0x85EBCA77u;
  float fade = 1.0f - age / 0.75f;
  if (!(fade > 0.0f)) return;
  float up = (0.8f * motion_hash_unit(c + d + 23u) + 0.6f) * up_speed;
  // Positive root of start + up * t - 4.7 * t^2 = 0. With up = 0.9 and start = 0.24 it is about
  // 0.34 s; from then on tau holds the fragment still while it keeps shrinking with age.
  float landing = (up + sqrtf(up * up + 18.8f * start)) / 9.4f;
  float tau = fminf(age, landing);
  // Eight sectors of 45 degrees, each with at most 27 degrees of jitter, so fragments keep their
  // order around the circle.
  float phi = (0.6f * motion_hash_unit(c + d) + float(j)) * 2 * kPi / 8.0f;
  float reach = (0.7f * motion_hash_unit(c + d + 11u) + 0.55f) * out_speed * tau;
  out->position[0] = x + reach * sinf(phi);
  out->position[1] = fmaxf(0.02f, start + up * tau - 4.7f * tau * tau);
  out->position[2] = z + reach * cosf(phi);
  out->scale = (0.6f * motion_hash_unit(c + d + 37u) + 0.7f) * size * fade;
  out->yaw = spin * tau + phi;
  const float dark[3] = {0.17f, 0.16f, 0.16f}, light[3] = {0.62f, 0.61f, 0.59f};
  for (int i = 0; i < 3; ++i) out->color[i] = kind == 1 ? dark[i] : light[i];
  out->visible = true;
}

// >>coins
void coin_burst_out(uint64_t burst_id, float x, float z, float age, int32_t k, int32_t n, CoinPose* out) {
  const uint32_t h = uint32_t(burst_id) ^ uint32_t(burst_id >> 32);
  // Using k + 1 keeps coin 0 from getting the burst's own hash h as its seed.
  const uint32_t s = (uint32_t(k) + 1u) * 0x9E3779B9u ^ h;
  const float r = motion_hash_unit(h);
  const float u1 = motion_hash_unit(s), u2 = motion_hash_unit(s ^ 0xA341316Cu), u3 = motion_hash_unit(s ^ 0xC8013EA4u);
  const float u4 = motion_hash_unit(s ^ 0xAD90777Du), u5 = motion_hash_unit(s ^ 0x7E95761Eu);
  // Avoids dividing by zero below.
  if (n < 1) n = 1;
  float theta = 2 * kPi * float(k) / float(n) + 2 * kPi * r + 0.38f * (u1 - 0.5f);
  float reach = (1.45f + 0.75f * u2) * (1.0f + 0.025f * float(n - 1));
  float rise = 2.45f + 0.65f * u3;
  // Motion stops at 0.32 s, while the coin is still rising.
  float t = fminf(age, 0.32f);
  out->position[0] = x + reach * t * cosf(theta);
  out->position[1] = 0.58f + rise * t - 2.6f * t * t;
  out->position[2] = z + reach * t * sinf(theta);
  out->scale = 0.28f + 0.08f * u4;
  out->roll = 0.35f * theta + (4.0f + 3.0f * u5) * t;
  out->alpha = 1.0f;
  out->finished = age >= 0.32f;
}

// >>hand cursor
void hand_cursor_step(HandCursorState* s, bool visible, float px, float pz, int32_t kind, float dt) {
  // A negative, NaN or infinite step counts as no time; long frames are cut to 0.05 s.
  if (!(dt >= 0.0f) || !isfinite(dt)) dt = 0.0f;
  if (dt > 0.05f) dt = 0.05f;
  const float grip_target = kind == 2 ? 1.0f : 0.0f;
  if (!visible) {
    *s = HandCursorState{};
    return;
  }
  // On the first visible frame the hand jumps to the pointer instead of gliding in from the
  // origin.
  if (!s->was_visible) {
    *s = HandCursorState{};
    s->was_visible = true;
    s->x = px, s->z = pz;
    s->grip = grip_target;
    s->bob = 0.02f;
    return;
  }
  s->phase += 2.4f * dt;
  if (s->phase > 2 * kPi) s->phase -= 2 * kPi;
  s->bob = 0.02f + 0.012f * sinf(s->phase);
  const float ox = s->x, oz = s->z;
  // Exponential easing, so two half steps close the same gap as one full step; at 1/60 s it is
  // about 26 percent.
  const float k = 1.0f - expf(-18.0f * dt);
  s->x += (px - s->x) * k;
  s->z += (pz - s->z) * k;
  float ex = s->x - px, ez = s->z - pz, e = sqrtf(ex * ex + ez * ez);
  // The hand never trails by more than 0.18, and the test rules out dividing by zero.
  if (e > 0.18f) s->x = px + ex / e * 0.18f, s->z = pz + ez / e * 0.18f;
  // Movement during this frame after the limit, not a speed; it drives tilt and lift.
  const float dx = s->x - ox, dz = s->z - oz;
  const float tx = clampf(-4.5f * dx + 0.018f * sinf(0.7f * s->phase), -0.14f, 0.14f);
  const float tz = clampf(3.2f * dz, -0.14f, 0.14f);
  const float lift = clampf(0.55f * sqrtf(dx * dx + dz * dz), 0.0f, 0.08f);
  const float a = 1.0f - expf(-12.0f * dt);
  s->tilt_x += (tx - s->tilt_x) * a;
  s->tilt_z += (tz - s->tilt_z) * a;
  s->lift += (lift - s->lift) * a;
  s->grip += (grip_target - s->grip) * (1.0f - expf(-14.0f * dt));
}

// >>tram
void tram_body_pose(float clock, float v, float theta, float dir_x, float dir_z, TramPose* out) {
  // At rest m is 0, which removes both bounce and pitch.
  const float m = clampf(v / 5.555556f, 0.0f, 1.5f);
  const float t = clock * 2 * kPi * (1.1f * m + 1.2f);
  out->body_y = 0.14f + 0.05f * m * sinf(t);
  out->pitch = 0.0061086523f * m * sinf(t - kPi * 0.5f);
  const float c = cosf(theta), s = sinf(theta);
  const float e = sqrtf(36.0f * c * c + 16.0f * s * s);
  // 24 / e^3 is the ellipse's curvature: 0.111 at theta 0, 0.375 at pi/2. Lean grows with speed
  // squared up to 2.5 degrees.
  float lean = fminf(0.043633234f, (24.0f / (e * e * e)) * 0.0016758f * v * v);
  float nx, nz;
  motion_track_normal(theta, &nx, &nz);
  // The sign tells which side the outward normal lies on, so reversing the travel direction flips
  // the lean.
  out->lean = (nz * dir_x - nx * dir_z >= 0.0f) ? lean : -lean;
}

bool blades_shown(float glow, float radius) { return glow > 0.002f && radius > 0.0f; }
