// Packs written by the writer, read back with the independent view: the
// container (header, CRC, entries, metadata) and every blob layout.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "engine/core/hash.h"
#include "tests/qvpack/pack_view.h"
#include "tests/qvpack/test_support.h"
#include "tools/qvpack/blob_writers.h"

namespace {

// The sample pack is built once per process, in the scratch folder of the
// first test that needs it (test cases may run as parallel processes).
class SamplePack : public ::testing::Test {
 protected:
  // Runs before each test but builds once: view_ is static, so later tests in the same process
  // return at the first line. Build errors are turned into failures of the test that triggered the
  // build.
  void SetUp() override {
    if (view_) return;
    std::vector<std::string> errors;
    std::vector<uint8_t> bytes = build_in_process(write_sample_manifest(scratch_dir()), &errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    view_ = std::make_unique<PackView>(pack_view_parse(bytes));
  }
  // Valid in test bodies, since SetUp has filled view_ by then.
  static const PackView& view() { return *view_; }
  // Looks a blob up by the id of its path. An empty result fails the test and names the path,
  // which is easier to trace than a failed size check later on.
  static std::vector<uint8_t> blob(const char* path) {
    std::vector<uint8_t> b = view_->blob(rid(path));
    EXPECT_FALSE(b.empty()) << path;
    return b;
  }
  // Shared by the tests of this class and kept until the process ends; a static member like this
  // also needs the definition below the class.
  static std::unique_ptr<PackView> view_;
};
std::unique_ptr<PackView> SamplePack::view_;

TEST_F(SamplePack, ContainerParsesWithTheLoaderRules) {
  ASSERT_TRUE(view().ok) << view().error;
  const uint8_t* b = view().bytes.data();
  // The sample manifest lists 15 resources, so the 32-byte header and 24-byte table entries end at
  // 32 + 360 = 392, where header_size must point.
  EXPECT_EQ(qv_le_u16(b + 10), 15u);
  EXPECT_EQ(view().header_size, 32u + 24u * 15u);
  EXPECT_EQ(view().flags, 1u);  // metadata present
  EXPECT_EQ(qv_le_u32(b + 28), 0u);  // reserved
  // Leaves room for the blobs between the table and the metadata. The checksum below covers both,
  // while its own field at byte 20 lies in the header, outside the range it covers.
  EXPECT_GT(view().meta_offset, view().header_size);
  EXPECT_LT(view().meta_offset, view().bytes.size());
  // The CRC is the standard reflected CRC-32 of everything after the table.
  EXPECT_EQ(test_crc32(b + view().header_size, view().bytes.size() - view().header_size), qv_le_u32(b + 20));
}

TEST_F(SamplePack, EntriesKeepManifestOrderWithAlignedBlobsBeforeTheMetadata) {
  // One expected table entry; the rows below are in the order of the manifest. The raw blob and
  // the sound share type 4, and are told apart by the tag in the blob's prefix.
  struct Row {
    const char* path;
    uint8_t type;
    uint16_t version;
  };
  const Row rows[] = {
      {"assets/shaders/sample.vert", 3, 1},
      {"assets/shaders/sample.frag", 3, 1},
      {"assets/textures/tiny", 2, 3},
      {"assets/textures/grey", 2, 3},
      {"assets/textures/ui_page", 2, 3},
      {"assets/textures/ui_page_copy", 2, 3},
      {"assets/textures/fade", 2, 3},
      {"assets/meshes/cube", 1, 2},
      {"assets/meshes/ground", 1, 2},
      {"assets/meshes/grid", 1, 2},
      {"assets/meshes/grid_small", 1, 2},
      {"ui/atlas", 6, 7},
      {"test/font", 5, 5},
      {"test/blob", 4, 1},
      {"audio/sfx/ui_card_place", 4, 1},
  };
  ASSERT_EQ(view().entries.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const PackEntry& e = view().entries[i];
    SCOPED_TRACE(rows[i].path);
    EXPECT_EQ(e.id, rid(rows[i].path));
    EXPECT_EQ(e.type, rows[i].type);
    EXPECT_EQ(e.version, rows[i].version);
    // Blobs start on 16-byte boundaries.
    EXPECT_EQ(e.offset % 16, 0u);
    // Added in 64 bits, so a large offset and size cannot wrap round to a small sum.
    EXPECT_LE(uint64_t(e.offset) + e.size, view().meta_offset);
    // Entry i starts at 32 + 24 * i, so for entry 2 the reserved byte is at 32 + 48 + 19 = 99.
    EXPECT_EQ(view().bytes[32 + 24 * i + 19], 0u);  // reserved byte
  }
}

TEST_F(SamplePack, ResourceIdsDropTheFileExtensionButKeepShaderStages) {
  // The extension is removed before hashing, so code can ask for a texture without knowing its
  // source format.
  EXPECT_EQ(rid("assets/textures/tiny.png"), rid("assets/textures/tiny"));
  EXPECT_EQ(rid("audio/music/relax"), qv_hash64_str("audio/music/relax"));
  // The stage suffix stays in the hash. Without it the two halves of a program would get the same
  // id.
  EXPECT_EQ(rid("assets/shaders/sample.vert"), qv_hash64_str("assets/shaders/sample.vert"));
  EXPECT_NE(rid("assets/shaders/sample.vert"), rid("assets/shaders/sample.frag"));
}

TEST_F(SamplePack, MetadataNamesEveryResourceAsTheManifestDoes) {
  std::string path;
  // The metadata keeps the path as written in the manifest, with the extension that the id leaves
  // out.
  ASSERT_TRUE(view().meta(rid("assets/textures/tiny"), "path", &path));
  EXPECT_EQ(path, "assets/textures/tiny.png");
  // Hashing the stored path must lead back to the entry's id, so names and ids cannot drift apart.
  for (const PackEntry& e : view().entries) {
    ASSERT_TRUE(view().meta(e.id, "path", &path));
    EXPECT_EQ(rid(path.c_str()), e.id) << path;
  }
  // The string is used as a byte container: the value is the four raw bytes of a float, not text,
  // hence the size check and the memcpy.
  std::string ppu;
  ASSERT_TRUE(view().meta(rid("ui/atlas"), "pixels_per_unit", &ppu));
  ASSERT_EQ(ppu.size(), 4u);
  float f;
  memcpy(&f, ppu.data(), 4);
  EXPECT_EQ(f, 100.0f);
  // Asking for a key that a resource does not have returns false.
  EXPECT_FALSE(view().meta(rid("assets/meshes/cube"), "pixels_per_unit", &ppu));
}

TEST_F(SamplePack, HeaderChecksumRecordCoversTheHeaderAndTable) {
  // The pack record (resource id 0) opens the metadata region.
  const uint8_t* m = view().bytes.data() + view().meta_offset;
  // A record is an 8-byte resource id, an 8-byte key hash, a 4-byte value size and then the value,
  // which puts the checksum itself at byte 20 of the record.
  EXPECT_EQ(qv_le_u64(m), 0u);
  EXPECT_EQ(qv_le_u64(m + 8), qv_hash64_str("pack.header_crc"));
  EXPECT_EQ(qv_le_u32(m + 16), 4u);
  // The checksum is taken with the field at byte 20 set to zero. That field covers the metadata,
  // this record included, so counting it here would make each checksum depend on the other.
  std::vector<uint8_t> head(view().bytes.begin(), view().bytes.begin() + view().header_size);
  memset(&head[20], 0, 4);
  EXPECT_EQ(qv_le_u32(m + 20), test_crc32(head.data(), head.size()));
}

// Two resources with equal content get separate table entries that point at the same stored bytes.
TEST_F(SamplePack, IdenticalBlobsShareTheirBytes) {
  const PackEntry* a = view().find(rid("assets/textures/ui_page"));
  const PackEntry* b = view().find(rid("assets/textures/ui_page_copy"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->offset, b->offset);
  EXPECT_EQ(a->size, b->size);
  std::set<uint32_t> offsets;
  for (const PackEntry& e : view().entries) offsets.insert(e.offset);
  // Of the 15 entries just this one pair may share an offset, which leaves 14 different ones; a
  // second shared blob or a missed one would change the count.
  EXPECT_EQ(offsets.size(), view().entries.size() - 1);
}

TEST_F(SamplePack, RawDataCarriesItsPrefix) {
  std::vector<uint8_t> b = blob("test/blob");
  // A four-byte tag and a 32-bit payload length come before the 11 bytes of content.
  ASSERT_EQ(b.size(), 8u + 11u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DATA");
  EXPECT_EQ(qv_le_u32(&b[4]), 11u);
  // raw() gives the payload without the 8-byte prefix.
  EXPECT_EQ(view().raw(rid("test/blob")), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Sound uses the same prefix with another tag. Its payload is the Ogg stream as a whole, so it
  // starts with the page signature "OggS".
  std::vector<uint8_t> sfx = blob("audio/sfx/ui_card_place");
  EXPECT_EQ(std::string(sfx.begin(), sfx.begin() + 4), "OGGV");
  EXPECT_EQ(qv_le_u32(&sfx[4]), sfx.size() - 8);
  EXPECT_EQ(std::string(sfx.begin() + 8, sfx.begin() + 12), "OggS");
}

// >>shader
TEST_F(SamplePack, ShaderBlobsHoldTheSourceWithItsTerminator) {
  // Stage is 0 for vertex and 1 for fragment shaders. first_line is compared as a prefix of the
  // source, so it need not be the full line.
  struct Case {
    const char* path;
    uint8_t stage;
    const char* first_line;
  } cases[] = {{"assets/shaders/sample.vert", 0, "// a comment"}, {"assets/shaders/sample.frag", 1, "out vec4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> b = blob(c.path);
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SHDC");
    EXPECT_EQ(qv_le_u16(&b[4]), 1u);
    EXPECT_EQ(b[6], c.stage);
    // The stored length includes the terminator: a source of 100 characters has n = 101 and a blob
    // of 12 + 101 = 113 bytes.
    uint32_t n = qv_le_u32(&b[8]);
    ASSERT_EQ(12u + n, b.size());
    EXPECT_EQ(b.back(), 0);
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(&b[12])), n - 1);  // one NUL, at the end
    EXPECT_EQ(memcmp(&b[12], c.first_line, strlen(c.first_line)), 0);
  }
}

// >>texture
TEST_F(SamplePack, TextureBlobsHoldRawPixelsAndSamplerBytes) {
  struct Case {
    const char* path;
    uint16_t format;
    uint32_t w, h;
    uint8_t flags, min, mag, wrap;
  } cases[] = {
      {"assets/textures/tiny", 1, 4, 2, 0, 0, 0, 1},
      {"assets/textures/grey", 4, 3, 3, 0, 1, 1, 0},
      {"assets/textures/ui_page", 1, 64, 64, 6, 5, 1, 0},  // mipmapped, with its levels
      {"assets/textures/fade", 3, 16, 4, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> b = blob(c.path);
    ASSERT_GE(b.size(), 28u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TTEX");
    EXPECT_EQ(qv_le_u16(&b[4]), 3u);
    EXPECT_EQ(qv_le_u16(&b[6]), c.format);
    EXPECT_EQ(qv_le_u32(&b[8]), c.w);
    EXPECT_EQ(qv_le_u32(&b[12]), c.h);
    EXPECT_EQ(b[18], 0);  // raw pixels
    EXPECT_EQ(b[19], c.flags);
    EXPECT_EQ(b[20], c.min);
    EXPECT_EQ(b[21], c.mag);
    EXPECT_EQ(b[22], c.wrap);
    EXPECT_EQ(b[23], c.wrap);
    EXPECT_EQ(qv_le_u32(&b[24]), (c.flags & 4) ? qvpack_mip_chain_bytes(c.w, c.h, 5 - c.format) : c.w * c.h * (5 - c.format));
    EXPECT_EQ(b.size(), 28 + qv_le_u32(&b[24]));
  }
  // Pixels as given, first row first.
  std::vector<uint8_t> tiny = blob("assets/textures/tiny");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(tiny[28 + 4 * i + 0], uint8_t(i * 30));
    EXPECT_EQ(tiny[28 + 4 * i + 3], uint8_t(200 + i));
  }
  std::vector<uint8_t> grey = blob("assets/textures/grey");
  EXPECT_EQ(std::vector<uint8_t>(grey.begin() + 28, grey.end()),
            (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
  // Checker cells of 8: (0,0) light, (8,0) dark, (8,8) light.
  std::vector<uint8_t> page = blob("assets/textures/ui_page");
  EXPECT_EQ(page[28], 255);
  EXPECT_EQ(page[28 + 8 * 4], 32);
  EXPECT_EQ(page[28 + (8 * 64 + 8) * 4], 255);
  // Gradient to half-transparent white, two channels kept: R ramps, G is green.
  std::vector<uint8_t> fade = blob("assets/textures/fade");
  EXPECT_EQ(fade[28], 0);
  EXPECT_EQ(fade[28 + 15 * 2], 255);
}

// Each level below the first averages its 2 x 2 parents, the two of a row
// first, halves rounded up at each step (an odd side repeats its last row or
// column); the chain runs down to 1 x 1.
TEST(MipChain, LevelsHalveAndAverageTheirParents) {
  EXPECT_EQ(qvpack_mip_chain_bytes(64, 64, 4), size_t(4 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1)));
  EXPECT_EQ(qvpack_mip_chain_bytes(4, 1, 2), size_t(2 * (4 + 2 + 1)));
  struct Case {
    const char* name;
    uint32_t w, h;
    std::vector<uint8_t> level0, below;
  } cases[] = {
      {"row halves round up", 2, 2, {0, 1, 0, 0}, {1}},        // (0+1+1)>>1 = 1, (0+0+1)>>1 = 0, (1+0+1)>>1 = 1
      {"three quarters", 2, 2, {0, 1, 1, 1}, {1}},
      {"odd width repeats the last column", 3, 1, {10, 20, 30}, {15}},
      {"a 4 x 2 image", 4, 2, {0, 255, 8, 8, 255, 0, 8, 9}, {128, 9, 69}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> chain(qvpack_mip_chain_bytes(c.w, c.h, 1));
    ASSERT_TRUE(qvpack_make_mip_chain(c.level0.data(), c.w, c.h, 1, chain.data()));
    EXPECT_EQ(std::vector<uint8_t>(chain.begin(), chain.begin() + c.level0.size()), c.level0);
    EXPECT_EQ(std::vector<uint8_t>(chain.begin() + c.level0.size(), chain.end()), c.below);
  }
}

// >>mesh
struct MeshHeader {
  uint8_t streams, index_type;
  uint32_t vertices, indices, vertex_bytes, index_bytes;
};

MeshHeader mesh_header(const std::vector<uint8_t>& b) {
  // Filled by position, so the order of these reads must match the order of the fields in
  // MeshHeader.
  return {b[6], b[7], qv_le_u32(&b[8]), qv_le_u32(&b[12]), qv_le_u32(&b[16]), qv_le_u32(&b[20])};
}

TEST_F(SamplePack, MeshBlobsInterleaveNamedStreams) {
  struct Case {
    const char* path;
    uint8_t streams, index_type;
    // The stride is the sum of the streams: 12 for position, 12 for normal, 8 for uv0 and 4 for
    // color0 make 36, or 32 without the colour. The large grid has 261 * 261 = 68121 vertices and
    // cannot use 16-bit indices; the small one has 25 and still uses 32-bit ones, so the index
    // type does not follow from the vertex count alone.
    uint32_t vertices, indices, stride;
  } cases[] = {
      {"assets/meshes/cube", 4, 1, 24, 36, 36},
      {"assets/meshes/ground", 3, 1, 4, 6, 32},
      {"assets/meshes/grid", 3, 2, 261 * 261, 260 * 260 * 6, 32},
      {"assets/meshes/grid_small", 3, 2, 25, 96, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> b = blob(c.path);
    ASSERT_GE(b.size(), 48u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MESH");
    EXPECT_EQ(qv_le_u16(&b[4]), 2u);
    MeshHeader h = mesh_header(b);
    EXPECT_EQ(h.streams, c.streams);
    EXPECT_EQ(h.index_type, c.index_type);
    EXPECT_EQ(h.vertices, c.vertices);
    EXPECT_EQ(h.indices, c.indices);
    EXPECT_EQ(h.vertex_bytes, c.vertices * c.stride);
    EXPECT_EQ(h.index_bytes, c.indices * (c.index_type == 2 ? 4u : 2u));
    // Nothing may lie between or after the parts. For the cube that is 48 + 4 * 8 + 24 * 36 + 36 *
    // 2 = 1016 bytes.
    EXPECT_EQ(b.size(), 48u + 8u * h.streams + h.vertex_bytes + h.index_bytes);
    // Streams come in this fixed order, so a mesh with three streams uses the first three names
    // and counts.
    static const char* names[] = {"position", "normal", "uv0", "color0"};
    static const uint8_t counts[] = {3, 3, 2, 4};
    for (uint32_t s = 0; s < h.streams; ++s) {
      const uint8_t* d = &b[48 + 8 * s];
      // The 8-byte descriptor identifies a stream by the hash of its name, not by the text.
      EXPECT_EQ(qv_le_u32(d), qv_hash32_str(names[s]));
      EXPECT_EQ(d[4], s == 3 ? 0 : 5);  // u8 colour, float otherwise
      EXPECT_EQ(d[5], counts[s]);
      EXPECT_EQ(d[6], s == 3 ? 1 : 0);
    }
    // Every index names a vertex.
    const uint8_t* idx = &b[48 + 8 * h.streams + h.vertex_bytes];
    for (uint32_t i = 0; i < h.indices; ++i) {
      // Reads indices at the width the header gives. The assertion below ends the test at the
      // first bad one, as the large grid alone has 405600 of them.
      uint32_t v = h.index_type == 2 ? qv_le_u32(idx + 4 * i) : qv_le_u16(idx + 2 * i);
      ASSERT_LT(v, h.vertices);
    }
  }
}

TEST_F(SamplePack, CubeFacesPointOutwardsAndCarryTheirColour) {
  std::vector<uint8_t> b = blob("assets/meshes/cube");
  MeshHeader h = mesh_header(b);
  // Vertices follow the stream descriptors, and indices follow the vertices.
  const uint8_t* v = &b[48 + 8 * h.streams];
  const uint8_t* idx = v + h.vertex_bytes;
  // Reads three floats at byte offset at within vertex vi: 0 gives the position, 12 the normal. 36
  // is the cube's stride.
  auto vec = [&](uint32_t vi, uint32_t at) {
    float f[3];
    memcpy(f, v + 36 * vi + at, 12);
    return std::vector<float>(f, f + 3);
  };
  // Bounds in the unused header bytes: a cube of size 2.
  float bounds[6];
  // Six floats fill bytes 24 to 47 of the header; the first is the smallest x and the last the
  // largest z.
  memcpy(bounds, &b[24], 24);
  EXPECT_EQ(bounds[0], -1.0f);
  EXPECT_EQ(bounds[5], 1.0f);
  for (uint32_t t = 0; t < 12; ++t) {
    std::vector<float> p[3];
    for (int k = 0; k < 3; ++k) p[k] = vec(qv_le_u16(idx + 2 * (3 * t + k)), 0);
    float e1[3], e2[3], n[3];
    for (int a = 0; a < 3; ++a) e1[a] = p[1][a] - p[0][a], e2[a] = p[2][a] - p[0][a];
    // The cross product of two edges gives the side from which the corners run counter-clockwise.
    // Its dot product with the stored normal must be positive, so winding and normal agree.
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    std::vector<float> normal = vec(qv_le_u16(idx + 2 * (3 * t)), 12);
    EXPECT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0.0f) << "triangle " << t;
    // The cube is centred on the origin, so a corner lies on the side its outward normal points
    // to: corner (1,-1,1) with normal (1,0,0) gives 1. An inward normal would give -1.
    EXPECT_GT(p[0][0] * normal[0] + p[0][1] * normal[1] + p[0][2] * normal[2], 0.0f) << "triangle " << t;
  }
  EXPECT_EQ(memcmp(v + 32, "\xff\x80\x00\xff", 4), 0);  // color0 of vertex 0
}

// >>atlas
TEST_F(SamplePack, AtlasBlobListsPagesRegionsVerticesAndIndices) {
  std::vector<uint8_t> b = blob("ui/atlas");
  ASSERT_GE(b.size(), 28u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ATLS");
  EXPECT_EQ(qv_le_u16(&b[4]), 7u);
  const uint32_t R = qv_le_u16(&b[6]), P = qv_le_u16(&b[8]);
  ASSERT_EQ(R, 3u);
  ASSERT_EQ(P, 2u);
  const uint32_t vo = qv_le_u32(&b[12]), V = qv_le_u32(&b[16]), io = qv_le_u32(&b[20]), I = qv_le_u32(&b[24]);
  // 28 header bytes, 2 pages of 8 and 3 regions of 48 put the vertices at 188. The 12 vertices of
  // 8 bytes then put the indices at 284, and the blob ends at 320.
  EXPECT_EQ(vo, 28 + 8 * P + 48 * R);
  EXPECT_EQ(V, 12u);
  EXPECT_EQ(io, vo + 8 * V);
  EXPECT_EQ(I, 18u);
  EXPECT_EQ(b.size(), io + 2 * I);
  EXPECT_EQ(qv_le_u64(&b[28]), rid("assets/textures/ui_page"));
  EXPECT_EQ(qv_le_u64(&b[36]), rid("assets/textures/tiny"));

  // Expected values for one region record. nine is a single number here because its four 16-bit
  // fields, at bytes 38 to 45, are equal in these samples.
  struct Region {
    const char* name;
    uint16_t w, h;
    int16_t ox, oy;
    float pair0, pair1;
    uint8_t page, flag, extra;
    uint16_t nine;
  } regions[] = {
      {"coin", 16, 16, 0, 0, 0, 0, 0, 0, 0, 0},
      {"panel", 48, 32, 0, 0, 0.5f, 1.0f, 0, 0, 0, 4},
      {"dot", 2, 2, -1, -1, 0, 0, 1, 1, 7, 0},
  };
  for (uint32_t i = 0; i < R; ++i) {
    const Region& e = regions[i];
    SCOPED_TRACE(e.name);
    const uint8_t* r = &b[28 + 8 * P + 48 * i];
    EXPECT_EQ(qv_le_u64(r), qv_hash64_str(e.name));
    EXPECT_EQ(qv_le_u16(r + 8), e.w);
    EXPECT_EQ(qv_le_u16(r + 10), e.h);
    EXPECT_EQ(qv_le_i16(r + 12), e.ox);
    EXPECT_EQ(qv_le_i16(r + 14), e.oy);
    float pair[2];
    memcpy(pair, r + 16, 8);
    EXPECT_EQ(pair[0], e.pair0);
    EXPECT_EQ(pair[1], e.pair1);
    // Regions are plain quads, so region i starts at vertex 4 * i and index 6 * i; for "dot" that
    // is 8 and 12.
    EXPECT_EQ(qv_le_u32(r + 24), 4 * i);
    EXPECT_EQ(qv_le_u32(r + 28), 6 * i);
    EXPECT_EQ(r[32], 4);
    EXPECT_EQ(r[33], e.page);
    EXPECT_EQ(r[34], e.flag);
    EXPECT_EQ(r[35], 6);
    EXPECT_EQ(r[36], e.extra);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(qv_le_u16(r + 38 + 2 * k), e.nine);
  }
  // Region "dot" (page 1, 4x2 pixels, at x 1): its corners in pixels and uv.
  const uint8_t* v = &b[vo + 8 * 8];
  // Vertex 8 is the first of "dot". Positions count from the region's own corner, not from the
  // page.
  const int16_t px[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  // Texture coordinates map 0..1 to 0..65535. x from 1 to 3 on a page 4 wide gives 16383.75 and
  // 49151.25, rounded here to 16384 and 49151; the tolerance of 1 below allows either way of
  // rounding. The full height gives exactly 0 and 65535.
  const uint16_t uv[4][2] = {{16384, 0}, {49151, 0}, {49151, 65535}, {16384, 65535}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(qv_le_i16(v + 8 * k), px[k][0]);
    EXPECT_EQ(qv_le_i16(v + 8 * k + 2), px[k][1]);
    EXPECT_NEAR(qv_le_u16(v + 8 * k + 4), uv[k][0], 1);
    EXPECT_EQ(qv_le_u16(v + 8 * k + 6), uv[k][1]);
  }
  // Indices count from the region's first vertex, so they stay below 4 even for the last region. A
  // drawer has to add the region's first vertex to them.
  for (uint32_t i = 0; i < I; ++i) EXPECT_LT(qv_le_u16(&b[io + 2 * i]), 4u);
}

}  // namespace
