/*
 * Draws the upgrade sheet each frame and applies the clicks made on it. A build works out the
 * geometry, opens the scrim and sheet, takes one snapshot of the cards, then draws the parent
 * lines, the nodes and either the hover card or the detail card. Lines, nodes and cards float over
 * the root instead of sitting inside the sheet, so their places come from the shared geometry and
 * their stacking from z values, rising from 200 for the scrim to 320 for the detail card. The
 * hovered and selected cards and the refusal flash persist in g_panel between frames.
 */
#include "game/screens/upgrades_panel.h"

#include <stdio.h>
#include <string.h>

#include "engine/ui/rich.h"
#include "game/audio/game_audio.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/screens/screen_icons.h"
#include "game/screens/ui_kit.h"
#include "game/screens/upgrade_tree_model.h"
#include "game/systems/upgrade_catalogue.h"

using namespace kit;

namespace {

// Kept across frames, and across closing and reopening, until upgrades_panel_forget resets it.
UpgradePanelState g_panel = {UPGRADE_NODE_NONE, UPGRADE_NODE_NONE, 0.0f};

// Inclusive bounds in grid cells: 10 columns and 10 rows. A card placed outside them would be
// drawn outside the tree area.
const int32_t kGridMinX = -4, kGridMaxX = 5, kGridMinY = -5, kGridMaxY = 4;

// One colour per family: the node's disc.
qv_layout_color family_color(int32_t family) {
  static const qv_layout_color kFamilies[6] = {
      {0.80f, 0.16f, 0.13f, 1}, {0.93f, 0.70f, 0.20f, 1}, {0.14f, 0.52f, 0.70f, 1},
      {0.25f, 0.55f, 0.30f, 1}, {0.55f, 0.35f, 0.65f, 1}, {0.85f, 0.45f, 0.20f, 1},
  };
  // A negative family takes the first colour and larger ones wrap around, so 7 gives the colour of
  // 1.
  return kFamilies[(family < 0 ? 0 : family) % 6];
}

const char* track_short(int32_t card) {
  const char* t = kUpgradeCards[card].track;
  return strncmp(t, "t.", 2) == 0 ? t + 2 : t;
}

// Packs red into the lowest byte and alpha into the highest, the order used for the rich text's
// base colour. Channels are clamped and rounded, so 0.5 becomes 128.
uint32_t packed(qv_layout_color c) {
  auto ch = [](float v) { return (uint32_t)(v < 0 ? 0 : v > 1 ? 255 : v * 255.0f + 0.5f); };
  return ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16 | ch(c.a) << 24;
}

struct Geometry {
  float u, sheet_x, sheet_y, tree_x, tree_y, tree_w, tree_h, cell;
};

void node_center(const Geometry& g, int32_t card, float* x, float* y) {
  // Half a cell is added to reach the middle: a card at grid_x -4 is centred 0.5 cells right of
  // tree_x.
  const UpgradeCard& c = kUpgradeCards[card];
  *x = g.tree_x + (float)(c.grid_x - kGridMinX + 0.5f) * g.cell;
  *y = g.tree_y + (float)(c.grid_y - kGridMinY + 0.5f) * g.cell;
}

void line_box(qv_ui_context* ui, float x, float y, float w, float h, qv_layout_color color) {
  // Sits above the sheet (205) and below the nodes (220), so the discs cover the ends of the
  // lines.
  qv_ui_style s = floating(x, y, w, h, 210);
  s.background = color;
  kit::rect(ui, 0, s);
}

// The card shown on hover and in the detail card.
void landing_card(qv_ui_context* ui, const UpgradeNodeInfo& n, const char* effect_id, float width, float time) {
  const char* name = n.name_row >= 0 ? l10n_text(n.name_row) : kUpgradeCards[n.card].track;
  qv_ui_text_style title = text(19, kInk);
  title.align = QV_LAYOUT_ALIGN_START;
  label(ui, name, title);
  if (n.status == UPGRADE_NODE_SOON) {
    label(ui, l10n_text(L10N_KEY_UPGRADES_SOON), text(16, kRed));
    char line[64];
    snprintf(line, sizeof line, "Landing card: %s", "TBD");
    label(ui, fmt(ui, "%s", line), text(14, kInk, FONT_BODY));
    return;
  }
  l10n_arg lv[2] = {l10n_arg_int(n.level), l10n_arg_int(n.max_level)};
  qv_ui_text_style small = text(14, kGrey, FONT_MONO);
  small.align = QV_LAYOUT_ALIGN_START;
  label(ui, l10n_format(L10N_KEY_UPGRADES_HEADER_LEVEL, -1, lv, 2), small);
  if (n.desc_row >= 0) {
    const char* desc = l10n_text(n.desc_row);
    qv_rich_base_style base = {};
    base.font = qv_ui_font(ui, FONT_BODY);
    base.size = 15;
    base.color = packed(kInk);
    base.line_gap = 3;
    qv_ui_rich_text(ui, qv_ui_id(effect_id), nullptr, &base, nullptr, desc, (uint32_t)strlen(desc), width - 24, time);
  }
  UpgradeEffectLine line = upgrade_effect_line(&n);
  qv_ui_style row = box(width - 24, 0, kNone);
  // box turns a zero height into grow, so the fit height is set afterwards to keep the row as tall
  // as its text.
  row.sizing.height = qv_layout_fit();
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, 0, &row, nullptr, false, nullptr);
  qv_ui_text_style t = text(14, kInk, FONT_BODY);
  label(ui, line.head, t);
  if (line.change) {
    label(ui, line.change, t);
    label(ui, line.next, text(14, kGreen, FONT_BOLD));
  }
  qv_ui_close(ui);
  if (n.status == UPGRADE_NODE_MAXED) label(ui, l10n_text(L10N_KEY_UPGRADES_MAXED), text(14, kGreen));
}


}  // namespace

void upgrades_panel_forget(void) { upgrade_panel_reset(&g_panel); }

// Returns true in the frame the close button is clicked; hiding the panel is left to the caller.
// While f->interactive is false everything is still drawn but clicks change nothing.
bool upgrades_panel_build(qv_ui_context* ui, GameApp* app, const UpgradesPanelFrame* f) {
  bool close = false;
  upgrade_panel_step(&g_panel, f->dt);
  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  Geometry g = {};
  g.u = upgrade_panel_scale(size.width, size.height);
  float sw = 540 * g.u, sh = 600 * g.u;
  g.sheet_x = (W - sw) / 2;
  g.sheet_y = (H - sh) / 2;
  g.tree_w = 488 * g.u;
  g.tree_h = 490 * g.u;
  g.tree_x = g.sheet_x + (sw - g.tree_w) / 2;
  g.tree_y = g.sheet_y + 52 * g.u;
  // Cells are square, so the tighter axis decides and the spare room is split evenly. At scale 1
  // the columns allow 48.8 and the rows 49; the cell is 48.8 and the tree moves down by (490 -
  // 488) / 2 = 1.
  float cx = g.tree_w / (float)(kGridMaxX - kGridMinX + 1), cy = g.tree_h / (float)(kGridMaxY - kGridMinY + 1);
  g.cell = cx < cy ? cx : cy;
  g.tree_x += (g.tree_w - g.cell * (kGridMaxX - kGridMinX + 1)) / 2;
  g.tree_y += (g.tree_h - g.cell * (kGridMaxY - kGridMinY + 1)) / 2;

  qv_ui_style scrim = floating(0, 0, W, H, 200);
  scrim.background = kScrim;
  // floating lets the pointer through, so capture is set here to keep clicks off whatever lies
  // under the panel.
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_panel/scrim"), &scrim, nullptr, true, nullptr);
  qv_ui_close(ui);

  qv_ui_style sheet = sticker(sw, sh);
  sheet.use_variants = false;
  // sticker supplies the look and floating the placement; only the floating part is taken over.
  qv_ui_style sheet_float = floating(g.sheet_x, g.sheet_y, sw, sh, 205);
  sheet.floating = sheet_float.floating;
  sheet.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  sheet.align_y = QV_LAYOUT_ALIGN_START;
  sheet.padding = {12, 12, (uint16_t)(10 * g.u), 10};
  sheet.radius = 16;
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_panel/sheet"), &sheet, nullptr, true, nullptr);
  label(ui, l10n_text(L10N_KEY_UPGRADES_TITLE), text(26 * g.u, kRed));
  qv_ui_style area = box(g.tree_w, g.tree_h, kNone);
  // An empty box that holds the tree's space in the sheet's column, so that the close button lands
  // below it. The nodes are not its children.
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_tree_view"), &area, nullptr, false, nullptr);
  qv_ui_close(ui);
  bool may_close = upgrade_panel_may_close(f->tutorial_gate_mode);
  if (may_close) {
    qv_ui_open(ui, nullptr, qv_ui_id("upgrades_panel/close"), nullptr, nullptr, false, nullptr);
    // The button comes before the interactive test so that it is drawn even when its click is
    // ignored.
    if (sticker_button(ui, "upgrades_panel/close/sticker", "upgrades_panel/close/button",
                       l10n_text(L10N_KEY_COMMON_CLOSE), {180 * g.u, 40, 16, kGold}, true) &&
        f->interactive)
      close = true;
    qv_ui_close(ui);
  }
  qv_ui_close(ui);

  // Lines from each parent to its children: across, then down.
  UpgradeNodeInfo info[UPGRADE_CARD_COUNT];
  // Taken for all cards first, because a line needs its parent's level and the parent may come
  // later in the catalogue.
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) info[c] = upgrade_node_info(c);
  float lw = 3 * g.u;
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) {
    int32_t p = kUpgradeCards[c].parent;
    if (p < 0) continue;
    float px, py, qx, qy;
    node_center(g, p, &px, &py);
    node_center(g, c, &qx, &qy);
    qv_layout_color col = info[p].level > 0 ? kInk : qv_layout_color{0.55f, 0.53f, 0.49f, 1};
    // Sorting the ends keeps both sizes positive whichever side the child is on. The extra lw
    // closes the corner: from (100, 100) to (149, 198) with lw 3, the bar across spans x 98.5 to
    // 150.5 and the one down spans y 98.5 to 199.5.
    float x0 = px < qx ? px : qx, x1 = px < qx ? qx : px;
    float y0 = py < qy ? py : qy, y1 = py < qy ? qy : py;
    line_box(ui, x0 - lw / 2, py - lw / 2, x1 - x0 + lw, lw, col);
    line_box(ui, qx - lw / 2, y0 - lw / 2, lw, y1 - y0 + lw, col);
  }

  // The nodes.
  float ns = 0.82f * g.cell;
  int32_t hovered = UPGRADE_NODE_NONE;
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) {
    const UpgradeNodeInfo& n = info[c];
    float x, y;
    node_center(g, c, &x, &y);
    qv_layout_color fill = family_color(kUpgradeCards[c].family);
    if (n.status == UPGRADE_NODE_LOCKED || n.status == UPGRADE_NODE_SOON) fill = kPaperDark;
    qv_ui_style s = floating(x - ns / 2, y - ns / 2, ns, ns, 220);
    s.background = fill;
    s.radius = ns / 2;
    s.border = {n.status == UPGRADE_NODE_AFFORDABLE ? kGold : kInk, 3, 3, 3, 3, 0};
    s.use_variants = true;
    s.variants[QV_UI_VARIANT_NORMAL] = {fill, ns / 2, 0, 0, 1, {0, 0}};
    s.variants[QV_UI_VARIANT_HOVERED] = {fill, ns / 2, 0, -1, 1.08f, {0, 0}};
    s.variants[QV_UI_VARIANT_PRESSED] = {kPaperDark, ns / 2, 0, 1, 0.94f, {0, 0}};
    s.variants[QV_UI_VARIANT_DISABLED] = {fill, ns / 2, 0, 0, 1, {0, 0}};
    s.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
    char id[96];
    // The suffix is part of the id, so a node gets a new id on its first purchase and again at the
    // maximum.
    snprintf(id, sizeof id, "upgrades_tree_view/%s%s", track_short(c), upgrade_node_suffix(&n));
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(id), &s, nullptr, true, nullptr);
    // Read right after the node opens, before its icon, badge or label can add further elements.
    if (qv_ui_last_interaction(ui)->hovered) hovered = c;
    const char* mark = n.status == UPGRADE_NODE_MAXED ? l10n_text(L10N_KEY_UPGRADES_MAX_STAMP)
                       : n.status == UPGRADE_NODE_SOON ? "?"
                                                        : fmt(ui, "%d", n.level);
    const char* icon = n.status == UPGRADE_NODE_LOCKED ? "lock" : upgrade_card_icon(c);
    // When the icon cannot be drawn, the else branch puts the mark on the disc itself.
    if (screen_icon(ui, 0, icon, 0.62f * ns)) {
      // The level on a small badge at the node's foot.
      float bw = (n.status == UPGRADE_NODE_MAXED ? 0.9f : 0.46f) * ns, bh = 0.34f * ns;
      // The badge's centre is tied to the node's bottom centre and moved down by half its height,
      // so its top edge touches the disc's foot.
      qv_ui_style badge = floating(0, 0.5f * bh, bw, bh, 225);
      badge.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
      badge.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
      badge.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_BOTTOM;
      badge.background = n.status == UPGRADE_NODE_MAXED ? kGreen : kPaper;
      badge.radius = bh / 2;
      badge.border = {kInk, 2, 2, 2, 2, 0};
      qv_ui_open(ui, nullptr, 0, &badge, nullptr, false, nullptr);
      label(ui, mark, text(0.24f * ns, n.status == UPGRADE_NODE_MAXED ? kPaper : kInk, FONT_BOLD));
      qv_ui_close(ui);
    } else {
      label(ui, mark, text((n.status == UPGRADE_NODE_MAXED ? 10 : 15) * g.u,
                           n.status == UPGRADE_NODE_LOCKED ? kGrey : kPaper, FONT_BOLD));
    }
    // qv_ui_close has to stay first in the condition: later terms may be skipped, but each node
    // must be closed. An open detail card keeps its selection until it is closed.
    if (qv_ui_close(ui) && f->interactive && g_panel.selected == UPGRADE_NODE_NONE) g_panel.selected = c;
  }
  // A click handled in the loop above already counts here, so the hover card gives way to the
  // detail card in the same frame.
  g_panel.hovered = g_panel.selected == UPGRADE_NODE_NONE ? hovered : UPGRADE_NODE_NONE;

  // The hover card beside the node.
  if (g_panel.hovered != UPGRADE_NODE_NONE) {
    float x, y;
    node_center(g, g_panel.hovered, &x, &y);
    float cw = 280;
    // Goes to the right of the node, or to the left when it would come within 8 of the edge. With
    // W 1280 and ns 40, a node at x 1000 fails 1040 < 992 and the card starts at 680.
    float hx = x + ns < W - cw - 8 ? x + ns : x - ns - cw;
    if (hx < 8) hx = 8;
    float hy = y - 40 < 8 ? 8 : y - 40;
    // The card's height is not known yet, so 220 is kept free for it: with H 720 it starts no
    // lower than 500.
    if (hy > H - 220) hy = H - 220;
    qv_ui_style card = sticker(cw, 0);
    card.sizing.height = qv_layout_fit();
    card.use_variants = false;
    card.floating = floating(hx, hy, cw, 0, 300).floating;
    card.padding = {12, 12, 10, 10};
    card.align_x = QV_LAYOUT_ALIGN_START;
    qv_ui_open(ui, nullptr, qv_ui_id("upgrades_tree_view/hover/card"), &card, nullptr, false, nullptr);
    landing_card(ui, info[g_panel.hovered], "upgrades_tree_view/hover/effect", cw, f->time);
    label(ui, l10n_text(L10N_KEY_UPGRADES_CLICK_TO_BUY), text(13, kGrey, FONT_BODY));
    qv_ui_close(ui);
  }

  // The detail card over the tree.
  if (g_panel.selected != UPGRADE_NODE_NONE) {
    const UpgradeNodeInfo& n = info[g_panel.selected];
    float cw = 340;
    qv_ui_style card = sticker(cw, 0);
    card.sizing.height = qv_layout_fit();
    card.use_variants = false;
    card.floating = floating((W - cw) / 2, g.sheet_y + 90 * g.u, cw, 0, 320).floating;
    card.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
    card.padding = {14, 14, 12, 12};
    card.gap = 6;
    card.align_x = QV_LAYOUT_ALIGN_START;
    qv_ui_open(ui, nullptr, qv_ui_id("upgrades_tree_view/detail/card"), &card, nullptr, true, nullptr);
    landing_card(ui, n, "upgrades_tree_view/detail/effect", cw, f->time);
    // Skips the price for maxed and coming-soon cards, whose next_cost is -1.
    if (n.next_cost > 0)
      label(ui, fmt(ui, "%s", format_display_number(n.next_cost)), text(16, kInk, FONT_MONO));
    qv_ui_style row = box(cw - 28, 44, kNone);
    row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    row.gap = 10;
    qv_ui_open(ui, nullptr, 0, &row, nullptr, false, nullptr);
    bool closed = sticker_button(ui, "upgrades_tree_view/detail/close/sticker", "upgrades_tree_view/detail/close/button",
                                 l10n_text(L10N_KEY_COMMON_CLOSE), {140, 40, 16, kGold}, true);
    bool buyable = n.status == UPGRADE_NODE_AFFORDABLE;
    // A maxed card gets no buy button at all. For other cards buyable only greys it: a click still
    // arrives, and the refusal in upgrade_panel_buy is what starts the flash.
    bool buy = n.status != UPGRADE_NODE_MAXED &&
               sticker_button(ui, "upgrades_tree_view/detail/buy/sticker", "upgrades_tree_view/detail/buy/button",
                              l10n_text(L10N_KEY_UPGRADES_BUY), {140, 40, 16, kGold}, buyable);
    qv_ui_close(ui);
    if (g_panel.denied > 0) {
      // Runs from 1 down to 0 over the flash, so the strip's alpha fades from 0.85 to 0.25 before
      // it disappears.
      float a = g_panel.denied / UPGRADE_DENIED_FLASH;
      qv_ui_style d = box(cw - 28, 26, qv_layout_color{0.80f, 0.16f, 0.13f, 0.25f + 0.6f * a});
      d.radius = 6;
      qv_ui_open(ui, nullptr, qv_ui_id("upgrades_tree_view/detail/denied"), &d, nullptr, false, nullptr);
      label(ui, l10n_text(L10N_KEY_UPGRADES_NOT_ENOUGH_COINS), text(14, kPaper));
      qv_ui_close(ui);
    }
    qv_ui_close(ui);
    if (f->interactive) {
      // Buying comes before closing because upgrade_panel_buy reads the selection that closing
      // clears. The card above was drawn from this frame's snapshot, so the new level shows in the
      // next frame.
      if (buy && upgrade_panel_buy(&g_panel, &app->sim.runtime)) game_audio_play_card_sound(false);
      if (closed) g_panel.selected = UPGRADE_NODE_NONE;
    }
  }
  (void)app;
  return close;
}
