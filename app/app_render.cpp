#include "app/app_render.h"

#include "engine/core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/render/material.h"
#include "engine/resource/resource.h"
#include "engine/ui/ui.h"
#include "game/diorama/diorama.h"
#include "game/render/game_renderer.h"
#include "game/screens/screens.h"
#include "game/screens/ui_kit.h"

namespace {
GameRenderer g_renderer;
bool g_scene_setup_failed;

// The diorama's picture, drawn by the interface where its element is: the
// choice card's picture and the ladder's preview inset by their border, the
// tutorial's demonstration over its whole box. A picture still fading in is
// left out (the copy cannot blend).
void draw_diorama_picture(const qv_ui_custom_draw_info* info, void*) {
  const diorama_request* req = diorama_request_current();
  if (!req->enabled || info->opacity < 0.5f) return;
  const int32_t clip[4] = {info->clip_x, info->clip_y, info->clip_width, info->clip_height};
  game_render_draw_diorama(info->x, info->y, info->width, info->height, info->framebuffer_height,
                           req->mode != DIORAMA_MODE_DEMO, info->clipped ? clip : nullptr);
}

// The UI pass: the screens, the top overlay and the input gate, sized to
// the framebuffer.
void ui_pass(GameApp* app, const GameInput* input, bool layout_only) {
  ScreensUiDesc ui = {(uint32_t)input->framebuffer_width, (uint32_t)input->framebuffer_height,
                      qv_frame_state()->dt, app->clock, input, layout_only};
  screens_ui_pass(app, &ui);
}

void ui_pass_drawn(GameApp* app, const GameInput* input, void*) { ui_pass(app, input, false); }

void ui_restore(void*) { screens_ui_restore(); }

}  // namespace

bool app_render_prepare(void) { return game_render_prepare_resources(); }

bool app_render_init(void) {
  game_render_set_ui_pass(ui_pass_drawn, nullptr);
  game_render_set_ui_restore(ui_restore, nullptr);
  kit::set_picture_draw(draw_diorama_picture, nullptr);
  return game_render_init(&g_renderer);
}

void app_render_set_quality(int32_t option) {
  static_assert(GAME_RENDER_QUALITY_FULL == 0 && GAME_RENDER_QUALITY_HALF == 1 && GAME_RENDER_QUALITY_AUTO == 2,
                "--quality's words are in the quality modes' order");
  game_render_set_quality(option >= 0 ? (uint8_t)option : (uint8_t)GAME_RENDER_QUALITY_AUTO);
}

void app_render_shutdown(void) {
  game_render_set_ui_pass(nullptr, nullptr);
  game_render_set_ui_restore(nullptr, nullptr);
  kit::set_picture_draw(nullptr, nullptr);
  game_render_shutdown(&g_renderer);
}

void app_render_scene_setup(GameApp* app) {
  if (!app->runtime_ready || g_scene_setup_failed || game_render_scene_built()) return;
  // A scene that cannot be built leaves the frame to the clear and the
  // interface; it is not retried every frame.
  if (!game_render_scene_setup(app)) {
    g_scene_setup_failed = true;
    return;
  }
  // The scene's requests meet their (already active) resources and its
  // materials take them up now, so the frame that built the scene draws it.
  qv_resource_poll();
  qv_material_refresh_all();
}

bool app_render_scene_ready(const GameApp* app) { return game_render_scene_ready(&g_renderer, app); }

bool app_render_frame(GameApp* app, const GameInput* input, uint32_t framebuffer_width,
                      uint32_t framebuffer_height) {
  qv_gfx_set_framebuffer_size(framebuffer_width, framebuffer_height);
  if (!game_render_begin_frame(&g_renderer)) return false;
  // A window without a drawing area (minimised) shows nothing: the frame is
  // begun and ended, nothing is drawn into it.
  if (framebuffer_width == 0 || framebuffer_height == 0) return false;
  game_render_frame(&g_renderer, app, input, app->started, app->started && game_render_scene_built());
  return true;
}

void app_render_interface_layout(GameApp* app, const GameInput* input) {
  if (app->started) ui_pass(app, input, true);
}

void app_render_end_frame(void) { qv_gfx_end_frame(); }
