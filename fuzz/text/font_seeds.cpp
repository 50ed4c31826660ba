// Writes small valid FONT blobs into the folder given as the argument, as
// starting inputs for fuzz_text_fonts: straight and curved contours, a hole,
// kerning, an all-off-curve contour and long deltas.
#include <stdio.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Glyph outlines are given as lists of points, each on or off the curve, and font turns them into
// one binary blob. A 24-byte header is followed by a table of 24-byte records and then the glyph
// bodies, with numbers stored low byte first. A body holds optional kerning, then its contours as
// point flags, an absolute first point and deltas between neighbours. Contours must not be empty,
// because the first point is read unconditionally.
struct Pt {
  int x, y;
  bool on;
};

void put16(Bytes& b, int v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}

// Deltas from -127 to 127 take one byte. -128 is left out because its byte, 0x80, announces a
// 16-bit value: 700 becomes 80 BC 02.
void put_delta(Bytes& b, int d) {
  if (d >= -127 && d <= 127) {
    b.push_back((uint8_t)(int8_t)d);
  } else {
    b.push_back(0x80);
    put16(b, d);
  }
}

Bytes font(const std::vector<std::pair<uint32_t, std::vector<std::vector<Pt>>>>& glyphs, bool kerning) {
  Bytes b = {'F', 'O', 'N', 'T'};
  put16(b, 5);
  put16(b, (int)glyphs.size());
  for (int v : {1000, 800, -200, 100, -100, 50, 300, 50}) put16(b, v);
  size_t table = b.size();
  // Reserves the records now, since a glyph's offset is known only once the bodies before it are
  // appended.
  b.resize(table + 24 * glyphs.size());
  for (size_t g = 0; g < glyphs.size(); ++g) {
    uint32_t offset = (uint32_t)b.size();
    // Only the first glyph gets a pair, and only if there is a second glyph for the index 1
    // written below to name.
    int pairs = kerning && g == 0 && glyphs.size() > 1 ? 1 : 0;
    if (pairs) {
      put16(b, 1);
      put16(b, -60);
    }
    put16(b, (int)glyphs[g].second.size());
    int curves = 0;
    for (const auto& c : glyphs[g].second) {
      put16(b, (int)c.size());
      // One bit per point, rounded up to whole 16-bit words: 4 points take 2 bytes, 17 take 4.
      // Points alternating on and off, starting with on, give 0x55 in the first byte when there
      // are eight.
      Bytes flags(2 * ((c.size() + 15) / 16), 0);
      for (size_t k = 0; k < c.size(); ++k)
        if (c[k].on) flags[k / 8] |= (uint8_t)(1u << (k % 8));
      b.insert(b.end(), flags.begin(), flags.end());
      put16(b, c[0].x);
      put16(b, c[0].y);
      for (size_t k = 1; k < c.size(); ++k) {
        put_delta(b, c[k].x - c[k - 1].x);
        put_delta(b, c[k].y - c[k - 1].y);
      }
      curves += (int)c.size();
    }
    // Taken after the body is appended, because growing the vector may move its storage.
    uint8_t* r = b.data() + table + 24 * g;
    uint32_t cp = glyphs[g].first;
    int rec[11] = {(int)(cp & 0xFFFF), (int)(cp >> 16), (int)(offset & 0xFFFF), (int)(offset >> 16), 600, 0, -200,
                   600, 800, curves, pairs};
    // Fills 22 of the record's 24 bytes; the last two stay zero from the resize.
    for (int k = 0; k < 11; ++k) {
      r[2 * k] = (uint8_t)rec[k];
      r[2 * k + 1] = (uint8_t)(rec[k] >> 8);
    }
  }
  return b;
}

bool write(const std::string& dir, const char* name, const Bytes& blob) {
  FILE* f = fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(blob.data(), 1, blob.size(), f) == blob.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::vector<Pt> box = {{0, 0, true}, {0, 700, true}, {500, 700, true}, {500, 0, true}};
  // Runs in the opposite direction to box, so under a nonzero winding rule the two cancel inside
  // it.
  std::vector<Pt> hole = {{100, 100, true}, {400, 100, true}, {400, 600, true}, {100, 600, true}};
  std::vector<Pt> round = {{300, 0, true}, {0, 0, false}, {0, 350, true}, {0, 700, false},
                           {300, 700, true}, {600, 700, false}, {600, 350, true}, {600, 0, false}};
  std::vector<Pt> all_off = {{0, 0, false}, {0, 700, false}, {500, 700, false}, {500, 0, false}};
  std::vector<Pt> wide = {{-300, -200, true}, {-300, 800, true}, {900, 800, true}, {900, -200, true}};
  bool ok = write(argv[1], "box", font({{'A', {box}}, {'V', {round}}}, true)) &&
            write(argv[1], "hole", font({{'O', {box, hole}}, {0x416, {all_off}}, {0x2116, {wide}}}, false));
  return ok ? 0 : 1;
}
