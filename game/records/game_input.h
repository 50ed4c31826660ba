// GameInput: the frame's input snapshot that screens and the scene input
// read. The application rebuilds it from the window's input state at the
// start of every frame (the headless runner fills it from its script); it is
// read-only for the rest of the frame.
#pragma once

#include <stdint.h>

enum { GAME_INPUT_POINTER_CAP = 8 };

typedef struct GameInputPointer {
  int32_t id;  // the mouse is id 0
  float x, y;  // framebuffer pixels, origin top-left, y downwards
  float dx, dy;
  float scroll_x, scroll_y;
  float pressure;
  uint8_t kind;  // 0 mouse
  bool active;
  bool mouse;  // kind is 0
  bool down[3];
  bool pressed[3];
  bool released[3];
} GameInputPointer;

typedef struct GameInput {
  int32_t framebuffer_width;
  int32_t framebuffer_height;
  bool any_input;
  bool escape_pressed;
  GameInputPointer pointer[GAME_INPUT_POINTER_CAP];
} GameInput;
