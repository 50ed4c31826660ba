// The GLFW backend's watch of its X11 connection. Xlib ends the process
// (exit 1) when the connection to the X server breaks, and GLFW and the GL
// driver cannot go on without it (any further call may crash), so the
// lost-display hook runs inside Xlib's handler: the game writes its save
// there, then the process ends.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/window/window_backend.h"
#include "engine/window/window_internal.h"

namespace {

int on_io_error(Display*) {
  qv_window_on_display_lost();
  qv_platform_exit_now(1);
}

}  // namespace

void qv_window_backend_watch_display(void) {
  if (glfwGetX11Display()) XSetIOErrorHandler(on_io_error);
}
