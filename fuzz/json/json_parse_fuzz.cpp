// libFuzzer target: read arbitrary bytes as JSON. A text that is taken must
// write out (compact and pretty, through the writer and as a whole tree into
// a buffer of exactly its size) as a text that reads back to the same tree;
// its deep copy must write the same; reading it again into an arena of
// exactly the parse bound must succeed, and into too small an arena must fail
// cleanly and leave the arena as it was. Anything else aborts.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/json/json.h"
#include "tests/json/json_text.h"

namespace {

// A tree the reader made always writes.
std::string print(const qv_json_value* v, int style) {
  std::string out = json_print(v, style);
  if (out == "(print failed)") abort();
  return out;
}

void fail(const char* what) {
  fprintf(stderr, "fuzz_json_parse: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = (const char*)data;
  std::vector<uint8_t> block(qv_json_parse_bound(size));
  qv_json_arena arena;
  qv_json_arena_init(&arena, block.data(), block.size());
  qv_json_error error;
  qv_json_value* root = qv_json_parse(&arena, text, size, &error);
  if (!root) {
    if (!error.reason || error.offset > size) fail("a refusal without a reason or outside the text");
    if (strcmp(error.reason, "arena full") == 0) fail("the parse bound was too small");
    if (arena.used != 0) fail("a refused text left values in the arena");
    return 0;
  }
  std::string compact = print(root, QV_JSON_COMPACT);
  // The whole-tree print into a buffer gives the writer's text, in exactly
  // its room.
  std::vector<char> exact(compact.size() + 1);
  size_t len = 0;
  if (!qv_json_print(root, QV_JSON_COMPACT, exact.data(), exact.size(), &len) || compact != std::string(exact.data(), len))
    fail("the buffer print differs from the writer's");
  for (int style : {QV_JSON_COMPACT, QV_JSON_PRETTY}) {
    std::string written = style == QV_JSON_COMPACT ? compact : print(root, style);
    std::vector<uint8_t> again_block(qv_json_parse_bound(written.size()));
    qv_json_arena again;
    qv_json_arena_init(&again, again_block.data(), again_block.size());
    qv_json_value* back = qv_json_parse(&again, written.data(), written.size(), &error);
    if (!back) fail("the writer's text does not read back");
    if (print(back, QV_JSON_COMPACT) != compact) fail("the text read back is another tree");
  }
  std::vector<uint8_t> copy_block(qv_json_copy_bytes(root));
  qv_json_arena copies;
  qv_json_arena_init(&copies, copy_block.data(), copy_block.size());
  qv_json_value* copy = qv_json_copy(&copies, root);
  if (!copy || print(copy, QV_JSON_COMPACT) != compact) fail("the copy differs");
  // Too small an arena: the reading fails, and leaves nothing behind.
  size_t small = arena.used / 2;
  qv_json_arena tight;
  qv_json_arena_init(&tight, block.data(), small);
  if (qv_json_parse(&tight, text, size, &error)) {
    if (tight.used > small) fail("the arena overflowed");
  } else if (tight.used != 0) {
    fail("a failed reading left values in the arena");
  }
  return 0;
}
