// The game's screens: the four screens of the navigator ("game" with the HUD,
// the modals "settings", "upgrades" and "trolley_ladder"), the back key, the
// top overlay above every screen (the wallet counter "hud/coin_top" and the
// reward coins flying to it) and the UI pass that builds and draws them.
//
// Not here: the navigator itself (app/navigator), the scene (game/render),
// gameplay rules (the HUD reads a view and sends gameplay commands).
//
// Capacities: one UI context of QV_UI_GAME_MEMORY bytes, 8 pointers.
// Error policy: a navigator that cannot start its root aborts (our own
// registry); a UI frame that cannot be drawn (no fonts or shaders yet) draws
// nothing. Main thread only.
#pragma once

#include <stdint.h>

#include "engine/ui/ui.h"
#include "game/runtime/game_app.h"

// >>navigator
// Registers the four screens, starts the stack with "game" and installs the
// scene-input hook into `app`. Call once the game state is built.
void game_nav_init(GameApp* app);
// Leaves the screens and clears the screens' globals.
void game_nav_shutdown(void);
// The hooks the runtime calls to update the top screen (record them before
// the state is built).
GameNavigatorHooks game_nav_hooks(void);
// The back key (escape), once the game has started: swallowed while a
// request is pending, closes every modal when one is on top, else acts on
// the choice overlays when one is shown, else opens "settings".
void game_nav_back(void);
// How often a change of the open panels and overlays asked for the card
// sound (tests; the sound itself may be refused without a device).
uint32_t screens_card_sound_cues(void);
// "--settings": opens "settings" unless it is already shown.
void game_nav_open_settings(void);
// Whether the scene takes pointer input this frame: "game" is the top, no
// request is pending and no interface element is under the pointer.
bool game_nav_scene_takes_input(const GameInput* input);

// >>the UI pass
typedef struct ScreensUiDesc {
  uint32_t framebuffer_width, framebuffer_height;
  float dt;
  float time;  // seconds of play, for the animations
  const GameInput* input;
  bool layout_only;  // built and laid out, not drawn (a replay that draws nothing)
} ScreensUiDesc;

// The reference layout size of a framebuffer: portrait 480 x 854, landscape
// narrower than 960 pixels 800 x 450, otherwise 1280 x 720 (1280 x 720 for a
// zero size).
void screens_reference_size(uint32_t width, uint32_t height, float* ref_w, float* ref_h);
// The UI scale for the framebuffer and the layout size it gives.
float screens_ui_scale(uint32_t width, uint32_t height, float* layout_w, float* layout_h);

// The context, its fonts and materials and the "ui_frame_uniforms" buffer.
// False when a GPU object cannot be made (logged); the game then runs
// without its interface.
bool screens_ui_init(void);
void screens_ui_shutdown(void);
// After a graphics context restore: re-creates the "ui_frame_uniforms"
// buffer and the sprite renderer (the interface's icons and pictures).
void screens_ui_restore(void);
// The body, mono and bold fonts (font ids 0, 1, 2 of the screens).
void screens_set_fonts(const uint32_t fonts[3]);
qv_ui_context* screens_ui(void);
// Builds the frame's interface (the navigator's screens, the top overlay,
// the input gate) and draws it inside the current graphics pass (unless
// `layout_only`: the layout still decides what the next pointers hit).
void screens_ui_pass(GameApp* app, const ScreensUiDesc* desc);
// The centre of an element's last laid-out rectangle in window pixels.
bool screens_element_center(const char* id, float* x, float* y);

// Builds the interface of one frame into an open UI frame (no drawing):
// what the UI pass does between begin and end. Exposed for tests.
void screens_build(qv_ui_context* ui, GameApp* app, float time);
