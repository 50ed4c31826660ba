/*
 * Copies the engine's live key and pointer state into a plain record for the game and works out
 * whether the frame held any input.
 */
#include "app/game_input_snapshot.h"

#include <string.h>

#include "engine/window/input.h"

void game_input_snapshot(GameInput* out, int32_t framebuffer_width, int32_t framebuffer_height) {
  memset(out, 0, sizeof *out);
  out->framebuffer_width = framebuffer_width;
  out->framebuffer_height = framebuffer_height;
  out->escape_pressed = qv_input_key_pressed(QV_KEY_ESCAPE);
  bool any = qv_input_any_key_pressed();
  const qv_pointer* slots = qv_input_pointers();
  // Stops at the smaller of the two capacities; slots beyond it stay zero from the memset.
  for (int i = 0; i < GAME_INPUT_POINTER_CAP && i < QV_MAX_POINTERS; ++i) {
    const qv_pointer& s = slots[i];
    GameInputPointer& p = out->pointer[i];
    p.id = s.id;
    p.x = s.x;
    p.y = s.y;
    p.dx = s.dx;
    p.dy = s.dy;
    p.scroll_x = s.scroll_x;
    p.scroll_y = s.scroll_y;
    p.pressure = s.pressure;
    p.kind = s.kind;
    p.active = s.active;
    p.mouse = s.kind == QV_POINTER_KIND_MOUSE;
    for (int b = 0; b < 3; ++b) {
      p.down[b] = s.buttons[b].down;
      p.pressed[b] = s.buttons[b].pressed;
      p.released[b] = s.buttons[b].released;
      // Only a fresh press on an active slot counts; holding or releasing a button does not set
      // the flag.
      if (s.active && s.buttons[b].pressed) any = true;
    }
    // Motion alone is not input; scrolling is.
    if (s.active && (s.scroll_x != 0.0f || s.scroll_y != 0.0f)) any = true;
  }
  out->any_input = any;
}
