// The frame's drawing as the shell drives it: the game renderer's resources
// and pipeline at start-up, the scene set-up once the game runtime is ready,
// and per frame its begin, the frame itself and the end; on the capture frame
// the scene capture is armed before the frame (the renderer writes it before
// the interface).
#pragma once

#include <stdint.h>

#include "game/records/game_input.h"
#include "game/runtime/game_app.h"

bool app_render_prepare(void);  // game render resources
bool app_render_init(void);     // game render pipeline
// --quality's value (0 full, 1 half, 2 auto; -1 not given: auto).
void app_render_set_quality(int32_t option);
void app_render_shutdown(void);
// Builds the scene the first time the runtime is ready.
void app_render_scene_setup(GameApp* app);
bool app_render_scene_ready(const GameApp* app);
// Begins the graphics frame and draws; false when the frame is skipped
// (a lost GPU context).
bool app_render_frame(GameApp* app, const GameInput* input, uint32_t framebuffer_width, uint32_t framebuffer_height);
// A frame that draws nothing but still lays the interface out (its buttons
// act, and the layout decides what the next pointers hit): a replay's.
void app_render_interface_layout(GameApp* app, const GameInput* input);
void app_render_end_frame(void);
