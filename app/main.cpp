// The lurrow executable.
#include "app/app.h"
#include "engine/platform/platform.h"

int main(int argc, char** argv) {
  qv_platform_utf8_args(&argc, &argv);
  return app_main(argc, argv);
}
