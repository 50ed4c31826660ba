// lurrow-bench-window: the floor of the game's start-up. From the top of the
// program to the end of the first frame of a bare window - the game's window
// (1280x720, the OpenGL 3.3 core context, GL loaded by the graphics layer)
// cleared to the paper colour and swapped once - then it ends. Prints
// {"first_frame_ms": T} on standard output, measured the way the game's
// --frame-stats measures "first_scene_ms", so the two divide (a script runs
// them in turns: scripts/frame-ratio.sh). Needs a display (xvfb-run -a).
#include <stdio.h>

#include "engine/core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/window/window.h"

int main(int argc, char** argv) {
  (void)argv;
  const double start = qv_time_now();
  g_qv_window.title = "Lurrow";
  g_qv_window.width = 1280;
  g_qv_window.height = 720;
  if (argc > 1 || !qv_window_init()) {
    fprintf(stderr, "usage: lurrow-bench-window (under a display)\n");
    return 1;
  }
  qv_window_set_vsync(QV_VSYNC_OFF);
  const qv_gfx_desc limits = {.max_shaders = 4,
                              .max_pipelines = 4,
                              .max_buffers = 4,
                              .max_textures = 4,
                              .max_meshes = 4,
                              .max_render_targets = 4};
  if (!qv_gfx_init(&limits)) {
    qv_window_shutdown();
    return 1;
  }
  qv_gfx_set_framebuffer_size(g_qv_window.framebuffer_width, g_qv_window.framebuffer_height);
  qv_gfx_begin_frame();
  qv_pass_desc pass = {};
  pass.clear_color[0] = 0.9f, pass.clear_color[1] = 0.89f, pass.clear_color[2] = 0.86f, pass.clear_color[3] = 1.0f;
  pass.clear_depth = 1.0f;
  qv_gfx_begin_pass(&pass);
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  qv_window_swap_buffers();
  const double shown = qv_time_now();
  printf("{\"first_frame_ms\": %.3f}\n", (shown - start) * 1000.0);
  qv_gfx_shutdown();
  qv_window_shutdown();
  return 0;
}
