// libFuzzer target: the same bytes through our reader and through cJSON.
// The accept/refuse decisions and the trees must agree wherever both follow
// RFC 8259 (tests/json/json_reference.h lists where cJSON is lenient); a
// difference anywhere else aborts with what differed.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "tests/json/json_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json_reference::Outcome out = json_reference::compare(data, size);
  if (out.verdict == json_reference::kDiffer) {
    fprintf(stderr, "fuzz_json_diff: %s\n", out.detail.c_str());
    abort();
  }
  return 0;
}
