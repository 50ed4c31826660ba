// The two stages of the walker pose builder, and the look of a person.
#include "game/systems/walker_pose.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/records/gameplay_types.h"

// Turns a person's phase, clocks and look into one 3×4 matrix per bone, in two stages. The first
// fills a WalkerBody with a set of pose numbers, usually a walking cycle that the phase then
// blends towards another pose or replaces, plus a pitch for the whole figure. The second turns
// those numbers into bone transforms on a rig and tips the finished figure over if the pitch asks
// for it. The builders at the end run both stages and fall back to a fixed rest pose when a result
// cannot be used. No state is kept between calls.
const WalkerRig kWalkerRigStandard = {1.0f, 0.124456f, 0.570464f, 0.0856648f, 0.282355f, 0.633904f, 0.3896f};
const WalkerRig kWalkerRigMayor = {1.0f, 0.1803f, 0.6134f, 0.0979f, 0.3207f, 0.7372f, 0.4053f};
// Neutral look: the first five entries are multipliers, so 1 leaves the walking cycle as written,
// while the last is added and is therefore 0.
const WalkerLook kWalkerLookNone = {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f}};

namespace {

constexpr float kPi = 3.14159265358979f;
// Just short of a quarter turn (about 89 degrees), tipping the figure's up axis towards -z. The
// tip-over step in stage two divides by the same 1.55, so the two values must change together.
constexpr float kLyingPitch = -1.55f;

// >>small vector and matrix helpers
struct Vec3 {
  float x, y, z;
};
struct Mat3 {
  float m[3][3];
};
// p → a·p + t
struct Affine {
  Mat3 a;
  Vec3 t;
};

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalize(Vec3 a) {
  float len = sqrtf(dot(a, a));
  // A zero vector comes back unchanged instead of being divided by zero.
  return len > 0.0f ? scale(a, 1.0f / len) : a;
}

Vec3 mul(const Mat3& m, Vec3 v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

Mat3 identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

Mat3 rot_x(float a) {
  float c = cosf(a), s = sinf(a);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

// Rx(α)·Rz(β): the z rotation acts first. Written out, it is the product of
// the two with its zero and unit terms left out (the same values).
struct CosSin {
  float c, s;
};
CosSin cos_sin(float a) { return {cosf(a), sinf(a)}; }
Mat3 rot_xz(CosSin x, CosSin z) {
  return {{{z.c, -z.s, 0}, {x.c * z.s, x.c * z.c, -x.s}, {x.s * z.s, x.s * z.c, x.c}}};
}
Mat3 rot_xz(float alpha, float beta) { return rot_xz(cos_sin(alpha), cos_sin(beta)); }

// Rotation by `angle` about the unit `axis` (Rodrigues).
Mat3 rot_axis(Vec3 axis, float angle) {
  float c = cosf(angle), s = sinf(angle), k = 1.0f - c;
  float x = axis.x, y = axis.y, z = axis.z;
  return {{{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
           {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
           {z * x * k - y * s, z * y * k + x * s, c + z * z * k}}};
}

// The shortest rotation turning the unit direction `a` onto the unit `b`.
Mat3 shortest_rotation(Vec3 a, Vec3 b) {
  float d = dot(a, b);
  if (d > 0.9999f) return identity();
  if (d < -0.9999f) {
    // Any axis perpendicular to `from` gives the half turn.
    Vec3 helper = fabsf(a.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return rot_axis(normalize(cross(a, helper)), kPi);
  }
  // Rodrigues' rotation with the sine and cosine of the angle taken from
  // the cross and dot products (|a x b| and a . b) instead of an arc cosine.
  Vec3 v = cross(a, b);
  float h = 1.0f / (1.0f + d);
  return {{{d + v.x * v.x * h, v.x * v.y * h - v.z, v.x * v.z * h + v.y},
           {v.y * v.x * h + v.z, d + v.y * v.y * h, v.y * v.z * h - v.x},
           {v.z * v.x * h - v.y, v.z * v.y * h + v.x, d + v.z * v.z * h}}};
}

// A bone with pivot c, linear part A and lift o: p → A·(p − c) + c + o.
Affine pivot_bone(Vec3 c, const Mat3& a, Vec3 o) { return {a, sub(add(c, o), mul(a, c))}; }

// first, then second, for a second transform that turns about x (rows (1, 0, 0),
// (0, c, -s), (0, s, c)): the same products without the zero and unit terms.
Affine then_about_x(const Affine& first, CosSin x, Vec3 t) {
  const Mat3& a = first.a;
  Affine r;
  for (int j = 0; j < 3; ++j) {
    r.a.m[0][j] = a.m[0][j];
    r.a.m[1][j] = x.c * a.m[1][j] + -x.s * a.m[2][j];
    r.a.m[2][j] = x.s * a.m[1][j] + x.c * a.m[2][j];
  }
  const Vec3 p = first.t;
  r.t = add({p.x, x.c * p.y + -x.s * p.z, x.s * p.y + x.c * p.z}, t);
  return r;
}

// Row-major 3×4 layout, with the translation in the fourth column of each row.
void store(const Affine& b, float* out) {
  const float t[3] = {b.t.x, b.t.y, b.t.z};
  for (int r = 0; r < 3; ++r) {
    out[r * 4 + 0] = b.a.m[r][0];
    out[r * 4 + 1] = b.a.m[r][1];
    out[r * 4 + 2] = b.a.m[r][2];
    out[r * 4 + 3] = t[r];
  }
}

// NaN fails both comparisons and passes through, so a bad time still reaches the finite check on
// the pose.
float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
float smoothstep(float u) { return u * u * (3.0f - 2.0f * u); }

// >>first stage
// Arms up: a carried person.
const float kArmsUp[WALKER_BODY_PARAM_COUNT] = {0.63f, -0.3f, 0.0f,  1.06f, 0.94f,  1.09f, -0.28f, 0.0f,
                                                -2.4f, -2.4f, -0.55f, 0.55f, 0.28f, -0.18f, -0.12f, 0.12f};

void walking_set(float g, float v, const WalkerLook& L, float* w) {
  // sin 2g and sin(g + π) from the sine and cosine of g.
  const CosSin a = cos_sin(g);
  float sg = a.s, bounce = fabsf(sg), s2 = 2.0f * a.s * a.c, sh = -sg;
  const float values[WALKER_BODY_PARAM_COUNT] = {
      0.68f + 0.05f * L.l[0] * bounce, 0.05f + 0.04f * v + L.l[5], 0.04f * L.l[1] * sg, 1.0f - 0.02f * L.l[4] * s2,
      1.0f + 0.03f * L.l[4] * s2,      1.12f + 0.035f * L.l[0] * bounce, 0.6f * L.l[5], 0.06f * L.l[1] * sg,
      0.5f * L.l[2] * sh,              0.5f * L.l[2] * sg,         -0.1f, 0.1f,
      0.62f * L.l[3] * sg,             0.62f * L.l[3] * sh, 0.0f, 0.0f};
  memcpy(w, values, sizeof values);
}

// Knocked, thrown and lying: limbs that flail and settle.
void tumble(float t, float g, float* out) {
  // The first flailing fades linearly and is gone at 1.1 s. A second one, weighted by j below,
  // starts at 1.4 s and is at full strength from 1.7 s, so the limbs hold still in between.
  float c = clamp01(1.0f - t / 1.1f);
  float s = 0.08f * c * sinf(9.0f * t + g);
  float a = 0.9f * c * sinf(12.0f * t + g);
  float b = 0.7f * c * sinf(10.0f * t + g + 1.7f);
  const float values[WALKER_BODY_PARAM_COUNT] = {0.68f, 0.0f,  s,     1.04f,       0.96f,        1.12f, -0.3f, 0.0f,
                                                 a - 1.2f, -1.2f - a, -0.9f, 0.9f, 0.35f + b, -0.35f - b, -0.25f, 0.25f};
  memcpy(out, values, sizeof values);
  float j = clamp01((t - 1.4f) / 0.3f);
  float i = sinf(11.0f * t + g);
  float m = sinf(7.0f * t + 1.3f * g + 1.1f);
  out[WALKER_ARM_SWING_A] += j * (0.35f * i - 0.55f);
  out[WALKER_ARM_SWING_B] += j * (-0.35f * i - 0.55f);
  out[WALKER_LEG_SWING_A] += 0.45f * j * m;
  out[WALKER_LEG_SWING_B] -= 0.45f * j * m;
  out[WALKER_SWAY] += 0.1f * i * j;
}

void idle_stance(float g, float* out) {
  float s = sinf(g);
  const float values[WALKER_BODY_PARAM_COUNT] = {
      0.68f + 0.008f * s, -0.07f, 0.012f * s, 1.0f, 1.0f, 1.12f + 0.006f * s, -0.087f, 0.018f * s,
      -0.314f - 0.015f * s, -1.047f + 0.025f * s, -0.1f, 0.16f, 0.02f, -0.02f, -0.03f, 0.03f};
  memcpy(out, values, sizeof values);
}

// k = 0 keeps w and k = 1 gives the target.
void blend(float* w, const float* target, float k) {
  for (int i = 0; i < WALKER_BODY_PARAM_COUNT; ++i) w[i] += (target[i] - w[i]) * k;
}

// >>second stage
// Rest points of the standard rig's arms, shoulder to hand tip.
const Vec3 kArmRestA[4] = {
    {-0.129813f, 0.569252f, -0.014547f}, {-0.184768f, 0.500558f, -0.004849f}, {-0.204972f, 0.413277f, 0.0f},
    {-0.199315f, 0.345392f, 0.0f}};
const Vec3 kArmRestB[4] = {
    {0.1191f, 0.571676f, -0.016163f}, {0.177287f, 0.506215f, -0.006465f}, {0.199107f, 0.421359f, -0.001616f},
    {0.199107f, 0.35509f, -0.001616f}};
// The fixed extra spreads per segment: a slight outward bend at elbow and wrist.
const float kArmBendA[3] = {0.0f, -0.12f, -0.05f};
const float kArmBendB[3] = {0.0f, 0.12f, 0.05f};
// What an arm's chain needs of its rest points, worked out once: the
// segments' rest directions, their unit directions and the cosine and sine
// of their fixed bends.
struct ArmSegments {
  const Vec3* rest;
  Vec3 d[3], unit[3];
  CosSin bend[3];
};
ArmSegments arm_segments(const Vec3* rest, const float* bend) {
  ArmSegments a;
  a.rest = rest;
  for (int j = 0; j < 3; ++j) {
    a.d[j] = sub(rest[j + 1], rest[j]);
    a.unit[j] = normalize(a.d[j]);
    a.bend[j] = cos_sin(bend[j]);
  }
  return a;
}
const ArmSegments kArmA = arm_segments(kArmRestA, kArmBendA);
const ArmSegments kArmB = arm_segments(kArmRestB, kArmBendB);

void arm_chain(const ArmSegments& seg, float swing, float spread, Affine* segments) {
  const Vec3* rest = seg.rest;
  Vec3 joint = rest[0];
  const CosSin x = cos_sin(swing);  // the same swing for every segment
  const CosSin z0 = cos_sin(spread);
  for (int j = 0; j < 3; ++j) {
    // The spread plus the segment's fixed bend, by the angle sum.
    const CosSin b = seg.bend[j];
    const CosSin z = {z0.c * b.c - z0.s * b.s, z0.s * b.c + z0.c * b.s};
    Mat3 r = rot_xz(x, z);
    Vec3 t = mul(r, seg.d[j]);
    // A rotation keeps lengths: the posed unit direction is r turning the rest one.
    Mat3 q = shortest_rotation(seg.unit[j], mul(r, seg.unit[j]));
    // p → Q·(p − Pj) + Jj
    segments[j] = {q, sub(joint, mul(q, rest[j]))};
    joint = add(joint, t);
  }
}

}  // namespace

// Zero or negative factors would flatten or mirror the body, which the finite check on the pose
// would not notice.
bool walker_body_usable(const WalkerBody* body) {
  float squash = body->p[WALKER_SQUASH], stretch = body->p[WALKER_STRETCH];
  return isfinite(squash) && isfinite(stretch) && squash > 0.0f && stretch > 0.0f;
}

bool walker_pose_finite(const WalkerPose* pose) {
  // A value is not finite when its exponent bits are all set; counted
  // without a branch per value.
  uint32_t bits[WALKER_POSE_FLOATS];
  memcpy(bits, pose->m, sizeof bits);
  uint32_t not_finite = 0;
  for (uint32_t b : bits) not_finite += (b & 0x7F800000u) == 0x7F800000u ? 1u : 0u;
  return not_finite == 0;
}

// >>look
void walker_look_from_hash(uint64_t h, uint8_t tier, WalkerLook* out) {
  // Each byte of the hash becomes 0 to 1, so the same hash and tier always give the same look. For
  // example, l[0] spans 0.6 to 1.45 before the tier adjustments, and l[5] spans -0.08 to 0.12.
  auto byte = [h](int k) { return (float)((h >> (8 * k)) & 0xFF) / 255.0f; };
  float* l = out->l;
  l[0] = byte(1) * 0.85f + 0.6f;
  l[1] = byte(2) * 1.05f + 0.55f;
  l[2] = byte(3) * 0.95f + 0.55f;
  l[3] = byte(0) * 0.38f + 0.84f;
  l[4] = byte(4) * 0.65f + 0.7f;
  l[5] = byte(5) * 0.2f - 0.08f;
  if (tier == TIER_VIP) {
    l[0] *= 0.65f;
    l[1] *= 0.7f;
    l[2] *= 0.8f;
    l[3] *= 1.18f;
    l[5] -= 0.1f;
  } else if (tier == TIER_RARE) {
    l[0] *= 0.85f;
  } else if (tier == TIER_RICH) {
    l[2] *= 1.15f;
    l[3] *= 0.85f;
    l[5] += 0.05f;
  }
}

// >>stage one
WalkerBody walker_body_params(int32_t phase, float g, float t, float v, const WalkerLook* look) {
  WalkerBody body = {};
  if (phase == WALKER_PHASE_IDLE) {
    idle_stance(g, body.p);
    return body;
  }
  // The walking set comes first because several phases blend away from it; a phase without a case
  // below keeps it unchanged.
  walking_set(g, v, look ? *look : kWalkerLookNone, body.p);
  float target[WALKER_BODY_PARAM_COUNT];
  switch (phase) {
    case PHASE_STARTLED:
      // Half a sine wave: the arms are fully up at 0.275 s and back in the walk by 0.55 s.
      blend(body.p, kArmsUp, sinf(kPi * clamp01(t / 0.55f)));
      break;
    case PHASE_KNOCKED:
      tumble(t, g, target);
      // The figure is flat from 0.5 s; at 0.25 s the pitch is half of kLyingPitch. From 2.75 s it
      // gets up over 0.45 s, starting at full weight and full pitch so there is no jump, and walks
      // normally from 3.2 s.
      if (t < 2.75f) {
        blend(body.p, target, clamp01(t / 0.2f));
        body.pitch = kLyingPitch * smoothstep(clamp01(2.0f * t));
      } else {
        float u = clamp01((t - 2.75f) / 0.45f);
        blend(body.p, target, 1.0f - u);
        body.pitch = kLyingPitch * (1.0f - smoothstep(u));
      }
      break;
    case PHASE_CARRIED:
      memcpy(body.p, kArmsUp, sizeof kArmsUp);
      break;
    case PHASE_TIED:
    case PHASE_DYING:
      // The fixed time freezes the tumble while its first flailing is partly faded (c is about
      // 0.27) and before the second begins, so only g still varies the limbs.
      tumble(0.8f, g, body.p);
      body.pitch = kLyingPitch;
      break;
    case PHASE_THROWN:
      tumble(t, g, target);
      blend(body.p, target, clamp01(t / 0.12f));
      // Flat after 0.25 s, twice as fast as when knocked.
      body.pitch = kLyingPitch * smoothstep(clamp01(4.0f * t));
      break;
    default:
      break;
  }
  return body;
}

// >>stage two
void walker_pose_from_body(const WalkerBody* body, const WalkerRig* rig, bool chain_arms, WalkerPose* out) {
  const float* p = body->p;
  float s = rig->height / 1.28f;
  Affine bones[WALKER_BONE_COUNT];

  // The body's turn times its squash and stretch (a diagonal): each column scaled.
  Mat3 body_turn = rot_xz(p[WALKER_LEAN], p[WALKER_SWAY]);
  const float squash[3] = {p[WALKER_SQUASH], p[WALKER_STRETCH], p[WALKER_SQUASH]};
  for (auto& row : body_turn.m)
    for (int j = 0; j < 3; ++j) row[j] *= squash[j];
  bones[0] = pivot_bone({0, rig->body_pivot, 0}, body_turn, {0, (p[WALKER_HIP_HEIGHT] - 0.68f) * s, 0});
  bones[1] = pivot_bone({0, rig->chest_pivot, 0}, rot_xz(p[WALKER_CHEST_TILT], p[WALKER_CHEST_ROLL]),
                        {0, (p[WALKER_CHEST_HEIGHT] - 1.12f) * s, 0});
  bones[4] = pivot_bone({-rig->hip_half_width, rig->hip_height, 0},
                        rot_xz(p[WALKER_LEG_SWING_A], p[WALKER_LEG_SPREAD_A]), {});
  bones[5] = pivot_bone({rig->hip_half_width, rig->hip_height, 0},
                        rot_xz(p[WALKER_LEG_SWING_B], p[WALKER_LEG_SPREAD_B]), {});
  if (chain_arms) {
    Affine a[3], b[3];
    arm_chain(kArmA, p[WALKER_ARM_SWING_A], p[WALKER_ARM_SPREAD_A], a);
    arm_chain(kArmB, p[WALKER_ARM_SWING_B], p[WALKER_ARM_SPREAD_B], b);
    bones[2] = a[0], bones[6] = a[1], bones[7] = a[2];
    bones[3] = b[0], bones[8] = b[1], bones[9] = b[2];
  } else {
    bones[2] = pivot_bone({-rig->shoulder_half_width, rig->shoulder_height, 0},
                          rot_xz(p[WALKER_ARM_SWING_A], p[WALKER_ARM_SPREAD_A]), {});
    bones[3] = pivot_bone({rig->shoulder_half_width, rig->shoulder_height, 0},
                          rot_xz(p[WALKER_ARM_SWING_B], p[WALKER_ARM_SPREAD_B]), {});
    bones[6] = bones[7] = bones[2];
    bones[8] = bones[9] = bones[3];
  }
  if (body->pitch != 0.0f) {
    // Tip over about a point at 0.66 s that sinks to 0.3 s as the figure lies flat.
    float y = 0.66f * s - 0.36f * s * fabsf(body->pitch) / 1.55f;
    Affine tip = {rot_x(body->pitch), {0, y, 0}};
    tip.t = sub(tip.t, mul(tip.a, Vec3{0, 0.66f * s, 0}));
    const CosSin x = {tip.a.m[1][1], tip.a.m[2][1]};
    for (Affine& bone : bones) bone = then_about_x(bone, x, tip.t);
  }
  for (int i = 0; i < WALKER_BONE_COUNT; ++i) store(bones[i], out->m + i * 12);
}

// >>builders
bool walker_pose_build(int32_t phase, float gait, float phase_time, float speed_factor, int32_t kind,
                       const WalkerLook* look, WalkerPose* out) {
  if (kind != 0) qv_fatal("walker_pose_build", "the figure kind must be 0");
  WalkerBody body = walker_body_params(phase, gait, phase_time, speed_factor, look);
  if (walker_body_usable(&body)) {
    walker_pose_from_body(&body, &kWalkerRigStandard, true, out);
    if (walker_pose_finite(out)) return true;
  }
  walker_pose_rest(out);
  return false;
}

// Needs no squash check because the idle stance fixes both factors at 1.
bool walker_pose_build_idle(float animation_time, const WalkerRig* rig, WalkerPose* out) {
  WalkerBody body = walker_body_params(WALKER_PHASE_IDLE, animation_time, 0.0f, 0.0f, nullptr);
  walker_pose_from_body(&body, rig, false, out);
  if (walker_pose_finite(out)) return true;
  // The fallback uses the standard rig, so bad numbers in `rig` cannot carry over into it.
  walker_pose_rest(out);
  return false;
}

// All inputs are constants, so the result is the same on each call.
void walker_pose_rest(WalkerPose* out) {
  WalkerBody body = walker_body_params(0, 0.0f, 0.0f, 0.0f, nullptr);
  walker_pose_from_body(&body, &kWalkerRigStandard, true, out);
}
