// libFuzzer target: pack parsing, handle resolution, raw data and metadata
// lookups over arbitrary bytes (with the CRC repaired, see pack_exercise.h).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz/resource/pack_exercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pack_exercise::setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!pack_exercise::run(data, size, true)) abort();  // a pack left entries behind
  return 0;
}
