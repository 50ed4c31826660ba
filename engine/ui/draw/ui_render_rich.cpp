// Rich-text blocks: each fragment drawn with its run's style, effect runs
// glyph by glyph with the effect's offset, colour and scale.
#include <math.h>
#include <string.h>

#include "engine/core/hash.h"
#include "engine/text/font.h"
#include "engine/text/text_renderer.h"
#include "engine/ui/draw/ui_render.h"
#include "engine/ui/draw/ui_render_internal.h"

// Draws the text of a rich-text block and supplies the matrix, name-hash and texture-bounds
// helpers. Each text fragment selects its font and its run's style, then is drawn whole, or one
// code point at a time when the run has an effect. Positions and colours both go through the
// element transform. The text style is state shared by all draws, so it is reset before each run's
// style and once more after the block.
void qv_ui_text_matrix(const qv_ui_transform* t, float x, float y, float m[16]) {
  // p_layout = (x + tx, y - ty) in text units (y up), then the element transform.
  memset(m, 0, 16 * sizeof(float));
  // Text y is negated, so the second column is -(c, d). With an identity transform at (10, 20),
  // text point (3, 5) lands at (13, 15), above the baseline.
  m[0] = t->a;
  m[1] = t->b;
  m[4] = -t->c;
  m[5] = -t->d;
  m[10] = 1.0f;
  m[12] = t->a * x + t->c * y + t->tx;
  m[13] = t->b * x + t->d * y + t->ty;
  m[15] = 1.0f;
}

uint32_t qv_ui_hash_name(const char* name) { return qv_hash32_str(name); }

void qv_ui_region_uv_bounds(const qv_atlas* atlas, const qv_atlas_region* region, float out[4]) {
  // The bounds start inverted so that the first vertex sets both ends.
  out[0] = out[1] = 1.0f;
  out[2] = out[3] = 0.0f;
  for (uint32_t i = 0; i < region->vertex_count; ++i) {
    const qv_atlas_vertex& v = atlas->vertices[region->first_vertex + i];
    float u = v.u / 65535.0f, w = v.v / 65535.0f;
    out[0] = fminf(out[0], u);
    out[1] = fminf(out[1], w);
    out[2] = fmaxf(out[2], u);
    out[3] = fmaxf(out[3], w);
  }
  // Without vertices the bounds would stay inverted; they collapse to 0 instead.
  if (region->vertex_count == 0) out[0] = out[1] = 0.0f;
}

namespace {

void unpack(uint32_t rgba, const qv_ui_transform* t, float out[4]) {
  // Red is the lowest byte: 0x80FF0000 gives blue 1 and alpha 128/255, about 0.5, before the
  // transform's factors.
  out[0] = (float)(rgba & 0xFF) / 255.0f * t->r;
  out[1] = (float)((rgba >> 8) & 0xFF) / 255.0f * t->g;
  out[2] = (float)((rgba >> 16) & 0xFF) / 255.0f * t->b_mul;
  out[3] = (float)(rgba >> 24) / 255.0f * t->opacity;
}

uint32_t next_cp(const char* s, uint32_t i, uint32_t n) {
  // Steps at least one byte, then over UTF-8 continuation bytes up to n: a two-byte character at 4
  // gives 6.
  ++i;
  while (i < n && ((uint8_t)s[i] & 0xC0) == 0x80) ++i;
  return i;
}

void apply_style(const qv_rich_style& st, const qv_ui_transform* t) {
  qv_text_reset_style();
  if (st.flags & QV_RICH_ITALIC) qv_text_set_skew(0.2f);
  if (st.flags & QV_RICH_BOLD) qv_text_set_weight(0.04f);
  if (st.outline_width > 0) {
    float c[4];
    unpack(st.outline_color, t, c);
    qv_text_set_outline(st.outline_width, c);
  }
  if ((st.shadow_color >> 24) != 0) {
    float c[4];
    unpack(st.shadow_color, t, c);
    qv_text_set_shadow(st.shadow_dx, -st.shadow_dy, 0.0f, c);  // markup offsets point down the screen
  }
  if (st.flags & QV_RICH_UNDERLINE) qv_text_set_underline(true);
  if (st.flags & QV_RICH_STRIKE) qv_text_set_strikethrough(true);
}

}  // namespace

void qv_ui_render_rich(const qv_ui_rich_payload* pl, const qv_layout_rect* rect, const qv_ui_transform* t) {
  const char* text = pl->text;
  for (uint32_t f = 0; f < pl->frag_count; ++f) {
    const qv_rich_frag* fr = &pl->frags[f];
    if (fr->run >= pl->run_count) continue;
    const qv_rich_run* run = &pl->runs[fr->run];
    if (run->kind != QV_RICH_RUN_TEXT || fr->length == 0) continue;  // inline images and objects: not drawn here
    if (!qv_font_valid(fr->font)) continue;
    qv_text_set_font(fr->font);
    apply_style(run->style, t);
    float color[4];
    unpack(run->style.color, t, color);
    float x = rect->x + fr->x, y = rect->y + fr->baseline;
    float m[16];
    const qv_rich_effect& fx = run->style.effect;
    if (fx.stock == 0 && !fx.fn) {
      qv_ui_text_matrix(t, x, y, m);
      qv_text_draw(text + fr->start, fr->length, m, fr->size, color, 0.0f, 0.0f);
      continue;
    }
    uint32_t end = fr->start + fr->length;
    uint32_t k = 0;
    for (uint32_t i = fr->start; i < end; i = next_cp(text, i, end), ++k) {
      uint32_t j = next_cp(text, i, end);
      if (text[i] == ' ') continue;
      float pen = i > fr->start ? qv_font_measure(fr->font, text + fr->start, i - fr->start, fr->size, 0.0f).width : 0;
      qv_rich_glyph_fx g = {0, 0, color[0], color[1], color[2], color[3], 1.0f, true};
      if (fx.stock) {
        qv_rich_stock_effect(fx.stock, run->style.amp, run->style.speed, run->style.has_amp, run->style.has_speed,
                             fr->glyph_index + k, pl->time, &g);
      } else {
        fx.fn(fr->glyph_index + k, pl->time, &g, fx.user);
      }
      if (!g.visible) continue;
      float gc[4] = {g.r, g.g, g.b, g.a};
      qv_ui_text_matrix(t, x + pen + g.dx, y + g.dy, m);
      qv_text_draw(text + i, j - i, m, fr->size * g.scale, gc, 0.0f, 0.0f);
    }
  }
  qv_text_reset_style();
}
