#include "game/screens/tutorial_hand.h"

#include <math.h>

namespace {

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

float tutorial_hand_press(float t) {
  float p = t - floorf(t);
  // The negated test also turns NaN into 0, which `p < 0` would miss.
  if (!(p >= 0)) p = 0;
  if (p < 0.18f) return p / 0.18f;
  if (p < 0.46f) return 1.0f;
  if (p < 0.72f) return 1.0f - (p - 0.46f) / 0.26f;
  return 0.0f;
}

float tutorial_hand_size(float reference) { return clampf(0.2f * reference, 0.1f * reference, 0.3f * reference); }

TutorialDrag tutorial_drag_at(float t) {
  float d = t - 2.4f * floorf(t / 2.4f);
  if (!(d >= 0)) d = 0;
  TutorialDrag g = {};
  if (d < 0.25f) {
    g.press = d / 0.25f;
  } else if (d < 1.45f) {
    float u = (d - 0.25f) / 1.2f;
    g.along = u * u * (3 - 2 * u);
    g.press = 1;
  } else {
    g.along = 1;
    g.press = d < 1.75f ? 1 - (d - 1.45f) / 0.3f : 0;
  }
  return g;
}

TutorialHand tutorial_hand_at(float t, float target_x, float target_y, float size, float rotation) {
  return tutorial_hand_pressing(tutorial_hand_press(t), target_x, target_y, size, rotation);
}

TutorialHand tutorial_hand_pressing(float press, float target_x, float target_y, float size, float rotation) {
  TutorialHand h = {};
  h.press = clampf(press, 0, 1);
  h.size = size;
  h.rotation = rotation;
  float cs = cosf(rotation), sn = sinf(rotation);
  // The tip and the way back (down and to the right in the sprite), turned
  // with the sprite about its centre.
  float ox = (TUTORIAL_HAND_TIP_X - 0.5f) * size, oy = (TUTORIAL_HAND_TIP_Y - 0.5f) * size;
  float back = 0.22f * size * (1.0f - h.press) * 0.70710678f;
  float tip_x = cs * ox - sn * oy, tip_y = sn * ox + cs * oy;
  float back_x = (cs - sn) * back, back_y = (sn + cs) * back;
  h.x = target_x - tip_x + back_x - 0.5f * size;
  h.y = target_y - tip_y + back_y - 0.5f * size;
  return h;
}

TutorialRect tutorial_hand_reach(float target_x, float target_y, float size, float rotation) {
  TutorialHand pressed = tutorial_hand_at(0.3f, target_x, target_y, size, rotation);
  TutorialHand rest = tutorial_hand_at(0.9f, target_x, target_y, size, rotation);
  float x0 = fminf(pressed.x, rest.x), y0 = fminf(pressed.y, rest.y);
  return {x0, y0, fmaxf(pressed.x, rest.x) + size - x0, fmaxf(pressed.y, rest.y) + size - y0};
}

void tutorial_spotlight(float width, float height, TutorialRect f, TutorialRect out[4]) {
  float x0 = clampf(f.x, 0, width), y0 = clampf(f.y, 0, height);
  // Using x0 and y0 as lower bounds keeps sizes from going negative for a focus outside the
  // layout.
  float x1 = clampf(f.x + f.w, x0, width), y1 = clampf(f.y + f.h, y0, height);
  out[0] = {0, 0, width, y0};
  out[1] = {0, y1, width, height - y1};
  out[2] = {0, y0, x0, y1 - y0};
  out[3] = {x1, y0, width - x1, y1 - y0};
}
