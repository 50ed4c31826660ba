// The rendered text against an independent rasteriser: the same glyphs at
// the same pen positions drawn by stb_truetype from the same TrueType files,
// compared pixel by pixel as coverage. A broken band lookup, a wrong
// winding rule or a half-float mistake all show up as large differences.
#define STB_TRUETYPE_IMPLEMENTATION
#include <math.h>
#include <stb_truetype.h>

#include <algorithm>

#include "engine/text/utf8.h"
#include "tests/text/text_gl_fixture.h"

namespace {

using namespace texttest;

// Draws each sample line with the text renderer and with stb_truetype, then measures how far the
// two images differ in coverage. pen_positions gives both sides the same glyph origins, reference
// turns them into a w × h image with the top row first, which is also the row order of finish(),
// and compare reduces the pair to one Stats. The test puts limits on the two means and on the
// interior maximum, while the 99th percentile is only printed. The skew test uses no reference and
// compares the summed ink of two renderings.
struct Stats {
  double mean_all;   // over the whole line image
  double mean_ink;   // over pixels either side inks
  double p99_ink;
  double max_interior;  // away from glyph edges
};

// Pen x of every code point, as the renderer advances it.
std::vector<std::pair<uint32_t, float>> pen_positions(qv_font f, const std::string& text, float size) {
  std::vector<std::pair<uint32_t, float>> out;
  float s = size / (float)qv_font_get_metrics(f).units_per_em;
  float x = 0.0f;
  size_t pos = 0;
  uint32_t cp, prev = 0;
  bool have_prev = false;
  while (qv_utf8_next(text.data(), text.size(), &pos, &cp)) {
    // Kerning belongs to the pair, so it moves this glyph before its pen is stored, while the
    // advance below only moves the glyphs after it. The first code point therefore stays at 0.
    if (have_prev) x += qv_font_get_kerning(f, prev, cp) * s;
    out.push_back({cp, x});
    x += qv_font_get_glyph_metrics(f, cp).advance * s;
    prev = cp;
    have_prev = true;
  }
  return out;
}

// stb_truetype coverage (0 ... 255, top row first) of the same line.
std::vector<float> reference(const stbtt_fontinfo* info, qv_font f, const std::string& text, float size, float x0,
                             int baseline_up, int w, int h) {
  std::vector<float> img((size_t)w * h, 0.0f);
  float scale = stbtt_ScaleForMappingEmToPixels(info, size);
  // Rows count down from the top but baseline_up counts up from the bottom. At size 16 the test
  // uses h = 34 and baseline_up = 11, so the baseline is row 23.
  int baseline_row = h - baseline_up;
  for (auto [cp, pen] : pen_positions(f, text, size)) {
    float ox = x0 + pen;
    // The whole pixel places the bitmap and the fraction goes to stb_truetype, so the glyph is
    // sampled at its true subpixel position. With x0 = 6.25 and pen 0, ix is 6 and shift is 0.25.
    int ix = (int)floorf(ox);
    float shift = ox - (float)ix;
    int bx0, by0, bx1, by1;
    stbtt_GetCodepointBitmapBoxSubpixel(info, (int)cp, scale, scale, shift, 0.0f, &bx0, &by0, &bx1, &by1);
    int gw = bx1 - bx0, gh = by1 - by0;
    // A glyph without an outline, such as a space, has an empty box and nothing to rasterise.
    if (gw <= 0 || gh <= 0) continue;
    std::vector<uint8_t> g((size_t)gw * gh);
    stbtt_MakeCodepointBitmapSubpixel(info, g.data(), gw, gh, gw, scale, scale, shift, 0.0f, (int)cp);
    for (int j = 0; j < gh; ++j)
      for (int i = 0; i < gw; ++i) {
        int x = ix + bx0 + i, y = baseline_row + by0 + j;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        float& v = img[(size_t)y * w + x];
        // Boxes of neighbouring glyphs can overlap, so coverage is added and capped at 255 instead
        // of overwritten.
        v = std::min(255.0f, v + g[(size_t)j * gw + i]);
      }
  }
  return img;
}

Stats compare(const std::vector<uint8_t>& ours_rgba, const std::vector<float>& ref, int w, int h) {
  std::vector<double> ink;
  double sum_all = 0.0, max_interior = 0.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The text is white on a black clear, so the red channel alone holds the coverage.
      double a = ours_rgba[((size_t)y * w + x) * 4] / 255.0;
      double b = ref[(size_t)y * w + x] / 255.0;
      double d = fabs(a - b);
      sum_all += d;
      // Ink on either side counts, so a glyph missing from one image still raises the mean instead
      // of dropping out of it.
      if (a > 0.0 || b > 0.0) ink.push_back(d);
      // Away from edges: the reference is flat (all 0 or all 1) around it.
      bool flat = x > 0 && y > 0 && x < w - 1 && y < h - 1;
      for (int dy = -1; dy <= 1 && flat; ++dy)
        for (int dx = -1; dx <= 1 && flat; ++dx) {
          float v = ref[(size_t)(y + dy) * w + x + dx];
          // The pixel is flat only if its whole 3 × 3 window has the centre's value and that value
          // is 0 or 255. Both survive the division by 255 and back exactly, so the equality test
          // is reliable for them.
          if (v != b * 255.0 || (v != 0.0f && v != 255.0f)) flat = false;
        }
      if (flat) max_interior = std::max(max_interior, d);
    }
  Stats s = {};
  s.mean_all = sum_all / ((double)w * h);
  // Without ink both ink figures stay 0, which avoids dividing by zero.
  if (!ink.empty()) {
    double sum = 0.0;
    for (double d : ink) sum += d;
    s.mean_ink = sum / (double)ink.size();
    std::sort(ink.begin(), ink.end());
    // The index is cut to a whole number: 1000 inked pixels give 0.99 × 999 = 989.01, so element
    // 989 is taken.
    s.p99_ink = ink[(size_t)(0.99 * (double)(ink.size() - 1))];
  }
  s.max_interior = max_interior;
  return s;
}

std::vector<uint8_t> read_ttf(const char* path) { return read_file(path); }

class TextReference : public GlText {};

TEST_F(TextReference, MatchesStbTruetypeAtEverySize) {
  struct FontCase {
    const char* name;
    qv_font font;
    const char* ttf;
  } fonts[] = {
      {"body", body, QV_TEXT_TEST_TTF_BODY},
      {"display", display, QV_TEXT_TEST_TTF_DISPLAY},
      {"mono", mono, QV_TEXT_TEST_TTF_MONO},
  };
  struct SizeCase {
    float size;
    const char* text;
  } sizes[] = {
      {12.0f, "Съешь же ещё этих мягких французских булок, Ёё № «кавычки» — The quick brown fox 0123456789"},
      {16.0f, "Ёлка № 16 «подарки» — Quick brown fox jumps 0123456789 Щука"},
      {24.0f, "Ёж № 24 «да» — Fox & dog 0123456789"},
      {48.0f, "Ё № «42» — Fog@"},
      {128.0f, "Ё№«»—8g"},
      {300.0f, "@Жgs"},
  };
  const float clear[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  for (const FontCase& fc : fonts) {
    // stbtt_fontinfo keeps a pointer into this buffer, so it must outlive every reference() call
    // made for the font.
    std::vector<uint8_t> ttf = read_ttf(fc.ttf);
    ASSERT_FALSE(ttf.empty()) << fc.ttf;
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)));
    qv_font f = fc.font;
    qv_text_set_font(f);
    for (const SizeCase& sc : sizes) {
      SCOPED_TRACE(std::string(fc.name) + " " + std::to_string((int)sc.size));
      int w = 1280, h = (int)ceilf(sc.size * 1.6f) + 8;
      int baseline_up = (int)ceilf(sc.size * 0.4f) + 4;
      float x0 = 6.25f;  // off the pixel grid on purpose
      begin((uint16_t)w, (uint16_t)h, clear);
      float m[16];
      translate(x0, (float)baseline_up, m);
      qv_text_draw(sc.text, strlen(sc.text), m, sc.size, white, 0.0f, 0.0f);
      std::vector<uint8_t> ours = finish();
      std::vector<float> ref = reference(&info, f, sc.text, sc.size, x0, baseline_up, w, h);
      Stats st = compare(ours, ref, w, h);
      printf("text reference %-7s %5.0f px: mean %.4f (ink %.4f), p99 ink %.4f, max away from edges %.4f\n",
             fc.name, sc.size, st.mean_all, st.mean_ink, st.p99_ink, st.max_interior);
      EXPECT_LT(st.mean_all, 0.02);
      EXPECT_LT(st.mean_ink, 0.1);
      // A filled area left empty, or a hole filled in, differs by 1 where the reference is flat
      // and fails here, however small its share of the means.
      EXPECT_LE(st.max_interior, 0.5);
      if (fc.font == body && (sc.size == 16.0f || sc.size == 128.0f || sc.size == 300.0f)) {
        // Our rendering fills the upper half and the reference the lower half, so the two can be
        // compared by eye.
        std::vector<uint8_t> both((size_t)w * h * 2 * 4);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            uint8_t a = ours[((size_t)y * w + x) * 4], b = (uint8_t)ref[(size_t)y * w + x];
            for (int k = 0; k < 3; ++k) {
              both[((size_t)y * w + x) * 4 + k] = a;
              both[((size_t)(y + h) * w + x) * 4 + k] = b;
            }
          }
        write_ppm(std::string(QV_TEXT_TEST_CAPTURE_DIR) + "/text_reference_" + std::to_string((int)sc.size) + ".ppm",
                  both, w, 2 * h);
      }
    }
  }
}

// A shear keeps areas: italic text inks as much as upright text.
TEST_F(TextReference, SkewKeepsTheInkArea) {
  const float clear[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  const char* text = "Курсив № 5 — Italic glyphs";
  double ink[2] = {0, 0};
  qv_text_set_font(body);
  for (int i = 0; i < 2; ++i) {
    qv_text_set_skew(i ? 0.25f : 0.0f);
    begin(1024, 96, clear);
    float m[16];
    translate(10.5f, 30.0f, m);
    qv_text_draw_cstr(text, m, 40.0f, white, 0.0f, 0.0f);
    std::vector<uint8_t> px = finish();
    for (size_t k = 0; k < px.size(); k += 4) ink[i] += px[k] / 255.0;
  }
  // The style is reset before the checks because a failing ASSERT returns from the test at once.
  qv_text_reset_style();
  // Requiring real ink first also keeps the division below away from zero.
  ASSERT_GT(ink[0], 1000.0);
  EXPECT_NEAR(ink[1] / ink[0], 1.0, 0.02);
}

}  // namespace
