/*
 * Computes the hand's pose and the spotlight's rectangles from the arguments alone.
 */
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

TutorialHand tutorial_hand_at(float t, float target_x, float target_y, float reference) {
  TutorialHand h = {};
  h.press = tutorial_hand_press(t);
  h.size = clampf(0.2f * reference, 0.1f * reference, 0.3f * reference);
  h.x = target_x - 0.42f * h.size;
  // An unpressed hand floats 0.22 of its size higher and comes down as press reaches 1.
  h.y = target_y - 0.34f * h.size - 0.22f * h.size * (1.0f - h.press);
  return h;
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
