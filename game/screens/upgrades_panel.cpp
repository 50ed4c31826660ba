#include "game/screens/upgrades_panel.h"

#include <stdio.h>
#include <string.h>

#include "engine/ui/rich.h"
#include "game/audio/game_audio.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/screens/hud.h"
#include "game/screens/screen_icons.h"
#include "game/screens/ui_kit.h"
#include "game/screens/upgrade_tree_model.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/systems/wallet.h"

using namespace kit;

namespace {

// Kept across frames, and across closing and reopening, until upgrades_panel_forget resets it.
UpgradePanelState g_panel = {UPGRADE_NODE_NONE, UPGRADE_NODE_NONE, 0.0f};

const int32_t kGridMinX = -4, kGridMaxX = 5, kGridMinY = -5, kGridMaxY = 4;
// The smallest text on the tree: the level badges stay readable on the
// smallest layouts, where the nodes themselves shrink.
const float kBadgeText = 10;

float badge_text(float node) { return 0.24f * node < kBadgeText ? kBadgeText : 0.24f * node; }
float badge_height(float node) {
  float ts = badge_text(node);
  return 0.34f * node < ts + 4 ? ts + 4 : 0.34f * node;
}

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
  float area_x, area_y;  // the tree area's corner (the detail card covers it)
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

qv_ui_style row_box(float w, float h = 0) {
  qv_ui_style r = row(w, 6);
  if (h > 0) r.sizing.height = qv_layout_fixed(h);
  r.align_y = QV_LAYOUT_ALIGN_CENTER;
  return r;
}

const char* name_of(int32_t card) {
  UpgradeNodeInfo n = upgrade_node_info(card);
  return n.name_row >= 0 ? l10n_text(n.name_row) : kUpgradeCards[card].track;
}

// The card shown on hover and in the detail card: name, level, description,
// the effect line.
void landing_card(qv_ui_context* ui, const UpgradeNodeInfo& n, const char* effect_id, float width, float time) {
  float inner = width - 24;
  const char* name = name_of(n.card);
  qv_ui_text_style title = start_text(fit_size(ui, name, FONT_BOLD, 19, inner), kInk, FONT_BOLD);
  label(ui, name, title);
  if (n.status == UPGRADE_NODE_SOON) {
    label(ui, l10n_text(L10N_KEY_UPGRADES_SOON), text(16, kRed));
    char line[64];
    snprintf(line, sizeof line, "Landing card: %s", "TBD");
    label(ui, fmt(ui, "%s", line), text(14, kInk, FONT_BODY));
    return;
  }
  l10n_arg lv[2] = {l10n_arg_int(n.level), l10n_arg_int(n.max_level)};
  label(ui, l10n_format(L10N_KEY_UPGRADES_HEADER_LEVEL, -1, lv, 2), start_text(14, kGrey, FONT_MONO));
  if (n.desc_row >= 0) {
    const char* desc = l10n_text(n.desc_row);
    qv_rich_base_style base = {};
    base.font = qv_ui_font(ui, FONT_BODY);
    base.size = 15;
    base.color = packed(kInk);
    base.line_gap = 3;
    qv_ui_rich_text(ui, qv_ui_id(effect_id), nullptr, &base, nullptr, desc, (uint32_t)strlen(desc), inner, time);
  }
  // The effect line wraps as one text: "label: current → next", the next
  // value green when it stands on a line of its own row.
  UpgradeEffectLine line = upgrade_effect_line(&n);
  qv_ui_style row = row_box(inner);
  row.gap = 0;
  qv_ui_open(ui, nullptr, 0, &row, nullptr, false, nullptr);
  float next_w = line.next ? text_width(ui, line.next, FONT_BOLD, 14) + 2 : 0;
  qv_ui_style head = box(0, 0, kNone);
  head.sizing = {qv_layout_fit(0, inner - next_w), qv_layout_fit()};
  qv_ui_open(ui, nullptr, 0, &head, nullptr, false, nullptr);
  label(ui, line.change ? fmt(ui, "%s%s", line.head, line.change) : line.head, start_text(14));
  qv_ui_close(ui);
  if (line.next) label(ui, line.next, start_text(14, kGreen, FONT_BOLD));
  qv_ui_close(ui);
}

// The price with the game's coin; when it cannot be paid yet, how many
// coins are missing.
void price_row(qv_ui_context* ui, const char* id, const UpgradeNodeInfo& n, int64_t balance, float width) {
  qv_ui_style row = row_box(width, 24);
  row.align_y = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, qv_ui_id(id), &row, nullptr, false, nullptr);
  if (n.status == UPGRADE_NODE_MAXED) {
    label(ui, l10n_text(L10N_KEY_UPGRADES_MAXED), start_text(14, kGreen, FONT_BOLD));
  } else if (n.status == UPGRADE_NODE_LOCKED) {
    screen_icon(ui, 0, "lock", 18);
    int32_t parent = kUpgradeCards[n.card].parent;
    l10n_arg a = l10n_arg_text(parent >= 0 ? name_of(parent) : "");
    const char* t = l10n_format(L10N_KEY_UPGRADES_LOCKED_FIRST, -1, &a, 1);
    qv_ui_text_style ts = text(fit_size(ui, t, FONT_BOLD, 14, width - 18 - 6 - 2), kRed, FONT_BOLD);
    ts.align = QV_LAYOUT_ALIGN_START;
    label(ui, t, ts);
  } else if (n.next_cost > 0) {
    char icon_id[96];
    snprintf(icon_id, sizeof icon_id, "%s/icon", id);
    hud_icon(ui, qv_ui_id(icon_id), HUD_ICON_COIN, 20);
    label(ui, format_display_number(n.next_cost), text(16, kInk, FONT_MONO));
    if (n.status == UPGRADE_NODE_AVAILABLE && balance < n.next_cost) {
      l10n_arg a = l10n_arg_text(format_display_number(n.next_cost - balance));
      label(ui, fmt(ui, "  %s", l10n_format(L10N_KEY_UPGRADES_SHORT_BY, -1, &a, 1)), text(14, kRed, FONT_BOLD));
    }
  }
  qv_ui_close(ui);
}

// Whether a click on the card buys (only then does the hover card say so).
bool buyable(const UpgradeNodeInfo& n) { return n.status == UPGRADE_NODE_AFFORDABLE; }

void hover_card(qv_ui_context* ui, const Geometry& g, const UpgradeNodeInfo& n, int64_t balance, float ns, float W,
                float H, float time) {
  float x, y;
  node_center(g, n.card, &x, &y);
  float cw = 280;
  float hx = x + ns < W - cw - 8 ? x + ns : x - ns - cw;
  if (hx < 8) hx = 8;
  // Kept inside the layout with the height it had last frame.
  qv_layout_rect last;
  float ch = qv_ui_element_rect(ui, qv_ui_id("upgrades_tree_view/hover/card"), &last) ? last.height : 200;
  float hy = y - 40;
  if (hy > H - ch - 8) hy = H - ch - 8;
  if (hy < 8) hy = 8;
  qv_ui_style card = sticker(cw, 0);
  card.sizing.height = qv_layout_fit();
  card.use_variants = false;
  card.floating = floating(hx, hy, cw, 0, 300).floating;
  card.padding = {12, 12, 10, 10};
  card.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_tree_view/hover/card"), &card, nullptr, false, nullptr);
  landing_card(ui, n, "upgrades_tree_view/hover/effect", cw, time);
  price_row(ui, "upgrades_tree_view/hover/price", n, balance, cw - 24);
  if (buyable(n)) label(ui, l10n_text(L10N_KEY_UPGRADES_CLICK_TO_BUY), start_text(13, kGrey));
  qv_ui_close(ui);
}

// The detail card has one size and place at the top of the tree area, so its
// buttons keep their place from card to card and it never covers the
// panel's header or its close sticker.
bool detail_card(qv_ui_context* ui, GameApp* app, const Geometry& g, const UpgradeNodeInfo& n, int64_t balance,
                 const UpgradesPanelFrame* f) {
  float cw = g.tree_w < 340 ? g.tree_w : 340;
  float ch = g.tree_h < 320 ? g.tree_h : 320;
  qv_ui_style card = sticker(cw, ch);
  card.use_variants = false;
  card.floating = floating(g.area_x + (g.tree_w - cw) / 2, g.area_y, cw, ch, 320).floating;
  card.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  card.padding = {12, 12, 10, 10};
  card.gap = 4;
  card.align_x = QV_LAYOUT_ALIGN_START;
  card.align_y = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_tree_view/detail/card"), &card, nullptr, true, nullptr);
  qv_ui_style body = box(cw - 24, 0, kNone);
  body.sizing.height = qv_layout_grow();
  body.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  body.align_x = QV_LAYOUT_ALIGN_START;
  body.align_y = QV_LAYOUT_ALIGN_START;
  body.gap = 4;
  qv_ui_open(ui, nullptr, 0, &body, nullptr, false, nullptr);
  landing_card(ui, n, "upgrades_tree_view/detail/effect", cw, f->time);
  qv_ui_close(ui);
  price_row(ui, "upgrades_tree_view/detail/price", n, balance, cw - 24);
  // The refused flash has its row kept, so nothing moves when it shows.
  float a = g_panel.denied / UPGRADE_DENIED_FLASH;
  qv_ui_style d = box(cw - 24, 24, g_panel.denied > 0 ? qv_layout_color{0.80f, 0.16f, 0.13f, 0.25f + 0.6f * a} : kNone);
  d.radius = 6;
  qv_ui_open(ui, nullptr, g_panel.denied > 0 ? qv_ui_id("upgrades_tree_view/detail/denied") : 0, &d, nullptr, false,
             nullptr);
  if (g_panel.denied > 0) {
    const char* t = l10n_text(L10N_KEY_UPGRADES_NOT_ENOUGH_COINS);
    if (n.next_cost > balance) {
      l10n_arg m = l10n_arg_text(format_display_number(n.next_cost - balance));
      t = fmt(ui, "%s: %s", t, l10n_format(L10N_KEY_UPGRADES_SHORT_BY, -1, &m, 1));
    }
    label(ui, t, text(fit_size(ui, t, FONT_BOLD, 14, cw - 40), kPaper));
  }
  qv_ui_close(ui);
  qv_ui_style row = row_box(cw - 24, 40);
  row.gap = 10;
  qv_ui_open(ui, nullptr, 0, &row, nullptr, false, nullptr);
  float bw = (cw - 24 - 10) / 2;
  // "Back" to the tree: the panel's own "close" stays in sight below.
  const char* close = l10n_text(L10N_KEY_GAMEPLAY_CHOICE_BACK);
  const char* buy_t = l10n_text(L10N_KEY_UPGRADES_BUY);
  bool closed = sticker_button(ui, "upgrades_tree_view/detail/close/sticker", "upgrades_tree_view/detail/close/button",
                               close, {bw, 40, fit_size(ui, close, FONT_BOLD, 16, bw - 20), kPaper}, true);
  // The buy sticker is always there, greyed unless the level can be bought
  // now; short of coins a click tells how many are missing, locked or maxed
  // it does nothing.
  bool can = buyable(n) || n.status == UPGRADE_NODE_AVAILABLE;
  bool buy = sticker_button(ui, "upgrades_tree_view/detail/buy/sticker", "upgrades_tree_view/detail/buy/button", buy_t,
                            {bw, 40, fit_size(ui, buy_t, FONT_BOLD, 16, bw - 20), kGold}, buyable(n)) &&
             can;
  qv_ui_close(ui);
  qv_ui_close(ui);
  if (f->interactive) {
    if (buy && upgrade_panel_buy(&g_panel, &app->sim.runtime)) game_audio_play_card_sound(false);
    if (closed) g_panel.selected = UPGRADE_NODE_NONE;
  }
  return closed;
}

}  // namespace

void upgrades_panel_forget(void) { upgrade_panel_reset(&g_panel); }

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
  g.area_x = g.tree_x = g.sheet_x + (sw - g.tree_w) / 2;
  g.area_y = g.tree_y = g.sheet_y + 52 * g.u;
  // The level badges hang half below their nodes: the bottom row's stay
  // inside the tree area too.
  float cx = g.tree_w / (float)(kGridMaxX - kGridMinX + 1);
  float cy = (g.tree_h - 0.5f * badge_height(0.82f * cx)) / (float)(kGridMaxY - kGridMinY + 1);
  g.cell = cx < cy ? cx : cy;
  g.tree_x += (g.tree_w - g.cell * (kGridMaxX - kGridMinX + 1)) / 2;
  g.tree_y += (g.tree_h - g.cell * (kGridMaxY - kGridMinY + 1)) / 2;
  bool may_close = upgrade_panel_may_close(f->tutorial_gate_mode);
  int64_t balance = wallet_balance(&app->sim);

  // A click beside the sheet closes the panel, as its close sticker does.
  qv_ui_style scrim = floating(0, 0, W, H, 200);
  scrim.background = kScrim;
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_panel/scrim"), &scrim, nullptr, true, nullptr);
  if (qv_ui_close(ui) && f->interactive && may_close) close = true;

  qv_ui_style sheet = sticker(sw, sh);
  sheet.use_variants = false;
  qv_ui_style sheet_float = floating(g.sheet_x, g.sheet_y, sw, sh, 205);
  sheet.floating = sheet_float.floating;
  sheet.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  sheet.align_y = QV_LAYOUT_ALIGN_START;
  uint16_t pad = (uint16_t)(10 * g.u < 6 ? 6 : 10 * g.u);
  sheet.padding = {12, 12, pad, pad};
  sheet.radius = 16;
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_panel/sheet"), &sheet, nullptr, true, nullptr);
  const char* title = l10n_text(L10N_KEY_UPGRADES_TITLE);
  label(ui, title, text(fit_size(ui, title, FONT_BOLD, 26 * g.u < 15 ? 15 : 26 * g.u, sw - 24), kRed));
  qv_ui_style area = box(g.tree_w, g.tree_h, kNone);
  qv_ui_open(ui, nullptr, qv_ui_id("upgrades_tree_view"), &area, nullptr, false, nullptr);
  qv_ui_close(ui);
  if (may_close) {
    qv_ui_open(ui, nullptr, qv_ui_id("upgrades_panel/close"), nullptr, nullptr, false, nullptr);
    const char* c = l10n_text(L10N_KEY_COMMON_CLOSE);
    float bw = 180 * g.u < 120 ? 120 : 180 * g.u;
    if (sticker_button(ui, "upgrades_panel/close/sticker", "upgrades_panel/close/button", c,
                       {bw, 40 * g.u < 24 ? 24 : 40 * g.u, fit_size(ui, c, FONT_BOLD, 16, bw - 20), kGold}, true) &&
        f->interactive)
      close = true;
    qv_ui_close(ui);
  }
  qv_ui_close(ui);

  // Lines from each parent to its children: across, then down.
  UpgradeNodeInfo info[UPGRADE_CARD_COUNT];
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) info[c] = upgrade_node_info(c);
  float lw = 3 * g.u;
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) {
    int32_t p = kUpgradeCards[c].parent;
    if (p < 0) continue;
    float px, py, qx, qy;
    node_center(g, p, &px, &py);
    node_center(g, c, &qx, &qy);
    qv_layout_color col = info[p].level > 0 ? kInk : qv_layout_color{0.55f, 0.53f, 0.49f, 1};
    float x0 = px < qx ? px : qx, x1 = px < qx ? qx : px;
    float y0 = py < qy ? py : qy, y1 = py < qy ? qy : py;
    line_box(ui, x0 - lw / 2, py - lw / 2, x1 - x0 + lw, lw, col);
    line_box(ui, qx - lw / 2, y0 - lw / 2, lw, y1 - y0 + lw, col);
  }

  // The nodes; while the detail card is open they are pictures only.
  bool detail = g_panel.selected != UPGRADE_NODE_NONE;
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
    s.use_variants = !detail;
    s.variants[QV_UI_VARIANT_NORMAL] = {fill, ns / 2, 0, 0, 1, {0, 0}};
    s.variants[QV_UI_VARIANT_HOVERED] = {fill, ns / 2, 0, -1, 1.08f, {0, 0}};
    s.variants[QV_UI_VARIANT_PRESSED] = {kPaperDark, ns / 2, 0, 1, 0.94f, {0, 0}};
    s.variants[QV_UI_VARIANT_DISABLED] = {fill, ns / 2, 0, 0, 1, {0, 0}};
    s.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
    char id[96];
    snprintf(id, sizeof id, "upgrades_tree_view/%s%s", track_short(c), upgrade_node_suffix(&n));
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(id), &s, nullptr, !detail, nullptr);
    if (!detail && qv_ui_last_interaction(ui)->hovered) hovered = c;
    // A maxed node says so on its green badge, or shows its level there
    // when the stamp would not fit the node.
    const char* stamp = l10n_text(L10N_KEY_UPGRADES_MAX_STAMP);
    bool stamp_fits = text_width(ui, stamp, FONT_BOLD, badge_text(ns)) + 6 <= 0.9f * g.cell;
    const char* mark = n.status == UPGRADE_NODE_MAXED && stamp_fits ? stamp
                       : n.status == UPGRADE_NODE_SOON               ? "?"
                                                                     : fmt(ui, "%d", n.level);
    const char* icon = n.status == UPGRADE_NODE_LOCKED ? "lock" : upgrade_card_icon(c);
    if (screen_icon(ui, 0, icon, 0.62f * ns)) {
      // The level on a small badge at the node's foot, never smaller than
      // its readable text.
      float ts = badge_text(ns), bh = badge_height(ns);
      qv_ui_style badge = floating(0, 0, 0, bh, 225);
      badge.sizing.width = qv_layout_fit((n.status == UPGRADE_NODE_MAXED ? 0.9f : 0.46f) * ns);
      badge.padding = {3, 3, 0, 0};
      badge.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
      badge.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
      badge.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_BOTTOM;
      badge.background = n.status == UPGRADE_NODE_MAXED ? kGreen : kPaper;
      badge.radius = bh / 2;
      badge.border = {kInk, 2, 2, 2, 2, 0};
      qv_ui_open(ui, nullptr, 0, &badge, nullptr, false, nullptr);
      label(ui, mark, text(ts, n.status == UPGRADE_NODE_MAXED ? kPaper : kInk, FONT_BOLD));
      qv_ui_close(ui);
    } else {
      float ts = (n.status == UPGRADE_NODE_MAXED ? 10 : 15) * g.u;
      label(ui, mark, text(ts < kBadgeText ? kBadgeText : ts, n.status == UPGRADE_NODE_LOCKED ? kGrey : kPaper,
                           FONT_BOLD));
    }
    if (qv_ui_close(ui) && f->interactive && !detail) g_panel.selected = c;
  }
  g_panel.hovered = detail ? UPGRADE_NODE_NONE : hovered;

  if (g_panel.hovered != UPGRADE_NODE_NONE) hover_card(ui, g, info[g_panel.hovered], balance, ns, W, H, f->time);
  if (g_panel.selected != UPGRADE_NODE_NONE) detail_card(ui, app, g, info[g_panel.selected], balance, f);
  return close;
}
