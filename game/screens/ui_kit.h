// The screens' shared look: paper stickers with ink borders, label styles,
// floating boxes, formatted labels from the frame's scratch.
#pragma once

#include <stdarg.h>

#include "engine/log/log.h"  // QV_PRINTF_FORMAT
#include "engine/ui/ui.h"

namespace kit {

constexpr qv_layout_color kPaper = {0.96f, 0.94f, 0.88f, 1};
constexpr qv_layout_color kPaperDark = {0.86f, 0.83f, 0.76f, 1};
constexpr qv_layout_color kHover = {1.0f, 0.92f, 0.70f, 1};  // paper under the pointer
constexpr qv_layout_color kInk = {0.13f, 0.11f, 0.10f, 1};
constexpr qv_layout_color kRed = {0.80f, 0.16f, 0.13f, 1};
constexpr qv_layout_color kGold = {0.93f, 0.70f, 0.20f, 1};
constexpr qv_layout_color kGreen = {49 / 255.0f, 126 / 255.0f, 67 / 255.0f, 1};
constexpr qv_layout_color kGrey = {138 / 255.0f, 136 / 255.0f, 127 / 255.0f, 1};
constexpr qv_layout_color kCooldown = {0xB8 / 255.0f, 0xB8 / 255.0f, 0xB8 / 255.0f, 0xA0 / 255.0f};
constexpr qv_layout_color kScrim = {0.10f, 0.09f, 0.08f, 0.45f};
constexpr qv_layout_color kNone = {0, 0, 0, 0};

enum : uint16_t { FONT_BODY = 0, FONT_MONO = 1, FONT_BOLD = 2 };

qv_ui_text_style text(float size, qv_layout_color color = kInk, uint16_t font = FONT_BOLD);
// A box floating over the root at (x, y) of w x h (0: fit).
qv_ui_style floating(float x, float y, float w, float h, int16_t z);
// A sticker card: paper, ink border, rounded corners, hover/press variants.
qv_ui_style sticker(float w, float h, qv_layout_color fill = kPaper);
// A sticker that holds a button shows the button's state: it lifts while
// the pointer is over the button and sinks, darker, while the button is
// held. Call before opening the sticker (the button comes inside it).
void follow_button(qv_ui_context* ui, qv_ui_style* sticker, uint32_t button_id);
qv_ui_style box(float w, float h, qv_layout_color fill);
// A box `w` wide (0: grows), as high as its content, with its children top
// to bottom (column) or left to right (row) from the start, `gap` apart.
qv_ui_style column(float w, uint16_t gap);
qv_ui_style row(float w, uint16_t gap);
// Text wrapping at words, from the start of its line (start_text) or centred
// (wrapped).
qv_ui_text_style start_text(float size, qv_layout_color color = kInk, uint16_t font = FONT_BODY);
qv_ui_text_style wrapped(float size, qv_layout_color color = kInk, uint16_t font = FONT_BODY);
// The largest size up to `max_size` at which `text` (its longest line) fits
// in `width` units with `font`.
float fit_size(qv_ui_context* ui, const char* text, uint16_t font, float max_size, float width);
// The width of `text` (its longest line) at `size` with `font`.
float text_width(qv_ui_context* ui, const char* text, uint16_t font, float size);
// The height `text` takes in `style` set in a box `width` wide, broken at
// words as the layout breaks it: for keeping a box's height whichever of
// several texts it shows.
float text_height(qv_ui_context* ui, const char* text, const qv_ui_text_style& style, float width);
// Text formatted into the UI frame's scratch.
const char* fmt(qv_ui_context* ui, const char* format, ...) QV_PRINTF_FORMAT(2, 3);
void label(qv_ui_context* ui, const char* text, const qv_ui_text_style& style);
// The look of a sticker button: width, height (0 fits the caption), caption
// size and fill.
struct StickerButtonLook {
  float width, height;
  float text_size;
  qv_layout_color fill;
};
// A sticker holding one button with its caption: the sticker animates the
// hover and press variants, the button fills it and reports the click. A
// disabled one is grey and still. A null sticker id is derived from the
// button id ("<button>/sticker"), since the animated sticker needs one.
bool sticker_button(qv_ui_context* ui, const char* sticker_id, const char* button_id, const char* caption,
                    const StickerButtonLook& look, bool enabled);
// >>placement over what is already there
// The element's rectangle of the last layout; false when it was not laid
// out (or is empty).
bool last_rect(qv_ui_context* ui, const char* id, qv_layout_rect* out);
// The place nearest to `want` inside the layout's margin that meets none of
// the `avoid` boxes (with a small gap): where it is, or beside, above or
// below a box in the way; `want` clamped when nothing is clear.
qv_layout_rect keep_clear(const qv_layout_rect& want, float margin, float layout_w, float layout_h,
                          const qv_layout_rect* avoid, uint32_t count);
bool rects_meet(const qv_layout_rect& a, const qv_layout_rect& b, float gap);
// >>sheets placed by their own height
// The least top of a sheet that spans [x, x + w]: below each of `avoid` (and
// the wallet counter of the top overlay, which stays above every screen)
// that shares columns with it, else the layout's margin.
float sheet_least_top(qv_ui_context* ui, float x, float w, const qv_layout_rect* avoid, uint32_t count);
// A layer over the layout that places the sheet opened next inside it (a
// child, not floating) by this frame's own height: centred across the
// layout less `right` units at its right, centred from top to bottom but
// never above `least_top`. So the sheet shows where it stays from its first
// frame. close_sheet_layer after the sheet.
void open_sheet_layer(qv_ui_context* ui, float least_top, float right, int16_t z);
void close_sheet_layer(qv_ui_context* ui);
// >>cards over the game
// A full-screen scrim that holds the pointer; true when clicked (outside
// whatever sits on it).
bool full_scrim(qv_ui_context* ui, const char* id, float W, float H, int16_t z);
// A card `w` wide, as high as its content, centred: padding, gap, radius.
qv_ui_style centred_sheet(float w, int16_t z);
// Opens a sheet layer and, in it, the card (`sheet`, a centred_sheet `w`
// wide, with id `id`) in a layout `W` wide: below the wallet counter when the
// two would meet, placed by its own height from its first frame. Close both
// with close_card.
void open_card(qv_ui_context* ui, qv_ui_style* sheet, const char* id, float w, float W);
void close_card(qv_ui_context* ui);

// An element with id `name` (or `name` indexed) that is just a coloured box.
void rect(qv_ui_context* ui, uint32_t id, const qv_ui_style& style);
// Opens the element that shows the diorama's picture (close it with
// qv_ui_close): a custom element drawn by the function the app installed,
// or a plain box when none is (the picture is then simply absent).
void set_picture_draw(qv_ui_custom_draw_fn draw, void* user);
void open_picture(qv_ui_context* ui, uint32_t id, const qv_ui_style& style);

}  // namespace kit
