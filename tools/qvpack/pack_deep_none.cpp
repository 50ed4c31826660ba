// The deep check of a pack tool built without the engine's graphics and
// text readers (the Windows build, until it has the window and GL context
// they sit on): refused with the reason; the structural check still runs.
#include "tools/qvpack/pack_deep.h"

bool qvpack_deep_check(const uint8_t*, size_t, const qvpack_check_entry*, uint32_t, qvpack_reporter* rep,
                       qvpack_deep_result* out) {
  *out = {0, 0};
  qvpack_report(rep, "--deep needs the engine's graphics and text readers, which this build of qvpack lacks");
  return false;
}
