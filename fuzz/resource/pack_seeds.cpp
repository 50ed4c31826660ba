// Writes a few small valid packs into the folder given as the argument, as
// starting inputs for fuzz_resource_pack: plain entries, raw data, metadata
// records, a duplicate, the hooked types 5 and 6, padding after the table.
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Packs are described as lists of items, serialised in memory by build and saved as numbered files
// by main. An item brings its own bytes or borrows those of an earlier item, and may carry
// metadata records. build appends bodies first, then metadata, and fills in the header and table
// last, when the offsets and the total size are known. put writes these numbers in place, low byte
// first, so the target bytes must already exist.
struct Meta {
  uint64_t key;
  std::string bytes;
};
struct Item {
  uint64_t id;
  uint8_t type;
  std::string bytes;
  // Index of an earlier item whose body is reused, or negative for an item with its own bytes. It
  // must point backwards, because build copies offset and size as computed so far.
  int share_with;
  std::vector<Meta> meta;
};

void put(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> build(const std::vector<Item>& items, uint32_t padding) {
  uint32_t n = (uint32_t)items.size();
  // A 32-byte header, 24 bytes per entry, then padding. Three items without padding give 32 + 72 =
  // 104, which is also where the first body starts; if that body has 10 bytes it ends at 114 and
  // the next starts at 116.
  uint32_t header = 32 + 24 * n + padding;
  std::vector<uint8_t> b(header, 0);
  std::vector<uint32_t> offset(n), size(n), meta_at(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    if (items[i].share_with >= 0) {
      offset[i] = offset[(size_t)items[i].share_with];
      size[i] = size[(size_t)items[i].share_with];
      continue;
    }
    while (b.size() % 4) b.push_back(0);
    offset[i] = (uint32_t)b.size();
    size[i] = (uint32_t)items[i].bytes.size();
    b.insert(b.end(), items[i].bytes.begin(), items[i].bytes.end());
  }
  while (b.size() % 4) b.push_back(0);
  uint32_t meta_start = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (items[i].meta.empty()) continue;
    if (!meta_start) meta_start = (uint32_t)b.size();
    meta_at[i] = (uint32_t)b.size();
    for (const Meta& m : items[i].meta) {
      size_t at = b.size();
      // Makes room for the id, key and length before put writes them. A 5-byte value then ends at
      // 25 and is padded to 28.
      b.resize(at + 20);
      put(b, at, items[i].id, 8);
      put(b, at + 8, m.key, 8);
      put(b, at + 16, m.bytes.size(), 4);
      b.insert(b.end(), m.bytes.begin(), m.bytes.end());
      while (b.size() % 4) b.push_back(0);
    }
  }
  memcpy(b.data(), "QPAK", 4);
  put(b, 4, meta_start ? 1 : 0, 4);
  put(b, 8, 2, 2);
  put(b, 10, n, 2);
  put(b, 12, header, 4);
  put(b, 16, b.size(), 4);
  put(b, 24, meta_start, 4);
  for (uint32_t i = 0; i < n; ++i) {
    size_t at = 32 + 24 * (size_t)i;
    put(b, at, items[i].id, 8);
    put(b, at + 8, offset[i], 4);
    put(b, at + 12, size[i], 4);
    put(b, at + 16, 1, 2);
    b[at + 18] = items[i].type;
    // Zero marks an entry without metadata; it cannot be a real position, since the header takes
    // up at least 32 bytes.
    put(b, at + 20, meta_at[i], 4);
  }
  // The checksum starts after the header, table and padding, so storing it at offset 20 does not
  // change the bytes it covers.
  put(b, 20, crc32(crc32(0L, Z_NULL, 0), b.data() + header, (uInt)(b.size() - header)), 4);
  return b;
}

bool write(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(build({{11, 1, "MESH-bytes", -1, {}}, {12, 2, "TTEX-bytes", -1, {}}, {13, 3, "SHDC", -1, {}}}, 0));
  seeds.push_back(build({{21, 4, "PREFIX00OggS-clip", -1, {}}, {22, 4, "PREFIX00", -1, {}}}, 0));
  // The second item borrows the body of item 0, so its own empty string is not written.
  seeds.push_back(build({{31, 6, "ATLS-a", -1, {{0x51, "ppu!"}, {0x52, "pivot"}}},
                         {32, 6, "", 0, {{0x53, ""}}},
                         {33, 5, "FONT-body", -1, {}}},
                        0));
  // The explicit length keeps the leading zero byte, at which a plain C string would end.
  // pack_exercise::activate refuses a body starting with it. The table ends at 32 + 48 = 80, and
  // the padding moves the header end to 96.
  seeds.push_back(build({{41, 1, std::string("\0fail", 5), -1, {}}, {41, 2, "same id", -1, {}}}, 16));
  seeds.push_back(build({}, 0));
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = dir + "/seed-" + std::to_string(i) + ".qvpack";
    if (!write(path, seeds[i])) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
