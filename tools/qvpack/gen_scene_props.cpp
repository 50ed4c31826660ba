// The tram, the stop-platform props, the overhead line's masts and arms,
// crates, the saw blade, the two automatic-hand poses, the textured quad and
// the unit cube. Each mesh is modelled around the origin the game places it
// at (see the notes per mesh); props that the game tints per entity
// (lever, tribune, barriers, poles, hands) are white so the entity colour
// shows. The tram reads its colours from the palette texture: its uv picks a
// palette cell and its vertex alpha marks paint (1), metal (0.5) or glass (0).
#include <math.h>

#include <initializer_list>
#include <string.h>

#include "tools/qvpack/mesh_builder.h"
#include "tools/qvpack/scene_meshes.h"

namespace {

const float kPi = 3.14159265358979f;

typedef void (*build_fn)(qvpack_mesh_builder* b);

// >>tram (long axis +Z, wheels on y = 0.02; placed at y 0.14, scale 0.9)
void tram_cell(qvpack_mesh_builder* b, int cell, float klass) {
  b->fixed_uv = true;
  b->uv_fixed[0] = (float(cell) + 0.5f) / float(QVPACK_TRAM_PALETTE_CELLS);
  b->uv_fixed[1] = 0.5f;
  qvpack_mb_color(b, 1, 1, 1, klass);
}

// Plan outline of the body, inset by `in`: straight sides and two rounded
// ends (five points each), star-shaped around the centre.
int tram_outline(float in, float out[][2]) {
  const float hw = 0.52f - in, hl = 1.3f - in, bulge = 0.3f;
  int n = 0;
  for (int end = 0; end < 2; ++end) {
    for (int k = 0; k <= 4; ++k) {
      float t = kPi * (float(end) + float(k) / 4.0f);
      float zc = end ? -(hl - bulge) : (hl - bulge);
      out[n][0] = hw * cosf(t);
      out[n][1] = zc + bulge * sinf(t);
      ++n;
    }
  }
  return n;
}

// The six generations (mk1 ... mk6) share the body and its red; each adds
// to the one before it something seen from the city's camera and the
// ladder's: livery stripes, a lantern roof, a pantograph for the pole,
// twin lamps and a light bar, brass lines and a cream roof for the last.
struct TramLook {
  bool skirt_stripe;  // a cream stripe along the lower panel
  bool vents;         // two roof vents instead of the long roof box
  bool lantern;       // a raised lantern roof with its own windows
  bool pantograph;    // a folding pantograph instead of the trolley pole
  bool equipment;     // a long equipment box on the roof
  bool twin_lamps;    // two headlamps at each end instead of one
  bool light_bar;     // a wide lamp board and a lower lamp strip at each end
  bool brass;         // brass lines above and below the window band
  int roof_cell;      // the roof's palette cell
};

const TramLook kTramLooks[QVPACK_TRAM_GENERATIONS] = {
    {false, false, false, false, false, false, false, false, QVPACK_TRAM_METAL},  // mk1: the classic
    {true, true, false, false, false, false, false, false, QVPACK_TRAM_METAL},    // mk2
    {true, false, true, false, false, true, false, false, QVPACK_TRAM_METAL},     // mk3
    {true, false, true, true, true, true, false, false, QVPACK_TRAM_METAL},       // mk4
    {true, false, false, true, true, true, true, true, QVPACK_TRAM_DARK},         // mk5
    {true, false, true, true, false, true, true, true, QVPACK_TRAM_CREAM},        // mk6
};

// A band round the body between heights y0 and y1, standing `proud` out of
// the panel it lies on (kBandProud clears the door panels, so the band
// runs unbroken over them).
const float kBandProud = 0.016f;
void tram_band(qvpack_mesh_builder* b, int cell, float y0, float y1, float proud) {
  float band[10][2];
  int n = tram_outline(-proud, band);
  tram_cell(b, cell, 1.0f);
  qvpack_mb_prism(b, band, n, y0, y1, false);
}

// A single-arm pantograph folded over the roof, its bow at the wire's
// height over the centre line where the pole's head would be.
void tram_pantograph(qvpack_mesh_builder* b) {
  tram_cell(b, QVPACK_TRAM_DARK, 0.5f);
  qvpack_mb_box(b, 0.0f, 1.23f, -0.25f, 0.24f, 0.03f, 0.2f);  // base frame
  for (float x : {0.2f, -0.2f}) qvpack_mb_box(b, x, 1.28f, -0.25f, 0.03f, 0.03f, 0.03f);  // insulators
  for (float x : {0.1f, -0.1f}) {
    const float foot[3] = {x, 1.3f, -0.4f}, knee[3] = {x * 0.6f, 1.82f, 0.2f}, head[3] = {0.0f, 2.22f, 0.35f};
    qvpack_mb_beam(b, foot, knee, 0.018f);
    qvpack_mb_beam(b, knee, head, 0.015f);
  }
  qvpack_mb_box(b, 0.0f, 2.25f, 0.35f, 0.34f, 0.02f, 0.035f);  // the bow on the wire
  for (float x : {0.34f, -0.34f}) qvpack_mb_box(b, x, 2.22f, 0.35f, 0.02f, 0.03f, 0.035f);  // its horns
}

void tram_generation_body(qvpack_mesh_builder* b, int generation) {
  const TramLook& look = kTramLooks[generation < 1 ? 0 : generation > QVPACK_TRAM_GENERATIONS ? QVPACK_TRAM_GENERATIONS - 1 : generation - 1];
  float plan[10][2], inset[10][2];
  int n = tram_outline(0.0f, plan);
  tram_outline(0.035f, inset);
  // Skirt and lower panel (red), belt line (cream), window band (glass with
  // red pillars), letter board (cream), roof, roof box.
  tram_cell(b, QVPACK_TRAM_DARK, 0.5f);
  qvpack_mb_prism(b, inset, n, 0.26f, 0.34f);
  tram_cell(b, QVPACK_TRAM_RED, 1.0f);
  qvpack_mb_prism(b, plan, n, 0.34f, 0.66f);
  tram_cell(b, QVPACK_TRAM_CREAM, 1.0f);
  qvpack_mb_prism(b, plan, n, 0.66f, 0.72f, false);
  tram_cell(b, QVPACK_TRAM_GLASS, 0.0f);
  qvpack_mb_prism(b, inset, n, 0.72f, 1.02f, false);
  tram_cell(b, QVPACK_TRAM_RED, 1.0f);
  for (int i = 0; i < n; ++i) {  // pillars at the outline's corners
    float x = plan[i][0] * 0.985f, z = plan[i][1] * 0.985f;
    qvpack_mb_box(b, x, 0.87f, z, 0.035f, 0.15f, 0.035f);
  }
  for (int side = -1; side <= 1; side += 2)
    for (int k = -2; k <= 2; ++k) qvpack_mb_box(b, 0.505f * float(side), 0.87f, 0.36f * float(k), 0.025f, 0.15f, 0.03f);
  tram_cell(b, QVPACK_TRAM_CREAM, 1.0f);
  qvpack_mb_prism(b, plan, n, 1.02f, 1.14f, false);
  tram_cell(b, look.roof_cell, look.roof_cell == QVPACK_TRAM_CREAM ? 1.0f : 0.5f);
  float roof[10][2];
  tram_outline(0.06f, roof);
  qvpack_mb_prism(b, roof, n, 1.14f, 1.2f, false);
  if (look.skirt_stripe) tram_band(b, QVPACK_TRAM_CREAM, 0.42f, 0.47f, kBandProud);
  if (look.brass) {
    tram_band(b, QVPACK_TRAM_BRASS, 0.63f, 0.65f, kBandProud);
    tram_band(b, QVPACK_TRAM_BRASS, 1.06f, 1.08f, kBandProud);
  }
  if (look.lantern) {
    // The lantern: a cream box along the roof with a strip of small windows.
    tram_cell(b, QVPACK_TRAM_CREAM, 1.0f);
    qvpack_mb_box(b, 0.0f, 1.26f, 0.0f, 0.24f, 0.06f, 0.86f, 0.02f);
    tram_cell(b, QVPACK_TRAM_GLASS, 0.0f);
    for (float x : {0.245f, -0.245f})
      for (int k = -3; k <= 3; ++k) qvpack_mb_box(b, x, 1.26f, 0.24f * float(k), 0.006f, 0.03f, 0.08f);
  } else if (look.vents) {
    // Two roof vents fore and aft instead of the one long box.
    tram_cell(b, QVPACK_TRAM_CREAM, 1.0f);
    for (float z : {0.5f, -0.5f}) qvpack_mb_box(b, 0.0f, 1.25f, z, 0.26f, 0.05f, 0.3f, 0.03f);
  } else if (!look.equipment) {
    tram_cell(b, QVPACK_TRAM_CREAM, 1.0f);
    qvpack_mb_box(b, 0.0f, 1.25f, 0.0f, 0.3f, 0.05f, 0.8f, 0.03f);  // roof box
  }
  if (look.brass && look.lantern) {
    // The lantern's brass edge.
    tram_cell(b, QVPACK_TRAM_BRASS, 1.0f);
    for (float x : {0.25f, -0.25f}) qvpack_mb_box(b, x, 1.325f, 0.0f, 0.012f, 0.008f, 0.86f);
  }
  if (look.equipment) {
    // A long equipment fairing along the roof.
    tram_cell(b, QVPACK_TRAM_DARK, 0.5f);
    qvpack_mb_box(b, 0.0f, 1.27f, look.lantern ? 0.98f : 0.1f, 0.3f, 0.07f, look.lantern ? 0.2f : 0.9f, 0.02f);
  }
  // Doors (darker panels on both sides), headlamps, lamp boards, bumpers.
  tram_cell(b, QVPACK_TRAM_RED, 1.0f);
  for (int side = -1; side <= 1; side += 2)
    for (float z : {0.62f, -0.62f}) qvpack_mb_box(b, 0.522f * float(side), 0.5f, z, 0.01f, 0.16f, 0.17f);
  tram_cell(b, QVPACK_TRAM_LAMP, 0.5f);
  for (float s : {1.0f, -1.0f}) {
    if (look.twin_lamps) {
      for (float x : {0.27f, -0.27f}) qvpack_mb_box(b, x, 0.53f, s * 1.25f, 0.06f, 0.05f, 0.035f);
    } else {
      qvpack_mb_box(b, 0.0f, 0.55f, s * 1.3f, 0.07f, 0.05f, 0.03f);
    }
    qvpack_mb_box(b, 0.0f, 1.08f, s * 1.26f, look.light_bar ? 0.34f : 0.2f, 0.04f, 0.02f);
    if (look.light_bar) qvpack_mb_box(b, 0.0f, 0.38f, s * 1.29f, 0.3f, 0.025f, 0.025f);
  }
  tram_cell(b, QVPACK_TRAM_BLACK, 0.5f);
  for (float s : {1.0f, -1.0f}) qvpack_mb_box(b, 0.0f, 0.3f, s * 1.3f, 0.36f, 0.035f, 0.04f);
  if (look.pantograph) {
    tram_pantograph(b);
  } else {
    // The trolley pole to the overhead line (top near y 2.29: the wire).
    tram_cell(b, QVPACK_TRAM_DARK, 0.5f);
    qvpack_mb_box(b, 0.0f, 1.33f, -0.3f, 0.09f, 0.04f, 0.12f);
    const float a[3] = {0.0f, 1.36f, -0.3f}, c[3] = {0.0f, 2.24f, 0.35f};
    qvpack_mb_beam(b, a, c, 0.018f);
    qvpack_mb_box(b, 0.0f, 2.26f, 0.35f, 0.05f, 0.025f, 0.05f);
  }
  b->fixed_uv = false;
}

void tram_body(qvpack_mesh_builder* b) { tram_generation_body(b, 1); }
void tram_body_mk2(qvpack_mesh_builder* b) { tram_generation_body(b, 2); }
void tram_body_mk3(qvpack_mesh_builder* b) { tram_generation_body(b, 3); }
void tram_body_mk4(qvpack_mesh_builder* b) { tram_generation_body(b, 4); }
void tram_body_mk5(qvpack_mesh_builder* b) { tram_generation_body(b, 5); }
void tram_body_mk6(qvpack_mesh_builder* b) { tram_generation_body(b, 6); }

void tram_undercarriage(qvpack_mesh_builder* b) {
  tram_cell(b, QVPACK_TRAM_DARK, 0.5f);
  qvpack_mb_box(b, 0.0f, 0.22f, 0.0f, 0.44f, 0.05f, 1.05f);  // chassis
  for (float zb : {0.7f, -0.7f}) {
    qvpack_mb_box(b, 0.0f, 0.14f, zb, 0.36f, 0.05f, 0.3f, 0.02f);  // bogie frame
    tram_cell(b, QVPACK_TRAM_BLACK, 0.5f);
    for (float s : {0.33f, -0.33f})
      for (float dz : {0.18f, -0.18f}) {
        qvpack_mb_frame(b, s, 0.12f, zb + dz, kPi * 0.5f);
        qvpack_mb_cylinder_z(b, 0.1f, -0.03f, 0.03f, 10);
        qvpack_mb_frame(b, 0, 0, 0);
      }
    tram_cell(b, QVPACK_TRAM_DARK, 0.5f);
  }
  tram_cell(b, QVPACK_TRAM_METAL, 0.5f);  // life guards at both ends
  for (float s : {1.0f, -1.0f}) qvpack_mb_box(b, 0.0f, 0.08f, s * 1.12f, 0.3f, 0.04f, 0.02f);
  b->fixed_uv = false;
}

// >>lever (stand on y = 0 at the lever spot; the handle pivots at y 0.72)
void lever_stand_white(qvpack_mesh_builder* b) {
  qvpack_mb_box(b, 0.0f, 0.36f, 0.0f, 0.15f, 0.3f, 0.11f, 0.03f);  // column
  qvpack_mb_box(b, 0.0f, 0.68f, 0.0f, 0.19f, 0.03f, 0.14f, 0.02f);  // head plate
}
void lever_stand_gray(qvpack_mesh_builder* b) {
  qvpack_mb_box(b, 0.0f, 0.04f, 0.0f, 0.3f, 0.04f, 0.22f, 0.02f, true);  // base plate
  qvpack_mb_box(b, 0.0f, 0.1f, 0.0f, 0.21f, 0.03f, 0.16f);
  for (float s : {1.0f, -1.0f}) qvpack_mb_box(b, s * 0.16f, 0.76f, 0.0f, 0.025f, 0.08f, 0.08f);  // cheeks
}
void lever_stand_dark(qvpack_mesh_builder* b) {
  qvpack_mb_frame(b, 0.0f, 0.72f, 0.0f);
  qvpack_mb_cylinder_z(b, 0.06f, -0.1f, 0.1f, 10);  // pivot hub (along z)
  qvpack_mb_frame(b, 0, 0, 0);
  qvpack_mb_box(b, 0.0f, 0.42f, -0.112f, 0.07f, 0.16f, 0.006f);  // gauge window
  for (float x : {-0.22f, 0.22f})
    for (float z : {-0.15f, 0.15f}) qvpack_mb_box(b, x, 0.09f, z, 0.02f, 0.01f, 0.02f);  // bolts
}
// Handle: rolled about z; the rod points up from the pivot.
void lever_handle_white(qvpack_mesh_builder* b) {
  float prof[9][2];
  for (int i = 0; i <= 8; ++i) {
    float a = kPi * float(i) / 8.0f;
    prof[i][0] = 0.085f * sinf(a);
    prof[i][1] = 0.56f - 0.085f * cosf(a);
  }
  qvpack_mb_frame(b, 0, 0, 0);
  qvpack_mb_lathe(b, prof, 9, 10);
}
void lever_handle_dark(qvpack_mesh_builder* b) {
  qvpack_mb_box(b, 0.0f, 0.25f, 0.0f, 0.022f, 0.25f, 0.022f);
  qvpack_mb_box(b, 0.0f, 0.05f, 0.0f, 0.05f, 0.05f, 0.05f);
  qvpack_mb_box(b, 0.0f, 0.46f, 0.0f, 0.035f, 0.02f, 0.035f);
}

// >>tribune (a lectern on a low dais, facing -Z; placed on y 0.14)
void tribune_white(qvpack_mesh_builder* b) {
  const float prof[4][2] = {{-0.16f, 0.12f}, {-0.2f, 1.02f}, {0.14f, 1.1f}, {0.16f, 0.12f}};
  qvpack_mb_extrude_x(b, prof, 4, -0.36f, 0.36f);
}
void tribune_gray(qvpack_mesh_builder* b) {
  qvpack_mb_box(b, 0.0f, 0.06f, 0.25f, 0.62f, 0.06f, 0.5f, 0.02f, true);  // dais
  qvpack_mb_box(b, 0.0f, 0.5f, -0.205f, 0.26f, 0.2f, 0.01f);  // front panel
}
void tribune_dark(qvpack_mesh_builder* b) {
  qvpack_mb_box(b, 0.0f, 1.1f, -0.03f, 0.4f, 0.025f, 0.2f);  // desk edge
  const float a[3] = {0.1f, 1.12f, 0.0f}, c[3] = {0.05f, 1.32f, -0.12f};
  qvpack_mb_beam(b, a, c, 0.012f);  // microphone
  qvpack_mb_box(b, 0.05f, 1.33f, -0.13f, 0.025f, 0.025f, 0.025f);
  qvpack_mb_box(b, 0.0f, 0.6f, -0.218f, 0.09f, 0.09f, 0.005f);  // emblem
}

// >>barriers (posts on y 0.14; chain span +-0.7 about its post, draped)
void barrier_post(qvpack_mesh_builder* b) {
  const float prof[8][2] = {{0.0f, 0.0f},  {0.08f, 0.0f}, {0.08f, 0.04f}, {0.05f, 0.06f},
                            {0.045f, 0.5f}, {0.06f, 0.52f}, {0.05f, 0.58f}, {0.0f, 0.6f}};
  qvpack_mb_lathe(b, prof, 8, 8);
}
void chain_span(qvpack_mesh_builder* b) {
  const int links = 12;
  for (int i = 0; i < links; ++i) {
    float u0 = float(i) / float(links), u1 = float(i + 1) / float(links);
    float x0 = -0.7f + 1.4f * u0, x1 = -0.7f + 1.4f * u1;
    // high at the centre (the post), low between posts
    float y0 = 0.5f - 0.16f * (1.0f - cosf(2 * kPi * (u0 - 0.5f))) * 0.5f;
    float y1 = 0.5f - 0.16f * (1.0f - cosf(2 * kPi * (u1 - 0.5f))) * 0.5f;
    const float a[3] = {x0, y0, 0.0f}, c[3] = {x1, y1, 0.0f};
    qvpack_mb_beam(b, a, c, 0.012f);
  }
}

// >>overhead line (mast on the ground, the arm reaching along -Z 0.95)
void catenary_mast(qvpack_mesh_builder* b) {
  const float prof[9][2] = {{0.0f, 0.0f},   {0.11f, 0.0f},  {0.11f, 0.06f}, {0.07f, 0.1f},  {0.055f, 2.3f},
                            {0.07f, 2.32f}, {0.07f, 2.38f}, {0.04f, 2.44f}, {0.0f, 2.5f}};
  qvpack_mb_lathe(b, prof, 9, 8);
}
void catenary_arm(qvpack_mesh_builder* b) {
  qvpack_mb_box(b, 0.0f, 2.26f, -0.5f, 0.03f, 0.03f, 0.48f);
  const float a[3] = {0.0f, 1.86f, -0.03f}, c[3] = {0.0f, 2.24f, -0.62f};
  qvpack_mb_beam(b, a, c, 0.016f);
  qvpack_mb_box(b, 0.0f, 2.26f, 0.0f, 0.07f, 0.06f, 0.07f);   // clamp on the mast
  qvpack_mb_box(b, 0.0f, 2.2f, -0.93f, 0.025f, 0.05f, 0.025f);       // insulator
}

// >>crates (unit-ish crate centred on the origin; scale 0.46)
void crate_body(qvpack_mesh_builder* b) { qvpack_mb_box(b, 0, 0, 0, 0.47f, 0.47f, 0.47f, 0.02f); }
void crate_frame(qvpack_mesh_builder* b) {
  const float h = 0.5f, t = 0.06f;
  for (int a = 0; a < 3; ++a)
    for (int s1 = -1; s1 <= 1; s1 += 2)
      for (int s2 = -1; s2 <= 1; s2 += 2) {
        float c[3], hs[3];
        int u = (a + 1) % 3, v = (a + 2) % 3;
        c[a] = 0, hs[a] = h;
        c[u] = float(s1) * (h - t), hs[u] = t;
        c[v] = float(s2) * (h - t), hs[v] = t;
        qvpack_mb_box(b, c[0], c[1], c[2], hs[0], hs[1], hs[2]);
      }
  // diagonal planks on the four sides
  for (int side = 0; side < 4; ++side) {
    float yaw = kPi * 0.5f * float(side);
    qvpack_mb_frame(b, 0, 0, 0, yaw);
    const float a[3] = {-h + t, -h + t, -h - 0.005f}, c[3] = {h - t, h - t, -h - 0.005f};
    qvpack_mb_beam(b, a, c, 0.035f);
  }
  qvpack_mb_frame(b, 0, 0, 0);
}

// >>saw blade (flat, spinning about Y; radius about 0.3)
void saw_blade(qvpack_mesh_builder* b) {
  const int teeth = 18;
  float star[36][2];
  for (int i = 0; i < teeth * 2; ++i) {
    float a = 2 * kPi * float(i) / float(teeth * 2);
    float r = (i % 2) ? 0.25f : 0.31f;
    float a2 = a + ((i % 2) ? 0.05f : 0.0f);
    star[i][0] = r * sinf(a2);
    star[i][1] = r * cosf(a2);
  }
  qvpack_mb_prism(b, star, teeth * 2, -0.012f, 0.012f);
  const float hub[6][2] = {{0.0f, 0.0f}, {0.07f, 0.0f}, {0.07f, 0.03f}, {0.05f, 0.045f}, {0.02f, 0.05f}, {0.0f, 0.05f}};
  qvpack_mb_frame(b, 0, -0.025f, 0);
  qvpack_mb_lathe(b, hub, 6, 8);
  qvpack_mb_frame(b, 0, 0, 0);
}

// >>hands (mitten hands, fingers towards +Z, back of the hand up; the hand's
// origin is the middle of the palm)
void hand_common(qvpack_mesh_builder* b) {
  qvpack_mb_box(b, 0.0f, 0.0f, 0.0f, 0.1f, 0.035f, 0.1f, 0.025f);       // palm
  qvpack_mb_box(b, 0.0f, 0.0f, -0.15f, 0.075f, 0.04f, 0.06f, 0.02f);    // cuff
  qvpack_mb_box(b, 0.0f, 0.005f, -0.2f, 0.082f, 0.045f, 0.012f);
}
void hand_open(qvpack_mesh_builder* b) {
  hand_common(b);
  for (int f = 0; f < 4; ++f) {
    float x = -0.075f + 0.05f * float(f);
    float len = (f == 1 || f == 2) ? 0.085f : 0.07f;
    qvpack_mb_box(b, x, 0.0f, 0.1f + len, 0.022f, 0.024f, len);
  }
  qvpack_mb_frame(b, 0.11f, -0.005f, 0.01f, 0.7f);
  qvpack_mb_box(b, 0.0f, 0.0f, 0.06f, 0.024f, 0.024f, 0.065f);  // thumb
  qvpack_mb_frame(b, 0, 0, 0);
}
void hand_grip(qvpack_mesh_builder* b) {
  hand_common(b);
  for (int f = 0; f < 4; ++f) {
    float x = -0.075f + 0.05f * float(f);
    qvpack_mb_box(b, x, -0.01f, 0.135f, 0.022f, 0.028f, 0.04f);   // knuckle
    qvpack_mb_box(b, x, -0.07f, 0.15f, 0.022f, 0.045f, 0.025f);   // curled down
    qvpack_mb_box(b, x, -0.105f, 0.11f, 0.022f, 0.022f, 0.035f);   // tips under the palm
  }
  qvpack_mb_frame(b, 0.1f, -0.04f, 0.04f, -0.5f);
  qvpack_mb_box(b, 0.0f, 0.0f, 0.03f, 0.026f, 0.026f, 0.06f);
  qvpack_mb_frame(b, 0, 0, 0);
}

// >>quads and cube
// A unit quad in the XY plane facing -Z (the camera's side), uv (0,0) at
// the top-left; ground decals turn it flat in their vertex shader.
void stop_sign_quad(qvpack_mesh_builder* b) {
  const float q[4][3] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
  const float out[3] = {0, 0, -1};
  uint32_t base = b->vertex_count;
  qvpack_mb_poly(b, q, 4, out);
  // uv from the corner positions: u grows towards -X (the viewer's right).
  for (uint32_t i = 0; i < 4; ++i) {
    float x = b->position[(base + i) * 3], y = b->position[(base + i) * 3 + 1];
    b->uv[(base + i) * 2] = 0.5f - x;
    b->uv[(base + i) * 2 + 1] = 0.5f - y;
  }
}
void unit_cube(qvpack_mesh_builder* b) { qvpack_mb_box(b, 0, 0, 0, 0.5f, 0.5f, 0.5f); }

struct PropMesh {
  const char* name;
  build_fn build;
};

const PropMesh kProps[] = {
    {"tram_classic_v2_body", tram_body},
    {"tram_classic_v2_undercarriage", tram_undercarriage},
    {"tram_classic_v2_body_mk2", tram_body_mk2},
    {"tram_classic_v2_body_mk3", tram_body_mk3},
    {"tram_classic_v2_body_mk4", tram_body_mk4},
    {"tram_classic_v2_body_mk5", tram_body_mk5},
    {"tram_classic_v2_body_mk6", tram_body_mk6},
    {"lever_stand_white", lever_stand_white},
    {"lever_stand_gray", lever_stand_gray},
    {"lever_stand_dark", lever_stand_dark},
    {"lever_handle_white", lever_handle_white},
    {"lever_handle_dark", lever_handle_dark},
    {"tribune_white", tribune_white},
    {"tribune_gray", tribune_gray},
    {"tribune_dark", tribune_dark},
    {"barrier_post_white", barrier_post},
    {"chain_span_dark", chain_span},
    {"catenary_pole_mast_gray", catenary_mast},
    {"catenary_pole_arm_dark", catenary_arm},
    {"crate_body", crate_body},
    {"crate_frame", crate_frame},
    {"saw_blade_dark", saw_blade},
    {"auto_hand_open_v001", hand_open},
    {"auto_hand_grip_v001", hand_grip},
    {"stop_sign_quad", stop_sign_quad},
    {"cube", unit_cube},
};

}  // namespace

bool qvpack_gen_prop_mesh(const char* name, qvpack_gen_mesh* out) {
  for (const PropMesh& p : kProps) {
    if (strcmp(p.name, name) != 0) continue;
    qvpack_mesh_builder b;
    qvpack_mb_init(&b);
    p.build(&b);
    qvpack_mb_finish(&b, out);
    return true;
  }
  return false;
}

bool qvpack_gen_scene_mesh(const char* name, qvpack_gen_mesh* out) {
  return qvpack_gen_city_piece(name, out) || qvpack_gen_prop_mesh(name, out);
}

const char* qvpack_prop_mesh_name(uint32_t i) { return i < sizeof kProps / sizeof kProps[0] ? kProps[i].name : nullptr; }
