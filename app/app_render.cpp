#include "app/app_render.h"

#include "engine/gfx/gfx.h"
#include "game/screens/screens.h"

namespace {
// The evening sky behind the city block, until the scene renderer draws it.
const float kClearColor[4] = {0.55f, 0.70f, 0.82f, 1.0f};
}  // namespace

bool app_render_frame(GameApp* app, float dt, uint32_t framebuffer_width, uint32_t framebuffer_height) {
  qv_gfx_set_framebuffer_size(framebuffer_width, framebuffer_height);
  if (!qv_gfx_begin_frame()) return false;
  qv_pass_desc pass = {};
  pass.clear_color[0] = kClearColor[0];
  pass.clear_color[1] = kClearColor[1];
  pass.clear_color[2] = kClearColor[2];
  pass.clear_color[3] = kClearColor[3];
  pass.clear_depth = 1.0f;
  qv_gfx_begin_pass(&pass);
  // The UI pass: the screens, the top overlay and the input gate.
  ScreensUiDesc ui = {framebuffer_width, framebuffer_height, dt, app->clock, nullptr};
  screens_ui_pass(app, &ui);
  qv_gfx_end_pass();
  return true;
}

void app_render_end_frame(void) { qv_gfx_end_frame(); }
