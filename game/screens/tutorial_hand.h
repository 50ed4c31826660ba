// The tutorial overlay's timing and geometry without drawing: the pressing
// hand's 1-second cycle (press in, hold, release, rest), the drag it shows
// on the tutorial's first step, its size and place beside the target, and
// the spotlight's four scrims around a focus rectangle.
// Pure functions.
#pragma once

typedef struct TutorialRect {
  float x, y, w, h;
} TutorialRect;

// Press amount 0-1 at time t (seconds; the cycle repeats every second).
float tutorial_hand_press(float t);

typedef struct TutorialHand {
  float press;
  float size;      // side of the hand sprite
  float x, y;      // top-left corner
  float rotation;  // radians about the sprite's centre (y down: positive turns clockwise)
} TutorialHand;

// Where the hand sprite's fingertip is, as fractions of its side: the hand
// points up and to the left from below and to the right of what it shows.
#define TUTORIAL_HAND_TIP_X 0.11f
#define TUTORIAL_HAND_TIP_Y 0.11f

// The hand's side for the layout's reference size (the smaller side of the
// layout): 0.2 x the reference (within 0.1 ... 0.3 of it).
float tutorial_hand_size(float reference);

// The hand of side `size` whose fingertip presses on a target point: on it
// while pressed; at rest drawn back along its pointing direction by 0.22 x
// its size, so it never lies over the target or its label. With rotation 0
// the hand lies below and to the right of the point, pointing up and to
// the left; other rotations (multiples of 45 degrees, y down: positive
// turns clockwise) put it on the other sides.
TutorialHand tutorial_hand_at(float t, float target_x, float target_y, float size, float rotation);
// The same hand pressed by `press` (0 at rest ... 1 pressed).
TutorialHand tutorial_hand_pressing(float press, float target_x, float target_y, float size, float rotation);

// The drag the tutorial shows, in a 2.4-second cycle: the hand presses at
// the start (0 ... 0.25 s), carries along the way pressed (until 1.45 s,
// easing in and out), lets go at the end (until 1.75 s) and rests there.
typedef struct TutorialDrag {
  float along;  // 0 at the start ... 1 at the end of the way
  float press;  // 0 at rest ... 1 pressed
} TutorialDrag;
TutorialDrag tutorial_drag_at(float t);
// Everything the hand covers over its cycle (pressed and at rest).
TutorialRect tutorial_hand_reach(float target_x, float target_y, float size, float rotation);

// The four scrims (top, bottom, left, right) covering a w x h layout except
// the focus rectangle (clamped into the layout).
void tutorial_spotlight(float width, float height, TutorialRect focus, TutorialRect out[4]);
