// The crowd step's separation: grounded people in phases 0, 1, 2, 10 and 12
// closer than the sum of their radii (0.21 x size x width, + 0.55 for VIPs)
// are pushed apart, each by 0.3 x the overlap along the line between them.
//
// Every such pair is found, however large the radii. The pushes are summed
// from the positions before the separation, so the order in which pairs are
// met does not matter; then each person is clamped into the bounds.
//
// How the pairs are found: the members are sorted into a grid of narrow
// columns and 0.75 m rows (clamped at its edges), VIPs apart from the others
// since their reach is more than twice as long. A member meets the members
// after it within its reach - its radius plus the largest radius of the other
// side - which are one contiguous span per row of the grid; the spans are
// tested four at a time with SSE2 (part of every x86-64 processor) and without
// a branch per candidate, as about a quarter of the candidates overlap.
#include <emmintrin.h>
#include <string.h>

#include "game/systems/crowd.h"
#include "game/systems/crowd_internal.h"

using namespace crowd_detail;

namespace {

constexpr float kColumn = 0.25f;
constexpr float kRow = 0.75f;
constexpr float kOriginX = CROWD_X_MIN;
constexpr float kOriginZ = CROWD_Z_MIN;
constexpr int kColumns = 76;  // the scene bounds; anyone beyond is in an edge cell
constexpr int kRows = 12;
constexpr int kCells = kColumns * kRows;
constexpr int kPad = 4;  // a span's last four read past its end (masked)

constexpr float kVipExtra = 0.55f;
constexpr float kPushShare = 0.3f;

int column_of(float x) {
  float t = (x - kOriginX) / kColumn;
  if (!(t >= 1.0f)) return 0;
  if (t >= (float)(kColumns - 1)) return kColumns - 1;
  return (int)t;
}

int row_of(float z) {
  float t = (z - kOriginZ) / kRow;
  if (!(t >= 1.0f)) return 0;
  if (t >= (float)(kRows - 1)) return kRows - 1;
  return (int)t;
}

// One side (the VIPs or everyone else): its members sorted by cell, then by
// slot, as a range of the packed arrays.
struct Side {
  int begin, end;
  float max_radius;
  uint16_t cell_start[kCells + 1];  // packed index of each cell's first member
};

struct Packed {
  Side side[2];
  alignas(16) float x[GAME_PEOPLE_CAP + kPad];
  alignas(16) float z[GAME_PEOPLE_CAP + kPad];
  alignas(16) float r[GAME_PEOPLE_CAP + kPad];
  alignas(16) float push_x[GAME_PEOPLE_CAP + kPad];  // summed pushes
  alignas(16) float push_z[GAME_PEOPLE_CAP + kPad];
  int16_t slot[GAME_PEOPLE_CAP];
};

bool separation_member(const CrowdPeople& p, int i) {
  uint8_t ph = p.phase[i];
  return crowd_grounded(p, i) && (ph == PHASE_WANDER || ph == PHASE_STARTLED || ph == PHASE_KNOCKED ||
                                  ph == PHASE_THROWN || ph == PHASE_FLEEING);
}

// >>packing
void pack(const GameWorld* world, Packed* pk) {
  const CrowdPeople& p = world->people;
  static_assert(GAME_PEOPLE_CAP <= 0xffff, "packed indices are 16-bit");
  uint16_t cell[GAME_PEOPLE_CAP];
  uint8_t side_of[GAME_PEOPLE_CAP];
  uint16_t count[2][kCells];
  memset(count, 0, sizeof count);
  int members[2] = {0, 0};
  pk->side[0].max_radius = pk->side[1].max_radius = 0.0f;
  for (int i = 0; i < world->person_count; ++i) {
    side_of[i] = 2;
    if (!separation_member(p, i)) continue;
    int s = p.tier[i] == TIER_VIP ? 1 : 0;
    side_of[i] = (uint8_t)s;
    cell[i] = (uint16_t)(row_of(p.z[i]) * kColumns + column_of(p.x[i]));
    count[s][cell[i]] += 1;
    members[s] += 1;
  }
  int start = 0;
  for (int s = 0; s < 2; ++s) {
    Side& sd = pk->side[s];
    sd.begin = start;
    for (int c = 0; c < kCells; ++c) {
      sd.cell_start[c] = (uint16_t)start;
      start += count[s][c];
      count[s][c] = 0;
    }
    sd.cell_start[kCells] = (uint16_t)start;
    sd.end = start;
  }
  for (int i = 0; i < world->person_count; ++i) {
    int s = side_of[i];
    if (s > 1) continue;
    int k = pk->side[s].cell_start[cell[i]] + count[s][cell[i]]++;
    float r = 0.21f * p.size[i] * p.scale2[i] + (s == 1 ? kVipExtra : 0.0f);
    pk->slot[k] = (int16_t)i;
    pk->x[k] = p.x[i];
    pk->z[k] = p.z[i];
    pk->r[k] = r;
    pk->push_x[k] = pk->push_z[k] = 0.0f;
    if (r > pk->side[s].max_radius) pk->side[s].max_radius = r;
  }
  for (int k = start; k < start + kPad; ++k) pk->x[k] = pk->z[k] = pk->r[k] = pk->push_x[k] = pk->push_z[k] = 0.0f;
}

// >>pairs
// Member a against the members [k0, k1): the pushes on the members are added
// to their sums, the opposite pushes on a to (ax, az), four lanes each.
// Inlined into its callers: it runs a few thousand times a tick, mostly one
// or two rounds each.
__attribute__((always_inline)) inline void meet_span(Packed* pk, int a, int k0, int k1, __m128* ax, __m128* az) {
  const __m128 xa = _mm_set1_ps(pk->x[a]), za = _mm_set1_ps(pk->z[a]), ra = _mm_set1_ps(pk->r[a]);
  const __m128 share = _mm_set1_ps(kPushShare), tiny = _mm_set1_ps(1e-6f), one = _mm_set1_ps(1.0f);
  const __m128i lane = _mm_set_epi32(3, 2, 1, 0), end = _mm_set1_epi32(k1);
  for (int k = k0; k < k1; k += 4) {
    __m128 dx = _mm_sub_ps(_mm_loadu_ps(&pk->x[k]), xa);
    __m128 dz = _mm_sub_ps(_mm_loadu_ps(&pk->z[k]), za);
    __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
    __m128 rr = _mm_add_ps(ra, _mm_loadu_ps(&pk->r[k]));
    __m128 inside = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(k), lane), end));
    __m128 overlap = _mm_and_ps(inside, _mm_cmplt_ps(d2, _mm_mul_ps(rr, rr)));
    __m128 d = _mm_sqrt_ps(d2);
    // The unit vector from a to the member; (1, 0) for people on the same spot.
    __m128 apart = _mm_cmpgt_ps(d, tiny);
    __m128 inv = _mm_div_ps(one, _mm_or_ps(_mm_and_ps(apart, d), _mm_andnot_ps(apart, one)));
    __m128 ux = _mm_or_ps(_mm_and_ps(apart, _mm_mul_ps(dx, inv)), _mm_andnot_ps(apart, one));
    __m128 uz = _mm_and_ps(apart, _mm_mul_ps(dz, inv));
    // Lanes without an overlap add nothing (masked last, so that nothing
    // computed for them, however large, reaches a sum).
    __m128 push = _mm_mul_ps(share, _mm_sub_ps(rr, d));
    __m128 px = _mm_and_ps(overlap, _mm_mul_ps(ux, push));
    __m128 pz = _mm_and_ps(overlap, _mm_mul_ps(uz, push));
    _mm_storeu_ps(&pk->push_x[k], _mm_add_ps(_mm_loadu_ps(&pk->push_x[k]), px));
    _mm_storeu_ps(&pk->push_z[k], _mm_add_ps(_mm_loadu_ps(&pk->push_z[k]), pz));
    *ax = _mm_add_ps(*ax, px);
    *az = _mm_add_ps(*az, pz);
  }
}

// The pushes a met, taken off its own sum.
void settle(Packed* pk, int a, __m128 ax, __m128 az) {
  alignas(16) float lx[4], lz[4];
  _mm_store_ps(lx, ax);
  _mm_store_ps(lz, az);
  pk->push_x[a] -= (lx[0] + lx[1]) + (lx[2] + lx[3]);
  pk->push_z[a] -= (lz[0] + lz[1]) + (lz[2] + lz[3]);
}

// A reach a little longer than the sum of the radii, so that rounding never
// leaves a touching pair outside the spans.
float reach_of(float radius, float other_max) { return (radius + other_max) * 1.0001f + 1e-4f; }

// Each pair of one side once: a member meets the members after it in its own
// row and those of the rows below within its reach.
void meet_within(Packed* pk, const Side& sd) {
  for (int a = sd.begin; a < sd.end; ++a) {
    float reach = reach_of(pk->r[a], sd.max_radius);
    float x = pk->x[a], z = pk->z[a];
    int row = row_of(z), last_row = row_of(z + reach);
    int first_col = column_of(x - reach), last_col = column_of(x + reach);
    __m128 ax = _mm_setzero_ps(), az = _mm_setzero_ps();
    meet_span(pk, a, a + 1, sd.cell_start[row * kColumns + last_col + 1], &ax, &az);
    for (int gz = row + 1; gz <= last_row; ++gz) {
      meet_span(pk, a, sd.cell_start[gz * kColumns + first_col], sd.cell_start[gz * kColumns + last_col + 1], &ax,
                &az);
    }
    settle(pk, a, ax, az);
  }
}

// Every member of `from` meets the members of `to` within its reach.
void meet_across(Packed* pk, const Side& from, const Side& to) {
  for (int a = from.begin; a < from.end; ++a) {
    float reach = reach_of(pk->r[a], to.max_radius);
    float x = pk->x[a], z = pk->z[a];
    int first_row = row_of(z - reach), last_row = row_of(z + reach);
    int first_col = column_of(x - reach), last_col = column_of(x + reach);
    __m128 ax = _mm_setzero_ps(), az = _mm_setzero_ps();
    for (int gz = first_row; gz <= last_row; ++gz) {
      meet_span(pk, a, to.cell_start[gz * kColumns + first_col], to.cell_start[gz * kColumns + last_col + 1], &ax,
                &az);
    }
    settle(pk, a, ax, az);
  }
}

}  // namespace

namespace crowd_detail {

void crowd_separate(GameWorld* world) {
  Packed pk;
  pack(world, &pk);
  meet_within(&pk, pk.side[0]);
  meet_within(&pk, pk.side[1]);
  meet_across(&pk, pk.side[1], pk.side[0]);
  CrowdPeople& p = world->people;
  for (int k = 0; k < pk.side[1].end; ++k) {
    int i = pk.slot[k];
    p.x[i] = crowd_clampf(pk.x[k] + pk.push_x[k], world->x_min, world->x_max);
    p.z[i] = crowd_clampf(pk.z[k] + pk.push_z[k], world->z_min, world->z_max);
  }
}

}  // namespace crowd_detail
