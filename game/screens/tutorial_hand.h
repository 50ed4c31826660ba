// The tutorial overlay's timing and geometry without drawing: the pressing
// hand's 1-second cycle (press in, hold, release, rest), its size and place
// beside the target, and the spotlight's four scrims around a focus
// rectangle.
// Pure functions.
#pragma once

typedef struct TutorialRect {
  float x, y, w, h;
} TutorialRect;

// Press amount 0-1 at time t (seconds; the cycle repeats every second).
float tutorial_hand_press(float t);

typedef struct TutorialHand {
  float press;
  float size;  // side of the hand sprite
  float x, y;  // top-left corner
} TutorialHand;

// The hand for a target point and the layout's reference size (the smaller
// side of the layout).
TutorialHand tutorial_hand_at(float t, float target_x, float target_y, float reference);

// The four scrims (top, bottom, left, right) covering a w x h layout except
// the focus rectangle (clamped into the layout).
void tutorial_spotlight(float width, float height, TutorialRect focus, TutorialRect out[4]);
