// Writes valid TTEX, MESH and SHDC blobs (each behind the fuzzer's kind
// byte) into the folder given as the argument, as starting inputs for
// fuzz_gfx_blobs.
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/gfx/gfx_test_util.h"

namespace {

// Each seed is assembled by a gfxtest builder whose fields main adjusts, and then saved as one
// selector byte followed by the blob. The fuzz target undoes that split by reading data[0] and
// passing on data + 1. Selector 0 parses a texture against the plain capabilities and 3 against
// the larger set, while 1 means mesh and 2 means shader. The writes are chained with &&, so the
// first failure skips the rest and main returns 1.
bool write(const std::string& dir, const char* name, uint8_t kind, const gfxtest::Bytes& blob) {
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fputc(kind, f) != EOF && fwrite(blob.data(), 1, blob.size(), f) == blob.size();
  // The close is evaluated first, so the file is closed even after a short write, and an error
  // while flushing buffered bytes still counts as failure.
  return (fclose(f) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  gfxtest::TextureBlob rgba;
  rgba.width = rgba.height = 2;
  rgba.payload = gfxtest::pixels(2, 2, 4);
  gfxtest::TextureBlob mipmapped;
  mipmapped.format = 2;
  mipmapped.width = 3;
  mipmapped.height = 5;
  mipmapped.flags = 2;
  mipmapped.min_filter = 5;
  mipmapped.mag_filter = 1;
  mipmapped.payload = gfxtest::pixels(3, 5, 3);
  gfxtest::TextureBlob basis;
  basis.compression = 1;
  basis.format = 1;
  basis.payload = gfxtest::BasisFile().build();
  gfxtest::MeshBlob plain;
  gfxtest::MeshBlob indexed;
  indexed.streams = {{"position", 5, 3, 0}, {"normal", 1, 4, 1}, {"uv", 4, 2, 0}};
  indexed.vertex_count = 4;
  indexed.index_type = 1;
  indexed.index_count = 6;
  // Two triangles, 0 1 2 and 2 3 0, share an edge; the six values must agree with index_count and
  // stay below vertex_count.
  indexed.index_data = gfxtest::u16_indices({0, 1, 2, 2, 3, 0});
  gfxtest::MeshBlob wide;
  wide.index_type = 2;
  wide.index_count = 3;
  wide.index_data = gfxtest::u32_indices({2, 1, 0});
  gfxtest::ShaderBlob vs;
  gfxtest::ShaderBlob fs;
  fs.stage = 1;
  fs.source = "out vec4 o;\nvoid main() { o = vec4(1.0); }\n";
  bool ok = write(dir, "texture_rgba", 0, rgba.build()) && write(dir, "texture_mips", 0, mipmapped.build()) &&
            write(dir, "texture_basis", 3, basis.build()) && write(dir, "mesh_plain", 1, plain.build()) &&
            write(dir, "mesh_indexed", 1, indexed.build()) && write(dir, "mesh_u32", 1, wide.build()) &&
            write(dir, "shader_vertex", 2, vs.build()) && write(dir, "shader_fragment", 2, fs.build());
  if (!ok) {
    fprintf(stderr, "%s: cannot write seeds into %s\n", argv[0], dir.c_str());
    return 1;
  }
  return 0;
}
