// Pack parsing: every refusal with its message, what a valid pack registers,
// raw data, the metadata walk and the dump lines.
#include <functional>

#include "engine/resource/pack_format.h"
#include "tests/resource/pack_fixture.h"

using namespace packfix;

namespace {

// With build this becomes a 144-byte pack: a 104-byte header region (32 + 3 * 24), the mesh at
// 104, the texture at 112, the raw entry at 124 with 18 bytes (8 of prefix, 10 of data) and 2
// bytes of padding. Several mutations below rely on this shape, so check them when entries or
// lengths change.
Spec three_entry_spec() {
  Spec s;
  s.entries.push_back(entry("meshes/tram.glb", QV_RESOURCE_MESH, "MESHDATA"));
  s.entries.push_back(entry("textures/ground.png", QV_RESOURCE_TEXTURE, "TEXTUREDATA!"));
  s.entries.push_back(raw_entry("audio/music/relax", "OggS-music"));
  return s;
}

class ParseTest : public ResourceTest {};

// Each case damages one thing in a valid pack and expects the message of one check. The cases also
// pin the order of the checks: cutting off 3 bytes spoils the CRC too, yet the size mismatch has
// to be the one reported.
TEST_F(ParseTest, RefusalsNameTheirCheck) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> mutate;
    const char* message;
  };
  // On the 144-byte pack the header size becomes 145, the cut file has 141 bytes against a total
  // field of 144, and a count of 4 needs 32 + 4 * 24 = 128 bytes where the header region has 104.
  // The flipped blob byte at 139 belongs to the raw entry, just ahead of the padding.
  const Case cases[] = {
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(31); }, "blob too small"},
      {"bad magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }, "bad magic"},
      {"wrong version", [](std::vector<uint8_t>& b) { put16(b, H_VERSION, 3); }, "unsupported pack version 3 (expected 2)"},
      {"header size beyond the blob",
       [](std::vector<uint8_t>& b) { put32(b, H_HEADER_SIZE, (uint32_t)b.size() + 1); }, "header_size exceeds blob"},
      {"truncated file", [](std::vector<uint8_t>& b) { b.erase(b.end() - 3, b.end()); }, "total_size mismatch"},
      {"total size field off by one", [](std::vector<uint8_t>& b) { put32(b, H_TOTAL, (uint32_t)b.size() - 1); },
       "total_size mismatch"},
      {"entries overflow the header region", [](std::vector<uint8_t>& b) { put16(b, H_COUNT, 4); },
       "entries overflow header region"},
      {"one-bit flip of the CRC field", [](std::vector<uint8_t>& b) { b[H_CRC] ^= 0x01; }, "CRC32 mismatch"},
      {"one-bit flip in a blob", [](std::vector<uint8_t>& b) { b[b.size() - 5] ^= 0x80; }, "CRC32 mismatch"},
      {"entry starts inside the header",
       [](std::vector<uint8_t>& b) {
         // Moves the texture's offset from 112 to 103, the last byte of the entry table, so the
         // start is one byte too low while the end stays inside the file.
         put32(b, entry_at(1) + 8, get32(b, H_HEADER_SIZE) - 1);
         // The CRC covers the bytes from the header size onward, so an edit in the table leaves
         // its value as it was; this call matters for edits in blobs or metadata.
         fix_crc(b);
       },
       "entry data outside data region"},
      {"entry runs past the end",
       [](std::vector<uint8_t>& b) {
         // The raw entry starts at 124, so the size becomes 144 - 124 + 1 = 21 and the end lands
         // at 145, one past the file.
         put32(b, entry_at(2) + 12, (uint32_t)b.size() - get32(b, entry_at(2) + 8) + 1);
         fix_crc(b);
       },
       "entry data outside data region"},
      {"entry offset + size wraps 32 bits",
       [](std::vector<uint8_t>& b) {
         // In 32 bits 104 + 0xFFFFFFF0 wraps to 88, which is below the file size. A bounds check
         // that adds offset and size in 32 bits would let this entry through.
         put32(b, entry_at(0) + 12, 0xFFFFFFF0u);
         fix_crc(b);
       },
       "entry data outside data region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t id = qv_pack_id("game");
    // Each case mounts the same id again, which works because the unmount at the end of the loop
    // frees it; a second mount of a mounted id is refused.
    ASSERT_EQ(qv_resource_mount(id, 100), QV_RESOURCE_OK);
    std::vector<uint8_t> b = build(three_entry_spec());
    c.mutate(b);
    // Drops whatever build-up and mounting logged, so that the last line checked below comes from
    // the parse.
    clear_log();
    EXPECT_EQ(qv_resource_parse_pack(id, b.data(), b.size()), QV_RESOURCE_ERROR);
    ASSERT_FALSE(world().lines.empty());
    EXPECT_EQ(world().lines.back().tag, "resource");
    EXPECT_EQ(world().lines.back().level, QV_LOG_ERROR);
    EXPECT_EQ(world().lines.back().text, c.message);
    // A refusal must leave nothing half registered, even when the bad entry is the last of the
    // table and the ones before it were fine.
    EXPECT_EQ(qv_resource_entry_count(), 0u);
    EXPECT_NE(qv_resource_pack_state(id), QV_PACK_READY);
    qv_resource_unmount(id);
  }
}

// The file CRC starts after the entry table, so a damaged table is caught by
// the pack's own "pack.header_crc" record when it has one.
TEST_F(ParseTest, HeaderChecksumGuardsTheEntryTable) {
  // The header_crc option puts one 24-byte record at the start of the metadata: a zero resource id
  // at +0, the key at +8, the length at +16 and the checksum at +20. On this spec it sits at 144,
  // so the pack grows to 168 bytes.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> mutate;
    const char* message;  // null: the pack loads
  };
  const Case cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, nullptr},
      {"an entry's data size changed",
       [](std::vector<uint8_t>& b) {
         // Shrinks the texture from 12 to 11 bytes. The entry still lies inside the data region
         // and the file CRC still matches, so the header checksum is what has to notice.
         put32(b, entry_at(1) + 12, get32(b, entry_at(1) + 12) - 1);
         fix_crc(b);
       },
       "header checksum mismatch (header or entry table damaged)"},
      {"an entry's type changed",
       [](std::vector<uint8_t>& b) {
         // Byte 18 of an entry is its type. The new type is a valid one, so a range check on types
         // would not catch the change.
         b[entry_at(0) + 18] = QV_RESOURCE_RAW;
         fix_crc(b);
       },
       "header checksum mismatch (header or entry table damaged)"},
      {"the stored checksum changed",
       [](std::vector<uint8_t>& b) {
         b[get32(b, H_META_OFFSET) + 20] ^= 0x10;
         // The metadata lies after the header region and so inside the file CRC. Without this
         // repair the flipped checksum byte would also show up as a CRC mismatch.
         fix_crc(b);
       },
       "header checksum mismatch (header or entry table damaged)"},
      {"the record's length is not 4",
       [](std::vector<uint8_t>& b) {
         // The length field is at +16 of the record. A record with the right key but a wrong
         // length is refused with its own message instead of being treated as absent, which would
         // let the pack load unchecked.
         put32(b, get32(b, H_META_OFFSET) + 16, 3);
         fix_crc(b);
       },
       "pack.header_crc record has a bad length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t id = qv_pack_id("game");
    ASSERT_EQ(qv_resource_mount(id, 100), QV_RESOURCE_OK);
    Spec spec = three_entry_spec();
    spec.header_crc = true;
    std::vector<uint8_t> b = build(spec);
    c.mutate(b);
    clear_log();
    int rc = qv_resource_parse_pack(id, b.data(), b.size());
    if (!c.message) {
      EXPECT_EQ(rc, QV_RESOURCE_OK);
      EXPECT_EQ(qv_resource_entry_count(), 3u);
    } else {
      EXPECT_EQ(rc, QV_RESOURCE_ERROR);
      ASSERT_FALSE(world().lines.empty());
      EXPECT_EQ(world().lines.back().text, c.message);
      EXPECT_EQ(qv_resource_entry_count(), 0u);
    }
    qv_resource_unmount(id);
  }
}

TEST_F(ParseTest, NotMountedAndAlreadyParsed) {
  std::vector<uint8_t> b = build(three_entry_spec());
  // The bytes are valid here; the refusal comes from the id, which no mount has claimed yet.
  EXPECT_EQ(qv_resource_parse_pack(qv_pack_id("game"), b.data(), b.size()), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "parse_pack not mounted");

  uint32_t id = mount_parsed("game", 100, three_entry_spec());
  EXPECT_EQ(qv_resource_parse_pack(id, b.data(), b.size()), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "pack already parsed");
  EXPECT_EQ(qv_resource_entry_count(), 3u);  // the first parse stands
}

TEST_F(ParseTest, ValidPackRegistersItsEntries) {
  Spec s = three_entry_spec();
  // A version other than the writer's default of 1, so the comparison below shows that the field
  // is read from the pack and not assumed.
  s.entries[1].format_version = 7;
  std::vector<uint8_t> b = build(s);
  // The writer's CRC agrees with the module's zlib call.
  uint32_t hs = get32(b, H_HEADER_SIZE);
  // The fixture computes its CRC bit by bit over everything after the header region, so agreement
  // here pins both the algorithm and the range.
  EXPECT_EQ(qv_pack_crc32(b.data() + hs, b.size() - hs), get32(b, H_CRC));

  uint32_t id = qv_pack_id("game");
  ASSERT_EQ(qv_resource_mount(id, 100), QV_RESOURCE_OK);
  ASSERT_EQ(qv_resource_parse_pack(id, b.data(), b.size()), QV_RESOURCE_OK);
  EXPECT_EQ(qv_resource_pack_state(id), QV_PACK_READY);
  uint32_t loaded = 0, total = 0;
  qv_resource_pack_progress(id, &loaded, &total);
  // Bytes handed over directly count as fully loaded, so both numbers equal the file size, header
  // and table included.
  EXPECT_EQ(loaded, b.size());
  EXPECT_EQ(total, b.size());
  ASSERT_EQ(qv_resource_entry_count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    qv_resource_entry_info info;
    ASSERT_TRUE(qv_resource_entry_info_at(i, &info));
    EXPECT_EQ(info.resource_id, s.entries[i].id);
    EXPECT_EQ(info.pack_id, id);
    EXPECT_EQ(info.type, s.entries[i].type);
    EXPECT_EQ(info.format_version, s.entries[i].format_version);
    EXPECT_EQ(info.data_size, s.entries[i].bytes.size());
    // data_offset counts from the start of the file, not from the start of the data region, and so
    // it can index the built buffer directly.
    EXPECT_EQ(memcmp(b.data() + info.data_offset, s.entries[i].bytes.data(), info.data_size), 0);
    // Raw data needs no activation; the rest waits for a poll.
    EXPECT_EQ(info.state, info.type == QV_RESOURCE_RAW ? QV_ENTRY_ACTIVE : QV_ENTRY_NOT_ACTIVATED);
  }
  qv_resource_entry_info info;
  // Valid indices are 0 to count - 1; the first one past the end gives false.
  EXPECT_FALSE(qv_resource_entry_info_at(3, &info));
}

TEST_F(ParseTest, PackKeepsItsOwnCopy) {
  std::vector<uint8_t> b = build(three_entry_spec());
  uint32_t id = qv_pack_id("music");
  ASSERT_EQ(qv_resource_mount(id, 90), QV_RESOURCE_OK);
  ASSERT_EQ(qv_resource_parse_pack(id, b.data(), b.size()), QV_RESOURCE_OK);
  qv_resource_handle h = qv_resource_request(qv_resource_id("audio/music/relax"), QV_RESOURCE_RAW);
  qv_resource_poll();
  // Wipes the caller's buffer after the parse. If the pack merely pointed into it, the raw data
  // read below would come back as zeros.
  std::fill(b.begin(), b.end(), 0);
  uint32_t size = 0;
  const uint8_t* raw = qv_resource_raw(h, &size);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string((const char*)raw, size), "OggS-music");
}

// The blobs are built with entry, not raw_entry, so that each case controls its own prefix. The
// prefix text differs from the one raw_entry writes, which shows that its length of 8 bytes counts
// and not its content.
TEST_F(ParseTest, RawDataSkipsThePrefix) {
  struct Case {
    const char* path;
    std::string blob;
    bool present;
    std::string data;
  };
  const Case cases[] = {
      {"audio/a", "PREFIX00hello", true, "hello"},
      {"audio/b", "PREFIX00", false, ""},  // exactly the prefix: nothing
      {"audio/c", "PRE", false, ""},       // shorter than the prefix
  };
  Spec s;
  for (const Case& c : cases) s.entries.push_back(entry(c.path, QV_RESOURCE_RAW, c.blob));
  mount_parsed("music", 90, s);
  std::vector<qv_resource_handle> handles;
  for (const Case& c : cases) handles.push_back(qv_resource_request(qv_resource_id(c.path), QV_RESOURCE_RAW));
  qv_resource_poll();
  for (size_t i = 0; i < handles.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    // Starts at a wrong value so that a call that returns null without writing the size is
    // noticed; a missing result has to report size 0.
    uint32_t size = 99;
    const uint8_t* raw = qv_resource_raw(handles[i], &size);
    EXPECT_EQ(raw != nullptr, cases[i].present);
    EXPECT_EQ(std::string(raw ? (const char*)raw : "", size), cases[i].data);
  }
  // A non-raw handle has no raw data.
  qv_resource_handle mesh = qv_resource_request(qv_resource_id("meshes/none"), QV_RESOURCE_MESH);
  uint32_t size = 5;
  EXPECT_EQ(qv_resource_raw(mesh, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

// >>metadata
constexpr uint64_t kPpu = 0x1111;
constexpr uint64_t kPivot = 0x2222;
constexpr uint64_t kEmpty = 0x3333;
constexpr uint64_t kOther = 0x4444;

// build places the records at 128: ppu takes 20 + 4 bytes, pivot at 152 takes 25 and is padded to
// 28, the empty one at 180 takes 20, and hud's record follows at 200. The entries' metadata
// offsets are therefore 128, 200 and 0.
Spec meta_spec() {
  Spec s;
  Entry a = entry("atlas/ui", QV_RESOURCE_TEXTURE, "ATLAS");
  // The explicit length of 4 is needed because the literal starts with a zero byte; without it the
  // string would end up empty.
  a.meta = {{kPpu, bytes_of(std::string("\x00\x00\x80\x42", 4))}, {kPivot, bytes_of("hello")}, {kEmpty, {}}};
  Entry b = entry("atlas/hud", QV_RESOURCE_TEXTURE, "ATLAS2");
  b.meta = {{kOther, bytes_of("other")}};
  s.entries = {a, b, entry("atlas/plain", QV_RESOURCE_TEXTURE, "PLAIN")};
  return s;
}

TEST_F(ParseTest, MetadataLookupWalksTheResourcesRecords) {
  mount_parsed("game", 100, meta_spec());
  qv_resource_handle ui = qv_resource_request(qv_resource_id("atlas/ui"), QV_RESOURCE_TEXTURE);
  qv_resource_handle hud = qv_resource_request(qv_resource_id("atlas/hud"), QV_RESOURCE_TEXTURE);
  qv_resource_handle plain = qv_resource_request(qv_resource_id("atlas/plain"), QV_RESOURCE_TEXTURE);
  qv_resource_poll();
  struct Case {
    qv_resource_handle handle;
    uint64_t key;
    bool found;
    std::string bytes;
  };
  const Case cases[] = {
      {ui, kPpu, true, std::string("\x00\x00\x80\x42", 4)},
      {ui, kPivot, true, "hello"},    // after a padded record
      {ui, kEmpty, true, ""},         // a zero-length record is found
      {ui, kOther, false, ""},        // the walk stops at the next resource
      {hud, kOther, true, "other"},
      {hud, kPpu, false, ""},
      {plain, kPpu, false, ""},       // no metadata offset
      {0, kPpu, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Preset to a wrong value: a failed lookup must set the length to 0, and a found record of
    // length 0 differs from it by its non-null pointer.
    uint32_t length = 77;
    const uint8_t* bytes = qv_resource_meta(c.handle, c.key, &length);
    EXPECT_EQ(bytes != nullptr, c.found);
    EXPECT_EQ(std::string(bytes ? (const char*)bytes : "", length), c.bytes);
  }
}

TEST_F(ParseTest, MetadataNeedsTheFlagsAndStaysInsideTheRegion) {
  // Flags 0: the region is not kept.
  Spec s = meta_spec();
  // build still writes the records and their offsets but stores 0 in the flags field, so the
  // lookup must fail because of the flags and not for lack of data.
  s.meta_flags = 0;
  std::vector<uint8_t> b = build(s);
  put32(b, H_META_FLAGS, 0);
  uint32_t game = qv_pack_id("game");
  qv_resource_mount(game, 100);
  ASSERT_EQ(qv_resource_parse_pack(game, b.data(), b.size()), QV_RESOURCE_OK);
  qv_resource_handle ui = qv_resource_request(qv_resource_id("atlas/ui"), QV_RESOURCE_TEXTURE);
  qv_resource_poll();
  ASSERT_TRUE(qv_resource_is_active(ui));
  EXPECT_EQ(qv_resource_meta(ui, kPpu, nullptr), nullptr);
  qv_resource_unmount(game);

  // A record whose length runs past the end of the file is not handed out.
  b = build(meta_spec());
  uint32_t rec = get32(b, entry_at(1) + 20);  // atlas/hud's single record
  // The file has 228 bytes, so a 4096-byte record starting at 200 cannot fit. The parse below
  // still succeeds: the length is checked when the record is looked up, and the bad record costs
  // that lookup, not the pack.
  put32(b, rec + 16, 4096);
  fix_crc(b);
  qv_resource_mount(game, 100);
  ASSERT_EQ(qv_resource_parse_pack(game, b.data(), b.size()), QV_RESOURCE_OK);
  qv_resource_handle hud = qv_resource_request(qv_resource_id("atlas/hud"), QV_RESOURCE_TEXTURE);
  qv_resource_poll();
  ASSERT_TRUE(qv_resource_is_active(hud));
  uint32_t length = 1;
  EXPECT_EQ(qv_resource_meta(hud, kOther, &length), nullptr);
  EXPECT_EQ(length, 0u);
}

// >>dump
TEST_F(ParseTest, DumpPackLines) {
  Spec s = three_entry_spec();
  s.entries.push_back(entry("shaders/a.vert", QV_RESOURCE_SHADER, "SHDC"));
  std::vector<uint8_t> b = build(s);
  uint32_t id = qv_pack_id("game");
  qv_resource_mount(id, 100);
  ASSERT_EQ(qv_resource_parse_pack(id, b.data(), b.size()), QV_RESOURCE_OK);
  clear_log();
  qv_resource_dump_pack(id);
  char line[128];
  std::vector<std::string> want;
  snprintf(line, sizeof line, "  Pack 0x%08X  prio=100  state=4  blob=yes (%zu bytes)", id, b.size());
  want.push_back(line);
  const char* names[] = {"mesh", "texture", "???", "shader"};
  for (uint32_t i = 0; i < 4; ++i) {
    snprintf(line, sizeof line, "    [%u] 0x%016llX  %-8s  %zu bytes", i, (unsigned long long)s.entries[i].id, names[i],
             s.entries[i].bytes.size());
    want.push_back(line);
  }
  EXPECT_EQ(texts(QV_LOG_INFO), want);
  for (const Line& l : world().lines) EXPECT_EQ(l.tag, "resource");

  // A mounted pack without a blob, and an unknown pack.
  uint32_t music = qv_pack_id("music");
  qv_resource_mount(music, -3);
  clear_log();
  qv_resource_dump_pack(music);
  snprintf(line, sizeof line, "  Pack 0x%08X  prio=-3  state=0  blob=no (0 bytes)", music);
  // The state is printed as a number, 0 for a pack that is mounted without data and 4 for a parsed
  // one.
  EXPECT_EQ(texts(), (std::vector<std::string>{line, "  (no blob data to dump)"}));
  clear_log();
  qv_resource_dump_pack(qv_pack_id("nothing"));
  EXPECT_EQ(texts(QV_LOG_ERROR), (std::vector<std::string>{"dump_pack: not mounted"}));
}

// The message gives the capacity: 1500 entries used and 548 free make 2048. Both packs carry the
// same ids, yet each needs entries of its own, so the second asks for another 1500.
TEST_F(ParseTest, PackWithMoreEntriesThanTheRegistryHoldsIsRefused) {
  Spec s;
  for (int i = 0; i < 1500; ++i) {
    Entry e;
    e.id = 1000 + (uint64_t)i;
    e.type = QV_RESOURCE_RAW;
    e.bytes = bytes_of("PREFIX00x");
    s.entries.push_back(e);
  }
  mount_parsed("game", 100, s);
  uint32_t music = qv_pack_id("music");
  qv_resource_mount(music, 90);
  std::vector<uint8_t> b = build(s);
  EXPECT_EQ(qv_resource_parse_pack(music, b.data(), b.size()), QV_RESOURCE_ERROR);
  EXPECT_EQ(last_error(), "registry full (pack needs 1500 entries, 548 free)");
  // The refusal is all or nothing: the count stays at 1500 instead of filling the 548 free places
  // first.
  EXPECT_EQ(qv_resource_entry_count(), 1500u);
  // Freed entries are reused: after the first pack goes the second fits.
  qv_resource_unmount(qv_pack_id("game"));
  // The refused pack stayed mounted and unparsed, so the same id can be parsed again without a new
  // mount.
  EXPECT_EQ(qv_resource_parse_pack(music, b.data(), b.size()), QV_RESOURCE_OK);
  EXPECT_EQ(qv_resource_entry_count(), 1500u);
}

}  // namespace
