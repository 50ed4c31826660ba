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
  float best_d = 1e30f;
  bool found = false;
  for (uint32_t i = 0; i < n; ++i) {
    const qv_layout_rect& f = avoid[i];
    qv_layout_rect c[4] = {want, want, want, want};
    c[0].y = f.y + f.height + 8;
    c[1].y = f.y - want.height - 8;
    c[2].x = f.x - want.width - 8;
    c[3].x = f.x + f.width + 8;
    for (qv_layout_rect r : c) {
      r = place(r);
      if (!clear(r)) continue;
      float dx = r.x - want.x, dy = r.y - want.y, d = dx * dx + dy * dy;
      if (d < best_d) {
        best_d = d;
        best = r;
        found = true;
      }
    }
  }
  return found ? best : place(want);
}

float sheet_top(qv_ui_context* ui, float x, float w, float h, float H) {
  float top = (H - h) / 2;
  qv_layout_rect wallet;
  if (last_rect(ui, "hud/coin_top", &wallet) && rects_meet({x, top, w, h}, wallet, 4)) {
    float below = wallet.y + wallet.height + 6;
    top = below + (H - below - h) / 2 > below ? below + (H - below - h) / 2 : below;
  }
  return top < 8 ? 8 : top;
}

void rect(qv_ui_context* ui, uint32_t id, const qv_ui_style& style) {
  qv_ui_open(ui, nullptr, id, &style, nullptr, false, nullptr);
  qv_ui_close(ui);
}

namespace {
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
