// The text test card: both languages, several sizes, bold, italic, outline,
// shadow, underline and strikethrough on the paper colour, written as a PPM
// (build/captures/text_card.ppm) so it can be looked at and redrawn.
#include <stdio.h>

#include "tests/text/text_gl_fixture.h"

namespace texttest {

// Writes a binary PPM: a short text header, then three bytes a pixel with the alpha dropped.
// `rgba` must hold w * h * 4 bytes, with the top row first, since that is the order in which a PPM
// is read.
bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (size_t i = 0; i < (size_t)w * h; ++i)
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
  bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // fclose comes first in the condition, so the file is closed after a failed write too, and an
  // error that appears only on closing also gives false.
  return fclose(f) == 0 && ok;
}

}  // namespace texttest

namespace {

using namespace texttest;

class TextCard : public GlText {};

TEST_F(TextCard, DrawsTheTestCard) {
  const float paper[4] = {0.94f, 0.91f, 0.84f, 1.0f};
  const float ink[4] = {0.13f, 0.11f, 0.10f, 1.0f};
  const float red[4] = {0.70f, 0.16f, 0.12f, 1.0f};
  const float gold[4] = {0.98f, 0.80f, 0.25f, 1.0f};
  const float shade[4] = {0.13f, 0.11f, 0.10f, 0.55f};
  begin(1280, 720, paper);
  // y grows upwards: the pen starts at the top edge and each line first moves down by 1.25 times
  // its size. The first, at size 56, has its baseline at 720 - 70 = 650.
  float y = 720.0f;
  auto line = [&](qv_font f, float size, const char* text, const float* color) {
    y -= size * 1.25f;
    float m[16];
    translate(24.0f, y, m);
    qv_text_set_font(f);
    qv_text_draw_cstr(text, m, size, color, 0.0f, 0.0f);
  };
  line(display, 56.0f, "Трамвай № 7 «Кольцо» — Lurrow", ink);
  line(body, 26.0f, "Съешь же ещё этих мягких французских булок, да выпей чаю.", ink);
  line(body, 26.0f, "The quick brown fox jumps over the lazy dog — 0123456789", ink);
  for (float size : {12.0f, 14.0f, 16.0f, 20.0f}) {
    char text[160];
    snprintf(text, sizeof text, "%.0f px: Ёлка № 12 «подарки» — Quick brown fox, 0123456789 × 1.5…", size);
    line(body, size, text, ink);
  }
  // Style settings stay in force for every later draw, so each styled line is followed by a reset;
  // without it the next line would be bold as well.
  qv_text_set_weight(0.04f);
  line(body, 30.0f, "Жирный текст — Bold text 2048", ink);
  qv_text_reset_style();
  qv_text_set_skew(0.2f);
  line(body, 30.0f, "Курсив — Italic text «в кавычках»", ink);
  qv_text_reset_style();
  qv_text_set_outline(0.06f, ink);
  line(display, 48.0f, "Контур — Outline 100", gold);
  qv_text_reset_style();
  qv_text_set_shadow(0.05f, -0.05f, 0.0f, shade);
  line(display, 40.0f, "Тень — Shadow", red);
  qv_text_reset_style();
  qv_text_set_underline(true);
  line(body, 26.0f, "Подчёркнуто — underlined", ink);
  qv_text_reset_style();
  qv_text_set_strikethrough(true);
  line(body, 26.0f, "Зачёркнуто — struck through", ink);
  qv_text_reset_style();
  line(mono, 22.0f, "Моно: 0123456789 ABC абв {}[] №", ink);
  line(body, 22.0f, "Нет в шрифте / not in the font: \u00A7 \u4E00", ink);
  y = 300.0f;
  float m[16];
  // The large sample has its own place on the right and does not move the pen of `line`.
  translate(860.0f, 90.0f, m);
  qv_text_set_font(display);
  qv_text_draw_cstr("Ёg", m, 220.0f, ink, 0.0f, 0.0f);
  std::vector<uint8_t> px = finish();
  std::string path = std::string(QV_TEXT_TEST_CAPTURE_DIR) + "/text_card.ppm";
  ASSERT_TRUE(write_ppm(path, px, 1280, 720)) << path;
  // The card is mostly paper with ink on it.
  size_t dark = 0;
  // Looks at the red channel alone. Ink has about 33 there, while paper (240), red (178) and gold
  // (250) are above the limit of 80.
  for (size_t i = 0; i < px.size(); i += 4) dark += px[i] < 80;
  // Of the 921600 pixels more than 18432 and fewer than 307200 must be dark. The bounds are wide
  // on purpose: they catch an empty or flooded card, not a change in the shapes.
  EXPECT_GT(dark, px.size() / 4 / 50);
  EXPECT_LT(dark, px.size() / 4 / 3);
}

}  // namespace
