#include "bench/gl_window.h"

#include "engine/window/window.h"

bool bench_gl_window(void) {
  static bool tried = false, opened = false;
  if (tried) return opened;
  tried = true;
  g_qv_window.title = "Lurrow bench";
  g_qv_window.width = 1280;
  g_qv_window.height = 720;
  opened = qv_window_init();
  if (opened) qv_window_set_vsync(QV_VSYNC_OFF);
  return opened;
}
