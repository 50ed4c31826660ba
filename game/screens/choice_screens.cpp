/*
 * Draws the player's choices in three layers: an event overlay for the offered choice, a journal
 * of all choices, and a confirmation for the final one. The layers share one global state, and
 * choice_screens_build runs each frame to open new offers, step the selection and build the open
 * layers from bottom to top. What has been decided is read from the gameplay snapshot. A click
 * never writes to that snapshot: it changes the local state or sends a gameplay command, whose
 * outcome is read back from the snapshot. The event overlay's close button is built by a separate
 * call, and the back action closes one layer at a time.
 */
#include "game/screens/choice_screens.h"

#include <stdio.h>
#include <string.h>

#include "game/diorama/diorama.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/runtime/gameplay_runtime.h"
#include "game/screens/choice_select.h"
#include "game/screens/screen_icons.h"
#include "game/screens/ui_kit.h"
#include "game/screens/upgrade_tree_model.h"
#include "game/systems/choices.h"

using namespace kit;

namespace {

// Choice numbers start at 1, so 0 means none throughout, and a zeroed struct is the state with
// everything closed.
struct ChoiceScreens {
  // The choice shown in the overlay with its side and phase. It may differ from the snapshot's
  // decision while a pick is under way.
  ChoiceSelect sel;
  bool event_open;
  int32_t dismissed;  // the offered choice the player closed
  // The last offered_choice seen, including 0, so that only a change of the offer can open the
  // overlay.
  int32_t seen_offer;
  bool journal_open;
  int32_t focus;         // focused journal row (choice number) or 0
  int32_t confirm_side;  // the final choice awaiting confirmation, 0 none
  // Stays set over several frames if needed, until the focused row has a measured height.
  bool scroll_to_focus;
};
ChoiceScreens g_cs;

// The numbers are handed to choices_text_key as the part, so they must agree with the parts it
// knows.
enum { PART_TITLE = 0, PART_SETUP = 1, PART_LEFT_LABEL = 2, PART_RIGHT_LABEL = 3, PART_LEFT_BONUS = 4,
       PART_RIGHT_BONUS = 5 };

// A missing key or text row gives an empty string, never null, so the result can go straight into
// a label.
const char* choice_text(int32_t n, int32_t part) {
  char key[64];
  if (!choices_text_key(n, part, key, sizeof key)) return "";
  int32_t row = screens_text_row(key);
  return row >= 0 ? l10n_text(row) : "";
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


qv_ui_text_style left_text(float size, qv_layout_color c = kInk, uint16_t font = FONT_BODY) {
  qv_ui_text_style t = text(size, c, font);
  t.align = QV_LAYOUT_ALIGN_START;
  t.wrap = QV_LAYOUT_WRAP_WORDS;
  return t;
}

// Spans the whole layout and captures the pointer, so clicks beside a sheet do not reach what lies
// below. Each layer puts its scrim 5 below its own sheet: 250 and 255, 260 and 265, 280 and 285.
void full_scrim(qv_ui_context* ui, const char* id, float W, float H, int16_t z) {
  qv_ui_style scrim = floating(0, 0, W, H, z);
  scrim.background = kScrim;
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, nullptr, qv_ui_id(id), &scrim, nullptr, true, nullptr);
  qv_ui_close(ui);
}

// The height of 0 is only a placeholder; the sheet fits its content unless the caller sets a
// height, as the journal does. The side padding of 18 each is the 36 that callers subtract to get
// their inner width.
qv_ui_style centred_sheet(float w, int16_t z) {
  qv_ui_style s = sticker(w, 0);
  s.sizing.height = qv_layout_fit();
  s.use_variants = false;
  // Only the floating part is taken from the helper, which keeps the sticker's look. Attaching
  // centre to centre makes the position independent of the sheet's height.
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

// A pick from the event overlay or the journal.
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
void event_overlay(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float W, float H) {
  const GameplayView& v = app->sim.snapshot;
  ChoiceSelect& s = g_cs.sel;
  int32_t n = s.choice;
  full_scrim(ui, "gameplay/choice_event/scrim", W, H, 250);
  // A narrow window keeps a margin of 12 on each side: W = 600 gives 576. From 700 on the width
  // stays 660.
  float sw = W < 700 ? W - 24 : 660;
  qv_ui_style sheet = centred_sheet(sw, 255);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/sheet"), &sheet, nullptr, true, nullptr);
  label(ui, choice_text(n, PART_TITLE), text(24, kRed));
  // The scene panel: the diorama's picture with the setup and the question.
  float inner = sw - 36;
  qv_ui_style scene = box(inner, 0, qv_layout_color{0.94f, 0.92f, 0.87f, 1});
  scene.sizing.height = qv_layout_fit();
  scene.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  scene.padding = {12, 12, 10, 10};
  scene.gap = 6;
  scene.radius = 10;
  scene.border = {kInk, 2, 2, 2, 2, 0};
  scene.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/scene"), &scene, nullptr, false, nullptr);
  // The diorama's picture; the lever target sits at its lever hint.
  // Twice as wide as high: the fork fills the picture with the diorama's
  // framing for wide areas.
  float pw = inner - 24, ph = 0.5f * pw;
  // At full width the sheet is 660, inner is 624, and the scene's padding of 12 on both sides
  // leaves a picture of 600 by 300.
  qv_ui_style picture = box(pw, ph, qv_layout_color{0.94f, 0.92f, 0.87f, 1});
  picture.radius = 8;
  picture.border = {kInk, 2, 2, 2, 2, 0};
  kit::open_picture(ui, qv_ui_id("gameplay/choice_event/picture"), picture);
  float ax, ay;
  // The anchor is a fraction of the picture's size, and 14 is half the target, which centres it on
  // the point. An anchor of 0.5, 0.5 in a 600 by 300 picture places the corner at 286, 136. It
  // attaches to its parent, so it must be built before the picture is closed.
  if (diorama_lever_anchor(&ax, &ay)) {
    qv_ui_style t = floating(ax * pw - 14, ay * ph - 14, 28, 28, 258);
    t.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
    t.radius = 14;
    t.border = {kRed, 3, 3, 3, 3, 0};
    kit::rect(ui, qv_ui_id("gameplay/choice_event/lever/target"), t);
  }
  qv_ui_close(ui);
  qv_ui_style line = box(inner - 24, 0, kNone);
  line.sizing.height = qv_layout_fit();
  line.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  line.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/title"), &line, nullptr, false, nullptr);
  label(ui, choice_text(n, PART_SETUP), left_text(15));
  qv_ui_close(ui);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/question"), &line, nullptr, false, nullptr);
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_QUESTION), left_text(16, kInk, FONT_BOLD));
  qv_ui_close(ui);
  qv_ui_close(ui);

  // Both flags are taken before the buttons run. A click in this frame therefore shows its result
  // block from the next frame on.
  bool resolving = s.state == CHOICE_SELECT_RESOLVING;
  bool settled = s.state == CHOICE_SELECT_IDLE && s.side != CHOICE_SIDE_NONE;
  // An empty element whose id alone tells which phase the overlay is in.
  qv_ui_open(ui, nullptr, qv_ui_id(settled || resolving ? "gameplay/choice_event/phase/resolve"
                                                         : "gameplay/choice_event/phase/reveal"),
             nullptr, nullptr, false, nullptr);
  qv_ui_close(ui);

  // The two options.
  qv_ui_style actions = box(inner, 0, kNone);
  actions.sizing.height = qv_layout_fit();
  actions.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  actions.gap = 12;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/actions"), &actions, nullptr, false, nullptr);
  // Two equal columns with the gap of 12 between them: 624 gives 306 each.
  float half = (inner - 12) / 2;
  // Starts at none each frame, so moving off both buttons clears the hover.
  int32_t hovered = CHOICE_SIDE_NONE;
  for (int32_t side = CHOICE_SIDE_LEFT; side <= CHOICE_SIDE_RIGHT; ++side) {
    bool left = side == CHOICE_SIDE_LEFT;
    qv_ui_style col = box(half, 0, kNone);
    col.sizing.height = qv_layout_fit();
    col.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    col.gap = 6;
    qv_ui_open(ui, nullptr, 0, &col, nullptr, false, nullptr);
    bool current = s.side == side;
    qv_layout_color fill = left ? qv_layout_color{0.96f, 0.86f, 0.80f, 1} : qv_layout_color{0.82f, 0.90f, 0.95f, 1};
    if (current) fill = kGold;
    qv_ui_style card = sticker(half, 0, fill);
    card.sizing.height = qv_layout_fit();
    card.padding = {10, 10, 10, 10};
    bool waiting = s.state == CHOICE_SELECT_WAITING;
    if (!waiting) card.use_variants = false;
    qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/left/sticker" : "gameplay/choice_event/right/sticker"),
               &card, nullptr, false, nullptr);
    qv_ui_style b = box(0, 0, kNone);
    b.sizing = {qv_layout_grow(), qv_layout_fit()};
    b.gap = 4;
    b.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    // The right option's button carries "lever" in its id, while its sticker and bonus use
    // "right".
    const char* bid = left ? "gameplay/choice_event/left/button" : "gameplay/choice_event/lever/button";
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(bid), &b, nullptr, true, nullptr);
    // Read directly after opening the button, before another element can become the last one.
    if (qv_ui_last_interaction(ui)->hovered) hovered = side;
    label(ui, l10n_text(left ? L10N_KEY_GAMEPLAY_CHOICE_LEAVE_AS_IS : L10N_KEY_GAMEPLAY_CHOICE_PULL_LEVER), text(17));
    label(ui, choice_text(n, left ? PART_LEFT_LABEL : PART_RIGHT_LABEL), text(14, kInk, FONT_BODY));
    bool clicked = qv_ui_close(ui);
    qv_ui_close(ui);
    qv_ui_style badge = box(half, 0, qv_layout_color{1, 1, 1, 0.6f});
    badge.sizing.height = qv_layout_fit();
    badge.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    badge.padding = {8, 8, 6, 6};
    badge.radius = 8;
    badge.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    badge.gap = 6;
    qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/left/bonus" : "gameplay/choice_event/right/bonus"),
               &badge, nullptr, false, nullptr);
    screen_icon(ui, 0, "badge", 22);
    qv_ui_text_style bt = text(13, kInk, FONT_BODY);
    bt.wrap = QV_LAYOUT_WRAP_WORDS;
    bt.align = QV_LAYOUT_ALIGN_START;
    label(ui, bonus_text(n, side), bt);
    qv_ui_close(ui);
    if (current) {
      qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/current/left" : "gameplay/choice_event/current/right"),
                 nullptr, nullptr, false, nullptr);
      label(ui, l10n_text(left ? L10N_KEY_GAMEPLAY_CHOICE_CURRENT_LEFT : L10N_KEY_GAMEPLAY_CHOICE_CURRENT_RIGHT),
            text(13, kGreen));
      qv_ui_close(ui);
    }
    qv_ui_close(ui);
    // Acts only once the whole column is closed, so the open and close calls stay paired whatever
    // the pick does.
    if (clicked && f->interactive) pick(app, n, side);
  }
  qv_ui_close(ui);
  s.hovered_side = hovered;

  // The result once a side is taken.
  if (resolving || settled) {
    bool left = s.side == CHOICE_SIDE_LEFT;
    qv_ui_style res = box(inner, 0, qv_layout_color{1, 1, 1, 0.5f});
    res.sizing.height = qv_layout_fit();
    res.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    res.padding = {10, 10, 8, 8};
    res.radius = 8;
    res.align_x = QV_LAYOUT_ALIGN_START;
    qv_ui_open(ui, nullptr, qv_ui_id(left ? "gameplay/choice_event/result/left" : "gameplay/choice_event/result/right"),
               &res, nullptr, false, nullptr);
    qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/result/settled_copy"), nullptr, nullptr, false, nullptr);
    label(ui, choice_text(n, left ? PART_LEFT_LABEL : PART_RIGHT_LABEL), left_text(16, kInk, FONT_BOLD));
    qv_ui_close(ui);
    qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/result/consequence"), nullptr, nullptr, false, nullptr);
    label(ui, bonus_text(n, s.side), left_text(14));
    qv_ui_close(ui);
    qv_ui_close(ui);
  }
  if (settled) {
    // A settled final choice shows the sealed text and no change button. Other choices get the
    // button only while journal_may_change allows it.
    if (n == CHOICE_FINAL) {
      qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/final/sealed"), nullptr, nullptr, false, nullptr);
      label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_SEALED), text(16, kRed));
      qv_ui_close(ui);
    } else if (journal_may_change(&v, n)) {
      qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_event/actions/settled"), nullptr, nullptr, false, nullptr);
      if (sticker_button(ui, nullptr, "gameplay/choice_event/change/button", l10n_text(L10N_KEY_GAMEPLAY_CHOICE_CHANGE),
                         {220, 0, 16, kPaper}, true) &&
          f->interactive)
        choice_select_reopen(&s);
      qv_ui_close(ui);
    }
  }
  qv_ui_close(ui);

  // The diorama follows the side under consideration and the resolve.
  diorama_request req = {};
  // Sent again in every frame that builds the overlay; choice_screens_build_close clears it when
  // its button closes the overlay.
  req.enabled = 1;
  req.mode = DIORAMA_MODE_CHOICE;
  req.highlighted_branch = choice_select_considered_side(&s);
  // While waiting, no branch counts as taken, even if the selection still holds a side.
  req.taken_branch = s.state == CHOICE_SELECT_WAITING ? CHOICE_SIDE_NONE : s.side;
  req.time = choice_select_progress(&s);
  diorama_request_set(&req);
}

// >>the journal
const char* row_state_text(const GameplayView& v, int32_t n, int32_t status) {
  switch (status) {
    case JOURNAL_ROW_LOCKED: {
      // The choice number itself is the argument, so row 5 is formatted with 5.
      l10n_arg a = l10n_arg_int(n);
      return l10n_format(L10N_KEY_GAMEPLAY_JOURNAL_LOCKED_RANK, -1, &a, 1);
    }
    case JOURNAL_ROW_QUEUED: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_QUEUED);
    case JOURNAL_ROW_READY: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_QUESTION);
    // Both sides share one text; the journal adds the label of the chosen side on a line of its
    // own.
    case JOURNAL_ROW_CHOSEN_LEFT:
    case JOURNAL_ROW_CHOSEN_RIGHT: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_ACTIVE);
    case JOURNAL_ROW_SEALED: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_SEALED);
    case JOURNAL_ROW_FINAL_LOCKED: return l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_LOCKED);
  }
  (void)v;
  return "";
}

// w is the full width including the block's own padding. The same block serves the active side,
// its alternative and both options of an open choice.
void side_block(qv_ui_context* ui, const char* id, int32_t n, int32_t side, int32_t heading_row, float w) {
  qv_ui_style b = box(w, 0, qv_layout_color{1, 1, 1, 0.55f});
  b.sizing.height = qv_layout_fit();
  b.padding = {10, 10, 8, 8};
  b.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  b.radius = 8;
  b.gap = 3;
  b.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id(id), &b, nullptr, false, nullptr);
  label(ui, l10n_text(heading_row), left_text(12, kGrey, FONT_BOLD));
  label(ui, choice_text(n, side == CHOICE_SIDE_LEFT ? PART_LEFT_LABEL : PART_RIGHT_LABEL), left_text(15, kInk, FONT_BOLD));
  label(ui, bonus_text(n, side), left_text(13));
  qv_ui_close(ui);
}

// Builds the list first and the detail second, so a row clicked in this frame already fills the
// detail, while its gold fill may follow a frame later.
void journal(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float W, float H) {
  const GameplayView& v = app->sim.snapshot;
  full_scrim(ui, "gameplay/choice_journal/scrim", W, H, 260);
  float sw = W < 760 ? W - 24 : 720;
  // Leaves 60 of the window's height free up to a cap of 620: H = 600 gives 540, H = 720 gives
  // 620. The height is fixed because the body and the list grow to fill the sheet, and the list
  // scrolls within it.
  float sh = H - 60 < 620 ? H - 60 : 620;
  qv_ui_style sheet = centred_sheet(sw, 265);
  sheet.sizing.height = qv_layout_fixed(sh);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/sheet"), &sheet, nullptr, true, nullptr);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/title"), nullptr, nullptr, false, nullptr);
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_TITLE), text(24, kRed));
  qv_ui_close(ui);
  float inner = sw - 36;
  qv_ui_style body = box(inner, 0, kNone);
  body.sizing.height = qv_layout_grow();
  body.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  body.gap = 12;
  body.align_y = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, 0, &body, nullptr, false, nullptr);

  // At full width inner is 684: the list takes 342, and the detail gets 684 - 342 - 12 = 330.
  float list_w = 0.5f * inner;
  qv_ui_style vp = box(list_w, 0, kNone);
  vp.sizing.height = qv_layout_grow();
  vp.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  vp.gap = 6;
  vp.align_y = QV_LAYOUT_ALIGN_START;
  qv_ui_scroll_opts so = qv_ui_scroll_defaults();
  so.vertical = true;
  so.horizontal = false;
  qv_ui_scroll_begin(ui, nullptr, qv_ui_id("gameplay/choice_journal/scroll/viewport"), &vp, &so, nullptr);
  // Rows are numbered from 1 and the final choice is the last row, so the bound is inclusive.
  for (int32_t n = 1; n <= CHOICE_FINAL; ++n) {
    int32_t status = journal_row_status(&v, n);
    bool focused = g_cs.focus == n;
    qv_layout_color fill = focused ? kGold : (status == JOURNAL_ROW_LOCKED || status == JOURNAL_ROW_FINAL_LOCKED)
                                                 ? kPaperDark
                                                 : kPaper;
    qv_ui_style row = sticker(list_w - 22, 0, fill);
    row.sizing.height = qv_layout_fit();
    row.use_variants = false;
    row.padding = {10, 10, 6, 6};
    row.align_x = QV_LAYOUT_ALIGN_START;
    qv_ui_open(ui, nullptr, qv_ui_id_indexed("gameplay/choice_journal/row", (uint32_t)n), &row, nullptr, false, nullptr);
    char bid[80];
    // Part of the button's id, so the id changes with the row's status. Queued, chosen and sealed
    // rows all count as "focus". The first letter is tested further down to recognise "locked", so
    // no other kind may begin with l.
    const char* kind = status == JOURNAL_ROW_LOCKED || status == JOURNAL_ROW_FINAL_LOCKED ? "locked"
                       : status == JOURNAL_ROW_READY                                      ? "open"
                                                                                          : "focus";
    snprintf(bid, sizeof bid, "gameplay/choice_journal/%d/%s/button", n, kind);
    qv_ui_style b = box(0, 0, kNone);
    b.sizing = {qv_layout_grow(), qv_layout_fit()};
    b.align_x = QV_LAYOUT_ALIGN_START;
    b.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    b.gap = 2;
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(bid), &b, nullptr, true, nullptr);
    qv_ui_style head = box(0, 0, kNone);
    head.sizing = {qv_layout_grow(), qv_layout_fit()};
    head.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    head.align_x = QV_LAYOUT_ALIGN_START;
    head.gap = 6;
    qv_ui_open(ui, nullptr, 0, &head, nullptr, false, nullptr);
    if (kind[0] == 'l') screen_icon(ui, 0, "lock", 18);
    label(ui, choice_text(n, PART_TITLE), left_text(15, kInk, FONT_BOLD));
    qv_ui_close(ui);
    qv_layout_color sc = status == JOURNAL_ROW_SEALED ? kRed : status == JOURNAL_ROW_READY ? kGreen : kGrey;
    label(ui, row_state_text(v, n, status), left_text(12, sc, FONT_BOLD));
    if (status == JOURNAL_ROW_CHOSEN_LEFT || status == JOURNAL_ROW_CHOSEN_RIGHT)
      label(ui, choice_text(n, status == JOURNAL_ROW_CHOSEN_LEFT ? PART_LEFT_LABEL : PART_RIGHT_LABEL), left_text(12));
    bool clicked = qv_ui_close(ui);
    qv_ui_close(ui);
    // Locked rows ignore clicks. They can still gain focus through choice_screens_open_journal,
    // and the detail then shows their status text.
    if (clicked && f->interactive && kind[0] != 'l') {
      g_cs.focus = n;
      g_cs.scroll_to_focus = true;
    }
  }
  // vp is reused as storage for the spacer's style, since the call needs an address. Its viewport
  // settings are gone after this line.
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/scroll/end_spacer"), &(vp = box(list_w - 8, 16, kNone)),
             nullptr, false, nullptr);
  qv_ui_close(ui);
  qv_ui_scroll_end(ui);

  // The detail of the focused row.
  float dw = inner - list_w - 12;
  qv_ui_style det = box(dw, 0, kNone);
  det.sizing.height = qv_layout_fit();
  det.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  det.gap = 8;
  det.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/detail"), &det, nullptr, false, nullptr);
  int32_t n = g_cs.focus;
  // A focus of 0 falls through to the hint to open a row. The check also keeps the number in range
  // for the decision lookup below.
  if (n >= 1 && n <= CHOICE_FINAL) {
    int32_t status = journal_row_status(&v, n);
    label(ui, choice_text(n, PART_TITLE), left_text(19, kRed, FONT_BOLD));
    label(ui, choice_text(n, PART_SETUP), left_text(14));
    // The layout below follows the decision in the snapshot, so after a click the old view remains
    // until the snapshot carries the new side.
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
        if (sticker_button(ui, nullptr, eid, l10n_text(L10N_KEY_GAMEPLAY_CHOICE_CHANGE), {200, 0, 16, kPaper}, true) &&
            f->interactive) {
          // A change always means the opposite side, and true marks that a side had been taken
          // before.
          dispatch(app, choice_select_command(n, other, true));
          // If the overlay below shows the same choice, its selection is opened anew with the new
          // side, so it does not keep presenting the old one.
          if (g_cs.event_open && g_cs.sel.choice == n) choice_select_open(&g_cs.sel, n, other);
        }
      }
    } else if (status == JOURNAL_ROW_READY) {
      // Both options of a choice waiting for its pick.
      for (int32_t side = CHOICE_SIDE_LEFT; side <= CHOICE_SIDE_RIGHT; ++side) {
        char pid[80];
        snprintf(pid, sizeof pid, "gameplay/choice_journal/%d/%s/button", n, side == CHOICE_SIDE_LEFT ? "left" : "right");
        side_block(ui, side == CHOICE_SIDE_LEFT ? "gameplay/choice_journal/detail/left" : "gameplay/choice_journal/detail/right",
                   n, side, side == CHOICE_SIDE_LEFT ? L10N_KEY_GAMEPLAY_CHOICE_LEAVE_AS_IS : L10N_KEY_GAMEPLAY_CHOICE_PULL_LEVER,
                   dw);
        if (sticker_button(ui, nullptr, pid,
                           l10n_text(side == CHOICE_SIDE_LEFT ? L10N_KEY_GAMEPLAY_CHOICE_LEAVE_AS_IS
                                                              : L10N_KEY_GAMEPLAY_CHOICE_PULL_LEVER),
                           {dw, 0, 16, side == CHOICE_SIDE_LEFT ? kPaper : kGold}, true) &&
            f->interactive) {
          // The final choice only asks for confirmation here; the other choices are sent straight
          // away as a first pick.
          if (n == CHOICE_FINAL) {
            g_cs.confirm_side = side;
          } else {
            dispatch(app, choice_select_command(n, side, false));
          }
        }
      }
    } else {
      // Covers rows with no decision that are not ready, such as locked or queued ones.
      label(ui, row_state_text(v, n, status), left_text(14, kGrey, FONT_BOLD));
    }
  } else {
    label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_OPEN_DETAILS), left_text(14, kGrey, FONT_BOLD));
  }
  qv_ui_close(ui);
  qv_ui_close(ui);

  qv_ui_style nav = box(inner, 0, kNone);
  nav.sizing.height = qv_layout_fit();
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/navigation"), &nav, nullptr, false, nullptr);
  if (sticker_button(ui, "gameplay/choice_journal/close/sticker", "gameplay/choice_journal/close/button",
                     l10n_text(L10N_KEY_COMMON_CLOSE), {180, 0, 16, kPaper}, true) &&
      f->interactive)
    g_cs.journal_open = false;
  qv_ui_close(ui);
  qv_ui_close(ui);

  if (g_cs.scroll_to_focus && g_cs.focus > 0) {
    // Rows are laid out from the last frame; before that the focus waits.
    qv_layout_rect r;
    // The offset is the number of rows above times one row's height plus the list's gap. Focus 4
    // with a height of 60 gives 3 * 66 = 198. The 6 must match vp.gap.
    if (qv_ui_element_rect(ui, qv_ui_id_indexed("gameplay/choice_journal/row", (uint32_t)g_cs.focus), &r) && r.height > 0)
      qv_ui_scroll_to(ui, qv_ui_id("gameplay/choice_journal/scroll/viewport"), 0, (float)(g_cs.focus - 1) * (r.height + 6));
    else
      return;
    // Reached only after a scroll was requested; the early return above keeps the flag for the
    // next frame.
    g_cs.scroll_to_focus = false;
  }
}

// The overlay and the journal's option buttons only set confirm_side for the final choice; its
// command is sent from here. The z values place it above both of those layers.
void final_confirm(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f, float W, float H) {
  full_scrim(ui, "gameplay/choice_journal/final_confirm/scrim", W, H, 280);
  float sw = W < 480 ? W - 24 : 440;
  qv_ui_style sheet = centred_sheet(sw, 285);
  sheet.align_x = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/final_confirm/sheet"), &sheet, nullptr, true, nullptr);
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_TITLE), text(22, kRed));
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_WARNING), text(15, kInk, FONT_BODY));
  label(ui, choice_text(CHOICE_FINAL, g_cs.confirm_side == CHOICE_SIDE_LEFT ? PART_LEFT_LABEL : PART_RIGHT_LABEL),
        text(16, kInk, FONT_BOLD));
  label(ui, bonus_text(CHOICE_FINAL, g_cs.confirm_side), text(14, kInk, FONT_BODY));
  label(ui, l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_CONFIRM), text(15, kInk, FONT_BODY));
  qv_ui_style row = box(sw - 36, 0, kNone);
  row.sizing.height = qv_layout_fit();
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.gap = 12;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/choice_journal/final_confirm/actions"), &row, nullptr, false, nullptr);
  // Both buttons are built before either result is used, so the row is complete in every frame.
  // Proceed wins over cancel.
  bool cancel = sticker_button(ui, "gameplay/choice_journal/final_confirm/close",
                               "gameplay/choice_journal/final_confirm/close/button", l10n_text(L10N_KEY_COMMON_CLOSE),
                               {170, 0, 16, kPaper}, true);
  bool proceed = sticker_button(ui, "gameplay/choice_journal/final_confirm/proceed",
                                "gameplay/choice_journal/final_confirm/proceed/button",
                                l10n_text(L10N_KEY_GAMEPLAY_JOURNAL_FINAL_PROCEED), {170, 0, 16, kRed}, true);
  qv_ui_close(ui);
  qv_ui_close(ui);
  if (!f->interactive) return;
  if (proceed) {
    // The side is saved first because clearing confirm_side is what closes the dialog.
    int32_t side = g_cs.confirm_side;
    g_cs.confirm_side = 0;
    // Moves the overlay's selection along when it shows this choice. The command goes out either
    // way, since the dialog may have been opened from the journal alone.
    if (g_cs.event_open && g_cs.sel.choice == CHOICE_FINAL) choice_select_pick(&g_cs.sel, side);
    dispatch(app, choice_select_command(CHOICE_FINAL, side, false));
    // The journal, if open, then shows the final choice in its detail.
    g_cs.focus = CHOICE_FINAL;
  } else if (cancel) {
    g_cs.confirm_side = 0;
  }
}

}  // namespace

// Also forgets the seen and the dismissed offer, so an offer still in the snapshot opens its
// overlay again at the next build in full play.
void choice_screens_reset(void) { g_cs = ChoiceScreens{}; }

void choice_screens_open_journal(int32_t choice) {
  g_cs.journal_open = true;
  // A number outside 1 to CHOICE_FINAL, such as 0, opens the journal with no row focused and no
  // scroll pending.
  g_cs.focus = choice >= 1 && choice <= CHOICE_FINAL ? choice : 0;
  g_cs.scroll_to_focus = g_cs.focus > 0;
}

bool choice_screens_shown(void) { return g_cs.event_open || g_cs.journal_open || g_cs.confirm_side != 0; }

// Closes only the topmost layer per call: the confirmation, then the journal, then the overlay.
// False means nothing was open and the caller may use the back action itself.
bool choice_screens_back(void) {
  if (g_cs.confirm_side != 0) {
    g_cs.confirm_side = 0;
    return true;
  }
  if (g_cs.journal_open) {
    g_cs.journal_open = false;
    return true;
  }
  if (g_cs.event_open) {
    g_cs.event_open = false;
    // Remembered so the same offer does not open by itself again. If the offer goes from 3 to 0
    // and back to 3, it counts as new, but this value keeps the overlay closed.
    g_cs.dismissed = g_cs.sel.choice;
    return true;
  }
  return false;
}

void choice_screens_build(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* f) {
  const GameplayView& v = app->sim.snapshot;
  if (!f->full_play) {
    // Outside full play the journal forgets its state.
    g_cs.journal_open = false;
    g_cs.focus = 0;
    g_cs.confirm_side = 0;
    return;
  }
  // A new offer opens the event overlay once.
  if (v.offered_choice != g_cs.seen_offer) {
    // Recorded for every change, including a change to 0, whether or not the overlay opens.
    g_cs.seen_offer = v.offered_choice;
    if (v.offered_choice != 0 && v.offered_choice != g_cs.dismissed && !g_cs.event_open) {
      // The decision from the snapshot goes along as the side. The index is not 0 here, as tested
      // above.
      choice_select_open(&g_cs.sel, v.offered_choice, v.decision[v.offered_choice]);
      g_cs.event_open = true;
    }
  }
  // Runs before drawing, so the overlay and the diorama request show the state after this frame's
  // time step.
  choice_select_step(&g_cs.sel, f->dt);
  qv_layout_dims size = qv_ui_layout_size(ui);
  // Falls back to 1280 by 720 while the layout has no size yet, which keeps the widths computed
  // from it positive.
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  if (g_cs.event_open && g_cs.sel.choice != 0) event_overlay(ui, app, f, W, H);
  if (g_cs.journal_open) journal(ui, app, f, W, H);
  // Comes last, so a pick of the final choice in either layer above brings up the dialog in the
  // same frame.
  if (g_cs.confirm_side != 0) final_confirm(ui, app, f, W, H);
}

// Builds the event overlay's close button, and only when the overlay is the top layer; otherwise
// the button, at z 960, would float above the journal or the confirmation.
void choice_screens_build_close(qv_ui_context* ui, bool interactive) {
  if (!g_cs.event_open || g_cs.journal_open || g_cs.confirm_side != 0) return;
  // Not while a pick is resolving.
  if (g_cs.sel.state == CHOICE_SELECT_RESOLVING) return;
  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280;
  qv_ui_style s = sticker(150, 40);
  // The width of 150 at W - 170 leaves 20 to the right edge: at W = 1280 it spans 1110 to 1260.
  s.floating = floating(W - 170, 200, 150, 40, 960).floating;
  s.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id("gameplay/choice_event/close/button"), &s, nullptr,
             true, nullptr);
  label(ui, l10n_text(L10N_KEY_COMMON_CLOSE), text(16));
  // The element is closed in every case, because qv_ui_close comes first in the test; interactive
  // only decides whether the click counts.
  if (qv_ui_close(ui) && interactive) {
    g_cs.event_open = false;
    g_cs.dismissed = g_cs.sel.choice;
    // The overlay renews this request each frame while it is built, so the request has to be
    // withdrawn once the overlay is gone.
    diorama_request_clear();
  }
}
