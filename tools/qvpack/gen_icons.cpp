// The HUD's icons drawn by code: a small vector language (circles, rounded
// boxes, polygons, each filled over an ink outline) rasterised with 4 x 4
// supersampling into 64 x 64 cells of one page. Paper-sticker look: warm
// fills, dark ink edges, no gradients.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/generators.h"

namespace {

const float kPi = 3.14159265f;

struct Rgba {
  float r, g, b, a;
};
const Rgba kInk = {0.13f, 0.11f, 0.10f, 1};
const Rgba kPaper = {0.96f, 0.94f, 0.88f, 1};
const Rgba kGold = {0.93f, 0.70f, 0.20f, 1};
const Rgba kGoldDark = {0.74f, 0.50f, 0.10f, 1};
const Rgba kRed = {0.80f, 0.16f, 0.13f, 1};
const Rgba kGreen = {49 / 255.0f, 126 / 255.0f, 67 / 255.0f, 1};
const Rgba kGrey = {0.45f, 0.44f, 0.43f, 1};
const Rgba kOrange = {0.95f, 0.48f, 0.12f, 1};
const Rgba kYellow = {1.0f, 0.86f, 0.30f, 1};
const Rgba kSkin = {0.88f, 0.78f, 0.66f, 1};

enum Kind { CIRCLE, BOX, POLY };

struct Shape {
  Kind kind;
  float a, b, c, d, r;  // circle: cx cy radius; box: x0 y0 x1 y1 corner radius
  const float* pts;     // polygon: x, y pairs
  int n;
  Rgba fill;
  float ink;  // outline width in cell pixels (0: none)
};

float seg_dist(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
  float t = (vx * vx + vy * vy) > 0 ? (wx * vx + wy * vy) / (vx * vx + vy * vy) : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  float dx = wx - t * vx, dy = wy - t * vy;
  return sqrtf(dx * dx + dy * dy);
}

// Signed distance: negative inside.
float distance(const Shape& s, float x, float y) {
  switch (s.kind) {
    case CIRCLE: return sqrtf((x - s.a) * (x - s.a) + (y - s.b) * (y - s.b)) - s.c;
    case BOX: {
      float cx = (s.a + s.c) / 2, cy = (s.b + s.d) / 2;
      float hx = (s.c - s.a) / 2 - s.r, hy = (s.d - s.b) / 2 - s.r;
      float qx = fabsf(x - cx) - hx, qy = fabsf(y - cy) - hy;
      float ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0;
      float inside = fmaxf(qx, qy);
      return sqrtf(ox * ox + oy * oy) + (inside < 0 ? inside : 0) - s.r;
    }
    case POLY: {
      float best = 1e9f;
      bool in = false;
      for (int i = 0, j = s.n - 1; i < s.n; j = i++) {
        float xi = s.pts[2 * i], yi = s.pts[2 * i + 1], xj = s.pts[2 * j], yj = s.pts[2 * j + 1];
        best = fminf(best, seg_dist(x, y, xi, yi, xj, yj));
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
      }
      return in ? -best : best;
    }
  }
  return 1e9f;
}

// Paints `shapes` in order into the cell at (ox, oy): each one's ink outline
// then its fill, 16 samples a pixel.
void paint(qvpack_image* img, uint32_t ox, uint32_t oy, const Shape* shapes, int count) {
  for (uint32_t py = 0; py < 64; ++py) {
    for (uint32_t px = 0; px < 64; ++px) {
      float acc[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          float x = (float)px + ((float)sx + 0.5f) / 4, y = (float)py + ((float)sy + 0.5f) / 4;
          Rgba c = {0, 0, 0, 0};
          for (int k = 0; k < count; ++k) {
            float d = distance(shapes[k], x, y);
            if (d < 0) c = shapes[k].fill;
            else if (d < shapes[k].ink) c = kInk;
          }
          acc[0] += c.r * c.a;
          acc[1] += c.g * c.a;
          acc[2] += c.b * c.a;
          acc[3] += c.a;
        }
      }
      uint8_t* p = img->rgba + ((size_t)(oy + py) * img->width + ox + px) * 4;
      float a = acc[3] / 16;
      for (int ch = 0; ch < 3; ++ch) {
        float v = acc[3] > 0 ? acc[ch] / acc[3] : 0;
        p[ch] = (uint8_t)lroundf(fminf(1, fmaxf(0, v)) * 255);
      }
      p[3] = (uint8_t)lroundf(fminf(1, a) * 255);
    }
  }
}

Shape circle(float cx, float cy, float r, Rgba fill, float ink = 3) { return {CIRCLE, cx, cy, r, 0, 0, nullptr, 0, fill, ink}; }
Shape box(float x0, float y0, float x1, float y1, float r, Rgba fill, float ink = 3) {
  return {BOX, x0, y0, x1, y1, r, nullptr, 0, fill, ink};
}
Shape poly(const float* pts, int n, Rgba fill, float ink = 3) { return {POLY, 0, 0, 0, 0, 0, pts, n, fill, ink}; }

// A regular star or gear outline around (cx, cy).
void star_points(float* out, int points, float cx, float cy, float outer, float inner, float turn) {
  for (int i = 0; i < points * 2; ++i) {
    float ang = turn + (float)i * kPi / (float)points;
    float r = (i % 2 == 0) ? outer : inner;
    out[2 * i] = cx + r * sinf(ang);
    out[2 * i + 1] = cy - r * cosf(ang);
  }
}

// A finger from its rounded tip (tx, ty) back to (bx, by), r wide on each
// side: 12 points, the tip a half circle of 9 of them.
void rounded_finger(float out[24], float tx, float ty, float bx, float by, float r) {
  float dx = bx - tx, dy = by - ty, len = sqrtf(dx * dx + dy * dy);
  float ux = dx / len, uy = dy / len;  // tip to base
  float base = atan2f(uy, ux);
  for (int i = 0; i < 9; ++i) {
    float a = base + kPi * 0.5f + kPi * (float)i / 8.0f;  // round the tip, away from the base
    out[2 * i] = tx + r * cosf(a);
    out[2 * i + 1] = ty + r * sinf(a);
  }
  out[18] = bx + r * uy;
  out[19] = by - r * ux;
  out[20] = bx - r * uy;  // the base, square into the palm
  out[21] = by + r * ux;
  out[22] = bx - r * uy;
  out[23] = by + r * ux;
}

void gear_points(float* out, int teeth, float cx, float cy, float outer, float inner) {
  // Four corners a tooth: inner, outer, outer, inner.
  for (int t = 0; t < teeth; ++t) {
    float base = 2 * kPi * (float)t / (float)teeth, w = kPi / (float)teeth;
    float ang[4] = {base - w * 0.55f, base - w * 0.35f, base + w * 0.35f, base + w * 0.55f};
    float rad[4] = {inner, outer, outer, inner};
    for (int k = 0; k < 4; ++k) {
      out[(t * 4 + k) * 2] = cx + rad[k] * sinf(ang[k]);
      out[(t * 4 + k) * 2 + 1] = cy - rad[k] * cosf(ang[k]);
    }
  }
}

}  // namespace

const char* const kQvpackHudIconNames[QVPACK_HUD_ICON_COUNT] = {"coin", "population", "gear", "upgrades", "tram",
                                                               "golden", "snacks", "flame", "boss", "rank"};

void qvpack_gen_hud_icons(qvpack_image* out) {
  out->width = 512;
  out->height = 128;
  out->rgba = static_cast<uint8_t*>(qvpack_calloc((size_t)out->width * out->height * 4 + 1, 1, "icon generator"));
  auto cell = [&](int i, const Shape* s, int n) { paint(out, (uint32_t)(i % 8) * 64, (uint32_t)(i / 8) * 64, s, n); };

  // coin: a gold disc with a pressed rim and a stamped bar.
  const Shape coin[] = {circle(32, 32, 26, kGold), circle(32, 32, 18, kGoldDark, 0), circle(32, 32, 15, kGold, 0),
                        box(29, 20, 35, 44, 3, kGoldDark, 0)};
  cell(0, coin, 4);
  // population: a small person, head over shoulders.
  const Shape person[] = {box(14, 34, 50, 60, 12, kGrey), circle(32, 20, 12, kSkin)};
  cell(1, person, 2);
  // gear
  float gear[8 * 4 * 2];
  gear_points(gear, 8, 32, 32, 28, 20);
  const Shape cog[] = {poly(gear, 32, kGrey), circle(32, 32, 8, kPaper)};
  cell(2, cog, 2);
  // upgrades: a green arrow up.
  const float arrow[] = {32, 6, 56, 32, 42, 32, 42, 58, 22, 58, 22, 32, 8, 32};
  const Shape up[] = {poly(arrow, 7, kGreen)};
  cell(3, up, 1);
  // tram: the red car with windows, wheels and its pole.
  const float pole[] = {30, 4, 36, 4, 40, 14, 34, 14};
  const Shape tram[] = {poly(pole, 4, kInk, 0), box(6, 14, 58, 48, 7, kRed), box(12, 20, 24, 32, 2, kPaper, 2),
                        box(27, 20, 37, 32, 2, kPaper, 2),   box(40, 20, 52, 32, 2, kPaper, 2),
                        circle(18, 52, 6, kGrey),            circle(46, 52, 6, kGrey)};
  cell(4, tram, 7);
  // golden rails: two gold rails over sleepers and a sparkle.
  float sparkle[8 * 2];
  star_points(sparkle, 4, 46, 16, 12, 4, 0);
  const Shape golden[] = {box(10, 24, 18, 60, 2, kGrey),   box(28, 24, 36, 60, 2, kGrey),   box(4, 30, 42, 36, 2, kGold),
                          box(4, 48, 42, 54, 2, kGold),    poly(sparkle, 8, kYellow)};
  cell(5, golden, 5);
  // snacks: a crimped bag with a round label.
  const float bag[] = {14, 10, 50, 10, 54, 58, 10, 58};
  const float crimp[] = {12, 6, 52, 6, 50, 14, 14, 14};
  const Shape snacks[] = {poly(bag, 4, kYellow), poly(crimp, 4, kRed), circle(32, 36, 10, kRed)};
  cell(6, snacks, 3);
  // flame: an orange drop with a yellow heart.
  const float flame_outer[] = {32, 4, 44, 22, 50, 38, 44, 54, 32, 60, 20, 54, 14, 38, 20, 22};
  const float flame_inner[] = {32, 26, 39, 38, 40, 48, 32, 54, 24, 48, 25, 38};
  const Shape flame[] = {poly(flame_outer, 8, kOrange), poly(flame_inner, 6, kYellow, 0)};
  cell(7, flame, 2);
  // boss: a big head under a crown.
  const float crown[] = {12, 26, 14, 6, 24, 16, 32, 4, 40, 16, 50, 6, 52, 26};
  const Shape boss[] = {circle(32, 40, 20, kSkin), poly(crown, 7, kGold), circle(25, 40, 3, kInk, 0),
                        circle(39, 40, 3, kInk, 0), box(24, 49, 40, 52, 1, kInk, 0)};
  cell(8, boss, 5);
  // rank: a gold star.
  float star[10 * 2];
  star_points(star, 5, 32, 34, 28, 12, 0);
  const Shape rank[] = {poly(star, 10, kGold)};
  cell(9, rank, 1);
}

const char* const kQvpackScreenIconNames[QVPACK_SCREEN_ICON_COUNT] = {
    "hand", "reach", "tram", "people", "bolt", "coin", "rails", "blade",
    "flame", "star", "golden", "lock", "pointer", "badge", "stopwatch", "lever", "lift_hand"};

// The upgrade tree's node icons, the choice cards' bonus badge, the locked
// mark and the tutorial's pointing hand, in the HUD icons' sticker style.
void qvpack_gen_screen_icons(qvpack_image* out) {
  out->width = 512;
  out->height = 64 * ((QVPACK_SCREEN_ICON_COUNT + 7) / 8);
  out->rgba = static_cast<uint8_t*>(qvpack_calloc((size_t)out->width * out->height * 4 + 1, 1, "icon generator"));
  auto cell = [&](int i, const Shape* s, int n) { paint(out, (uint32_t)(i % 8) * 64, (uint32_t)(i / 8) * 64, s, n); };
  const Rgba kBlue = {0.14f, 0.52f, 0.70f, 1};
  const Rgba kSteel = {0.72f, 0.74f, 0.76f, 1};

  // hand: an open palm with four fingers and a thumb.
  const Shape hand[] = {box(18, 6, 26, 34, 4, kSkin), box(27, 3, 35, 34, 4, kSkin), box(36, 6, 44, 34, 4, kSkin),
                        box(45, 12, 52, 36, 3, kSkin), box(8, 30, 22, 40, 5, kSkin), box(16, 26, 52, 56, 10, kSkin)};
  cell(0, hand, 6);
  // reach: an arrow pointing out of a small palm.
  const float reach_arrow[] = {30, 26, 46, 26, 46, 16, 60, 32, 46, 48, 46, 38, 30, 38};
  const Shape reach[] = {circle(18, 32, 13, kSkin), poly(reach_arrow, 7, kGreen)};
  cell(1, reach, 2);
  // tram
  const float pole[] = {30, 4, 36, 4, 40, 14, 34, 14};
  const Shape tram[] = {poly(pole, 4, kInk, 0), box(6, 14, 58, 48, 7, kRed), box(12, 20, 24, 32, 2, kPaper, 2),
                        box(27, 20, 37, 32, 2, kPaper, 2),   box(40, 20, 52, 32, 2, kPaper, 2),
                        circle(18, 52, 6, kGrey),            circle(46, 52, 6, kGrey)};
  cell(2, tram, 7);
  // people: two figures side by side.
  const Shape people[] = {box(6, 34, 34, 58, 10, kGrey), circle(20, 22, 10, kSkin), box(30, 30, 58, 58, 10, kBlue),
                          circle(44, 18, 10, kSkin)};
  cell(3, people, 4);
  // bolt: the lever's energy.
  const float bolt_pts[] = {38, 4, 14, 36, 30, 36, 24, 60, 50, 26, 34, 26};
  const Shape bolt[] = {poly(bolt_pts, 6, kYellow)};
  cell(4, bolt, 1);
  // coin
  const Shape coin[] = {circle(32, 32, 26, kGold), circle(32, 32, 18, kGoldDark, 0), circle(32, 32, 15, kGold, 0),
                        box(29, 20, 35, 44, 3, kGoldDark, 0)};
  cell(5, coin, 4);
  // rails: two rails over three sleepers.
  const Shape rails[] = {box(6, 12, 58, 20, 2, kGoldDark), box(6, 28, 58, 36, 2, kGoldDark),
                         box(6, 44, 58, 52, 2, kGoldDark), box(16, 4, 24, 60, 2, kSteel), box(40, 4, 48, 60, 2, kSteel)};
  cell(6, rails, 5);
  // blade: a spinning four-pointed star of steel.
  float blade_pts[8 * 2];
  star_points(blade_pts, 4, 32, 32, 28, 9, 0.4f);
  const Shape blade[] = {poly(blade_pts, 8, kSteel), circle(32, 32, 6, kGrey)};
  cell(7, blade, 2);
  // flame
  const float flame_outer[] = {32, 4, 44, 22, 50, 38, 44, 54, 32, 60, 20, 54, 14, 38, 20, 22};
  const float flame_inner[] = {32, 26, 39, 38, 40, 48, 32, 54, 24, 48, 25, 38};
  const Shape flame[] = {poly(flame_outer, 8, kOrange), poly(flame_inner, 6, kYellow, 0)};
  cell(8, flame, 2);
  // star: rarer people.
  float star_pts[10 * 2];
  star_points(star_pts, 5, 32, 34, 28, 12, 0);
  const Shape star[] = {poly(star_pts, 10, kGold)};
  cell(9, star, 1);
  // golden: a gold rail with a sparkle.
  float sparkle[8 * 2];
  star_points(sparkle, 4, 44, 18, 14, 4, 0);
  const Shape golden[] = {box(4, 40, 60, 50, 3, kGold), box(14, 34, 22, 58, 2, kGrey), box(40, 34, 48, 58, 2, kGrey),
                          poly(sparkle, 8, kYellow)};
  cell(10, golden, 4);
  // lock: a padlock.
  const Shape lock[] = {box(18, 6, 46, 40, 12, kGrey), box(24, 12, 40, 40, 8, kPaper, 0), box(10, 28, 54, 60, 6, kGold),
                        circle(32, 42, 5, kInk, 0), box(30, 44, 34, 54, 1, kInk, 0)};
  cell(11, lock, 5);
  // pointer: the tutorial's pressing hand, a gloved right hand pointing up
  // and to the left with its index finger, the fingertip near the cell's
  // corner (7, 7): the thumb lies along the finger on one side, the other
  // three fingers curl into the palm on the other, the cuff and sleeve at
  // far corner (the corner itself left clear). It reads as pointing at
  // whatever lies up and left.
  const float pointer_sleeve[] = {58, 40, 62, 44, 62, 55, 55, 62, 44, 62, 40, 58};
  const float pointer_cuff[] = {61.7f, 43.3f, 54.7f, 36.3f, 36.3f, 54.7f, 43.3f, 61.7f};
  float pointer_thumb[2 * 12], pointer_index[2 * 12];
  rounded_finger(pointer_thumb, 20.5f, 33.5f, 32.5f, 45.5f, 4.5f);
  rounded_finger(pointer_index, 10.5f, 10.5f, 31, 31, 5);
  const Shape pointer[] = {poly(pointer_sleeve, 6, kBlue),   poly(pointer_cuff, 4, kPaper),
                           circle(40, 36, 13.5f, kPaper),    poly(pointer_thumb, 12, kPaper),
                           circle(43, 25, 5.5f, kPaper),     circle(48.5f, 30.5f, 5.5f, kPaper),
                           circle(52, 37, 5, kPaper),        poly(pointer_index, 12, kPaper)};
  cell(12, pointer, 8);
  // badge: a round rosette with two ribbons.
  const float ribbon_l[] = {20, 34, 30, 40, 22, 62, 16, 54, 8, 58};
  const float ribbon_r[] = {44, 34, 34, 40, 42, 62, 48, 54, 56, 58};
  float rosette[16 * 2];
  star_points(rosette, 8, 32, 26, 24, 19, 0);
  const Shape badge[] = {poly(ribbon_l, 5, kBlue), poly(ribbon_r, 5, kBlue), poly(rosette, 16, kGold),
                         circle(32, 26, 12, kYellow, 2)};
  cell(13, badge, 4);
  // stopwatch: a dial with a crown and a hand.
  const Shape watch[] = {box(27, 2, 37, 12, 2, kGrey), circle(32, 36, 24, kPaper), box(30, 18, 34, 38, 1, kRed, 0),
                         box(30, 34, 46, 38, 1, kInk, 0)};
  cell(14, watch, 4);
  // lever: a handle on its base.
  const float stick[] = {28, 48, 36, 48, 50, 10, 44, 6};
  const Shape lever[] = {poly(stick, 4, kGrey), circle(47, 10, 8, kRed), box(10, 46, 54, 60, 4, kGoldDark)};
  cell(15, lever, 3);
  // lift_hand: the tutorial demonstration's hand, palm up, seen from the
  // side: the flat palm (its top at y 30, where a lifted person stands
  // between the fingers at the left and the thumb), the forearm going off to
  // the lower right. White, so the diorama tints it to its own ink.
  const Rgba kWhite = {1, 1, 1, 1}, kClear = {0, 0, 0, 0};
  const float forearm[] = {34, 34, 46, 28, 62, 46, 60, 61, 50, 61};
  const Shape lift_hand[] = {poly(forearm, 5, kWhite, 2),        box(6, 30, 45, 42, 6, kWhite, 2),
                             box(2, 21, 12, 40, 5, kWhite, 2),   box(35, 15, 44, 36, 4.5f, kWhite, 2),
                             box(11.5f, 24, 13.5f, 31, 1, kClear, 0), box(33.5f, 22, 35.5f, 31, 1, kClear, 0)};
  cell(16, lift_hand, 6);
}
