// A child for the quit test: installs the quit handlers, says so, and waits
// (at most 30 s) for a quit request, which it reports before exiting 0.
#include <stdio.h>

#include "engine/platform/platform.h"

int main() {
  qv_platform_install_quit_signals();
  printf("ready\n");
  fflush(stdout);
  for (int i = 0; i < 3000; ++i) {
    if (qv_platform_quit_requested()) {
      printf("quit requested\n");
      return 0;
    }
    qv_platform_sleep_ms(10);
  }
  printf("no quit request\n");
  return 3;
}
