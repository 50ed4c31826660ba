// The city block's pieces, modelled in world space (the game places each at
// the origin): a row of houses behind the plaza, two side houses, the low
// garden walls at the front corners and the plaza paving. One description of
// the houses feeds every piece; a piece keeps only its own kind of part
// (walls of one house group, glass, roofs, stone trim, joinery, metal, doors,
// accents), so the pieces fit together exactly.
//
// The camera looks along +Z from above, so facades face -Z; screen right is
// world -X. The plaza's ground is y = 0.
#include <math.h>

#include <initializer_list>
#include <string.h>

#include "tools/qvpack/mesh_builder.h"
#include "tools/qvpack/scene_meshes.h"

namespace {

enum Part : uint8_t {
  kWalls,
  kGlass,
  kFanlight,
  kRoofs,
  kStone,
  kJoinery,
  kMetal,
  kDoor,
  kInterior,
  kAccent,
  kPaving,
};

enum Group : uint8_t { kHero, kRearLeft, kRearRight, kSideLeft, kSideRight, kNear };

struct Rgb {
  float r, g, b;
};

struct House {
  Group group;
  float x0, x1;   // along the street (x0 < x1)
  float zf, zb;   // front face (towards the plaza) and back
  int floors;
  float floor_h;
  int windows;    // window columns
  int door;       // column of the door on the ground floor, -1 none
  bool shop;      // ground floor shop windows with an awning
  uint8_t roof;   // 0 pitched, 1 mansard with dormers, 2 flat with parapet
  Rgb plaster;
  Rgb roof_color;
  Rgb joinery;
  Rgb awning;
};

const Rgb kStoneColor = {0.72f, 0.70f, 0.66f};
const Rgb kGlassColor = {0.30f, 0.35f, 0.39f};
const Rgb kDoorColor = {0.43f, 0.30f, 0.20f};
const Rgb kMetalColor = {0.17f, 0.17f, 0.18f};
const Rgb kCurtain = {0.86f, 0.82f, 0.72f};

// Facades face -Z at zf. Left of the screen is +X.
const House kHouses[] = {
    {kHero, -3.3f, 3.3f, 5.4f, 8.6f, 3, 1.15f, 5, 2, false, 1, {0.89f, 0.85f, 0.77f}, {0.34f, 0.36f, 0.40f},
     {0.91f, 0.90f, 0.86f}, {0, 0, 0}},
    {kRearLeft, 3.3f, 7.5f, 5.6f, 8.6f, 3, 1.0f, 3, 0, true, 0, {0.82f, 0.73f, 0.58f}, {0.60f, 0.41f, 0.33f},
     {0.25f, 0.33f, 0.28f}, {0.48f, 0.55f, 0.46f}},
    {kRearLeft, 7.5f, 12.6f, 5.5f, 8.6f, 2, 1.1f, 4, 3, false, 0, {0.73f, 0.75f, 0.69f}, {0.36f, 0.37f, 0.40f},
     {0.91f, 0.90f, 0.86f}, {0, 0, 0}},
    {kRearRight, -7.7f, -3.3f, 5.6f, 8.6f, 3, 1.0f, 3, 2, true, 2, {0.80f, 0.68f, 0.63f}, {0.40f, 0.39f, 0.40f},
     {0.91f, 0.90f, 0.86f}, {0.62f, 0.33f, 0.28f}},
    {kRearRight, -12.6f, -7.7f, 5.5f, 8.6f, 2, 1.15f, 4, 0, false, 0, {0.70f, 0.73f, 0.76f}, {0.58f, 0.40f, 0.32f},
     {0.25f, 0.33f, 0.28f}, {0, 0, 0}},
    {kSideLeft, 9.9f, 13.4f, 0.2f, 5.5f, 2, 1.05f, 2, 0, true, 0, {0.79f, 0.72f, 0.62f}, {0.37f, 0.38f, 0.41f},
     {0.91f, 0.90f, 0.86f}, {0.44f, 0.48f, 0.56f}},
    {kSideRight, -13.4f, -9.9f, 0.2f, 5.5f, 2, 1.05f, 2, 1, false, 0, {0.75f, 0.71f, 0.67f}, {0.60f, 0.42f, 0.34f},
     {0.25f, 0.33f, 0.28f}, {0, 0, 0}},
};

struct Ctx {
  qvpack_mesh_builder* b;
  Part part;
  int group;  // -1: every house
};

bool want(const Ctx& c, Part p, Group g) { return c.part == p && (c.group < 0 || c.group == int(g)); }

void paint(Ctx& c, Rgb k, float shade = 1.0f) { qvpack_mb_color(c.b, k.r * shade, k.g * shade, k.b * shade); }

// An axis-aligned box from its min and max corners.
void box(Ctx& c, float x0, float y0, float z0, float x1, float y1, float z1, float bevel = 0.0f) {
  qvpack_mb_box(c.b, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f,
                (z1 - z0) * 0.5f, bevel, y0 <= 0.0001f);
}

// Window and door layout of a house's front.
struct Openings {
  float col_x[8];  // centre of each column
  float col_w;     // window width
};

Openings openings(const House& h) {
  Openings o = {};
  float w = h.x1 - h.x0;
  float step = w / float(h.windows);
  o.col_w = step * 0.46f;
  if (o.col_w > 0.62f) o.col_w = 0.62f;
  for (int i = 0; i < h.windows; ++i) o.col_x[i] = h.x0 + step * (float(i) + 0.5f);
  return o;
}

// Opening of column i on floor f: x range and y range; false for none.
struct Hole {
  float x0, x1, y0, y1;
  bool door, shop;
};

Hole hole(const House& h, const Openings& o, int f, int i) {
  Hole r = {};
  float fy = h.floor_h * float(f);
  float cx = o.col_x[i];
  if (f == 0 && i == h.door) {
    float dw = o.col_w * 0.95f;
    r = {cx - dw * 0.5f, cx + dw * 0.5f, 0.0f, h.floor_h * 0.78f, true, false};
  } else if (f == 0 && h.shop) {
    float sw = o.col_w * 1.35f;
    r = {cx - sw * 0.5f, cx + sw * 0.5f, 0.18f, h.floor_h * 0.8f, false, true};
  } else {
    float wy0 = fy + h.floor_h * (f == 0 ? 0.34f : 0.26f);
    r = {cx - o.col_w * 0.5f, cx + o.col_w * 0.5f, wy0, fy + h.floor_h * 0.82f, false, false};
  }
  return r;
}

const float kReveal = 0.07f;  // window depth behind the wall face

void house(Ctx& c, const House& h) {
  const Openings o = openings(h);
  const float H = h.floor_h * float(h.floors);
  const float zf = h.zf, zr = h.zf + kReveal;
  const bool hero = h.group == kHero;
  // Walls: the body behind the window plane, and the front layer around the
  // openings (bands above and below, piers between).
  if (want(c, kWalls, h.group)) {
    paint(c, h.plaster);
    box(c, h.x0, 0.0f, zr, h.x1, H, h.zb);
    for (int f = 0; f < h.floors; ++f) {
      float fy = h.floor_h * float(f), ty = fy + h.floor_h;
      // Per-column pieces so doors and windows of different heights fit.
      float x = h.x0;
      for (int i = 0; i < h.windows; ++i) {
        Hole r = hole(h, o, f, i);
        box(c, x, fy, zf, r.x0, ty, zr);                    // pier left of the opening
        if (r.y0 > fy) box(c, r.x0, fy, zf, r.x1, r.y0, zr);  // below
        box(c, r.x0, r.y1, zf, r.x1, ty, zr);                 // above
        x = r.x1;
      }
      box(c, x, fy, zf, h.x1, ty, zr);
    }
  }
  // Glass in every opening but the doors (the hero door has a fanlight).
  if (want(c, kGlass, h.group)) {
    paint(c, kGlassColor);
    for (int f = 0; f < h.floors; ++f)
      for (int i = 0; i < h.windows; ++i) {
        Hole r = hole(h, o, f, i);
        if (r.door) continue;
        const float q[4][3] = {{r.x0, r.y0, zr - 0.005f}, {r.x1, r.y0, zr - 0.005f}, {r.x1, r.y1, zr - 0.005f},
                               {r.x0, r.y1, zr - 0.005f}};
        const float out[3] = {0, 0, -1};
        qvpack_mb_poly(c.b, q, 4, out);
      }
  }
  // Interior: pale blinds in the upper third of the hero's windows.
  if (want(c, kInterior, h.group)) {
    paint(c, kCurtain);
    for (int f = 1; f < h.floors; ++f)
      for (int i = 0; i < h.windows; ++i) {
        Hole r = hole(h, o, f, i);
        float y0 = r.y1 - (r.y1 - r.y0) * 0.28f;
        box(c, r.x0 + 0.02f, y0, zr - 0.012f, r.x1 - 0.02f, r.y1, zr - 0.006f);
      }
  }
  // Doors, recessed a little deeper; the hero's with a fanlight above.
  if (c.part == kDoor || c.part == kFanlight) {
    for (int i = 0; i < h.windows; ++i) {
      Hole r = hole(h, o, 0, i);
      if (!r.door) continue;
      float top = r.y1;
      if (c.part == kDoor) {
        paint(c, kDoorColor);
        float dtop = hero ? top - (r.x1 - r.x0) * 0.5f : top;
        box(c, r.x0, 0.0f, zr, r.x1, dtop, zr + 0.03f);
        paint(c, kDoorColor, 0.75f);  // panels
        float mx = (r.x0 + r.x1) * 0.5f;
        box(c, r.x0 + 0.05f, 0.12f, zr - 0.012f, mx - 0.025f, dtop * 0.45f, zr);
        box(c, mx + 0.025f, 0.12f, zr - 0.012f, r.x1 - 0.05f, dtop * 0.45f, zr);
        box(c, r.x0 + 0.05f, dtop * 0.52f, zr - 0.012f, mx - 0.025f, dtop - 0.08f, zr);
        box(c, mx + 0.025f, dtop * 0.52f, zr - 0.012f, r.x1 - 0.05f, dtop - 0.08f, zr);
      } else if (hero && (c.group < 0 || c.group == kHero)) {
        paint(c, kGlassColor, 1.1f);
        float rad = (r.x1 - r.x0) * 0.5f, cx = (r.x0 + r.x1) * 0.5f, cy = top - rad;
        float p[10][3];
        for (int k = 0; k < 9; ++k) {
          float a = 3.14159265f * float(k) / 8.0f;
          p[k][0] = cx + rad * cosf(a), p[k][1] = cy + rad * sinf(a), p[k][2] = zr + 0.01f;
        }
        const float out[3] = {0, 0, -1};
        qvpack_mb_poly(c.b, p, 9, out);
      }
    }
  }
  // Joinery: frames and crosses in the windows.
  if (want(c, kJoinery, h.group)) {
    paint(c, h.joinery);
    for (int f = 0; f < h.floors; ++f)
      for (int i = 0; i < h.windows; ++i) {
        Hole r = hole(h, o, f, i);
        if (r.door) {
          if (hero) {  // the fanlight's transom bar
            float rad = (r.x1 - r.x0) * 0.5f;
            box(c, r.x0, r.y1 - rad - 0.03f, zr - 0.02f, r.x1, r.y1 - rad, zr + 0.01f);
          }
          continue;
        }
        const float t = 0.025f, zj0 = zr - 0.03f, zj1 = zr - 0.004f;
        box(c, r.x0, r.y0, zj0, r.x0 + t, r.y1, zj1);
        box(c, r.x1 - t, r.y0, zj0, r.x1, r.y1, zj1);
        box(c, r.x0, r.y1 - t, zj0, r.x1, r.y1, zj1);
        box(c, r.x0, r.y0, zj0, r.x1, r.y0 + t, zj1);
        float mx = (r.x0 + r.x1) * 0.5f;
        box(c, mx - t * 0.5f, r.y0, zj0, mx + t * 0.5f, r.y1, zj1);
        if (!r.shop) {
          float my = r.y0 + (r.y1 - r.y0) * 0.64f;
          box(c, r.x0, my - t * 0.5f, zj0, r.x1, my + t * 0.5f, zj1);
        }
      }
  }
  // Stone: plinth, string courses, sills, lintels, cornice, corner quoins
  // (hero), chimneys.
  if (want(c, kStone, h.group)) {
    paint(c, kStoneColor);
    box(c, h.x0 - 0.02f, 0.0f, zf - 0.04f, h.x1 + 0.02f, 0.16f, zf + 0.02f);
    for (int f = 1; f < h.floors; ++f) {
      float y = h.floor_h * float(f);
      box(c, h.x0 - 0.02f, y - 0.035f, zf - 0.05f, h.x1 + 0.02f, y + 0.035f, zf + 0.02f);
    }
    for (int f = 0; f < h.floors; ++f)
      for (int i = 0; i < h.windows; ++i) {
        Hole r = hole(h, o, f, i);
        if (r.door) {
          box(c, r.x0 - 0.08f, r.y1, zf - 0.04f, r.x1 + 0.08f, r.y1 + 0.09f, zf + 0.01f);
          continue;
        }
        if (r.y0 > 0.2f) box(c, r.x0 - 0.05f, r.y0 - 0.05f, zf - 0.06f, r.x1 + 0.05f, r.y0, zr);
        if (hero || f == h.floors - 1)
          box(c, r.x0 - 0.04f, r.y1, zf - 0.03f, r.x1 + 0.04f, r.y1 + 0.07f, zf + 0.01f);
        if (hero) {  // keystone
          float mx = (r.x0 + r.x1) * 0.5f;
          box(c, mx - 0.04f, r.y1 - 0.02f, zf - 0.05f, mx + 0.04f, r.y1 + 0.1f, zf + 0.01f);
        }
      }
    if (h.roof != 2) box(c, h.x0 - 0.06f, H - 0.1f, zf - 0.14f, h.x1 + 0.06f, H + 0.04f, h.zb + 0.06f, 0.02f);
    if (hero) {
      box(c, h.x0 - 0.03f, 0.16f, zf - 0.03f, h.x0 + 0.16f, H - 0.1f, zf + 0.02f);
      box(c, h.x1 - 0.16f, 0.16f, zf - 0.03f, h.x1 + 0.03f, H - 0.1f, zf + 0.02f);
    }
    if (h.roof == 0) {  // chimney
      float cx = h.x0 + (h.x1 - h.x0) * 0.72f, cz = (zf + h.zb) * 0.5f + 0.4f;
      box(c, cx - 0.14f, H, cz - 0.12f, cx + 0.14f, H + 1.25f, cz + 0.12f);
      box(c, cx - 0.17f, H + 1.25f, cz - 0.15f, cx + 0.17f, H + 1.33f, cz + 0.15f);
    }
  }
  // Roofs.
  if (want(c, kRoofs, h.group)) {
    paint(c, h.roof_color);
    float e = 0.14f;
    float z0 = zf - e, z1 = h.zb + e;
    if (h.roof == 0 && (h.group == kSideLeft || h.group == kSideRight)) {
      // The side houses run along the plaza: ridge along z, so the camera
      // sees one slope and the gable over the front.
      float xa = h.x0 - e, xb = h.x1 + e, rise = (xb - xa) * 0.42f;
      qvpack_mb_frame(c.b, 0, 0, 0, 3.14159265f * 0.5f);  // local x runs along world -z, local z along world x
      const float prof[3][2] = {{xa, H}, {(xa + xb) * 0.5f, H + rise}, {xb, H}};
      qvpack_mb_extrude_x(c.b, prof, 3, -z1, -z0);
      qvpack_mb_frame(c.b, 0, 0, 0);
      paint(c, h.plaster, 0.96f);  // the gable wall over the front
      const float gable[3][3] = {{h.x0, H, zf}, {h.x1, H, zf}, {(h.x0 + h.x1) * 0.5f, H + rise * 0.9f, zf}};
      const float out[3] = {0, 0, -1};
      qvpack_mb_poly(c.b, gable, 3, out);
    } else if (h.roof == 0) {
      float rise = (z1 - z0) * 0.42f;
      const float prof[3][2] = {{z0, H}, {(z0 + z1) * 0.5f, H + rise}, {z1, H}};
      qvpack_mb_extrude_x(c.b, prof, 3, h.x0 - e, h.x1 + e);
    } else if (h.roof == 1) {
      const float prof[4][2] = {{z0, H}, {z0 + 0.55f, H + 0.95f}, {z1 - 0.55f, H + 0.95f}, {z1, H}};
      qvpack_mb_extrude_x(c.b, prof, 4, h.x0 - e * 0.5f, h.x1 + e * 0.5f);
      // Dormers over the window columns 1 and 3.
      for (int i = 1; i < h.windows; i += 2) {
        float cx = o.col_x[i], w = o.col_w * 0.5f + 0.06f;
        float dz = z0 + 0.3f;
        paint(c, h.plaster);
        box(c, cx - w, H + 0.1f, dz, cx + w, H + 0.68f, dz + 0.55f);
        paint(c, h.roof_color, 0.9f);
        const float dp[3][2] = {{dz - 0.06f, H + 0.66f}, {dz + 0.27f, H + 0.9f}, {dz + 0.6f, H + 0.66f}};
        qvpack_mb_extrude_x(c.b, dp, 3, cx - w - 0.05f, cx + w + 0.05f);
        paint(c, kGlassColor);
        box(c, cx - w + 0.08f, H + 0.2f, dz - 0.006f, cx + w - 0.08f, H + 0.58f, dz);
      }
    } else {
      box(c, h.x0, H, zf, h.x1, H + 0.02f, h.zb);
      paint(c, h.plaster, 0.92f);  // parapet
      box(c, h.x0 - 0.03f, H, zf - 0.03f, h.x1 + 0.03f, H + 0.32f, zf + 0.1f);
      paint(c, kStoneColor);
      box(c, h.x0 - 0.05f, H + 0.32f, zf - 0.05f, h.x1 + 0.05f, H + 0.38f, zf + 0.12f);
      paint(c, h.roof_color, 0.8f);  // a roof hatch
      box(c, (h.x0 + h.x1) * 0.5f - 0.3f, H, zf + 1.2f, (h.x0 + h.x1) * 0.5f + 0.3f, H + 0.35f, zf + 1.8f, 0.02f);
    }
  }
  // Metal: drainpipes at the corners, the hero's balcony railing.
  if (want(c, kMetal, h.group)) {
    paint(c, kMetalColor);
    for (float x : {h.x0 + 0.08f, h.x1 - 0.08f}) {
      if (hero) continue;
      box(c, x - 0.03f, 0.0f, zf - 0.07f, x + 0.03f, H - 0.06f, zf - 0.01f);
    }
    box(c, h.x0 - 0.05f, H - 0.12f, zf - 0.19f, h.x1 + 0.05f, H - 0.06f, zf - 0.13f);  // gutter
    if (hero) {
      float by = h.floor_h, bx0 = o.col_x[1] - 0.45f, bx1 = o.col_x[3] + 0.45f;
      paint(c, kStoneColor, 0.95f);
      box(c, bx0, by, zf - 0.42f, bx1, by + 0.06f, zf);
      paint(c, kMetalColor);
      box(c, bx0, by + 0.4f, zf - 0.41f, bx1, by + 0.43f, zf - 0.38f);
      for (float x = bx0 + 0.02f; x <= bx1; x += 0.14f) box(c, x, by + 0.06f, zf - 0.4f, x + 0.02f, by + 0.4f, zf - 0.39f);
      for (float x : {bx0, bx1 - 0.03f}) box(c, x, by + 0.06f, zf - 0.41f, x + 0.03f, by + 0.43f, zf - 0.02f);
    }
  }
  // Accents: awnings over shop fronts, flower boxes, the hero's lamps.
  if (want(c, kAccent, h.group)) {
    if (h.shop) {
      for (int i = 0; i < h.windows; ++i) {
        Hole r = hole(h, o, 0, i);
        if (!r.shop) continue;
        float y = r.y1 + 0.06f;
        for (int s = 0; s < 4; ++s) {  // striped
          float sx0 = r.x0 - 0.06f + (r.x1 - r.x0 + 0.12f) * float(s) / 4.0f;
          float sx1 = r.x0 - 0.06f + (r.x1 - r.x0 + 0.12f) * float(s + 1) / 4.0f;
          if (s % 2) paint(c, {0.9f, 0.88f, 0.83f});
          else paint(c, h.awning);
          const float prof[4][2] = {{zf - 0.02f, y + 0.06f}, {zf - 0.02f, y + 0.1f}, {zf - 0.5f, y - 0.18f},
                                    {zf - 0.5f, y - 0.24f}};
          qvpack_mb_extrude_x(c.b, prof, 4, sx0, sx1);
        }
      }
    }
    if (h.group != kHero) {
      paint(c, {0.55f, 0.35f, 0.28f});
      for (int i = 0; i < h.windows; ++i) {
        Hole r = hole(h, o, 1, i);
        if (h.floors < 2 || (i % 2)) continue;
        box(c, r.x0, r.y0 - 0.02f, zf - 0.16f, r.x1, r.y0 + 0.1f, zf - 0.06f);
        paint(c, {0.38f, 0.50f, 0.34f});
        box(c, r.x0 + 0.02f, r.y0 + 0.1f, zf - 0.15f, r.x1 - 0.02f, r.y0 + 0.18f, zf - 0.07f, 0.03f);
        paint(c, {0.55f, 0.35f, 0.28f});
      }
    } else {
      // A pair of wall lamps beside the door and the name board.
      Hole r = hole(h, o, 0, h.door);
      paint(c, {0.22f, 0.30f, 0.27f});
      box(c, r.x0 - 0.35f, 0.95f, zf - 0.12f, r.x0 - 0.25f, 1.15f, zf);
      box(c, r.x1 + 0.25f, 0.95f, zf - 0.12f, r.x1 + 0.35f, 1.15f, zf);
      paint(c, {0.95f, 0.87f, 0.62f});
      box(c, r.x0 - 0.34f, 0.97f, zf - 0.13f, r.x0 - 0.26f, 1.08f, zf - 0.11f);
      box(c, r.x1 + 0.26f, 0.97f, zf - 0.13f, r.x1 + 0.34f, 1.08f, zf - 0.11f);
      paint(c, {0.22f, 0.30f, 0.27f});
      float top = h.floor_h * float(h.floors);
      box(c, -1.1f, top - 0.4f, zf - 0.1f, 1.1f, top - 0.16f, zf - 0.02f);
    }
  }
}

// The low garden walls with their pillars at the two front corners.
void near_walls(Ctx& c) {
  if (c.part != kWalls && c.part != kStone && c.part != kAccent) return;
  for (int side = -1; side <= 1; side += 2) {
    float xa = 6.6f * float(side), xb = 12.8f * float(side);
    float x0 = fminf(xa, xb), x1 = fmaxf(xa, xb);
    const float z0 = -8.5f, z1 = -8.2f;
    if (c.part == kWalls) {
      paint(c, {0.77f, 0.73f, 0.66f});
      box(c, x0, 0.0f, z0, x1, 0.62f, z1);
      // the wall turns towards the street at the inner end
      float xi = side > 0 ? x0 : x1 - 0.3f;
      box(c, xi, 0.0f, z1, xi + 0.3f, 0.62f, -6.9f);
    } else if (c.part == kStone) {
      paint(c, kStoneColor);
      box(c, x0 - 0.04f, 0.62f, z0 - 0.04f, x1 + 0.04f, 0.7f, z1 + 0.04f);
      for (float x = x0; x <= x1 + 0.01f; x += 1.55f) box(c, x - 0.17f, 0.0f, z0 - 0.07f, x + 0.17f, 0.86f, z1 + 0.07f, 0.02f);
    } else {
      paint(c, {0.40f, 0.52f, 0.36f});  // a hedge behind the wall
      box(c, x0, 0.0f, z1 + 0.02f, x1, 0.95f, z1 + 0.6f, 0.12f);
    }
  }
}

// The plaza: one paving slab from the front walls to the houses, with a kerb
// strip before the houses. The paving shader draws the setts.
void paving(Ctx& c) {
  paint(c, {0.80f, 0.78f, 0.74f});
  const float q[4][3] = {{-13.0f, 0.0f, -9.8f}, {13.0f, 0.0f, -9.8f}, {13.0f, 0.0f, 5.6f}, {-13.0f, 0.0f, 5.6f}};
  const float up[3] = {0, 1, 0};
  qvpack_mb_poly(c.b, q, 4, up);
  paint(c, {0.70f, 0.68f, 0.64f});
  box(c, -13.0f, 0.0f, 4.62f, 13.0f, 0.05f, 4.8f);
}

struct PieceName {
  const char* name;
  Part part;
  int group;  // -1 every house
};

const PieceName kPieces[] = {
    {"rear_left_wall", kWalls, kRearLeft},
    {"rear_right_wall", kWalls, kRearRight},
    {"side_left_far_wall", kWalls, kSideLeft},
    {"side_right_far_wall", kWalls, kSideRight},
    {"side_near_walls", kWalls, kNear},
    {"hero_facade", kWalls, kHero},
    {"hero_interior", kInterior, kHero},
    {"hero_roofs", kRoofs, kHero},
    {"side_roofs", kRoofs, -3},
    {"hero_stone", kStone, kHero},
    {"side_stone", kStone, -3},
    {"hero_fanlight_glass", kFanlight, kHero},
    {"hero_window_glass", kGlass, kHero},
    {"side_glass", kGlass, -3},
    {"door_wood", kDoor, -1},
    {"hero_joinery", kJoinery, kHero},
    {"side_joinery", kJoinery, -3},
    {"hero_metal", kMetal, kHero},
    {"side_metal", kMetal, -3},
    {"accent", kAccent, -1},
    {"plaza_paving", kPaving, -1},
};

}  // namespace

bool qvpack_gen_city_piece(const char* name, qvpack_gen_mesh* out) {
  const PieceName* piece = nullptr;
  for (const PieceName& p : kPieces)
    if (strcmp(p.name, name) == 0) piece = &p;
  if (!piece) return false;
  qvpack_mesh_builder b;
  qvpack_mb_init(&b);
  Ctx c = {&b, piece->part, piece->group};
  if (piece->part == kPaving) {
    paving(c);
  } else if (piece->group == kNear) {
    near_walls(c);
  } else {
    for (const House& h : kHouses) {
      // -3: every house but the hero ("side" pieces).
      if (piece->group == -3) {
        if (h.group == kHero) continue;
        c.group = h.group;
      }
      house(c, h);
      if (piece->group == -3) c.group = -3;
    }
    if (piece->group == -3 && piece->part == kStone) {
      c.group = kNear;
      near_walls(c);
    }
    if (piece->part == kAccent) {
      c.group = -1;
      near_walls(c);
    }
  }
  qvpack_mb_finish(&b, out);
  return true;
}

const char* qvpack_city_piece_name(uint32_t i) { return i < sizeof kPieces / sizeof kPieces[0] ? kPieces[i].name : nullptr; }
