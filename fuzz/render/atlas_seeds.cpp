// Writes valid ATLS blobs into the folder given as the argument, as starting
// inputs for fuzz_render_atlas.
#include <stdio.h>

#include <string>

#include "tests/render/atlas_blob.h"

namespace {

// Two atlases are built with the atlastest helpers and saved as bare blobs. No selector byte goes
// in front, because the fuzz target hands its whole input to the validator. If the first file
// cannot be written, the second is not attempted and main returns 1.
bool write(const std::string& dir, const char* name, const atlastest::Bytes& blob) {
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(blob.data(), 1, blob.size(), f) == blob.size();
  return (fclose(f) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  atlastest::AtlasBlob one;
  one.regions = {atlastest::region("coin", 16, 16)};
  atlastest::AtlasBlob many;
  many.pages = {"textures/a", "textures/b"};
  many.regions = {atlastest::region("a", 8, 8), atlastest::region("b", 4, 2), atlastest::region("c", 30, 20)};
  // Region b gets page 1, so the seed exercises a page other than the first.
  many.regions[1].page = 1;
  many.regions[2].insets[0] = 3;
  many.regions[2].offset_x = -2;
  bool ok = write(dir, "one.atls", one.build()) && write(dir, "many.atls", many.build());
  return ok ? 0 : 1;
}
