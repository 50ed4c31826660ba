#include "game/screens/choice_screens.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/diorama/diorama.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/runtime/gameplay_runtime.h"
#include "game/screens/choice_select.h"
#include "game/screens/hud.h"
#include "game/screens/screen_icons.h"
#include "game/screens/ui_kit.h"
#include "game/screens/upgrade_tree_model.h"
#include "game/systems/choices.h"

using namespace kit;

namespace {

struct ChoiceScreens {
  ChoiceSelect sel;
  bool event_open;
  int32_t dismissed;       // the offered choice the player closed undecided
  int32_t event_from_row;  // the journal row the card was opened from, 0 none
  bool event_sealed;       // the card shows the final choice sealed through its confirmation
  bool journal_open;
  int32_t focus;         // focused journal row (choice number) or 0
  int32_t confirm_side;  // the final choice awaiting confirmation, 0 none
  bool scroll_to_focus;
  bool focus_default;  // the journal opened on no row: it picks one
  bool ending_open;
  int32_t seen_ending = -1;  // the ending when the screens first looked, -1 before
  bool event_drawn;          // the event card is in this frame's layout
};
ChoiceScreens g_cs;

// The numbers are handed to choices_text_key as the part, so they must agree with the parts it
// knows.
enum { PART_TITLE = 0, PART_SETUP = 1, PART_LEFT_LABEL = 2, PART_RIGHT_LABEL = 3, PART_LEFT_BONUS = 4,
       PART_RIGHT_BONUS = 5 };

// Layouts narrower than this stack the event card's columns; shorter than
// kShortHeight they set the picture beside the options.
const float kShortHeight = 600;

// A missing key or text row gives an empty string, never null, so the result can go straight into
// a label.
const char* choice_text(int32_t n, int32_t part) {
  char key[64];
  if (!choices_text_key(n, part, key, sizeof key)) return "";
  int32_t row = screens_text_row(key);
  return row >= 0 ? l10n_text(row) : "";
}

const char* side_label(int32_t n, int32_t side) {
  return choice_text(n, side == CHOICE_SIDE_LEFT ? PART_LEFT_LABEL : PART_RIGHT_LABEL);
}

// Finds the text row as choice_text does, then fills in the numbers from the choice's own data, so
// the shown bonus follows the values in the table. Without a choice row the text is returned
// unformatted.
const char* bonus_text(int32_t n, int32_t side) {
  char key[64];
  int32_t part = side == CHOICE_SIDE_LEFT ? PART_LEFT_BONUS : PART_RIGHT_BONUS;
  if (!choices_text_key(n, part, key, sizeof key)) return "";
  int32_t row = screens_text_row(key);
  if (row < 0) return "";
  const ChoiceRow* cr = choices_row(n);
  if (!cr) return l10n_text(row);
  // Both arrays hold three entries, so choices_bonus_args must not report more than that for a
  // side.
  ChoiceBonusArg a[3];
  int32_t count = choices_bonus_args(side == CHOICE_SIDE_LEFT ? &cr->left : &cr->right, a);
  l10n_arg args[3];
  for (int32_t i = 0; i < count; ++i) args[i] = a[i].integer ? l10n_arg_int(a[i].i) : l10n_arg_number(a[i].f);
  return l10n_format(row, count > 0 ? 0 : -1, args, count);
}

// Works on a copy because gameplay_command takes a pointer it may write through, while callers
// pass temporaries.
void dispatch(GameApp* app, const GameplayCommand& c) {
  GameplayCommand cmd = c;
  gameplay_command(&app->sim.runtime, &cmd);
}

// The next choice that waits for a pick besides `n`: the offered one, else
// the lowest other pending one; 0 when none.
int32_t waiting_besides(const GameplayView& v, int32_t n) {
  if (v.offered_choice != 0 && v.offered_choice != n) return v.offered_choice;
  for (int32_t c = 1; c <= 9; ++c)
    if (c != n && ((v.pending_mask >> (c - 1)) & 1) && v.decision[c] == CHOICE_SIDE_NONE) return c;
  return 0;
}

void open_event(const GameplayView& v, int32_t n, int32_t from_row) {
  choice_select_open(&g_cs.sel, n, v.decision[n]);
  g_cs.event_open = true;
  g_cs.event_from_row = from_row;
  g_cs.event_sealed = false;
  g_cs.dismissed = 0;
}

void close_event(bool undecided_waits) {
  if (undecided_waits) g_cs.dismissed = g_cs.sel.choice;
  g_cs.event_open = false;
  g_cs.event_from_row = 0;
  g_cs.event_sealed = false;
  choice_select_close(&g_cs.sel);
  diorama_request_clear();
}

// A pick from the event overlay.
void pick(GameApp* app, int32_t n, int32_t side) {
  // Nothing is sent and the selection does not move yet; final_confirm does both if the player
  // proceeds.
  if (n == CHOICE_FINAL) {
    g_cs.confirm_side = side;  // the final choice waits for its confirmation
    return;
  }
  // Starts zeroed, so a side that choice_select_pick does not report as changed, or a choice the
  // overlay is not showing, sends no command.
  ChoicePickResult r = {};
  if (g_cs.event_open && g_cs.sel.choice == n) r = choice_select_pick(&g_cs.sel, side);
  // had_side tells the command whether this replaces an earlier pick; the journal passes true for
  // a change and false for a first pick.
  if (r.changed) dispatch(app, choice_select_command(n, side, r.had_side));
}

// >>the event overlay
// The two option stickers side by side; `hovered` receives the side under the pointer.
void options(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float w, int32_t* hovered) {
  ChoiceSelect& s = g_cs.sel;
  int32_t n = s.choice;
  qv_ui_style actions = row(w, 12);
  actions.align_x = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/actions"), &actions, nullptr, false, nullptr);
  float half = (w - 12) / 2;
  bool waiting = s.state == CHOICE_SELECT_WAITING;
  for (int32_t side = CHOICE_SIDE_LEFT; side <= CHOICE_SIDE_RIGHT; ++side) {
    bool left = side == CHOICE_SIDE_LEFT;
    qv_ui_open(ui, nullptr, 0, &(actions = column(half, 6)), nullptr, false, nullptr);
    bool current = s.side == side;
    qv_layout_color fill = left ? qv_layout_color{0.96f, 0.86f, 0.80f, 1} : qv_layout_color{0.82f, 0.90f, 0.95f, 1};
    if (current) fill = kGold;
    qv_ui_style card = sticker(half, 0, fill);
    card.sizing.height = qv_layout_fit();
    card.padding = {8, 8, 8, 8};
    if (!waiting) card.use_variants = false;
    const char* bid = left ? "gameplay/choice_event/left/button" : "gameplay/choice_event/lever/button";
    follow_button(ui, &card, qv_ui_id(bid));
    qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/left/sticker" : "gameplay/choice_event/right/sticker"),
               &card, nullptr, false, nullptr);
    qv_ui_style b = box(0, 0, kNone);
    b.sizing = {qv_layout_grow(), qv_layout_fit()};
    b.gap = 4;
    b.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(bid), &b, nullptr, true, nullptr);
    if (qv_ui_last_interaction(ui)->hovered) *hovered = side;
    const char* verb = l10n_text(left ? L10N_KEY_GAMEPLAY_CHOICE_LEAVE_AS_IS : L10N_KEY_GAMEPLAY_CHOICE_PULL_LEVER);
    label(ui, verb, text(fit_size(ui, verb, FONT_BOLD, 17, half - 20)));
    label(ui, side_label(n, side), wrapped(14));
    bool clicked = qv_ui_close(ui);
    qv_ui_close(ui);
    qv_ui_style badge = box(half, 0, qv_layout_color{1, 1, 1, 0.6f});
    badge.sizing.height = qv_layout_fit();
    badge.padding = {8, 8, 6, 6};
    badge.radius = 8;
    badge.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    badge.gap = 6;
    qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/left/bonus" : "gameplay/choice_event/right/bonus"),
               &badge, nullptr, false, nullptr);
    screen_icon(ui, 0, "badge", 22);
    qv_ui_style bt_box = box(half - 16 - 28, 0, kNone);
    bt_box.sizing.height = qv_layout_fit();
    bt_box.align_x = QV_LAYOUT_ALIGN_START;
    qv_ui_open(ui, nullptr, 0, &bt_box, nullptr, false, nullptr);
    label(ui, bonus_text(n, side), start_text(13));
    qv_ui_close(ui);
    qv_ui_close(ui);
    // The mark of the side taken; its room is kept on both sides before a
    // pick, so taking one moves nothing.
    const char* mark_left = l10n_text(L10N_KEY_GAMEPLAY_CHOICE_CURRENT_LEFT);
    const char* mark_right = l10n_text(L10N_KEY_GAMEPLAY_CHOICE_CURRENT_RIGHT);
    qv_ui_text_style mark = wrapped(13, kGreen, FONT_BOLD);
    badge = column(half, 0);
    badge.sizing.height = qv_layout_fit(fmaxf(text_height(ui, mark_left, mark, half), text_height(ui, mark_right, mark, half)));
    if (current) {
      qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/current/left" : "gameplay/choice_event/current/right"),
                 &badge, nullptr, false, nullptr);
      label(ui, left ? mark_left : mark_right, mark);
      qv_ui_close(ui);
    } else {
      kit::rect(ui, 0, badge);
    }
    qv_ui_close(ui);
    if (clicked && f->interactive) pick(app, n, side);
  }
  qv_ui_close(ui);
}

// The outcome: while a pick is awaited the side under consideration, then
// the side taken. Always laid out, so the card keeps its size.
void outcome(qv_ui_context* ui, float w) {
  ChoiceSelect& s = g_cs.sel;
  int32_t n = s.choice;
  bool taken = s.state != CHOICE_SELECT_WAITING && s.side != CHOICE_SIDE_NONE;
  int32_t side = taken ? s.side : choice_select_considered_side(&s);
  bool left = side == CHOICE_SIDE_LEFT;
  qv_ui_style res = column(w, 2);
  res.background = qv_layout_color{1, 1, 1, taken ? 0.6f : 0.3f};
  res.padding = {10, 10, 6, 6};
  res.radius = 8;
  // As high as the taller side's, so the card keeps its height as the
  // pointer moves from one option to the other.
  float least = 58;
  for (int32_t k = CHOICE_SIDE_LEFT; k <= CHOICE_SIDE_RIGHT; ++k)
    least = fmaxf(least, 12 + 2 + text_height(ui, side_label(n, k), start_text(15, kInk, FONT_BOLD), w - 20) +
                             text_height(ui, bonus_text(n, k), start_text(13), w - 20));
  res.sizing.height = qv_layout_fit(least);
  qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/result/left" : "gameplay/choice_event/result/right"),
             &res, nullptr, false, nullptr);
  qv_layout_color ink = taken ? kInk : kGrey;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/result/settled_copy"), &(res = column(w - 20, 0)), nullptr,
             false, nullptr);
  label(ui, side_label(n, side), start_text(15, ink, FONT_BOLD));
  qv_ui_close(ui);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/result/consequence"), &(res = column(w - 20, 0)), nullptr,
             false, nullptr);
  label(ui, bonus_text(n, side), start_text(13, ink));
  qv_ui_close(ui);
  qv_ui_close(ui);
}

// The row under the outcome: reconsider, the next waiting choice, the
// sealed mark. Its height is kept while it is empty.
void settled_row(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float w) {
  const GameplayView& v = app->sim.snapshot;
  ChoiceSelect& s = g_cs.sel;
  int32_t n = s.choice;
  bool settled = s.state == CHOICE_SELECT_IDLE && s.side != CHOICE_SIDE_NONE;
  qv_ui_style row = box(w, 40, kNone);
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.gap = 10;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/actions/settled"), &row, nullptr, false, nullptr);
  int32_t next = waiting_besides(v, n);
  float bw = next != 0 ? (w - 10) / 2 : w * 0.5f;
  if (settled && n == CHOICE_FINAL) {
    qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/final/sealed"), nullptr, nullptr, false, nullptr);
    label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_SEALED), text(16, kRed));
    qv_ui_close(ui);
  } else if (settled && journal_may_change(&v, n)) {
    const char* change = l10n_text(L10N_KEY_GAMEPLAY_CHOICE_CHANGE);
    if (sticker_button(ui, nullptr, "gameplay/choice_event/change/button", change,
                       {bw, 38, fit_size(ui, change, FONT_BOLD, 16, bw - 20), kPaper}, true) &&
        f->interactive)
      choice_select_reopen(&s);
  }
  if (settled && next != 0) {
    const char* go = l10n_text(L10N_KEY_GAMEPLAY_CHOICE_NEXT);
    if (sticker_button(ui, nullptr, "gameplay/choice_event/next/button", go,
                       {bw, 38, fit_size(ui, go, FONT_BOLD, 16, bw - 20), kGold}, true) &&
        f->interactive)
      open_event(v, next, 0);
  }
  qv_ui_close(ui);
}

void event_overlay(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float W, float H) {
  const GameplayView& v = app->sim.snapshot;
  ChoiceSelect& s = g_cs.sel;
  int32_t n = s.choice;
  bool resolving = s.state == CHOICE_SELECT_RESOLVING;
  if (full_scrim(ui, "gameplay/choice_event/scrim", W, H, 250) && f->interactive && !resolving &&
      !g_cs.event_sealed)
    close_event(true);  // a click beside the card closes it, as its close button does
  bool wide = H < kShortHeight && W >= 640;  // the picture beside the options
  float sw = wide ? (W - 24 < 780 ? W - 24 : 780) : (W - 24 < 660 ? W - 24 : 660);
  qv_ui_style sheet = centred_sheet(sw, 255);
  if (wide) {
    sheet.padding = {14, 14, 10, 10};
    sheet.gap = 8;
  }
  open_card(ui, &sheet, "gameplay/choice_event/sheet", sw, W);
  float inner = sw - sheet.padding.left - sheet.padding.right;
  // The title row leaves room at its right for the close button that the
  // top overlay puts over the card's corner.
  qv_ui_style head = box(inner, 0, kNone);
  head.sizing.height = qv_layout_fit(34);
  head.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  head.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, 0, &head, nullptr, false, nullptr);
  const char* title = choice_text(n, PART_TITLE);
  float title_w = inner - 150;
  qv_ui_style tb = box(title_w, 0, kNone);
  tb.sizing.height = qv_layout_fit();
  tb.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, 0, &tb, nullptr, false, nullptr);
  qv_ui_text_style tt = text(fit_size(ui, title, FONT_BOLD, 24, title_w), kRed);
  tt.align = QV_LAYOUT_ALIGN_START;
  label(ui, title, tt);
  qv_ui_close(ui);
  qv_ui_close(ui);

  // The body: the scene panel (the diorama's picture, the setup, the
  // question), then the options, the outcome and the settled row; in short
  // layouts the scene panel is the left column.
  qv_ui_style body = box(inner, 0, kNone);
  body.sizing.height = qv_layout_fit();
  body.direction = wide ? QV_LAYOUT_LEFT_TO_RIGHT : QV_LAYOUT_TOP_TO_BOTTOM;
  body.align_y = QV_LAYOUT_ALIGN_START;
  body.align_x = QV_LAYOUT_ALIGN_START;
  body.gap = wide ? 12 : 10;
  qv_ui_open(ui, nullptr, 0, &body, nullptr, false, nullptr);
  float scene_w = wide ? 0.42f * inner : inner;
  float right_w = wide ? inner - scene_w - 12 : inner;
  qv_ui_style scene = column(scene_w, 6);
  scene.background = qv_layout_color{0.94f, 0.92f, 0.87f, 1};
  scene.padding = {10, 10, 8, 8};
  scene.radius = 10;
  scene.border = {kInk, 2, 2, 2, 2, 0};
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/scene"), &scene, nullptr, false, nullptr);
  // Twice as wide as high: the fork fills the picture with the diorama's
  // framing for wide areas. Short portrait screens keep it lower.
  float pw = scene_w - 20, ph = 0.5f * pw;
  if (!wide && H < 760 && ph > 0.22f * H) ph = 0.22f * H;
  qv_ui_style picture = box(pw, ph, qv_layout_color{0.94f, 0.92f, 0.87f, 1});
  picture.radius = 8;
  picture.border = {kInk, 2, 2, 2, 2, 0};
  kit::open_picture(ui, qv_ui_id("gameplay/choice_event/picture"), picture);
  float ax, ay;
  if (diorama_lever_anchor(&ax, &ay)) {
    qv_ui_style t = floating(ax * pw - 14, ay * ph - 14, 28, 28, 258);
    t.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
    t.radius = 14;
    t.border = {kRed, 3, 3, 3, 3, 0};
    kit::rect(ui, qv_ui_id("gameplay/choice_event/lever/target"), t);
  }
  qv_ui_close(ui);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/title"), &(tb = column(pw, 0)), nullptr, false, nullptr);
  label(ui, choice_text(n, PART_SETUP), start_text(wide ? 14 : 15));
  qv_ui_close(ui);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/question"), &(tb = column(pw, 0)), nullptr, false, nullptr);
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_QUESTION), start_text(16, kInk, FONT_BOLD));
  qv_ui_close(ui);
  qv_ui_close(ui);

  bool settled = s.state == CHOICE_SELECT_IDLE && s.side != CHOICE_SIDE_NONE;
  qv_ui_open(ui, nullptr, 0, &(tb = column(right_w, wide ? 8 : 10)), nullptr, false, nullptr);
  qv_ui_open(ui, nullptr, qv_ui_id(settled || resolving ? "gameplay/choice_event/phase/resolve"
                                                         : "gameplay/choice_event/phase/reveal"),
             nullptr, nullptr, false, nullptr);
  qv_ui_close(ui);
  int32_t hovered = CHOICE_SIDE_NONE;
  options(ui, app, f, right_w, &hovered);
  s.hovered_side = hovered;
  outcome(ui, right_w);
  settled_row(ui, app, f, right_w);
  int32_t next = waiting_besides(v, n);
  if (next != 0) {
    // Another choice waits behind this one.
    qv_ui_style w = column(right_w, 0);
    w.background = qv_layout_color{0.80f, 0.16f, 0.13f, 0.12f};
    w.radius = 6;
    w.padding = {8, 8, 4, 4};
    qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/waiting"), &w, nullptr, false, nullptr);
    const char* line = fmt(ui, "%s: %s", l10n_text(L10N_KEY_GAMEPLAY_CHOICE_PENDING), choice_text(next, PART_TITLE));
    label(ui, line, start_text(13, kRed, FONT_BOLD));
    qv_ui_close(ui);
  }
  qv_ui_close(ui);
  qv_ui_close(ui);
  close_card(ui);

  // The diorama follows the side under consideration and the resolve.
  diorama_request req = {};
  req.enabled = 1;
  req.mode = DIORAMA_MODE_CHOICE;
  req.highlighted_branch = choice_select_considered_side(&s);
  req.taken_branch = s.state == CHOICE_SELECT_WAITING ? CHOICE_SIDE_NONE : s.side;
  req.time = choice_select_progress(&s);
  diorama_request_set(&req);
}

// >>the journal
const char* row_state_text(int32_t n, int32_t status) {
  switch (status) {
    case JOURNAL_ROW_LOCKED: {
      // Choice n becomes pending at rank level n, shown as rank n + 1.
      l10n_arg a = l10n_arg_int(n + 1);
      return l10n_format(L10N_KEY_GAMEPLAY_JOURNAL_LOCKED_RANK, -1, &a, 1);
    }
    case JOURNAL_ROW_QUEUED: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_QUEUED);
    case JOURNAL_ROW_READY: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_QUESTION);
    case JOURNAL_ROW_CHOSEN_LEFT:
    case JOURNAL_ROW_CHOSEN_RIGHT: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_ACTIVE);
    case JOURNAL_ROW_SEALED: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_SEALED);
    case JOURNAL_ROW_FINAL_LOCKED: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_LOCKED);
  }
  return "";
}

void side_block(qv_ui_context* ui, const char* id, int32_t n, int32_t side, int32_t heading_row, float w) {
  qv_ui_style b = column(w, 3);
  b.background = qv_layout_color{1, 1, 1, 0.55f};
  b.padding = {10, 10, 8, 8};
  b.radius = 8;
  qv_ui_open(ui, nullptr, qv_ui_id(id), &b, nullptr, false, nullptr);
  label(ui, l10n_text(heading_row), start_text(12, kGrey, FONT_BOLD));
  label(ui, side_label(n, side), start_text(15, kInk, FONT_BOLD));
  label(ui, bonus_text(n, side), start_text(13));
  qv_ui_close(ui);
}

void journal_detail(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float dw) {
  const GameplayView& v = app->sim.snapshot;
  int32_t n = g_cs.focus;
  if (n < 1 || n > CHOICE_FINAL) {
    label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_OPEN_DETAILS), start_text(14, kGrey, FONT_BOLD));
    return;
  }
  int32_t status = journal_row_status(&v, n);
  label(ui, choice_text(n, PART_TITLE), start_text(19, kRed, FONT_BOLD));
  label(ui, choice_text(n, PART_SETUP), start_text(14));
  int32_t d = v.decision[n];
  if (d == CHOICE_SIDE_LEFT || d == CHOICE_SIDE_RIGHT) {
    int32_t other = d == CHOICE_SIDE_LEFT ? CHOICE_SIDE_RIGHT : CHOICE_SIDE_LEFT;
    side_block(ui, "gameplay/choice_journal/detail/active", n, d, L10N_KEY_GAMEPLAY_JOURNAL_ACTIVE, dw);
    side_block(ui, "gameplay/choice_journal/detail/alternative", n, other, L10N_KEY_GAMEPLAY_JOURNAL_ALTERNATIVE, dw);
    if (status == JOURNAL_ROW_SEALED) {
      qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/final/sealed/detail"), nullptr, nullptr, false, nullptr);
      label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_SEALED), text(16, kRed));
      qv_ui_close(ui);
    } else if (journal_may_change(&v, n)) {
      char eid[80];
      snprintf(eid, sizeof eid, "gameplay/choice_journal/%d/effect/focus/button", n);
      const char* change = l10n_text(L10N_KEY_GAMEPLAY_CHOICE_CHANGE);
      float bw = dw < 200 ? dw : 200;
      if (sticker_button(ui, nullptr, eid, change, {bw, 0, fit_size(ui, change, FONT_BOLD, 16, bw - 20), kPaper}, true) &&
          f->interactive) {
        dispatch(app, choice_select_command(n, other, true));
        if (g_cs.event_open && g_cs.sel.choice == n) choice_select_open(&g_cs.sel, n, other);
      }
    }
  } else if (status == JOURNAL_ROW_READY) {
    // Both options of a choice waiting for its pick.
    for (int32_t side = CHOICE_SIDE_LEFT; side <= CHOICE_SIDE_RIGHT; ++side) {
      bool left = side == CHOICE_SIDE_LEFT;
      char pid[80];
      snprintf(pid, sizeof pid, "gameplay/choice_journal/%d/%s/button", n, left ? "left" : "right");
      int32_t verb_row = left ? L10N_KEY_GAMEPLAY_CHOICE_LEAVE_AS_IS : L10N_KEY_GAMEPLAY_CHOICE_PULL_LEVER;
      side_block(ui, left ? "gameplay/choice_journal/detail/left" : "gameplay/choice_journal/detail/right", n, side,
                 verb_row, dw);
      const char* verb = l10n_text(verb_row);
      if (sticker_button(ui, nullptr, pid, verb, {dw, 0, fit_size(ui, verb, FONT_BOLD, 16, dw - 20), left ? kPaper : kGold},
                         true) &&
          f->interactive) {
        if (n == CHOICE_FINAL) g_cs.confirm_side = side;
        else dispatch(app, choice_select_command(n, side, false));
      }
    }
  } else {
    label(ui, row_state_text(n, status), start_text(14, kGrey, FONT_BOLD));
  }
}

void journal(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float W, float H) {
  const GameplayView& v = app->sim.snapshot;
  if (full_scrim(ui, "gameplay/choice_journal/scrim", W, H, 260) && f->interactive && g_cs.confirm_side == 0) {
    g_cs.journal_open = false;  // a click beside the sheet closes it
    g_cs.focus = 0;
    return;
  }
  if (g_cs.focus_default) {
    // Opened on no row: the latest choice met so far (decided, sealed or
    // waiting for its pick), else the first, which tells the rank that
    // unlocks it. The detail is never empty.
    g_cs.focus_default = false;
    g_cs.focus = 1;
    for (int32_t n = CHOICE_FINAL; n >= 1; --n) {
      int32_t st = journal_row_status(&v, n);
      if (st != JOURNAL_ROW_LOCKED && st != JOURNAL_ROW_FINAL_LOCKED && st != JOURNAL_ROW_QUEUED) {
        g_cs.focus = n;
        break;
      }
    }
    g_cs.scroll_to_focus = true;
  }
  // The sheet keeps clear of the wallet counter at the top left.
  float top = hud_sticker_width(W, H) * 0.425f + 16;
  float sw = W < 760 ? W - 24 : 720;
  float sh = H - top - 12 < 620 ? H - top - 12 : 620;
  qv_ui_style sheet = centred_sheet(sw, 265);
  sheet.sizing.height = qv_layout_fixed(sh);
  sheet.floating.element_point = QV_LAYOUT_ATTACH_CENTER_TOP;
  sheet.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_TOP;
  sheet.floating.offset = {0, top + (H - top - 12 - sh) / 2};
  bool portrait = W < H;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/sheet"), &sheet, nullptr, true, nullptr);
  float inner = sw - 36;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/title"), &(sheet = column(inner, 0)), nullptr, false,
             nullptr);
  const char* title = l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_TITLE);
  label(ui, title, text(fit_size(ui, title, FONT_BOLD, 24, inner), kRed));
  qv_ui_close(ui);
  qv_ui_style body = box(inner, 0, kNone);
  body.sizing.height = qv_layout_grow();
  body.direction = portrait ? QV_LAYOUT_TOP_TO_BOTTOM : QV_LAYOUT_LEFT_TO_RIGHT;
  body.gap = 12;
  body.align_y = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, 0, &body, nullptr, false, nullptr);

  // Portrait: the rows above, the detail below; landscape: side by side.
  float list_w = portrait ? inner : 0.5f * inner;
  qv_ui_style vp = box(list_w, 0, kNone);
  vp.sizing.height = portrait ? qv_layout_percent(0.45f) : qv_layout_grow();
  vp.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  vp.gap = 6;
  vp.align_y = QV_LAYOUT_ALIGN_START;
  qv_ui_scroll_opts so = qv_ui_scroll_defaults();
  so.vertical = true;
  so.horizontal = false;
  qv_ui_scroll_begin(ui, nullptr, qv_ui_id("gameplay/choice_journal/scroll/viewport"), &vp, &so, nullptr);
  float row_w = list_w - 30;  // room for the scroll bar
  for (int32_t n = 1; n <= CHOICE_FINAL; ++n) {
    int32_t status = journal_row_status(&v, n);
    bool focused = g_cs.focus == n;
    bool locked = status == JOURNAL_ROW_LOCKED || status == JOURNAL_ROW_FINAL_LOCKED;
    qv_layout_color fill = focused ? kGold : locked ? kPaperDark : kPaper;
    qv_ui_style row = sticker(row_w, 0, fill);
    row.sizing.height = qv_layout_fit();
    row.padding = {10, 10, 6, 6};
    row.align_x = QV_LAYOUT_ALIGN_START;
    // A row in the list tints under the pointer and darkens when pressed,
    // in its place: lifted or grown it would leave the list's clip.
    row.variants[QV_UI_VARIANT_HOVERED] = {focused ? kGold : kHover, 10, 0, 0, 1, {0, 0}};
    row.variants[QV_UI_VARIANT_PRESSED].offset_y = 0;
    row.variants[QV_UI_VARIANT_PRESSED].scale = 1;
    char bid[80];
    const char* kind = locked ? "locked" : status == JOURNAL_ROW_READY ? "open" : "focus";
    snprintf(bid, sizeof bid, "gameplay/choice_journal/%d/%s/button", n, kind);
    follow_button(ui, &row, qv_ui_id(bid));
    qv_ui_open(ui, nullptr, qv_ui_id_indexed("gameplay/choice_journal/row", (uint32_t)n), &row, nullptr, false, nullptr);
    qv_ui_style b = box(0, 0, kNone);
    b.sizing = {qv_layout_grow(), qv_layout_fit()};
    b.align_x = QV_LAYOUT_ALIGN_START;
    b.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    b.gap = 2;
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(bid), &b, nullptr, true, nullptr);
    qv_ui_style line = box(row_w - 20, 0, kNone);
    line.sizing.height = qv_layout_fit();
    line.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    line.align_x = QV_LAYOUT_ALIGN_START;
    line.gap = 6;
    qv_ui_open(ui, nullptr, 0, &line, nullptr, false, nullptr);
    if (locked) screen_icon(ui, 0, "lock", 18);
    qv_ui_open(ui, nullptr, 0, &(b = column(row_w - 20 - (locked ? 24 : 0), 0)), nullptr, false, nullptr);
    label(ui, choice_text(n, PART_TITLE), start_text(15, kInk, FONT_BOLD));
    qv_ui_close(ui);
    qv_ui_close(ui);
    qv_layout_color sc = status == JOURNAL_ROW_SEALED ? kRed : status == JOURNAL_ROW_READY ? kGreen : kGrey;
    qv_ui_open(ui, nullptr, 0, &(b = column(row_w - 20, 0)), nullptr, false, nullptr);
    label(ui, status == JOURNAL_ROW_READY ? l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_NEW_CTA) : row_state_text(n, status),
          start_text(12, sc, FONT_BOLD));
    if (status == JOURNAL_ROW_CHOSEN_LEFT || status == JOURNAL_ROW_CHOSEN_RIGHT)
      label(ui, side_label(n, status == JOURNAL_ROW_CHOSEN_LEFT ? CHOICE_SIDE_LEFT : CHOICE_SIDE_RIGHT), start_text(12));
    qv_ui_close(ui);
    bool clicked = qv_ui_close(ui);
    qv_ui_close(ui);
    if (clicked && f->interactive && !locked) {
      if (status == JOURNAL_ROW_READY) {
        // A choice waiting for its pick opens its card; back returns here.
        open_event(v, n, n);
        g_cs.journal_open = false;
      } else {
        g_cs.focus = n;
        g_cs.scroll_to_focus = true;
      }
    }
  }
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/scroll/end_spacer"), &(vp = box(row_w, 16, kNone)),
             nullptr, false, nullptr);
  qv_ui_close(ui);
  qv_ui_scroll_end(ui);

  // The detail of the focused row, scrolled when it is longer than the room.
  float dw = portrait ? inner : inner - list_w - 12;
  qv_ui_style det = column(dw, 8);
  det.sizing.height = qv_layout_grow();
  qv_ui_scroll_begin(ui, nullptr, qv_ui_id("gameplay/choice_journal/detail"), &det, &so, nullptr);
  journal_detail(ui, app, f, dw - 22);
  qv_ui_scroll_end(ui);
  qv_ui_close(ui);

  qv_ui_style nav = box(inner, 0, kNone);
  nav.sizing.height = qv_layout_fit();
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/navigation"), &nav, nullptr, false, nullptr);
  const char* close = l10n_text(L10N_KEY_COMMON_CLOSE);
  if (sticker_button(ui, "gameplay/choice_journal/close/sticker", "gameplay/choice_journal/close/button", close,
                     {180, 40, 16, kPaper}, true) &&
      f->interactive) {
    g_cs.journal_open = false;
    g_cs.focus = 0;
  }
  qv_ui_close(ui);
  qv_ui_close(ui);

  if (g_cs.scroll_to_focus && g_cs.focus > 0) {
    // Rows are laid out from the last frame; before that the focus waits.
    qv_layout_rect r;
    if (qv_ui_element_rect(ui, qv_ui_id_indexed("gameplay/choice_journal/row", (uint32_t)g_cs.focus), &r) && r.height > 0)
      qv_ui_scroll_to(ui, qv_ui_id("gameplay/choice_journal/scroll/viewport"), 0, (float)(g_cs.focus - 1) * (r.height + 6));
    else
      return;
    g_cs.scroll_to_focus = false;
  }
}

void final_confirm(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float W, float H) {
  bool cancel = full_scrim(ui, "gameplay/choice_journal/final_confirm/scrim", W, H, 280);
  float sw = W < 480 ? W - 24 : 440;
  qv_ui_style sheet = centred_sheet(sw, 285);
  sheet.align_x = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/final_confirm/sheet"), &sheet, nullptr, true, nullptr);
  float inner = sw - 36;
  const char* title = l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_TITLE);
  label(ui, title, text(fit_size(ui, title, FONT_BOLD, 22, inner), kRed));
  qv_ui_style c = column(inner, 6);
  c.align_x = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, 0, &c, nullptr, false, nullptr);
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_WARNING), wrapped(15));
  label(ui, side_label(CHOICE_FINAL, g_cs.confirm_side), wrapped(16, kInk, FONT_BOLD));
  label(ui, bonus_text(CHOICE_FINAL, g_cs.confirm_side), wrapped(14));
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_CONFIRM), wrapped(15));
  qv_ui_close(ui);
  qv_ui_style row = box(inner, 0, kNone);
  row.sizing.height = qv_layout_fit();
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.gap = 12;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/final_confirm/actions"), &row, nullptr, false, nullptr);
  float bw = (inner - 12) / 2 < 170 ? (inner - 12) / 2 : 170;
  const char* close = l10n_text(L10N_KEY_COMMON_CLOSE);
  const char* decide = l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_PROCEED);
  cancel = sticker_button(ui, "gameplay/choice_journal/final_confirm/close",
                          "gameplay/choice_journal/final_confirm/close/button", close,
                          {bw, 40, fit_size(ui, close, FONT_BOLD, 16, bw - 20), kPaper}, true) ||
           cancel;
  bool proceed = sticker_button(ui, "gameplay/choice_journal/final_confirm/proceed",
                                "gameplay/choice_journal/final_confirm/proceed/button", decide,
                                {bw, 40, fit_size(ui, decide, FONT_BOLD, 16, bw - 20), kRed}, true);
  qv_ui_close(ui);
  qv_ui_close(ui);
  if (!f->interactive) return;
  if (proceed) {
    int32_t side = g_cs.confirm_side;
    g_cs.confirm_side = 0;
    if (g_cs.event_open && g_cs.sel.choice == CHOICE_FINAL) {
      choice_select_pick(&g_cs.sel, side);
      g_cs.event_sealed = true;
    }
    dispatch(app, choice_select_command(CHOICE_FINAL, side, false));
    g_cs.focus = CHOICE_FINAL;
  } else if (cancel) {
    g_cs.confirm_side = 0;
  }
}

// >>the ending's card
const char* time_played(const GameplayView& v) {
  int64_t minutes = v.fixed_tick / (60 * 60);
  l10n_arg a[2] = {l10n_arg_int(minutes / 60), l10n_arg_int(minutes % 60)};
  return l10n_format(L10N_KEY_ENDING_TIME_HM, -1, a, 2);
}

void ending_card(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float W, float H) {
  const GameplayView& v = app->sim.snapshot;
  bool stopped = v.ending == ENDING_MACHINE_STOPPED;
  bool beside = full_scrim(ui, "gameplay/ending/scrim", W, H, 290);
  bool wide = W >= H;
  float sw = W - 24 < (wide ? 720.0f : 520.0f) ? W - 24 : (wide ? 720.0f : 520.0f);
  qv_ui_style sheet = centred_sheet(sw, 295);
  sheet.align_x = QV_LAYOUT_ALIGN_CENTER;
  if (H < kShortHeight) {
    sheet.padding = {16, 16, 10, 10};
    sheet.gap = 6;
  }
  open_card(ui, &sheet, "gameplay/ending/card", sw, W);
  float inner = sw - sheet.padding.left - sheet.padding.right;
  const char* title = l10n_text(L10N_KEY_ENDING_TITLE);
  label(ui, title, text(fit_size(ui, title, FONT_BOLD, 16, inner), kGrey));
  const char* name = l10n_text(stopped ? L10N_KEY_ENDING_MACHINE_STOPPED : L10N_KEY_ENDING_ONE_MORE_LOOP);
  label(ui, name, text(fit_size(ui, name, FONT_BOLD, 28, inner), kRed));
  qv_ui_style c = column(inner, 4);
  c.align_x = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, 0, &c, nullptr, false, nullptr);
  label(ui, l10n_text(stopped ? L10N_KEY_ENDING_MACHINE_STOPPED_TEXT : L10N_KEY_ENDING_ONE_MORE_LOOP_TEXT), wrapped(15));
  qv_ui_close(ui);
  // The campaign's figures.
  qv_ui_style figures = box(inner, 0, kNone);
  figures.sizing.height = qv_layout_fit();
  figures.direction = wide ? QV_LAYOUT_LEFT_TO_RIGHT : QV_LAYOUT_TOP_TO_BOTTOM;
  figures.gap = wide ? 24 : 2;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/ending/figures"), &figures, nullptr, false, nullptr);
  l10n_arg t = l10n_arg_text(time_played(v));
  label(ui, l10n_format(L10N_KEY_ENDING_TIME_PLAYED, -1, &t, 1), text(15, kInk, FONT_MONO));
  l10n_arg k = l10n_arg_grouped(v.kills);
  label(ui, l10n_format(L10N_KEY_ENDING_KILLS, -1, &k, 1), text(15, kInk, FONT_MONO));
  qv_ui_close(ui);
  // The choices made: each title with the side taken, in two columns where
  // there is room.
  label(ui, l10n_text(L10N_KEY_ENDING_CHOICES), text(15, kInk, FONT_BOLD));
  int32_t cols = wide ? 2 : 1;
  float col_w = (inner - 12 * (float)(cols - 1)) / (float)cols;
  qv_ui_style list = row(inner, 12);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/ending/choices"), &list, nullptr, false, nullptr);
  int32_t per_col = (9 + cols - 1) / cols;
  for (int32_t col = 0; col < cols; ++col) {
    qv_ui_open(ui, nullptr, 0, &(c = column(col_w, 1)), nullptr, false, nullptr);
    for (int32_t n = 1 + col * per_col; n <= 9 && n <= (col + 1) * per_col; ++n) {
      int32_t d = v.decision[n];
      const char* taken = d == CHOICE_SIDE_LEFT || d == CHOICE_SIDE_RIGHT ? side_label(n, d) : "-";
      label(ui, fmt(ui, "%s: %s", choice_text(n, PART_TITLE), taken), start_text(13));
    }
    qv_ui_close(ui);
  }
  qv_ui_close(ui);
  const char* go = l10n_text(L10N_KEY_ENDING_CONTINUE);
  float bw = inner < 240 ? inner : 240;
  bool play_on = sticker_button(ui, nullptr, "gameplay/ending/continue/button", go,
                                {bw, 40, fit_size(ui, go, FONT_BOLD, 16, bw - 20), kGold}, true);
  close_card(ui);
  if ((play_on || beside) && f->interactive) {
    // Play goes on: the card and the sealed choice give the game back.
    g_cs.ending_open = false;
    if (g_cs.event_open) close_event(false);
    g_cs.journal_open = false;
    g_cs.focus = 0;
  }
}

}  // namespace

// Also forgets the seen and the dismissed offer, so an offer still in the snapshot opens its
// overlay again at the next build in full play.
void choice_screens_reset(void) { g_cs = ChoiceScreens{}; }

void choice_screens_open_journal(int32_t choice) {
  g_cs.journal_open = true;
  g_cs.focus = choice >= 1 && choice <= CHOICE_FINAL ? choice : 0;
  g_cs.scroll_to_focus = g_cs.focus > 0;
  g_cs.focus_default = g_cs.focus == 0;
}

bool choice_screens_shown(void) {
  return g_cs.event_open || g_cs.journal_open || g_cs.confirm_side != 0 || g_cs.ending_open;
}

uint32_t choice_screens_open_set(void) {
  return (g_cs.event_open ? 1u : 0u) | (g_cs.journal_open ? 2u : 0u) | (g_cs.confirm_side != 0 ? 4u : 0u) |
         (g_cs.ending_open ? 8u : 0u);
}

bool choice_screens_waiting(const GameplayView* v, bool sheet_open) {
  return v->offered_choice != 0 && (sheet_open || !(g_cs.event_open && g_cs.sel.choice == v->offered_choice));
}

int32_t choice_screens_event_choice(void) { return g_cs.event_open ? g_cs.sel.choice : 0; }
int32_t choice_screens_journal_focus(void) { return g_cs.journal_open ? g_cs.focus : 0; }

bool choice_screens_back(void) {
  if (g_cs.ending_open) {
    g_cs.ending_open = false;
    return true;
  }
  if (g_cs.confirm_side != 0) {
    g_cs.confirm_side = 0;  // back to the journal or the card it came from
    return true;
  }
  if (g_cs.event_open && !g_cs.event_sealed) {
    int32_t row = g_cs.event_from_row;
    close_event(true);
    if (row != 0) choice_screens_open_journal(row);
    return true;
  }
  if (g_cs.journal_open) {
    g_cs.journal_open = false;
    g_cs.focus = 0;
    return true;
  }
  // The sealed final choice shown after its confirmation keeps the key.
  return g_cs.event_open;
}

void choice_screens_build(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f) {
  const GameplayView& v = app->sim.snapshot;
  g_cs.event_drawn = false;
  if (!f->full_play) {
    // Outside full play the journal forgets its state.
    g_cs.journal_open = false;
    g_cs.focus = 0;
    g_cs.confirm_side = 0;
    return;
  }
  if (g_cs.seen_ending < 0) g_cs.seen_ending = v.ending;  // an ending reached before is not announced again
  if (g_cs.dismissed != 0 && g_cs.dismissed != v.offered_choice) g_cs.dismissed = 0;
  choice_select_step(&g_cs.sel, f->dt);
  // A sheet over the game keeps the choices waiting: they are neither shown
  // nor opened beneath it.
  if (f->sheet_open) return;
  if (v.ending != ENDING_NONE && v.ending != g_cs.seen_ending) {
    g_cs.seen_ending = v.ending;
    g_cs.ending_open = true;
  }
  bool quiet = !g_cs.event_open && !g_cs.journal_open && g_cs.confirm_side == 0 && !g_cs.ending_open;
  if (quiet && v.offered_choice != 0 && v.offered_choice != g_cs.dismissed) open_event(v, v.offered_choice, 0);
  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  if (g_cs.event_open && g_cs.sel.choice != 0) {
    event_overlay(ui, app, f, W, H);
    g_cs.event_drawn = true;
  }
  if (g_cs.journal_open) journal(ui, app, f, W, H);
  if (g_cs.confirm_side != 0) final_confirm(ui, app, f, W, H);
  // The ending's card waits for the resolve of the sealed choice.
  bool resolving = g_cs.event_open && g_cs.sel.state == CHOICE_SELECT_RESOLVING;
  if (g_cs.ending_open && !resolving) ending_card(ui, app, f, W, H);
}

void choice_screens_build_close(qv_ui_context* ui, bool interactive) {
  if (!g_cs.event_drawn || g_cs.journal_open || g_cs.confirm_side != 0 || g_cs.ending_open) return;
  // Not while a pick is resolving.
  if (g_cs.sel.state == CHOICE_SELECT_RESOLVING) return;
  // Over the card's top right corner, in the room its title row leaves,
  // attached to the card as it is laid out this frame.
  const float bw = 130, bh = 34;
  qv_ui_style s = sticker(bw, bh);
  s.floating = floating(-12, 10, bw, bh, 960).floating;
  s.floating.attach_to = QV_LAYOUT_FLOAT_ELEMENT;
  s.floating.parent_id = qv_ui_id("gameplay/choice_event/sheet");
  s.floating.element_point = QV_LAYOUT_ATTACH_RIGHT_TOP;
  s.floating.parent_point = QV_LAYOUT_ATTACH_RIGHT_TOP;
  s.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id("gameplay/choice_event/close/button"), &s, nullptr,
             true, nullptr);
  const char* close = l10n_text(L10N_KEY_COMMON_CLOSE);
  label(ui, close, text(fit_size(ui, close, FONT_BOLD, 16, bw - 20)));
  if (qv_ui_close(ui) && interactive) close_event(true);
}
