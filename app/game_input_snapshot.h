// The frame's input snapshot for the game: rebuilt from the engine's input
// state at the start of every frame, then read-only until the next.
#pragma once

#include "game/records/game_input.h"

void game_input_snapshot(GameInput* out, int32_t framebuffer_width, int32_t framebuffer_height);
