// Shared by the text tests: a FONT blob writer for small hand-made fonts, a
// pack holding them (through the pack manager, as the game loads fonts),
// the game's own packs, and a world on the GPU-less graphics backend.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/render/material.h"
#include "engine/resource/resource.h"
#include "engine/text/font.h"
#include "engine/text/text_renderer.h"
#include "tests/gfx/gfx_test_util.h"
#include "tests/resource/pack_fixture.h"

namespace texttest {

using Bytes = std::vector<uint8_t>;

// Coordinates are in font units and must fit 16 signed bits, as font_blob stores them. `on`
// becomes one bit in the contour's flags.
struct Point {
  int x, y;
  bool on;
};
using Contour = std::vector<Point>;

struct Glyph;
// Kerning names the right glyph by its index in the list given to font_blob, so it depends on the
// order there. Setting curve_count makes the blob state a number that its outline does not have,
// for tests of limits.
struct Glyph {
  uint32_t codepoint;
  int16_t advance;
  std::vector<Contour> contours;
  std::vector<std::pair<uint16_t, int16_t>> kerning;  // right glyph index, adjustment
  int curve_count = -1;  // -1: count the outline's curves
};

// Tests count on these defaults: the line height of 1100, the vertical range from -200 to 800, and
// widths computed with 1000 units per em.
struct Metrics {
  uint16_t units_per_em = 1000;
  int16_t ascent = 800, descent = -200, line_gap = 100;
  int16_t underline_position = -100, underline_thickness = 50;
  int16_t strikeout_position = 300, strikeout_thickness = 50;
};

inline Glyph glyph(uint32_t codepoint, int16_t advance, std::vector<Contour> contours) {
  Glyph g;
  g.codepoint = codepoint;
  g.advance = advance;
  g.contours = std::move(contours);
  return g;
}

// Clockwise with y upwards, starting at the lower left; the edge back to the first point is
// implied. A hole has to list its points the other way round.
inline Contour rect(int x0, int y0, int x1, int y1) {
  return {{x0, y0, true}, {x0, y1, true}, {x1, y1, true}, {x1, y0, true}};
}

// Low byte first; higher bits are dropped. Negative values come in cast to 16 bits: -200 is 0xFF38
// and is written as 38 FF.
inline void put16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
// One byte for -127 to 127. The byte 0x80 is kept as the mark for a 16-bit value after it, so -128
// takes the long form too. A step of 700 becomes 80 BC 02.
inline void put_delta(Bytes& b, int d) {
  if (d >= -127 && d <= 127) {
    b.push_back((uint8_t)(int8_t)d);
  } else {
    b.push_back(0x80);
    put16(b, (uint16_t)(int16_t)d);
  }
}

// Glyphs must be given sorted by code point.
inline Bytes font_blob(const std::vector<Glyph>& glyphs, const Metrics& m = {}) {
  Bytes b;
  for (char c : {'F', 'O', 'N', 'T'}) b.push_back((uint8_t)c);
  put16(b, 5);
  put16(b, (uint32_t)glyphs.size());
  put16(b, m.units_per_em);
  for (int16_t v : {m.ascent, m.descent, m.line_gap, m.underline_position, m.underline_thickness,
                    m.strikeout_position, m.strikeout_thickness})
    put16(b, (uint16_t)v);
  // Room for the table, 24 bytes a glyph, is made first; each record is filled in after its
  // glyph's data, when the offset and the box are known.
  size_t table = b.size();
  b.resize(table + 24 * glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    // Counted from the start of the blob. The kerning pairs come first at this place, then the
    // contours.
    uint32_t offset = (uint32_t)b.size();
    for (auto [right, adj] : g.kerning) {
      put16(b, right);
      put16(b, (uint16_t)adj);
    }
    put16(b, (uint32_t)g.contours.size());
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    uint32_t curves = 0;
    for (const Contour& c : g.contours) {
      put16(b, (uint32_t)c.size());
      // One bit a point, lowest bit first, padded to whole 16-bit words: 4 points take 2 bytes and
      // 17 take 4.
      std::vector<uint8_t> flags(2 * ((c.size() + 15) / 16), 0);
      for (size_t k = 0; k < c.size(); ++k)
        if (c[k].on) flags[k / 8] |= (uint8_t)(1u << (k % 8));
      b.insert(b.end(), flags.begin(), flags.end());
      // The first point is absolute and the others are steps from the one before. A contour must
      // therefore have at least one point.
      put16(b, (uint16_t)(int16_t)c[0].x);
      put16(b, (uint16_t)(int16_t)c[0].y);
      for (size_t k = 1; k < c.size(); ++k) {
        put_delta(b, c[k].x - c[k - 1].x);
        put_delta(b, c[k].y - c[k - 1].y);
      }
      curves += (uint32_t)c.size();
      for (const Point& p : c) {
        // `any` makes the first point set all four sides; without it the box would always include
        // the origin. A glyph without contours keeps a box of zeros.
        if (!any || p.x < x0) x0 = p.x;
        if (!any || p.y < y0) y0 = p.y;
        if (!any || p.x > x1) x1 = p.x;
        if (!any || p.y > y1) y1 = p.y;
        any = true;
      }
    }
    // Taken only now, because appending the glyph's data may have moved the vector's memory.
    uint8_t* r = b.data() + table + 24 * i;
    auto w16 = [&](size_t at, uint32_t v) {
      r[at] = (uint8_t)v;
      r[at + 1] = (uint8_t)(v >> 8);
    };
    for (int k = 0; k < 4; ++k) r[k] = (uint8_t)(g.codepoint >> (8 * k));
    for (int k = 0; k < 4; ++k) r[4 + k] = (uint8_t)(offset >> (8 * k));
    w16(8, (uint16_t)g.advance);
    w16(10, (uint16_t)(int16_t)x0);
    w16(12, (uint16_t)(int16_t)y0);
    w16(14, (uint16_t)(int16_t)x1);
    w16(16, (uint16_t)(int16_t)y1);
    w16(18, g.curve_count >= 0 ? (uint32_t)g.curve_count : curves);
    w16(20, (uint32_t)g.kerning.size());
    w16(22, 0);
  }
  return b;
}

// A missing file, an empty one and a short read all give an empty result, which load_game_pack()
// turns into a failed assertion.
inline Bytes read_file(const std::string& path) {
  Bytes out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  out.resize(n > 0 ? (size_t)n : 0);
  if (n > 0 && fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
  fclose(f);
  return out;
}

inline std::string pack_dir() { return QV_TEXT_TEST_PACK_DIR; }

// A pack in memory with FONT entries (path, blob), mounted at `priority`.
inline void load_font_pack(const char* pack_name, const std::vector<std::pair<const char*, Bytes>>& fonts,
                           int16_t priority = 100) {
  packfix::Spec spec;
  for (const auto& [path, blob] : fonts) {
    packfix::Entry e;
    e.id = qv_resource_id(path);
    e.type = QV_RESOURCE_FONT;
    e.format_version = 5;
    e.bytes = blob;
    spec.entries.push_back(e);
  }
  Bytes pack = packfix::build(spec);
  uint32_t id = qv_pack_id(pack_name);
  ASSERT_EQ(qv_resource_mount(id, priority), QV_RESOURCE_OK);
  ASSERT_EQ(qv_resource_parse_pack(id, pack.data(), pack.size()), QV_RESOURCE_OK);
}

// The game pack as the build wrote it.
inline void load_game_pack() {
  Bytes pack = read_file(pack_dir() + "/game.qvpack");
  ASSERT_FALSE(pack.empty()) << "no game pack in " << pack_dir();
  uint32_t id = qv_pack_id("game");
  ASSERT_EQ(qv_resource_mount(id, 100), QV_RESOURCE_OK);
  ASSERT_EQ(qv_resource_parse_pack(id, pack.data(), pack.size()), QV_RESOURCE_OK);
}

// The game's font parameters.
inline qv_font_desc game_font_desc() {
  // The glyph cache tests repeat the width of 1024 and the 8 bands as their own constants, so
  // these change together. The measure cache size has to be a power of two.
  qv_font_desc d = {};
  d.curve_texture_width = 1024;
  d.curve_texture_height = 512;
  d.glyph_slots = 256;
  d.bands = 8;
  d.measure_cache_size = 256;
  return d;
}

// The description is taken by value, so a test can pass a changed copy. The resource is only
// requested here; the font answers once its pack is loaded and a frame() has run.
inline qv_font font_over(const char* path, qv_font_desc desc = game_font_desc()) {
  qv_font f = qv_font_create(&desc);
  qv_font_add_resource(f, qv_resource_request(qv_resource_id(path), QV_RESOURCE_FONT));
  return f;
}

// Activation and the font update of one frame.
inline void frame() {
  // Polling comes first, so that a blob activated by it is seen by the font update of the same
  // frame.
  qv_resource_poll();
  qv_font_update();
}

// Graphics on the null backend, the pack manager, fonts and materials.
class TextWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is chosen before the graphics start, so no GPU is needed.
    qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
    qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
    ASSERT_TRUE(qv_gfx_init(&d));
    qv_resource_init();
    qv_resource_set_budget(0.0f);
    // PoolFullIsReported relies on room for exactly four fonts.
    qv_font_init(4);
    qv_material_store_init(8);
    // Drops what the setup itself logged, so that tests can count lines exactly.
    log.clear();
  }
  void TearDown() override {
    // Only some tests start the renderer. The rest is shut down in the reverse order of SetUp,
    // with the graphics last.
    if (qv_text_renderer_initialized()) qv_text_renderer_shutdown();
    qv_material_store_shutdown();
    qv_font_shutdown();
    qv_resource_shutdown();
    qv_gfx_shutdown();
    // The choice of backend outlives the test, so it is put back for tests that draw.
    qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  }
  // The messages logged under exactly this tag, in the order they came.
  std::vector<std::string> lines(const char* tag) const {
    std::vector<std::string> out;
    for (const auto& l : log.lines)
      if (l.tag == tag) out.push_back(l.text);
    return out;
  }
  gfxtest::LogCapture log;
};

}  // namespace texttest
