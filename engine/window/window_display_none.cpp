// Window systems whose connection cannot be lost under a running program
// (Windows): nothing to watch.
#include "engine/window/window_internal.h"

void qv_window_backend_watch_display(void) {}
