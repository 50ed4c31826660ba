#include "game/screens/ui_kit.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace kit {

qv_ui_text_style text(float size, qv_layout_color color, uint16_t font) {
  qv_ui_text_style t{};
  t.font_id = font;
  t.size = size;
  t.color = color;
  t.line_height = size * 1.2f;
  t.wrap = QV_LAYOUT_WRAP_NEWLINES;
  t.align = QV_LAYOUT_ALIGN_CENTER;
  return t;
}

// A width or height that is not positive fits the content. The pointer passes through unless the
// caller switches the mode to capture.
qv_ui_style floating(float x, float y, float w, float h, int16_t z) {
  qv_ui_style s{};
  s.sizing = {w > 0 ? qv_layout_fixed(w) : qv_layout_fit(), h > 0 ? qv_layout_fixed(h) : qv_layout_fit()};
  s.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
  s.floating.pointer_mode = QV_LAYOUT_POINTER_PASSTHROUGH;
  s.floating.offset = {x, y};
  s.floating.z_index = z;
  s.align_x = QV_LAYOUT_ALIGN_CENTER;
  s.align_y = QV_LAYOUT_ALIGN_CENTER;
  s.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  return s;
}

// Unlike floating, a size that is not positive grows into the parent, so callers wanting the
// content's height set a fit height afterwards.
qv_ui_style box(float w, float h, qv_layout_color fill) {
  qv_ui_style s{};
  s.sizing = {w > 0 ? qv_layout_fixed(w) : qv_layout_grow(), h > 0 ? qv_layout_fixed(h) : qv_layout_grow()};
  s.background = fill;
  s.align_x = QV_LAYOUT_ALIGN_CENTER;
  s.align_y = QV_LAYOUT_ALIGN_CENTER;
  return s;
}

qv_ui_style column(float w, uint16_t gap) {
  qv_ui_style c = box(w, 0, kNone);
  c.sizing.height = qv_layout_fit();
  c.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  c.align_x = QV_LAYOUT_ALIGN_START;
  c.align_y = QV_LAYOUT_ALIGN_START;
  c.gap = gap;
  return c;
}

qv_ui_style row(float w, uint16_t gap) {
  qv_ui_style r = column(w, gap);
  r.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  return r;
}

qv_ui_text_style wrapped(float size, qv_layout_color color, uint16_t font) {
  qv_ui_text_style t = text(size, color, font);
  t.wrap = QV_LAYOUT_WRAP_WORDS;
  return t;
}

qv_ui_text_style start_text(float size, qv_layout_color color, uint16_t font) {
  qv_ui_text_style t = wrapped(size, color, font);
  t.align = QV_LAYOUT_ALIGN_START;
  return t;
}

qv_ui_style sticker(float w, float h, qv_layout_color fill) {
  qv_ui_style s = box(w, h, fill);
  s.radius = 10;
  s.border = {kInk, 3, 3, 3, 3, 0};
  s.padding = {6, 6, 4, 4};
  s.gap = 4;
  s.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  s.use_variants = true;
  s.variants[QV_UI_VARIANT_NORMAL] = {fill, 10, 0, 0, 1, {0, 0}};
  s.variants[QV_UI_VARIANT_HOVERED] = {fill, 10, 0, -2, 1.04f, {0, 0}};
  s.variants[QV_UI_VARIANT_PRESSED] = {kPaperDark, 10, 0, 2, 0.96f, {0, 0}};
  s.variants[QV_UI_VARIANT_DISABLED] = {kPaperDark, 10, 0, 0, 1, {0, 0}};
  return s;
}

void follow_button(qv_ui_context* ui, qv_ui_style* card, uint32_t button_id) {
  if (!card->use_variants) return;
  // The interface takes an element's variant from its own interaction; a
  // sticker has none (its button has), so it gets its button's variant as
  // the one it shows.
  qv_ui_interaction in = qv_ui_query(ui, button_id);
  int v = in.held ? QV_UI_VARIANT_PRESSED : in.hovered ? QV_UI_VARIANT_HOVERED : QV_UI_VARIANT_NORMAL;
  card->variants[QV_UI_VARIANT_NORMAL] = card->variants[v];
}

bool sticker_button(qv_ui_context* ui, const char* sticker_id, const char* button_id, const char* caption,
                    const StickerButtonLook& look, bool enabled) {
  const bool fit = look.height <= 0.0f;
  qv_ui_style card = sticker(look.width, fit ? 0.0f : look.height, enabled ? look.fill : kGrey);
  if (fit) {
    card.sizing.height = qv_layout_fit();
    card.padding = {10, 10, 8, 8};
  }
  if (!enabled) card.use_variants = false;
  char derived[96];
  if (!sticker_id) {
    snprintf(derived, sizeof derived, "%s/sticker", button_id);
    sticker_id = derived;
  }
  follow_button(ui, &card, qv_ui_id(button_id));
  qv_ui_open(ui, nullptr, qv_ui_id(sticker_id), &card, nullptr, false, nullptr);
  qv_ui_style b = card;
  b.border = {};
  b.padding = {};
  b.sizing = {qv_layout_grow(), fit ? qv_layout_fit() : qv_layout_grow()};
  b.background = kNone;
  b.use_variants = false;
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(button_id), &b, nullptr, true, nullptr);
  label(ui, caption, text(look.text_size));
  bool clicked = qv_ui_close(ui);
  qv_ui_close(ui);
  return clicked;
}

float text_width(qv_ui_context* ui, const char* t, uint16_t font, float size) {
  const qv_ui_font_api* api = qv_ui_fonts(ui);
  if (!api || !api->measure || !t) return 0;
  float widest = 0;
  for (const char* line = t; *line;) {
    const char* end = strchr(line, '\n');
    uint32_t n = end ? (uint32_t)(end - line) : (uint32_t)strlen(line);
    float w = 0, h = 0;
    api->measure(qv_ui_font(ui, font), line, n, size, 0, &w, &h, api->user);
    if (w > widest) widest = w;
    line += n;
    if (*line == '\n') ++line;
  }
  return widest;
}

float text_height(qv_ui_context* ui, const char* t, const qv_ui_text_style& style, float width) {
  // The layout's rule: whole sizes and line heights, words joined by their
  // spaces while the line stays within the width.
  float size = roundf(style.size), line = roundf(style.line_height);
  float space = text_width(ui, " ", style.font_id, size);
  auto word_width = [&](const char* w, const char* end) {
    char buf[128];
    size_t n = (size_t)(end - w) < sizeof buf - 1 ? (size_t)(end - w) : sizeof buf - 1;
    memcpy(buf, w, n);
    buf[n] = 0;
    return text_width(ui, buf, style.font_id, size);
  };
  bool words = style.wrap == QV_LAYOUT_WRAP_WORDS;
  uint32_t lines = 0;
  for (const char* p = t ? t : ""; ; ) {
    const char* end = strchr(p, '\n');
    if (!end) end = p + strlen(p);
    ++lines;
    float w = -1;
    uint32_t spaces = 0;
    for (const char* c = p; c < end;) {
      if (*c == ' ') {
        ++spaces;
        ++c;
        continue;
      }
      const char* w0 = c;
      while (c < end && *c != ' ') ++c;
      float ww = word_width(w0, c);
      if (w < 0) {
        w = ww;
      } else if (words && w + (float)spaces * space + ww > width + 0.01f) {
        ++lines;
        w = ww;
      } else {
        w += (float)spaces * space + ww;
      }
      spaces = 0;
    }
    if (!*end) break;
    p = end + 1;
  }
  return (float)lines * line;
}

float fit_size(qv_ui_context* ui, const char* t, uint16_t font, float max_size, float width) {
  if (!t || width <= 0) return max_size;
  float widest = text_width(ui, t, font, max_size);
  if (widest <= width) return max_size;
  // The layout sets text in whole sizes: the largest whole size that fits.
  float size = floorf(max_size * width / widest);
  while (size > 6 && text_width(ui, t, font, size) > width) size -= 1;
  return size < 6 ? 6 : size;
}

const char* fmt(qv_ui_context* ui, const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) n = 0;
  // vsnprintf returns the length the whole text would need, so 600 characters are cut to the 511
  // that buf holds before its terminator.
  if ((size_t)n >= sizeof buf) n = sizeof buf - 1;
  return qv_ui_frame_text(ui, buf, (size_t)n);
}

void label(qv_ui_context* ui, const char* t, const qv_ui_text_style& style) {
  qv_ui_text(ui, qv_ui_frame_text(ui, t, strlen(t)), &style);
}

bool last_rect(qv_ui_context* ui, const char* id, qv_layout_rect* out) {
  return qv_ui_element_rect(ui, qv_ui_id(id), out) && out->width > 0 && out->height > 0;
}

bool rects_meet(const qv_layout_rect& a, const qv_layout_rect& b, float gap) {
  return a.x < b.x + b.width + gap && b.x < a.x + a.width + gap && a.y < b.y + b.height + gap &&
         b.y < a.y + a.height + gap;
}

qv_layout_rect keep_clear(const qv_layout_rect& want, float margin, float W, float H, const qv_layout_rect* avoid,
                          uint32_t n) {
  auto place = [&](qv_layout_rect r) {
    r.x = r.x > W - margin - r.width ? W - margin - r.width : r.x;
    r.x = r.x < margin ? margin : r.x;
    r.y = r.y > H - margin - r.height ? H - margin - r.height : r.y;
    r.y = r.y < margin ? margin : r.y;
    return r;
  };
  auto clear = [&](const qv_layout_rect& r) {
    for (uint32_t i = 0; i < n; ++i)
      if (rects_meet(r, avoid[i], 4)) return false;
    return true;
  };
  qv_layout_rect best = place(want);
  if (clear(best)) return best;
  // Beside, above or below each box in the way, across and down apart, so
  // that a place clear of two boxes (left of one, below another) is found.
  float xs[1 + 2 * 16], ys[1 + 2 * 16];
  uint32_t nx = 0, ny = 0;
  xs[nx++] = want.x;
  ys[ny++] = want.y;
  for (uint32_t i = 0; i < n && i < 16; ++i) {
    const qv_layout_rect& f = avoid[i];
    xs[nx++] = f.x - want.width - 8;
    xs[nx++] = f.x + f.width + 8;
    ys[ny++] = f.y + f.height + 8;
    ys[ny++] = f.y - want.height - 8;
  }
  float best_d = 1e30f;
  bool found = false;
  for (uint32_t a = 0; a < nx; ++a)
    for (uint32_t b = 0; b < ny; ++b) {
      qv_layout_rect r = want;
      r.x = xs[a];
      r.y = ys[b];
      r = place(r);
      if (!clear(r)) continue;
      float dx = r.x - want.x, dy = r.y - want.y, d = dx * dx + dy * dy;
      if (d < best_d) {
        best_d = d;
        best = r;
        found = true;
      }
    }
  return found ? best : place(want);
}

float sheet_least_top(qv_ui_context* ui, float x, float w, const qv_layout_rect* avoid, uint32_t n) {
  const float margin = 8, gap = 6;
  float top = margin;
  auto below = [&](const qv_layout_rect& r) {
    if (x < r.x + r.width + gap && r.x < x + w + gap) top = fmaxf(top, r.y + r.height + gap);
  };
  qv_layout_rect wallet;
  if (last_rect(ui, "hud/coin_top", &wallet)) below(wallet);
  for (uint32_t i = 0; i < n; ++i) below(avoid[i]);
  return top;
}

void open_sheet_layer(qv_ui_context* ui, float least_top, float right, int16_t z) {
  qv_layout_dims size = qv_ui_layout_size(ui);
  qv_ui_style layer = floating(0, 0, size.width, size.height, z);
  layer.padding.right = (uint16_t)fmaxf(0, right);
  qv_ui_open(ui, nullptr, 0, &layer, nullptr, false, nullptr);
  // Two spacers share the room the sheet leaves, the upper one never less
  // than the least top: centred where that is low enough, else at it.
  qv_ui_style spacer = box(1, 0, kNone);
  spacer.sizing.height = qv_layout_grow(least_top);
  rect(ui, 0, spacer);
}

void close_sheet_layer(qv_ui_context* ui) {
  qv_ui_style spacer = box(1, 0, kNone);
  spacer.sizing.height = qv_layout_grow();
  rect(ui, 0, spacer);
  qv_ui_close(ui);
}

bool full_scrim(qv_ui_context* ui, const char* id, float W, float H, int16_t z) {
  qv_ui_style scrim = floating(0, 0, W, H, z);
  scrim.background = kScrim;
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, nullptr, qv_ui_id(id), &scrim, nullptr, true, nullptr);
  return qv_ui_close(ui);
}

qv_ui_style centred_sheet(float w, int16_t z) {
  qv_ui_style s = sticker(w, 0);
  s.sizing.height = qv_layout_fit();
  s.use_variants = false;
  s.floating = floating(0, 0, w, 0, z).floating;
  s.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  s.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  s.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  s.padding = {18, 18, 14, 14};
  s.gap = 10;
  s.radius = 16;
  s.align_x = QV_LAYOUT_ALIGN_START;
  return s;
}

void open_card(qv_ui_context* ui, qv_ui_style* sheet, const char* id, float w, float W) {
  float x = (W - w) / 2;
  open_sheet_layer(ui, sheet_least_top(ui, x, w, nullptr, 0), 0, sheet->floating.z_index);
  sheet->floating = {};
  qv_ui_open(ui, nullptr, qv_ui_id(id), sheet, nullptr, true, nullptr);
}

void close_card(qv_ui_context* ui) {
  qv_ui_close(ui);
  close_sheet_layer(ui);
}

void rect(qv_ui_context* ui, uint32_t id, const qv_ui_style& style) {
  qv_ui_open(ui, nullptr, id, &style, nullptr, false, nullptr);
  qv_ui_close(ui);
}

namespace {
// Null until set_picture_draw runs; open_picture then opens a plain box instead.
qv_ui_custom_draw_fn g_picture_draw;
void* g_picture_user;
}  // namespace

void set_picture_draw(qv_ui_custom_draw_fn draw, void* user) {
  g_picture_draw = draw;
  g_picture_user = user;
}

void open_picture(qv_ui_context* ui, uint32_t id, const qv_ui_style& style) {
  if (g_picture_draw)
    qv_ui_open_custom(ui, id, &style, g_picture_draw, g_picture_user);
  else
    qv_ui_open(ui, nullptr, id, &style, nullptr, false, nullptr);
}

}  // namespace kit
