// A child for the platform tests:
//   platform_child quit        installs the quit handlers, says so, and waits
//                              (at most 30 s) for a quit request, which it
//                              reports before exiting 0;
//   platform_child args A...   prints its arguments as UTF-8, one a line.
#include <stdio.h>
#include <string.h>

#include "engine/platform/platform.h"

int main(int argc, char** argv) {
  qv_platform_utf8_args(&argc, &argv);
  if (argc >= 2 && strcmp(argv[1], "args") == 0) {
    for (int i = 2; i < argc; ++i) printf("%s\n", argv[i]);
    return 0;
  }
  if (argc != 2 || strcmp(argv[1], "quit") != 0) return 2;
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
