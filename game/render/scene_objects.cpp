// The scene objects: built once as entities, placed every frame from the
// simulation's state, and offered to the draw lists while their switches
// allow. Nearly everything is the unit cube scaled and turned per entity.
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "engine/render/stores.h"
#include "game/render/people_render.h"
#include "game/render/scene.h"
#include "game/render/scene_motion.h"
#include "game/render/stain_decals.h"
#include "game/systems/abilities.h"
#include "game/systems/crowd.h"
#include "game/systems/track.h"
#include "game/systems/tram.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/systems/walker_pose.h"

namespace {

const float kPi = 3.14159265358979f;
const float kStampYaw = -2.792983f;
const float kShowcaseLeverX = -0.42f, kShowcaseLeverZ = 0.18f;

enum {
  RAIL_SEGMENTS = 56,
  BED_SEGMENTS = 48,
  SLEEPERS = 36,
  TRACK_PIECES = RAIL_SEGMENTS * 4 + BED_SEGMENTS + SLEEPERS,  // 308
  POLES = 8,
  WIRE_PIECES = POLES * 6,
  SPARKS = 96,
  BOX_PLACES = 64,
  FLASHES = 16,
  FRAGMENTS = 8,
  COIN_BURSTS = 24,
  COINS = 20,
  HANDS = 6,
  RING_DOTS = 26,
  BLADE_DOTS = 30,
  SHOWCASE_CAP = 48,
  SHOWCASE_PEOPLE = 6,
};

struct SceneObjects {
  bool built;
  // track
  qv_entity track[TRACK_PIECES];
  float track_color[TRACK_PIECES][3];
  DecalSurface track_surface[TRACK_PIECES];
  bool golden_was_on;
  // lever, tribune, barriers, stop sign
  qv_entity lever[5];
  qv_entity lever_stamp;
  qv_entity tribune[3];
  qv_entity tribune_stamp;
  qv_entity barrier_post[6], barrier_stamp[6], chain[8];
  qv_entity sign, clock, board;
  // overhead line
  qv_entity mast[POLES], arm[POLES];
  qv_entity wire[WIRE_PIECES], dropper[POLES];
  // indicators
  qv_entity arrow[9];
  int32_t arrow_count;
  qv_entity ring[RING_DOTS];
  bool ring_shown;
  bool ring_held;     // a drop left the ring under a pointer that has not moved since
  bool was_carrying;  // last frame's drag carried somebody
  qv_entity blade[4], blade_ring[BLADE_DOTS];
  bool blades_on;
  // boxes, fragments, sparks
  qv_entity box_body[BOX_PLACES], box_frame[BOX_PLACES];
  bool box_active[BOX_PLACES];
  float box_pos[BOX_PLACES][2];
  qv_entity fragment[FLASHES * FRAGMENTS];
  bool fragment_shown[FLASHES * FRAGMENTS];
  qv_entity spark[SPARKS];
  bool spark_shown[SPARKS];
  // hands and the cursor
  qv_entity hand_open[HANDS], hand_grip[HANDS], hand_stamp[HANDS];
  qv_entity cursor_open, cursor_grip, cursor_stamp;
  HandCursorState cursor;
  bool cursor_visible;
  // tram
  qv_entity tram_body, tram_under, tram_block[3];
  // showcase: the static model, its lever handles, tram, light bars and people
  qv_entity showcase[SHOWCASE_CAP];
  uint32_t showcase_count;
  qv_entity showcase_handle[2], showcase_tram, showcase_light[4], showcase_people[SHOWCASE_PEOPLE];
  float showcase_glow;
  int32_t tram_generation;  // 1-6
  // coins
  qv_entity coin[COIN_BURSTS * COINS];
  bool coin_live[COIN_BURSTS * COINS];
  // True once the coin has been sent to its resting place below the scene, so idle coins cost no
  // transform write.
  bool coin_parked[COIN_BURSTS * COINS];
};

SceneObjects g_obj;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

qv_entity cube(float r, float g, float b) { return scene_entity(MESH_CUBE, MAT_MESH, r, g, b); }

qv_entity stamp(float r, float g, float b) { return scene_entity(MESH_CUBE, MAT_SHADOW_STAMP, r, g, b); }

void place_stamp(qv_entity e, float x, float y, float z, float sx, float sy, float sz) {
  scene_place_yaw(e, x, y, z, kStampYaw, sx, sy, sz);
}

// The arguments are (x, z), so yaw 0 looks along +z and a tangent of (1, 0) gives pi/2. A piece's
// local z therefore runs along the track, which is why lengths go into sz.
float tangent_yaw(float theta) {
  float tx, tz;
  track_tangent(theta, &tx, &tz);
  return atan2f(tx, tz);
}

// Straight distance between two track points. It is a little shorter than the arc, so build_track
// stretches its pieces to close the joints.
float chord(float a, float b) {
  float ax, az, bx, bz;
  track_point(a, &ax, &az);
  track_point(b, &bx, &bz);
  return hypotf(bx - ax, bz - az);
}

// A track piece: a cube on the ellipse (offset along the outward normal),
// turned along the tangent; its upper face is kept for the decals.
void track_piece(int i, float theta, float offset, float y, float sx, float sy, float sz, const float color[3]) {
  float px, pz, nx, nz;
  track_point(theta, &px, &pz);
  motion_track_normal(theta, &nx, &nz);
  // A positive offset moves the piece outwards and a negative one inwards; rails use 0.33 and
  // -0.33, bed and sleepers 0.
  px += nx * offset;
  pz += nz * offset;
  float yaw = tangent_yaw(theta);
  g_obj.track[i] = cube(color[0], color[1], color[2]);
  memcpy(g_obj.track_color[i], color, sizeof(float) * 3);
  scene_place_yaw(g_obj.track[i], px, y, pz, yaw, sx, sy, sz);
  DecalSurface& s = g_obj.track_surface[i];
  // Half the piece's width and length as ground vectors: u follows local x, v follows local z. At
  // yaw 0 they are (sx/2, 0) and (0, sz/2). They must match the rotation scene_place_yaw applies,
  // or the decals would lie skewed against the cube.
  const float ux = cosf(yaw) * sx * 0.5f, uz = -sinf(yaw) * sx * 0.5f;
  const float vx = sinf(yaw) * sz * 0.5f, vz = cosf(yaw) * sz * 0.5f;
  // The centre sits on the upper face, half a height above the cube's middle: a bed piece at y
  // 0.008 with height 0.016 gets its surface at 0.016.
  s = {{px, y + sy * 0.5f, pz}, {ux, 0, uz}, {vx, 0, vz}, {0, 1, 0}, {}};
  // Corner signs in order round the rim, so the footprint is a proper outline and not a crossed
  // one.
  const float k[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int c = 0; c < 4; ++c) {
    s.footprint[c][0] = px + k[c][0] * ux + k[c][1] * vx;
    s.footprint[c][1] = pz + k[c][0] * uz + k[c][1] * vz;
  }
}

// Fills the track array without gaps: 0 to 47 bed, 48 to 83 sleepers, 84 to 307 rails with four
// pieces a segment. The index runs unchecked, so the loops must add up to TRACK_PIECES. The layers
// stack upwards: bed top at 0.016, sleeper top at 0.0555, rail top at 0.159.
void build_track() {
  int i = 0;
  const float web[3] = {0.24f, 0.23f, 0.22f}, head[3] = {0.62f, 0.61f, 0.59f};
  const float bed[3] = {0.75f, 0.74f, 0.72f}, sleeper[3] = {0.4f, 0.39f, 0.37f};
  for (int b = 0; b < BED_SEGMENTS; ++b) {
    float step = 2 * kPi / float(BED_SEGMENTS), t = (float(b) + 0.5f) * step;
    // The piece is centred on t and spans half a step each way. The extra tenth makes neighbours
    // overlap where the straight pieces meet at an angle.
    track_piece(i++, t, 0.0f, 0.008f, 0.95f, 0.016f, 1.1f * chord(t - step * 0.5f, t + step * 0.5f), bed);
  }
  for (int k = 0; k < SLEEPERS; ++k) {
    float t = (float(k) + 0.5f) * 2 * kPi / float(SLEEPERS);
    track_piece(i++, t, 0.0f, 0.028f, 0.92f, 0.055f, 0.095f, sleeper);
  }
  for (int d = 0; d < RAIL_SEGMENTS; ++d) {
    float step = 2 * kPi / float(RAIL_SEGMENTS), t = (float(d) + 0.5f) * step;
    // Measured on the centre line, while the outer rail lies 0.33 further out, where the same step
    // covers more ground. The 15 percent surplus is there for that and for the corners between
    // pieces.
    float len = 1.15f * chord(float(d) * step, float(d + 1) * step);
    for (float side : {0.33f, -0.33f}) {
      track_piece(i++, t, side, 0.075f, 0.07f, 0.15f, len, web);
      // The head is 0.012 high around 0.153, so it starts at 0.147, slightly inside the web that
      // ends at 0.15. The two never show a gap.
      track_piece(i++, t, side, 0.153f, 0.04f, 0.012f, len, head);
    }
  }
}

void build_props(const GameApp* app) {
  const float white[3] = {0.88f, 0.87f, 0.85f}, grey[3] = {0.55f, 0.54f, 0.52f}, dark[3] = {0.22f, 0.21f, 0.2f};
  // Same order as the stand and tribune mesh lists below, since one index picks both the mesh and
  // its tone.
  const float* tones[3] = {white, grey, dark};
  // Lever: three stand meshes and two handles, placed every frame.
  const uint8_t stands[3] = {MESH_LEVER_STAND_WHITE, MESH_LEVER_STAND_GRAY, MESH_LEVER_STAND_DARK};
  for (int i = 0; i < 3; ++i) g_obj.lever[i] = scene_entity(stands[i], MAT_PROP_LEVER, tones[i][0], tones[i][1], tones[i][2]);
  // Entries 3 and 4 are the parts that turn; place_lever relies on this split, with 0 to 2
  // standing still.
  g_obj.lever[3] = scene_entity(MESH_LEVER_HANDLE_WHITE, MAT_PROP_LEVER, 0.88f, 0.87f, 0.85f);
  g_obj.lever[4] = scene_entity(MESH_LEVER_HANDLE_DARK, MAT_PROP_LEVER, 0.15f, 0.14f, 0.14f);
  g_obj.lever_stamp = stamp(0.19f, 0.22f, 0.28f);
  // Tribune behind the mayor's spot.
  const uint8_t tribune[3] = {MESH_TRIBUNE_WHITE, MESH_TRIBUNE_GRAY, MESH_TRIBUNE_DARK};
  const float mx = CROWD_MAYOR_X, mz = CROWD_MAYOR_Z;
  for (int i = 0; i < 3; ++i) {
    g_obj.tribune[i] = scene_entity(tribune[i], MAT_PROP_TRIBUNE, tones[i][0], tones[i][1], tones[i][2]);
    const float s = 0.8076923f;
    scene_place(g_obj.tribune[i], mx, 0.14f, mz - 0.35f, nullptr, s, s, s);
  }
  g_obj.tribune_stamp = stamp(0.19f, 0.22f, 0.28f);
  // Laid just above the platform height of 0.14 and shifted from the tribune's centre along the
  // stamp's long side.
  place_stamp(g_obj.tribune_stamp, mx - 0.20328924f, 0.15f, mz - 0.35f + 0.073886245f, 0.861f, 0.014f, 0.357f);
  // Barriers and chains along the platform's edge.
  const float posts[6] = {2.25f, -2.25f, 3.65f, -3.65f, 5.05f, -5.05f};
  uint32_t n = 0;
  for (int i = 0; i < 6; ++i) {
    g_obj.barrier_post[i] = scene_entity(MESH_BARRIER_POST, MAT_PROP_BARRIER, 0.88f, 0.87f, 0.85f);
    scene_place(g_obj.barrier_post[i], posts[i], 0.14f, -5.3f, nullptr, 1, 1, 1);
    ++n;
    g_obj.barrier_stamp[i] = stamp(0.19f, 0.22f, 0.28f);
    place_stamp(g_obj.barrier_stamp[i], posts[i] - 0.058082644f, 0.15f + 0.013f * float(n), -5.2788897f, 0.246f,
                0.014f, 0.102f);
  }
  for (int a = 0; a < 4; ++a)
    for (int s = 0; s < 2; ++s) {
      qv_entity& e = g_obj.chain[a * 2 + s];
      e = scene_entity(MESH_CHAIN_SPAN, MAT_PROP_BARRIER, 0.15f, 0.14f, 0.14f);
      // Gives 0.85, 2.25, 3.65 and 5.05 for a = 0 to 3, mirrored for s = 1. The last three match
      // the x of the barrier posts, so the two lists have to be moved together.
      float x = (1.4f * float(a) + 0.85f) * (s ? -1.0f : 1.0f);
      scene_place(e, x, 0.14f, -5.3f, nullptr, 1, 1, 1);
    }
  // Stop sign with its clock on a backing board.
  g_obj.sign = scene_entity(MESH_QUAD, MAT_STOP_SIGN, 1, 1, 1);
  // The board is 0.02 deep around z -5.44, so its face lies at -5.45. Sign and clock hang 0.012
  // off that face, which keeps them from flickering against it.
  scene_place(g_obj.sign, -1.55f, 1.46f, -5.45f - 0.012f, nullptr, 0.42f, 0.42f, 0.035f);
  g_obj.clock = scene_entity(MESH_QUAD, MAT_STOP_CLOCK, 1, 1, 1);
  scene_place(g_obj.clock, -1.55f, 1.12f, -5.45f - 0.012f, nullptr, 0.3f, 0.3f, 0.035f);
  g_obj.board = cube(0.3f, 0.29f, 0.28f);
  scene_place(g_obj.board, -1.55f, 1.32f, -5.44f, nullptr, 0.54f, 0.86f, 0.02f);
  (void)app;
}

void build_overhead_line() {
  // Each row is x, z and the height of the pole's foot. The poles come in mirrored pairs, not in
  // order round the track, hence the sort further down.
  const float poles[POLES][3] = {{6.35f, 1.43f, 0},   {-6.35f, 1.43f, 0},  {4.49f, 3.2f, 0},    {-4.49f, 3.2f, 0},
                                 {6.35f, -2.63f, 0},  {-6.35f, -2.63f, 0}, {3.6f, -5.32f, 0.14f}, {-3.6f, -5.32f, 0.14f}};
  float angle[POLES];
  for (int p = 0; p < POLES; ++p) {
    const float x = poles[p][0], z = poles[p][1], base = poles[p][2];
    // Turns the pole's position into a track angle by undoing an ellipse with half axes 6 and 4
    // centred at z -0.6, with angle 0 towards +z. For the first pole that is atan2(1.058, 0.5075),
    // about 1.12. The constants must agree with track_point, or the arms would reach for the wrong
    // spot.
    angle[p] = atan2f(x / 6.0f, (z + 0.6f) / 4.0f);
    float px, pz;
    track_point(angle[p], &px, &pz);
    g_obj.mast[p] = scene_entity(MESH_POLE_MAST, MAT_PROP_POLE, 0.62f, 0.61f, 0.6f);
    scene_place(g_obj.mast[p], x, base, z, nullptr, 1, 1, 1);
    g_obj.arm[p] = scene_entity(MESH_POLE_ARM, MAT_PROP_POLE, 0.3f, 0.29f, 0.28f);
    // The half turn points the arm's local -z from the pole to the track point. Only z is
    // stretched, and a distance of 0.95 gives scale 1.
    scene_place_yaw(g_obj.arm[p], x, base, z, atan2f(px - x, pz - z) + kPi, 1, 1, hypotf(px - x, pz - z) / 0.95f);
    g_obj.dropper[p] = cube(0.3f, 0.29f, 0.28f);
    // Height and centre are chosen so that the lower end stays at 2.2, the height of the wire at
    // the poles, whatever the foot's height. With foot 0 it spans 2.2 to 2.233, with foot 0.14 it
    // spans 2.2 to 2.373.
    scene_place(g_obj.dropper[p], px, 2.2f + (base + 0.033f) * 0.5f, pz, nullptr, 0.03f, base + 0.033f, 0.03f);
  }
  // Wires between consecutive poles by angle, six sagging pieces a span.
  float sorted[POLES];
  // Sorted as a copy; an insertion sort is plenty for eight values. Only the angles are needed
  // from here on, so the link back to the pole is dropped.
  memcpy(sorted, angle, sizeof sorted);
  for (int i = 1; i < POLES; ++i)
    for (int j = i; j > 0 && sorted[j - 1] > sorted[j]; --j) {
      float t = sorted[j];
      sorted[j] = sorted[j - 1];
      sorted[j - 1] = t;
    }
  int w = 0;
  for (int j = 0; j < POLES; ++j) {
    // The last span runs from the largest angle back to the first. The added full turn keeps the
    // span positive and the wire going the short way round.
    float a0 = sorted[j], a1 = j + 1 < POLES ? sorted[j + 1] : sorted[0] + 2 * kPi;
    float span = a1 - a0, length = 0.0f;
    for (int k = 0; k < 6; ++k) length += chord(a0 + span * float(k) / 6.0f, a0 + span * float(k + 1) / 6.0f);
    // The sag grows with the span and is capped at 0.015, which is reached at a length of 2.5.
    float sag = fminf(0.015f, 0.006f * length);
    float pt[7][3];
    for (int k = 0; k <= 6; ++k) {
      float u = float(k) / 6.0f;
      track_point(a0 + span * u, &pt[k][0], &pt[k][2]);
      // The parabola 4u(1 - u) is 0 at both ends and 1 in the middle, so the wire meets each pole
      // at 2.2 and hangs lowest, by the full sag, at k = 3.
      pt[k][1] = 2.2f - 4.0f * sag * u * (1.0f - u);
    }
    for (int k = 0; k < 6; ++k) {
      float dx = pt[k + 1][0] - pt[k][0], dy = pt[k + 1][1] - pt[k][1], dz = pt[k + 1][2] - pt[k][2];
      float len = sqrtf(dx * dx + dy * dy + dz * dz);
      float yaw_q[4], pitch_q[4], q[4];
      motion_quat_yaw(atan2f(dx, dz), yaw_q);
      // A positive turn about x tips local +z downwards, so a rising piece needs a negative pitch.
      // The clamp is for rounding: a ratio just past 1 would make asinf return NaN and spoil the
      // transform.
      float pitch = -asinf(clampf(dy / len, -1, 1));
      pitch_q[0] = sinf(pitch * 0.5f), pitch_q[1] = 0, pitch_q[2] = 0, pitch_q[3] = cosf(pitch * 0.5f);
      // The pitch acts first, about the piece's own x axis, and the yaw then turns the tilted
      // piece. In the other order the tilt would be about the world's x axis and wrong for most
      // headings.
      motion_quat_mul(yaw_q, pitch_q, q);
      g_obj.wire[w] = cube(0.7f, 0.69f, 0.67f);
      // Centred between its two points and exactly as long as their distance, so the pieces meet
      // end to end.
      scene_place(g_obj.wire[w], (pt[k][0] + pt[k + 1][0]) * 0.5f, (pt[k][1] + pt[k + 1][1]) * 0.5f,
                  (pt[k][2] + pt[k + 1][2]) * 0.5f, q, 0.042f, 0.042f, len);
      ++w;
    }
  }
}

// All of these start hidden and get a transform once their place function first shows them. In the
// loops the assignment binds tighter than the comma, so scene_hide already sees the new entity.
void build_indicators() {
  for (qv_entity& e : g_obj.arrow) e = cube(0.16f, 0.15f, 0.14f), scene_hide(e);
  for (qv_entity& e : g_obj.ring) e = cube(0.3f, 0.29f, 0.28f), scene_hide(e);
  for (qv_entity& e : g_obj.blade) e = scene_entity(MESH_SAW_BLADE, MAT_MESH, 0.84f, 0.82f, 0.76f), scene_hide(e);
  for (qv_entity& e : g_obj.blade_ring) e = cube(0.34f, 0.33f, 0.32f), scene_hide(e);
}

// Everything that comes and goes is made here at its full count, so no entity is created or
// destroyed during play. Both tram forms are made as well: the modelled one and the three plain
// blocks.
void build_dynamic() {
  for (int i = 0; i < BOX_PLACES; ++i) {
    g_obj.box_body[i] = scene_entity(MESH_CRATE_BODY, MAT_MESH, 0.62f, 0.61f, 0.58f);
    g_obj.box_frame[i] = scene_entity(MESH_CRATE_FRAME, MAT_MESH, 0.36f, 0.35f, 0.34f);
    scene_hide(g_obj.box_body[i]);
    scene_hide(g_obj.box_frame[i]);
  }
  for (qv_entity& e : g_obj.fragment) e = cube(0.62f, 0.61f, 0.59f), scene_hide(e);
  for (qv_entity& e : g_obj.spark) e = cube(1.0f, 0.93f, 0.6f), scene_hide(e);
  for (int i = 0; i < HANDS; ++i) {
    g_obj.hand_open[i] = scene_entity(MESH_HAND_OPEN, MAT_MESH, 0.92f, 0.91f, 0.88f);
    g_obj.hand_grip[i] = scene_entity(MESH_HAND_GRIP, MAT_MESH, 0.92f, 0.91f, 0.88f);
    g_obj.hand_stamp[i] = stamp(0.12f, 0.115f, 0.105f);
    scene_hide(g_obj.hand_open[i]);
    scene_hide(g_obj.hand_grip[i]);
    scene_hide(g_obj.hand_stamp[i]);
  }
  g_obj.cursor_open = scene_entity(MESH_HAND_OPEN, MAT_MESH, 0.96f, 0.95f, 0.91f);
  g_obj.cursor_grip = scene_entity(MESH_HAND_GRIP, MAT_MESH, 0.96f, 0.95f, 0.91f);
  g_obj.cursor_stamp = stamp(0.12f, 0.115f, 0.105f);
  scene_hide(g_obj.cursor_open);
  scene_hide(g_obj.cursor_grip);
  scene_hide(g_obj.cursor_stamp);
  g_obj.tram_body = scene_entity(MESH_TRAM_BODY, MAT_TRAM, 1, 1, 1);
  g_obj.tram_under = scene_entity(MESH_TRAM_UNDER, MAT_TRAM, 1, 1, 1);
  for (qv_entity& e : g_obj.tram_block) e = cube(0.8f, 0.16f, 0.13f);
}

// Silently drops the cube once the showcase is full. As built it uses 33 of 48 entries, so there
// is room for 15 more before parts go missing.
void showcase_cube(float x, float y, float z, float sx, float sy, float sz, float r, float g, float b, float yaw = 0) {
  if (g_obj.showcase_count >= SHOWCASE_CAP) return;
  qv_entity e = cube(r, g, b);
  scene_place_yaw(e, x, y, z, yaw, sx, sy, sz);
  g_obj.showcase[g_obj.showcase_count++] = e;
}

// The tram-level showcase: a tabletop model at the origin with a miniature
// fork of track, a lever, corner posts with chains and a miniature tram.
void build_showcase() {
  g_obj.showcase_count = 0;
  showcase_cube(0, 0.025f, 0, 1.144f, 0.05f, 0.7488f, 0.17f, 0.16f, 0.15f);
  showcase_cube(0, 0.105f, 0, 1.1f, 0.14f, 0.72f, 0.7f, 0.67f, 0.6f);
  showcase_cube(0, 0.185f, 0, 1.122f, 0.03f, 0.7344f, 0.88f, 0.85f, 0.77f);
  showcase_cube(0, 0.125f, -0.366f, 1.02f, 0.13f, 0.018f, 0.21f, 0.2f, 0.19f);
  const float seg[3][4] = {{0.42f, 0, 0.1f, 0}, {0.1f, 0, -0.35f, 0.15f}, {0.1f, 0, -0.35f, -0.15f}};
  for (const auto& s : seg) {
    float dx = s[2] - s[0], dz = s[3] - s[1], len = hypotf(dx, dz), yaw = atan2f(dx, dz);
    float cx = (s[0] + s[2]) * 0.5f, cz = (s[1] + s[3]) * 0.5f;
    float px = cosf(yaw), pz = -sinf(yaw);  // across the segment
    showcase_cube(cx, 0.212f, cz, 0.12f, 0.01f, len, 0.52f, 0.5f, 0.46f, yaw);
    for (float o : {0.033f, -0.033f})
      showcase_cube(cx + px * o, 0.229f, cz + pz * o, 0.008f, 0.012f, len, 0.18f, 0.17f, 0.16f, yaw);
    for (float f : {0.20588f, 0.79412f})
      showcase_cube(s[0] + dx * f, 0.216f, s[1] + dz * f, 0.1f, 0.008f, 0.016f, 0.46f, 0.44f, 0.4f, yaw);
  }
  for (float x : {0.9f, -0.9f})
    for (float z : {0.62f, -0.62f}) {
      if (g_obj.showcase_count >= SHOWCASE_CAP) break;
      qv_entity e = scene_entity(MESH_BARRIER_POST, MAT_PROP_BARRIER, 0.88f, 0.87f, 0.85f);
      scene_place(e, x, 0.0f, z, nullptr, 0.52f, 0.52f, 0.52f);
      g_obj.showcase[g_obj.showcase_count++] = e;
    }
  showcase_cube(0, 0.26f, 0.62f, 1.8f, 0.012f, 0.012f, 0.15f, 0.14f, 0.14f);
  showcase_cube(0, 0.26f, -0.62f, 1.8f, 0.012f, 0.012f, 0.15f, 0.14f, 0.14f);
  showcase_cube(0.9f, 0.26f, 0, 0.012f, 0.012f, 1.24f, 0.15f, 0.14f, 0.14f);
  showcase_cube(-0.9f, 0.26f, 0, 0.012f, 0.012f, 1.24f, 0.15f, 0.14f, 0.14f);
  // Miniature lever (its handle rolls with the glow) and tram.
  const uint8_t lever[5] = {MESH_LEVER_STAND_WHITE, MESH_LEVER_STAND_GRAY, MESH_LEVER_STAND_DARK,
                            MESH_LEVER_HANDLE_WHITE, MESH_LEVER_HANDLE_DARK};
  const float tone[5][3] = {{0.88f, 0.87f, 0.85f}, {0.55f, 0.54f, 0.52f}, {0.22f, 0.21f, 0.2f},
                            {0.88f, 0.87f, 0.85f}, {0.15f, 0.14f, 0.14f}};
  for (int i = 0; i < 3 && g_obj.showcase_count < SHOWCASE_CAP; ++i) {
    qv_entity e = scene_entity(lever[i], MAT_PROP_LEVER, tone[i][0], tone[i][1], tone[i][2]);
    const float s = 0.115f;
    scene_place(e, kShowcaseLeverX, 0.2f, kShowcaseLeverZ, nullptr, s, s, s);
    g_obj.showcase[g_obj.showcase_count++] = e;
  }
  for (int i = 0; i < 2; ++i)
    g_obj.showcase_handle[i] = scene_entity(lever[3 + i], MAT_PROP_LEVER, tone[3 + i][0], tone[3 + i][1], tone[3 + i][2]);
  g_obj.showcase_tram = scene_entity(MESH_TRAM_BODY, MAT_MESH, 0.8f, 0.16f, 0.13f);
  for (qv_entity& e : g_obj.showcase_light) e = cube(0.78f, 0.8f, 0.8f), scene_hide(e);
  for (qv_entity& e : g_obj.showcase_people) e = people_render_figure_entity();
}

// The showcase's glow: while the tram ladder is open to the player and its
// next level is affordable, a pulse between 0.35 and 1; otherwise 0.
float showcase_glow(const GameApp* app) {
  if (!app->sim.snapshot.onboarding_done || !upgrade_can_buy(UPGRADE_TROLLEY_TRACK)) return 0.0f;
  return 0.35f + 0.65f * (0.5f + 0.5f * sinf(2.2f * app->world.clock));
}

// The six miniature people: tied across the fork's branches like the
// choice's five and one while the showcase rests; walking round the table
// top, bobbing, while it glows.
void place_showcase_people(float glow, float t) {
  const float s = 0.073f;
  for (int i = 0; i < SHOWCASE_PEOPLE; ++i) {
    WalkerPose pose;
    float x, y, z, yaw;
    if (glow > 0.0f) {
      float a = 0.55f * t + float(i) * 2.0f * kPi / float(SHOWCASE_PEOPLE);
      float gait = 7.0f * t + 1.3f * float(i);
      walker_pose_build(PHASE_WANDER, gait, 0.0f, 1.0f, 0, nullptr, &pose);
      x = 0.5f * sinf(a), z = 0.3f * cosf(a);
      y = 0.2f + 0.005f * fabsf(sinf(gait));
      yaw = atan2f(0.5f * cosf(a), -0.3f * sinf(a));
    } else {
      // Five on branch A (towards +z), one on branch B.
      walker_pose_build(PHASE_TIED, 0.65f * float(i), 0.0f, 1.0f, 0, nullptr, &pose);
      const float bx = -0.35f - 0.1f, bz = i < 5 ? 0.15f : -0.15f;  // from the fork point (0.1, 0)
      float f = i < 5 ? 0.22f + 0.17f * float(i) : 0.62f;
      x = 0.1f + bx * f, z = bz * f;
      y = 0.222f;
      yaw = atan2f(bx, bz) + kPi * 0.5f;
    }
    people_render_write_row(PEOPLE_ROW_SHOWCASE + uint32_t(i), pose.m);
    qv_entity e = g_obj.showcase_people[i];
    scene_place_yaw(e, x, y, z, yaw, s, s, s);
    qv_drawable_set_color(e, 1.0f, 1.0f, 1.0f, float(PEOPLE_ROW_SHOWCASE + i));
  }
}

void place_showcase(const GameApp* app) {
  const float glow = showcase_glow(app);
  g_obj.showcase_glow = glow;
  float q[4];
  motion_quat_roll(-(0.82f + 0.1f * glow), q);
  const float hs = 0.115f;
  for (qv_entity e : g_obj.showcase_handle) scene_place(e, kShowcaseLeverX, 0.2f + 0.72f * hs, kShowcaseLeverZ, q, hs, hs, hs);
  const float ts = 0.075f * (1.0f + 0.04f * glow);
  scene_place_yaw(g_obj.showcase_tram, 0.3f, 0.22f, 0.0f, kPi * 0.5f, ts, ts, ts);
  if (glow > 0.0f) {
    // Lit from within: brighter than the table top they edge.
    const float k = 1.5f * (0.66f + 0.28f * glow);
    for (qv_entity e : g_obj.showcase_light) qv_drawable_set_color(e, 0.78f * k, 0.8f * k, 0.8f * k, 1.0f);
    scene_place(g_obj.showcase_light[0], 0, 0.235f, 0.36f, nullptr, 1.1f, 0.03f, 0.04f);
    scene_place(g_obj.showcase_light[1], 0, 0.235f, -0.36f, nullptr, 1.1f, 0.03f, 0.04f);
    scene_place(g_obj.showcase_light[2], 0.55f, 0.235f, 0, nullptr, 0.04f, 0.03f, 0.72f);
    scene_place(g_obj.showcase_light[3], -0.55f, 0.235f, 0, nullptr, 0.04f, 0.03f, 0.72f);
  }
  if (people_render_ready()) place_showcase_people(glow, app->world.clock);
}

// Coins begin parked: far below the ground and at scale 0. Marking them so here spares place_coins
// a first round of pointless writes.
void build_coins() {
  for (int i = 0; i < COIN_BURSTS * COINS; ++i) {
    g_obj.coin[i] = scene_entity(MESH_QUAD, MAT_COIN, 1, 1, 1);
    scene_place(g_obj.coin[i], 0, -20, 0, nullptr, 0, 0, 0);
    g_obj.coin_parked[i] = true;
  }
}

// >>per frame
void place_lever(const GameWorld* w) {
  const float lx = TRAM_LEVER_X, lz = TRAM_LEVER_Z;
  for (int i = 0; i < 3; ++i) scene_place(g_obj.lever[i], lx, 0.14f, lz, nullptr, 1, 1, 1);
  float q[4];
  // The two handles share one rotation about the pivot at 0.86; the angle's sign is flipped for
  // the scene.
  motion_quat_roll(-w->lever_angle, q);
  for (int i = 3; i < 5; ++i) scene_place(g_obj.lever[i], lx, 0.86f, lz, q, 1, 1, 1);
  place_stamp(g_obj.lever_stamp, lx - 0.18392836f, 0.15f, lz + 0.06684946f, 0.779f, 0.014f, 0.323f);
}

// Whether a pointer moved during the frame.
bool pointer_moved(const GameInput* input) {
  if (!input) return false;
  for (const GameInputPointer& p : input->pointer)
    if (p.active && (p.dx != 0.0f || p.dy != 0.0f)) return true;
  return false;
}

void place_ring(const GameApp* app, const GameInput* input, bool on_scene) {
  const GameWorld* w = &app->world;
  // After a drop the ring waits for the pointer to move: left where the
  // people were let go (or where a finger lifted), it read as a mark on the
  // rails rather than the reach of the next grab.
  const bool carrying = w->drag.active && w->drag.count > 0;
  if (carrying || pointer_moved(input)) g_obj.ring_held = false;
  if (g_obj.was_carrying && !carrying) g_obj.ring_held = true;  // the release frame may move too
  g_obj.was_carrying = carrying;
  g_obj.ring_shown = on_scene && w->feature[WORLD_FEATURE_SCENE_INPUT] && !g_obj.ring_held;
  if (!g_obj.ring_shown) return;
  const float r = 0.88f * w->tuning.drag_reach, dz = render_ground_compensation(app->view.elevation_deg);
  for (int k = 0; k < RING_DOTS; ++k) {
    float a = float(k) * 2 * kPi / float(RING_DOTS);
    float x = w->pointer_x + r * sinf(a), z = w->pointer_z + r * cosf(a) - dz;
    scene_place_yaw(g_obj.ring[k], x, 0.17f, z, a + kPi * 0.5f, 0.11f, 0.035f, 0.55f * 2 * kPi / float(RING_DOTS) * r);
  }
}

void place_blades(const GameApp* app) {
  const GameWorld* w = &app->world;
  const float b = w->blades_glow, rho = app->sim.snapshot.blade_radius;
  g_obj.blades_on = w->feature[WORLD_FEATURE_SCENE_INPUT] && blades_shown(b, rho);
  if (!g_obj.blades_on) return;
  const float t = w->clock, dz = render_ground_compensation(app->view.elevation_deg);
  for (int k = 0; k < 4; ++k) {
    // The four blades stay a quarter turn apart while circling the tram at 1.7 radians per unit of
    // clock time. Their own spin is much faster and offset by 0.37 each, so they do not turn in
    // step.
    float a = 1.7f * t + float(k) * kPi * 0.5f;
    scene_place_yaw(g_obj.blade[k], w->tram_pos_x + rho * sinf(a), 0.46f, w->tram_pos_z + rho * cosf(a),
                    13.5f * t + 0.37f * float(k), 1.48f * b, 1.48f * b, 1.48f * b);
  }
  for (int k = 0; k < BLADE_DOTS; ++k) {
    // The dotted circle marks the blades' radius on the ground. Unlike the blades it stands still
    // round the tram and takes the camera shift dz.
    float a = float(k) * 2 * kPi / float(BLADE_DOTS);
    scene_place_yaw(g_obj.blade_ring[k], w->tram_pos_x + rho * sinf(a), 0.17f, w->tram_pos_z + rho * cosf(a) - dz,
                    a + kPi * 0.5f, 0.075f * b, 0.03f, 0.42f * 2 * kPi / float(BLADE_DOTS) * rho * b);
  }
}

void place_golden(const GameWorld* w) {
  const float g = w->golden_glow;
  // Also runs once after the glow has ended, writing the tint for glow 0. Without that pass the
  // track would keep the last golden colour. After it the loop is skipped until the next glow.
  if (g > 0.0f || g_obj.golden_was_on) {
    for (int i = 0; i < TRACK_PIECES; ++i) {
      float c[4];
      track_golden_tint(g_obj.track_color[i], g > 0.0f ? g : 0.0f, c);
      qv_drawable_set_color(g_obj.track[i], c[0], c[1], c[2], 1.0f);
    }
  }
  g_obj.golden_was_on = g > 0.0f;
}

void place_sparks(const GameWorld* w) {
  // Cleared first, so that both the early return and skipped sparks leave nothing behind for the
  // draw list.
  memset(g_obj.spark_shown, 0, sizeof g_obj.spark_shown);
  if (!w->feature[WORLD_FEATURE_SCENE_INPUT] || !(w->golden_glow > 0.0f)) return;
  for (int i = 0; i < SPARKS; ++i) {
    GoldenSpark s;
    if (!abilities_golden_spark(i, w->clock, w->golden_glow, &s)) continue;
    float px, pz, nx, nz;
    track_point(s.angle, &px, &pz);
    motion_track_normal(s.angle, &nx, &nz);
    scene_place_yaw(g_obj.spark[i], px + nx * s.offset, s.height, pz + nz * s.offset, s.spin, s.size, s.size, s.size);
    // The colour cools or warms with heat: (1, 0.93, 0.6) at 0 and (1, 0.72, 0.24) at 1.
    qv_drawable_set_color(g_obj.spark[i], 1.0f, 0.93f - 0.21f * s.heat, 0.6f - 0.36f * s.heat, 1.0f);
    g_obj.spark_shown[i] = true;
  }
}

// A box keeps its place (its slot) for its whole life, whatever opens
// around it.
void place_boxes(const GameWorld* w) {
  const WorldBoxVisual* at_place[BOX_PLACES] = {};
  int32_t n = w->box_count < 0 ? 0 : (w->box_count > GAME_BOX_CAP ? GAME_BOX_CAP : w->box_count);
  for (int32_t i = 0; i < n; ++i)
    if (w->box[i].slot >= 0 && w->box[i].slot < BOX_PLACES) at_place[w->box[i].slot] = &w->box[i];
  for (int p = 0; p < BOX_PLACES; ++p) {
    if (!at_place[p]) {
      if (g_obj.box_active[p]) scene_hide(g_obj.box_body[p]), scene_hide(g_obj.box_frame[p]);
      g_obj.box_active[p] = false;
      continue;
    }
    float x = at_place[p]->x, z = at_place[p]->z;
    if (g_obj.box_active[p] && g_obj.box_pos[p][0] == x && g_obj.box_pos[p][1] == z) continue;
    g_obj.box_active[p] = true;
    g_obj.box_pos[p][0] = x, g_obj.box_pos[p][1] = z;
    float yaw = float((433 * p) % 1024) * 2 * kPi / 1024.0f;
    scene_place_yaw(g_obj.box_body[p], x, 0.23f, z, yaw, 0.46f, 0.46f, 0.46f);
    scene_place_yaw(g_obj.box_frame[p], x, 0.23f, z, yaw, 0.46f, 0.46f, 0.46f);
  }
}

void place_fragments(const GameSim* sim) {
  for (int f = 0; f < FLASHES; ++f) {
    const ImpactFlash& fl = sim->flashes.flash[f];
    for (int j = 0; j < FRAGMENTS; ++j) {
      int i = f * FRAGMENTS + j;
      ImpactFragment frag;
      // Preset so that an idle flash counts as invisible without calling impact_fragment.
      frag.visible = false;
      if (fl.active) impact_fragment(fl.id, fl.kind, fl.x, fl.z, fl.age, j, &frag);
      g_obj.fragment_shown[i] = frag.visible;
      if (!frag.visible) continue;
      scene_place_yaw(g_obj.fragment[i], frag.position[0], frag.position[1], frag.position[2], frag.yaw, frag.scale,
                      frag.scale, frag.scale);
      qv_drawable_set_color(g_obj.fragment[i], frag.color[0], frag.color[1], frag.color[2], 1.0f);
    }
  }
}

void place_arrow(const GameApp* app) {
  const GameWorld* w = &app->world;
  // Zero is the hidden state: with no drag, nobody gathered or scene input off, the list function
  // finds no pieces to add. A layout may return at most nine, the size of both p and the arrow
  // array.
  g_obj.arrow_count = 0;
  if (!w->drag.active || w->drag.count < 1 || !w->feature[WORLD_FEATURE_SCENE_INPUT]) return;
  ArrowPiece p[9];
  g_obj.arrow_count = drag_arrow_layout(w->pointer_x, w->pointer_z, p);
  const float dz = render_ground_compensation(app->view.elevation_deg);
  for (int i = 0; i < g_obj.arrow_count; ++i)
    scene_place_yaw(g_obj.arrow[i], p[i].x, 0.17f, p[i].z - dz, p[i].yaw, p[i].scale[0], p[i].scale[1], p[i].scale[2]);
}

void place_hands(const GameWorld* w) {
  for (int i = 0; i < HANDS; ++i) {
    const WorldHandVisual& h = w->hand[i];
    float q[4];
    motion_quat_euler(h.angle_x, h.angle_y, h.angle_z, q);
    // Model 2 is the gripping hand, anything else the open one. The model not in use gets scale 0,
    // and scene_objects_list_hands reads that scale to decide what to draw.
    float so = h.shown && h.model != 2 ? h.scale : 0.0f, sg = h.shown && h.model == 2 ? h.scale : 0.0f;
    scene_place(g_obj.hand_open[i], h.x, h.y, h.z, q, so, so, so);
    scene_place(g_obj.hand_grip[i], h.x, h.y, h.z, q, sg, sg, sg);
    float qs = h.shown ? 1.15f * h.scale : 0.0f;
    // The offset grows with the hand's scale so the stamp keeps its place under it. The tiny step
    // per hand keeps the stamps of overlapping hands off one plane.
    place_stamp(g_obj.hand_stamp[i], h.x - 0.1936088f * qs, 0.0103f + 0.00002f * float(i), h.z + 0.07036786f * qs,
                0.82f * qs, 0.014f, 0.34f * qs);
  }
}

void place_cursor(const GameWorld* w, bool on_scene, float dt) {
  // The grip while anyone is carried, the boss included.
  const int32_t kind = (w->drag.active && w->drag.count > 0) || w->boss_drag || w->boss.dragged ? 2 : 1;
  hand_cursor_step(&g_obj.cursor, on_scene, w->pointer_x, w->pointer_z, kind, dt);
  g_obj.cursor_visible = on_scene;
  const HandCursorState& s = g_obj.cursor;
  const float y = 1.7f + s.lift + s.bob;
  float qo[4], qg[4];
  motion_quat_euler(-0.6109f + s.tilt_z, 0.0f, s.tilt_x, qo);
  motion_quat_euler(-0.2618f + s.tilt_z, 0.6109f, s.tilt_x, qg);
  float size = 1.35f * (0.94f + 0.12f * fabsf(s.grip - 0.5f));
  float so = on_scene && s.grip < 0.5f ? size : 0.0f, sg = on_scene && s.grip >= 0.5f ? size : 0.0f;
  scene_place(g_obj.cursor_open, s.x, y, s.z, qo, so, so, so);
  scene_place(g_obj.cursor_grip, s.x, y, s.z, qg, sg, sg, sg);
  float v = on_scene ? 1.1f : 0.0f;
  place_stamp(g_obj.cursor_stamp, s.x - 0.1936088f * v, 0.0104f, s.z + 0.07036786f * v, 0.82f * v, 0.014f, 0.34f * v);
}

void place_tram(const GameWorld* w) {
  // The city's tram and the showcase's model are the generation bought.
  g_obj.tram_generation = upgrade_trolley_generation_now() + 1;
  scene_entity_set_mesh(g_obj.tram_body, scene_tram_body_mesh(g_obj.tram_generation));
  scene_entity_set_mesh(g_obj.showcase_tram, scene_tram_body_mesh(g_obj.tram_generation));
  const float x = w->tram_pos_x, z = w->tram_pos_z, psi = w->tram_heading;
  scene_place_yaw(g_obj.tram_under, x, 0.14f, z, psi, 0.9f, 0.9f, 0.9f);
  TramPose pose;
  float v = w->tram_running ? tram_speed(w) : 0.0f;
  tram_body_pose(w->clock, v, w->tram_angle, w->tram_dir_x, w->tram_dir_z, &pose);
  float qy[4], ql[4], qp[4], t[4], q[4];
  motion_quat_yaw(psi, qy);
  ql[0] = 0, ql[1] = 0, ql[2] = sinf(pose.lean * 0.5f), ql[3] = cosf(pose.lean * 0.5f);  // long axis: local z
  qp[0] = sinf(pose.pitch * 0.5f), qp[1] = 0, qp[2] = 0, qp[3] = cosf(pose.pitch * 0.5f);  // cross axis: local x
  motion_quat_mul(qy, ql, t);
  motion_quat_mul(t, qp, q);
  scene_place(g_obj.tram_body, x, pose.body_y, z, q, 0.9f, 0.9f, 0.9f);
  scene_place_yaw(g_obj.tram_block[0], x, 0.22f, z, psi, 0.95f, 0.28f, 2.3f);
  scene_place_yaw(g_obj.tram_block[1], x, 0.75f, z, psi, 0.88f, 0.75f, 2.15f);
  scene_place_yaw(g_obj.tram_block[2], x, 1.18f, z, psi, 0.96f, 0.12f, 2.3f);
}

void place_coins(const GameSim* sim) {
  for (int b = 0; b < COIN_BURSTS; ++b) {
    const CoinBurst& burst = sim->bursts.burst[b];
    // Limits a burst to the entities reserved for it. With zero or fewer coins no k passes the
    // test below, and the whole row is parked.
    int n = burst.coins < COINS ? burst.coins : COINS;
    for (int k = 0; k < COINS; ++k) {
      int i = b * COINS + k;
      CoinPose c;
      bool live = burst.active && k < n;
      if (live) {
        coin_burst_out(burst.id, burst.x, burst.z, burst.age, k, n, &c);
        // A coin can finish before its burst does, so each one is judged separately.
        live = !c.finished;
      }
      g_obj.coin_live[i] = live;
      if (!live) {
        // Written only on the change from live to idle. Scale 0 and depth -20 keep it out of sight
        // even if something still drew it.
        if (!g_obj.coin_parked[i]) scene_place(g_obj.coin[i], 0, -20, 0, nullptr, 0, 0, 0);
        g_obj.coin_parked[i] = true;
        continue;
      }
      float q[4];
      motion_quat_roll(c.roll, q);
      scene_place(g_obj.coin[i], c.position[0], c.position[1], c.position[2], q, c.scale, c.scale, c.scale);
      qv_drawable_set_alpha(g_obj.coin[i], c.alpha);
      g_obj.coin_parked[i] = false;
    }
  }
}

}  // namespace

// Must run before scene_objects_build_late: the memset drops all handles and also clears built, so
// placing and listing do nothing until the late half is done.
void scene_objects_build_early(const GameApp* app) {
  memset(&g_obj, 0, sizeof g_obj);
  build_track();
  build_props(app);
  build_overhead_line();
}

void scene_objects_build_late(void) {
  build_indicators();
  build_dynamic();
  build_showcase();
  build_coins();
  // Set last, as the signal that every entity handle above is valid.
  g_obj.built = true;
}

void scene_objects_place(GameApp* app, const GameInput* input, bool on_scene, float dt) {
  if (!g_obj.built) return;
  const GameWorld* w = &app->world;
  place_lever(w);
  scene_border_update(w);
  place_ring(app, input, on_scene);
  place_blades(app);
  place_golden(w);
  place_sparks(w);
  place_boxes(w);
  place_fragments(&app->sim);
  place_arrow(app);
  place_hands(w);
  place_cursor(w, on_scene, dt);
  place_tram(w);
  place_showcase(app);
  place_coins(&app->sim);
}

void scene_objects_list_early(const GameApp* app, SceneDrawList* list) {
  if (!g_obj.built) return;
  const GameWorld* w = &app->world;
  const bool sw3 = w->feature[WORLD_FEATURE_SCENE_INPUT], sw4 = w->feature[WORLD_FEATURE_STOP];
  if (sw3)
    for (qv_entity e : g_obj.track) scene_list_add(list, e);
  for (int i = 0; i < g_obj.arrow_count; ++i) scene_list_add(list, g_obj.arrow[i]);
  if (g_obj.ring_shown)
    for (qv_entity e : g_obj.ring) scene_list_add(list, e);
  if (g_obj.blades_on) {
    for (qv_entity e : g_obj.blade_ring) scene_list_add(list, e);
    for (qv_entity e : g_obj.blade) scene_list_add(list, e);
  }
  if (sw3) {
    bool crates = scene_mesh_value(MESH_CRATE_BODY) && scene_mesh_value(MESH_CRATE_FRAME);
    for (int p = 0; p < BOX_PLACES; ++p) {
      if (!g_obj.box_active[p]) continue;
      g_scene.entity_mesh[qv_entity_index(g_obj.box_body[p])] = crates ? MESH_CRATE_BODY : MESH_CUBE;
      scene_list_add(list, g_obj.box_body[p]);
    }
    if (crates)
      for (int p = 0; p < BOX_PLACES; ++p)
        if (g_obj.box_active[p]) scene_list_add(list, g_obj.box_frame[p]);
  }
  for (int i = 0; i < FLASHES * FRAGMENTS; ++i)
    if (g_obj.fragment_shown[i]) scene_list_add(list, g_obj.fragment[i]);
  for (int i = 0; i < SPARKS; ++i)
    if (g_obj.spark_shown[i]) scene_list_add(list, g_obj.spark[i]);
  if (sw3) {
    for (qv_entity e : g_obj.wire) scene_list_add(list, e);
    for (qv_entity e : g_obj.dropper) scene_list_add(list, e);
  }
  if (sw4 && scene_mesh_value(MESH_QUAD)) {
    scene_list_add(list, g_obj.board);
    scene_list_add(list, g_obj.sign);
    scene_list_add(list, g_obj.clock);
  }
  for (uint32_t i = 0; i < g_obj.showcase_count; ++i) scene_list_add(list, g_obj.showcase[i]);
  for (qv_entity e : g_obj.showcase_handle) scene_list_add(list, e);
  scene_list_add(list, g_obj.showcase_tram);
  if (g_obj.showcase_glow > 0.0f)
    for (qv_entity e : g_obj.showcase_light) scene_list_add(list, e);
  if (people_render_ready())
    for (qv_entity e : g_obj.showcase_people)
      people_render_add_figure(list->items, &list->count, list->cap, e, PEOPLE_MAT_SKIN_PEOPLE_V3,
                               PEOPLE_MESH_BODY_STANDARD);
  if (sw4)
    for (qv_entity e : g_obj.lever) scene_list_add(list, e);
  if (w->running)
    for (qv_entity e : g_obj.tribune) scene_list_add(list, e);
  if (sw4) {
    for (qv_entity e : g_obj.barrier_post) scene_list_add(list, e);
    for (qv_entity e : g_obj.chain) scene_list_add(list, e);
  }
  for (qv_entity e : g_obj.mast) scene_list_add(list, e);
  for (qv_entity e : g_obj.arm) scene_list_add(list, e);
}

void scene_objects_list_hands(SceneDrawList* list) {
  if (!g_obj.built) return;
  for (int i = 0; i < HANDS; ++i) {
    // Only the shown model: the other has scale 0.
    if (qv_transform_scale(g_obj.hand_open[i])[0] > 0.0f) scene_list_add(list, g_obj.hand_open[i]);
    if (qv_transform_scale(g_obj.hand_grip[i])[0] > 0.0f) scene_list_add(list, g_obj.hand_grip[i]);
  }
  if (g_obj.cursor_visible) scene_list_add(list, g_obj.cursor.grip >= 0.5f ? g_obj.cursor_grip : g_obj.cursor_open);
}

void scene_objects_list_tram(const GameApp* app, SceneDrawList* list) {
  if (!g_obj.built || !app->world.feature[WORLD_FEATURE_TRAM]) return;
  // Chooses between the modelled tram and the three blocks. place_tram moves both, so the switch
  // can flip at any time without a stale pose.
  if (app->world.feature[WORLD_FEATURE_SPARE]) {
    scene_list_add(list, g_obj.tram_body);
    scene_list_add(list, g_obj.tram_under);
  } else {
    for (qv_entity e : g_obj.tram_block) scene_list_add(list, e);
  }
}

void scene_objects_list_coins(SceneDrawList* list) {
  if (!g_obj.built) return;
  for (int i = 0; i < COIN_BURSTS * COINS; ++i)
    if (g_obj.coin_live[i]) scene_list_add(list, g_obj.coin[i]);
}

// Each stamp follows the condition of the object it belongs to, so no shadow stays behind when the
// object is not drawn.
void scene_objects_list_stamps(const GameApp* app, SceneDrawList* list, const SceneCamera* camera) {
  if (!g_obj.built) return;
  const GameWorld* w = &app->world;
  if (w->feature[WORLD_FEATURE_STOP]) scene_list_add_blended(list, g_obj.lever_stamp, camera);
  if (w->running) scene_list_add_blended(list, g_obj.tribune_stamp, camera);
  if (w->feature[WORLD_FEATURE_STOP])
    for (qv_entity e : g_obj.barrier_stamp) scene_list_add_blended(list, e, camera);
  for (int i = 0; i < HANDS; ++i)
    if (w->hand[i].shown) scene_list_add_blended(list, g_obj.hand_stamp[i], camera);
  if (g_obj.cursor_visible) scene_list_add_blended(list, g_obj.cursor_stamp, camera);
}

// Repeats the tram choice of scene_objects_list_tram but leaves out the underside. Hands and
// cursor come in through the shared function, so they cast only while they are drawn.
void scene_objects_list_casters(const GameApp* app, SceneDrawList* list) {
  if (!g_obj.built) return;
  const GameWorld* w = &app->world;
  if (w->feature[WORLD_FEATURE_TRAM]) {
    if (w->feature[WORLD_FEATURE_SPARE])
      scene_list_add(list, g_obj.tram_body);
    else
      for (qv_entity e : g_obj.tram_block) scene_list_add(list, e);
  }
  if (w->feature[WORLD_FEATURE_SCENE_INPUT])
    for (qv_entity e : g_obj.track) scene_list_add(list, e);
  scene_objects_list_hands(list);
}

// Hands out the static array itself, not a copy. The pointer is set even before the build, so
// callers must go by the count, which is then 0.
uint32_t scene_track_surfaces(const DecalSurface** out) {
  *out = g_obj.track_surface;
  return g_obj.built ? TRACK_PIECES : 0;
}

bool scene_objects_ring_shown(void) { return g_obj.ring_shown; }
bool scene_objects_cursor_shown(void) { return g_obj.cursor_visible; }

int32_t scene_tram_generation(void) { return g_obj.tram_generation >= 1 ? g_obj.tram_generation : 1; }

qv_entity scene_objects_box_body(uint32_t place) { return place < BOX_PLACES ? g_obj.box_body[place] : 0; }

qv_entity scene_objects_showcase_person(uint32_t i) { return i < SHOWCASE_PEOPLE ? g_obj.showcase_people[i] : 0; }
