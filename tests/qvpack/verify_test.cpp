// `qvpack verify` and `qvpack list` on good and damaged packs.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/core/bytes.h"
#include "tests/qvpack/pack_view.h"
#include "tests/qvpack/test_support.h"
#include "tools/qvpack/pack_check.h"

namespace {

// A small pack built through the command line.
std::string build_small_pack(const std::string& dir) {
  write_text(dir + "/s.frag.glsl", "out vec4 c;\nvoid main() { c = vec4(0.5); }\n");
  write_bytes(dir + "/b.bin", {9, 8, 7});
  write_text(dir + "/small.manifest",
             "a/s.frag  shader  s.frag.glsl\n"
             "a/tex     texture @solid size=2 color=11223344\n"
             "a/blob    raw     b.bin\n");
  std::string pack = dir + "/small.qvpack";
  RunResult r = run_qvpack({"build", dir + "/small.manifest", "-o", pack});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return pack;
}

TEST(Verify, AcceptsAGoodPackAndListsItsNames) {
  std::string dir = scratch_dir();
  std::string pack = build_small_pack(dir);
  RunResult v = run_qvpack({"verify", pack});
  EXPECT_EQ(v.exit_code, 0) << v.err;
  EXPECT_NE(v.out.find(": ok (3 resources"), std::string::npos) << v.out;
  RunResult l = run_qvpack({"list", pack});
  EXPECT_EQ(l.exit_code, 0) << l.err;
  for (const char* name : {"a/s.frag", "a/tex", "a/blob"}) EXPECT_NE(l.out.find(name), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("shader"), std::string::npos);
  EXPECT_NE(l.out.find("texture"), std::string::npos);
}

TEST(Verify, RefusesDamagedPacksEachWithItsOwnMessage) {
  std::string dir = scratch_dir();
  std::vector<uint8_t> good = read_bytes(build_small_pack(dir));
  ASSERT_GT(good.size(), 200u);
  PackView view = pack_view_parse(good);
  ASSERT_TRUE(view.ok) << view.error;
  const PackEntry& last = view.entries.back();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = good;
    b[last.offset + 3] ^= 0x10;  // one bit of a blob
    cases.push_back({"flipped byte", b, "CRC32 mismatch"});
  }
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 37), "total_size mismatch"});
  {
    // The entry table is not under the CRC: move an entry past the end.
    std::vector<uint8_t> b = good;
    size_t at = 32 + 24 * (view.entries.size() - 1) + 8;
    uint32_t off = uint32_t(b.size()) - 4;
    memcpy(&b[at], &off, 4);
    cases.push_back({"entry outside", b, "entry data outside data region"});
  }
  {
    std::vector<uint8_t> b = good;
    b[32] ^= 0x01;  // a resource id: in range, but not what was written
    cases.push_back({"table damaged", b, "header checksum mismatch"});
  }
  cases.push_back({"not a pack", std::vector<uint8_t>(40, 'x'), "bad magic"});
  cases.push_back({"tiny", std::vector<uint8_t>(good.begin(), good.begin() + 20), "blob too small"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/bad.qvpack";
    write_bytes(path, c.bytes);
    RunResult r = run_qvpack({"verify", path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(c.message), r.err.rfind(c.message));  // one message
    RunResult l = run_qvpack({"list", path});
    EXPECT_EQ(l.exit_code, 1);
  }
  RunResult missing = run_qvpack({"verify", dir + "/nothing-here.qvpack"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

// Every single-bit change anywhere in the file is caught: the CRC covers the
// blobs and the metadata, the header checksum record the header and table.
TEST(Verify, CatchesAFlippedBitAtEveryOffset) {
  std::string dir = scratch_dir();
  std::vector<uint8_t> good = read_bytes(build_small_pack(dir));
  qvpack_check_result r;
  char err[512];
  // The undamaged pack has to pass first, or the refusals in the loop would prove nothing. The
  // checker is called directly because the loop needs two checks for each byte of the file.
  ASSERT_TRUE(qvpack_check_pack(good.data(), good.size(), &r, nullptr, 0, err, sizeof err)) << err;
  EXPECT_TRUE(r.has_header_crc);
  for (size_t i = 0; i < good.size(); ++i) {
    // The lowest and the highest bit stand for the eight of each byte.
    for (int bit : {0, 7}) {
      // A fresh copy each time keeps the damage to a single bit.
      std::vector<uint8_t> b = good;
      b[i] ^= uint8_t(1 << bit);
      ASSERT_FALSE(qvpack_check_pack(b.data(), b.size(), &r, nullptr, 0, err, sizeof err))
          << "byte " << i << " bit " << bit << " went unnoticed";
    }
  }
}

// >>deep
// A copy of `pack` with the blob of entry `index` changed by `damage`, its
// CRC made right again: the structure is sound, the content is not.
std::string damaged_copy(const std::string& dir, const std::vector<uint8_t>& pack, const PackEntry& e,
                         void (*damage)(uint8_t* blob, uint32_t size), const char* name) {
  std::vector<uint8_t> b = pack;
  damage(b.data() + e.offset, e.size);
  uint32_t header_size = qv_le_u32(b.data() + 12);
  uint32_t crc = test_crc32(b.data() + header_size, b.size() - header_size);
  memcpy(&b[20], &crc, 4);
  std::string path = dir + "/" + name;
  write_bytes(path, b);
  return path;
}

// What the structure cannot show: blobs whose headers are sound but whose
// content the game would refuse. --deep reads each as the game reads it.
TEST(Verify, DeepReadsEveryResourceAsTheGameDoes) {
  if (!QVPACK_HAS_DEEP_CHECK)
    GTEST_SKIP() << "this build's qvpack has no deep check: the engine's graphics and text readers need the window "
                    "and GL context, which this build lacks";
  std::string dir = scratch_dir();
  write_text(dir + "/s.frag.glsl", "out vec4 c;\nvoid main() { c = vec4(0.5); }\n");
  write_bytes(dir + "/noise.bin", {'n', 'o', 't', ' ', 'o', 'g', 'g', 0, 1, 2, 3});
  write_text(dir + "/deep.manifest",
             "a/s.frag       shader  s.frag.glsl\n"
             "a/tex          texture @solid size=2 color=11223344\n"
             "audio/sfx/bad  raw     noise.bin\n");
  const std::string pack = dir + "/deep.qvpack";
  RunResult built = run_qvpack("build '" + dir + "/deep.manifest' -o '" + pack + "'");
  ASSERT_EQ(built.exit_code, 0) << built.err;
  // Structurally sound: plain verify accepts it.
  EXPECT_EQ(run_qvpack("verify '" + pack + "'").exit_code, 0);
  RunResult deep = run_qvpack("verify --deep '" + pack + "'");
  EXPECT_EQ(deep.exit_code, 1);
  EXPECT_NE(deep.err.find(pack + ": entry 2 (raw audio/sfx/bad): "), std::string::npos) << deep.err;
  EXPECT_NE(deep.err.find(pack + ": 1 of 3 resources refused\n"), std::string::npos) << deep.err;

  // The game's own packs pass, every resource read.
  for (const char* name : {"game.qvpack", "music.qvpack"}) {
    SCOPED_TRACE(name);
    RunResult r = run_qvpack(std::string("verify --deep '") + QVPACK_PACK_DIR + "/" + name + "'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(" read as the game reads them"), std::string::npos) << r.out;
  }

  // Blobs of the game pack damaged inside, the structure kept sound.
  std::vector<uint8_t> game = read_bytes(std::string(QVPACK_PACK_DIR) + "/game.qvpack");
  PackView view = pack_view_parse(game);
  ASSERT_TRUE(view.ok) << view.error;
  struct Case {
    uint8_t type;
    void (*damage)(uint8_t* blob, uint32_t size);
    const char* reason;
  };
  const Case cases[] = {
      {2, [](uint8_t* b, uint32_t) { b[6] = 9; }, "activate_texture: unsupported format 9"},
      // Two glyph records swapped: lookups would miss both.
      {5, [](uint8_t* b, uint32_t) {
         uint8_t rec[24];
         memcpy(rec, b + 24, 24);
         memcpy(b + 24, b + 48, 24);
         memcpy(b + 48, rec, 24);
       },
       "is out of order in the glyph table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const PackEntry* e = nullptr;
    for (const PackEntry& x : view.entries)
      if (x.type == c.type) {
        e = &x;
        break;
      }
    ASSERT_NE(e, nullptr);
    std::string path = damaged_copy(dir, game, *e, c.damage, "damaged.qvpack");
    EXPECT_EQ(run_qvpack("verify '" + path + "'").exit_code, 0);
    RunResult r = run_qvpack("verify --deep '" + path + "'");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 110 resources refused\n"), std::string::npos) << r.err;
  }
}

TEST(Verify, UsageErrorsExitWithTwo) {
  for (const char* args : {"", "frobnicate x", "verify", "build only-a-manifest", "verify a b", "verify --deep",
                           "verify --shallow x", "list --deep x"}) {
    SCOPED_TRACE(args);
    RunResult r = run_qvpack(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
}

}  // namespace
