// The frame's drawing as the shell drives it: the frame is begun, the scene
// is drawn into the window, and on the capture frame the whole window is
// written to the capture image.
#pragma once

#include <stdint.h>

#include "game/runtime/game_app.h"

// Begins the graphics frame and draws the scene, then the interface; false
// when the frame is skipped (a lost GPU context).
bool app_render_frame(GameApp* app, float dt, uint32_t framebuffer_width, uint32_t framebuffer_height);
void app_render_end_frame(void);
