#include "game/screens/tutorial_overlay.h"

#include <math.h>

#include "game/diorama/diorama.h"
#include "game/diorama/diorama_demo.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/screens/screen_icons.h"
#include "game/screens/tutorial_hand.h"
#include "game/screens/ui_kit.h"

using namespace kit;

namespace {

// Advances only while a step is being shown, and a change of step does not restart it; only
// tutorial_overlay_reset does.
float g_clock;  // the demonstration and the hand run on it
const float kMargin = 10;
// Base layer of the overlay: scrims and ring at 150, card at 154, press ring at 156, hand at 158,
// all below the settings scrim at 200.
const int16_t kZ = 150;

// Empty rectangles are skipped, which happens when the focus touches a layout edge and a scrim has
// no area.
void passthrough_rect(qv_ui_context* ui, uint32_t id, float x, float y, float w, float h, qv_layout_color c,
                      float radius = 0) {
  if (w <= 0 || h <= 0) return;
  qv_ui_style s = floating(x, y, w, h, kZ);
  s.background = c;
  s.radius = radius;
  kit::rect(ui, id, s);
}

// Where the hand may press: its fingertip's point and its turn.
struct HandSpot {
  float x, y, turn;
};
const float kEighth = 0.78539816f;  // an eighth of a turn

// The hand at the first spot where the layout has room for it and it covers
// none of `avoid`, smaller when none has room at its full size; in the last
// resort the first spot's hand kept inside the layout.
TutorialHand hand_for(const HandSpot* spots, uint32_t count, float reference, float W, float H,
                      const qv_layout_rect* avoid, uint32_t n, float press = -1) {
  // Pressed by `press`, or (negative) in the pressing cycle.
  auto at = [&](const HandSpot& p, float s) {
    return press < 0 ? tutorial_hand_at(g_clock, p.x, p.y, s, p.turn) : tutorial_hand_pressing(press, p.x, p.y, s, p.turn);
  };
  float size = tutorial_hand_size(reference);
  auto fits = [&](const HandSpot& p, float s) {
    TutorialRect r = tutorial_hand_reach(p.x, p.y, s, p.turn);
    if (r.x < 4 || r.y < 4 || r.x + r.w > W - 4 || r.y + r.h > H - 4) return false;
    for (uint32_t i = 0; i < n; ++i)
      if (kit::rects_meet({r.x, r.y, r.w, r.h}, avoid[i], 0)) return false;
    return true;
  };
  for (float s = size; s >= 0.1f * reference; s *= 0.9f)
    for (uint32_t k = 0; k < count; ++k)
      if (fits(spots[k], s)) return at(spots[k], s);
  TutorialHand h = at(spots[0], 0.1f * reference);
  h.x = fminf(fmaxf(h.x, 4), W - 4 - h.size);
  h.y = fminf(fmaxf(h.y, 4), H - 4 - h.size);
  return h;
}

// Every turn at one point, the hand below and to the right first.
uint32_t spots_around(float x, float y, HandSpot out[8]) {
  const float turns[8] = {0, -kEighth, kEighth, 2 * kEighth, -2 * kEighth, 3 * kEighth, -3 * kEighth, 4 * kEighth};
  for (uint32_t i = 0; i < 8; ++i) out[i] = {x, y, turns[i]};
  return 8;
}

void hand(qv_ui_context* ui, const TutorialHand& h) {
  qv_ui_style place = floating(h.x, h.y, h.size, h.size, kZ + 8);
  uint32_t id = qv_ui_id("tutorial/hand");
  qv_ui_open(ui, nullptr, id, &place, nullptr, false, nullptr);
  qv_ui_tween turn = qv_ui_tween_identity();
  turn.v[QV_UI_TW_ROTATION] = h.rotation;
  qv_ui_animate_set(ui, id, &turn);
  // Pressing squeezes the hand a little.
  bool drawn = screen_icon(ui, 0, "pointer", h.size * (1.0f - 0.08f * h.press));
  qv_ui_close(ui);
  if (drawn) return;
  qv_ui_style s = floating(h.x, h.y, h.size * 0.62f, h.size, kZ + 8);
  s.background = kPaper;
  s.radius = 0.3f * h.size;
  s.border = {kInk, 3, 3, 3, 3, 0};
  s.align_y = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("tutorial/hand/stand_in"), &s, nullptr, false, nullptr);
  // The fingertip darkens while pressing.
  qv_ui_style tip = box(0.3f * h.size, 0.3f * h.size,
                        qv_layout_color{0.80f, 0.16f, 0.13f, 0.25f + 0.75f * h.press});
  tip.radius = 0.15f * h.size;
  kit::rect(ui, 0, tip);
  qv_ui_close(ui);
}

}  // namespace

void tutorial_overlay_reset(void) { g_clock = 0; }

void tutorial_overlay_build(qv_ui_context* ui, GameApp* app, const HudView* v, float dt) {
  const GameplayView& gv = app->sim.snapshot;
  if (gv.onboarding_done || gv.onboarding_step < 0 || gv.onboarding_step > 3) return;
  g_clock += dt > 0 ? dt : 0;
  int32_t beat = gv.onboarding_step;
  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  float reference = W < H ? W : H;

  qv_ui_style root = floating(0, 0, W, H, kZ - 1);
  qv_ui_open(ui, nullptr, qv_ui_id("tutorial/hud_root"), &root, nullptr, false, nullptr);
  qv_ui_close(ui);

  // The target: the upgrades button, or the lever with its prompt. The
  // hand's fingertip rests on the target's edge, the hand beside it.
  bool has_focus = false;
  TutorialRect focus = {};
  float tx = 0, ty = 0;
  if (beat == 3) {
    qv_layout_rect r;
    if (qv_ui_element_rect(ui, qv_ui_id("upgrades_panel/toggle/button"), &r) && r.width > 0) {
      focus = {r.x - kMargin, r.y - kMargin, r.width + 2 * kMargin, r.height + 2 * kMargin};
      // Just below the button's left part, the sprite clear of it.
      tx = r.x + 0.12f * r.width;
      ty = r.y + r.height + 4 + TUTORIAL_HAND_TIP_Y * tutorial_hand_size(reference);
      has_focus = true;
    }
  } else if (beat == 1) {
    tx = v->lever_x >= 0 ? v->lever_x : 0.5f * W;
    ty = v->lever_y >= 0 ? v->lever_y : 0.78f * H;
    focus = {tx - 90, ty - 70, 180, 140};
    qv_layout_rect prompt;
    if (kit::last_rect(ui, "gameplay/lever_prompt", &prompt)) {
      float x0 = fminf(focus.x, prompt.x - kMargin), y0 = fminf(focus.y, prompt.y - kMargin);
      float x1 = fmaxf(focus.x + focus.w, prompt.x + prompt.width + kMargin);
      float y1 = fmaxf(focus.y + focus.h, prompt.y + prompt.height + kMargin);
      focus = {x0, y0, x1 - x0, y1 - y0};
    }
    ty += 24;  // the lever's foot, below the prompt's strut
    ty = fminf(ty, H - 8);
    has_focus = true;
  }
  if (has_focus) {
    // The spotlight stays inside the layout.
    float x0 = fmaxf(focus.x, 2), y0 = fmaxf(focus.y, 2);
    float x1 = fminf(focus.x + focus.w, W - 2), y1 = fminf(focus.y + focus.h, H - 2);
    focus = {x0, y0, x1 - x0, y1 - y0};
  }
  // What the hand keeps off: the target itself. The lever's sign acts as
  // the lever, so the hand presses at its side, clear of its words.
  qv_layout_rect keep_off[3];
  uint32_t off = 0;
  HandSpot spots[8];
  uint32_t spot_count = spots_around(tx, ty, spots);
  if (beat == 3 && kit::last_rect(ui, "upgrades_panel/toggle/button", &keep_off[off])) ++off;
  qv_layout_rect sign;
  if (beat == 1 && kit::last_rect(ui, "gameplay/lever_prompt/plate", &sign)) {
    keep_off[off++] = sign;
    // And the lever, which the sign may stand beside rather than over.
    if (v->lever_x >= 0 && v->lever_y >= 0) keep_off[off++] = {v->lever_x - 16, v->lever_y - 8, 32, 56};
    float mid = sign.y + 0.5f * sign.height;
    spots[0] = {sign.x + sign.width + 6, mid, -kEighth};     // from the right, pointing left
    spots[1] = {sign.x - 6, mid, 3 * kEighth};               // from the left, pointing right
    spots[2] = {sign.x + sign.width - 12, sign.y + sign.height + 6, 0};  // from below
    spot_count = 3;
  }
  TutorialHand pointer = hand_for(spots, spot_count, reference, W, H, keep_off, off);

  // The spotlight.
  const qv_layout_color dim = {0.08f, 0.07f, 0.06f, 0.5f};
  if (has_focus) {
    passthrough_rect(ui, qv_ui_id("tutorial/focus"), focus.x, focus.y, focus.w, focus.h, kNone);
    TutorialRect s[4];
    tutorial_spotlight(W, H, focus, s);
    const char* ids[4] = {"tutorial/scrim/top", "tutorial/scrim/bottom", "tutorial/scrim/left", "tutorial/scrim/right"};
    for (int i = 0; i < 4; ++i) passthrough_rect(ui, qv_ui_id(ids[i]), s[i].x, s[i].y, s[i].w, s[i].h, dim);
    const float e = 3;
    TutorialRect ring[4] = {{focus.x, focus.y, focus.w, e},
                            {focus.x, focus.y + focus.h - e, focus.w, e},
                            {focus.x, focus.y, e, focus.h},
                            {focus.x + focus.w - e, focus.y, e, focus.h}};
    for (uint32_t i = 0; i < 4; ++i)
      passthrough_rect(ui, qv_ui_id_indexed("tutorial/ring/edge", i), ring[i].x, ring[i].y, ring[i].w, ring[i].h,
                       kGold);
  }

  // The card, kept clear of the HUD's stickers, its call-out and the
  // spotlight with the hand.
  // Short layouts keep the first step's card narrow, clear of the drag.
  float cw = W < 520 ? W - 24 : H < 600 && beat == 0 ? 360 : 460;
  qv_layout_rect avoid[16];
  uint32_t n = 0;
  const char* hud[] = {"hud/money_stack",       "hud/population",          "hud/coin_top",
                       "settings/gear",         "upgrades_panel/toggle",   "trolley_ladder/toggle",
                       "gameplay/ability_dock", "gameplay/lever_gauge",    "gameplay/dilemma_rank_callout",
                       "gameplay/lever_prompt"};
  for (const char* id : hud)
    if (kit::last_rect(ui, id, &avoid[n])) ++n;
  uint32_t hud_n = n;
  if (has_focus) {
    avoid[n++] = {focus.x, focus.y, focus.w, focus.h};
    avoid[n++] = {pointer.x, pointer.y, pointer.size, pointer.size};
  }
  if (beat == 0 && v->drag_from_x >= 0 && v->drag_to_x >= 0) {
    // The way the drag shows, with the hand that trails it.
    float hs = tutorial_hand_size(reference);
    float x0 = fminf(v->drag_from_x, v->drag_to_x) - hs, y0 = fminf(v->drag_from_y, v->drag_to_y) - hs;
    float x1 = fmaxf(v->drag_from_x, v->drag_to_x) + 24, y1 = fmaxf(v->drag_from_y, v->drag_to_y) + 24;
    avoid[n++] = {x0, y0, x1 - x0, y1 - y0};
  }
  qv_layout_rect last;
  float ch = kit::last_rect(ui, "tutorial/card", &last) ? last.height : 80;
  qv_layout_rect placed = kit::keep_clear({(W - cw) / 2, 70, cw, ch}, 12, W, H, avoid, n);
  float cx = placed.x, cy = placed.y;
  qv_ui_style card = sticker(cw, 0);
  card.sizing.height = qv_layout_fit();
  card.use_variants = false;
  card.floating = floating(cx, cy, cw, 0, kZ + 4).floating;
  card.padding = {14, 14, 10, 10};
  card.gap = 6;
  qv_ui_open(ui, nullptr, qv_ui_id("tutorial/card"), &card, nullptr, false, nullptr);
  const char* line;
  if (beat == 0) {
    int32_t done = app->sim.runtime.onboarding.progress;
    l10n_arg a[2] = {l10n_arg_int(done < 3 ? done : 3), l10n_arg_int(3)};
    line = l10n_format(L10N_KEY_TUTORIAL_TIE, -1, a, 2);
  } else {
    line = l10n_text(beat == 1 ? L10N_KEY_TUTORIAL_LEVER : beat == 2 ? L10N_KEY_TUTORIAL_WATCH : L10N_KEY_TUTORIAL_UPGRADE);
  }
  if (beat != 0) {
    label(ui, line, text(18));
  } else {
    // The instruction beside the demonstration: a person carried onto the
    // track in the diorama. The square picture leaves the level view room
    // for the lifted person.
    float ds = 0.36f * cw, col_w = cw - 28 - ds - 12;
    qv_ui_style row = box(cw - 28, 0, kNone);
    row.sizing.height = qv_layout_fit();
    row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    row.gap = 12;
    row.align_y = QV_LAYOUT_ALIGN_CENTER;
    qv_ui_open(ui, nullptr, qv_ui_id("tutorial/card/row"), &row, nullptr, false, nullptr);
    DioramaDemoView view = diorama_demo_view(1.0f);
    tutorial_demo_state st = tutorial_demo_state_at(g_clock, view.start_offset);
    qv_ui_style col = box(col_w, 0, kNone);
    col.sizing.height = qv_layout_fit();
    col.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    col.gap = 10;
    col.align_x = QV_LAYOUT_ALIGN_START;
    qv_ui_open(ui, nullptr, qv_ui_id("tutorial/card/text"), &col, nullptr, false, nullptr);
    qv_ui_text_style t = text(18);
    t.align = QV_LAYOUT_ALIGN_START;
    t.wrap = QV_LAYOUT_WRAP_WORDS;
    label(ui, line, t);
    int32_t beat_row = st.cue_stage == 1 ? L10N_KEY_TUTORIAL_BEAT_PRESS
                       : st.cue_stage == 2 ? L10N_KEY_TUTORIAL_BEAT_DRAG
                                           : L10N_KEY_TUTORIAL_BEAT_RELEASE;
    qv_ui_open(ui, nullptr, qv_ui_id("tutorial/card/anim"), nullptr, nullptr, false, nullptr);
    label(ui, l10n_text(beat_row), text(15, kRed));
    qv_ui_close(ui);
    qv_ui_close(ui);
    qv_ui_style demo = box(ds, ds, qv_layout_color{0.94f, 0.92f, 0.87f, 1});
    demo.radius = 8;
    demo.border = {kInk, 2, 2, 2, 2, 0};
    kit::open_picture(ui, qv_ui_id("tutorial/card/demo"), demo);
    float ax, ay;
    if (st.cue_visible && diorama_demo_anchor(&ax, &ay)) {
      // A press ring where the demonstration's hand takes hold.
      float side = 0.22f * ds * (0.7f + 0.3f * st.cue);
      qv_ui_style cue = floating(ax * ds - side / 2, ay * ds - side / 2, side, side, kZ + 6);
      cue.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
      cue.radius = side / 2;
      cue.border = {qv_layout_color{0.80f, 0.16f, 0.13f, 0.35f + 0.6f * st.cue}, 3, 3, 3, 3, 0};
      kit::rect(ui, qv_ui_id("tutorial/card/cue"), cue);
    }
    qv_ui_close(ui);
    qv_ui_close(ui);
    diorama_request req = {};
    req.enabled = 1;
    req.mode = DIORAMA_MODE_DEMO;
    req.time = g_clock;
    diorama_request_set(&req);
  }
  qv_ui_close(ui);

  // Pointers at the target.
  if (beat == 1) {
    // From the card's foot down to the spotlight over the lever, where it
    // crosses none of the HUD (the spotlight and the hand show the lever
    // anyway).
    float top = cy + ch + 4, bottom = focus.y - 12;
    bool clear = true;
    for (uint32_t i = 0; i < hud_n; ++i)
      if (kit::rects_meet({tx - 9, top, 18, bottom - top}, avoid[i], 0)) clear = false;
    if (bottom > top && clear) {
      passthrough_rect(ui, qv_ui_id("tutorial/lever_stalk"), tx - 2, top, 4, bottom - top, kInk);
      passthrough_rect(ui, qv_ui_id("tutorial/lever_stalk/head"), tx - 9, bottom - 9, 18, 18, kRed, 9);
    }
  }
  if (beat == 0) {
    // The drag: from the pavement inside the loop onto the rails in front
    // of it. A ring where to let go, the way so far, the hand carrying.
    float fx = v->drag_from_x, fy = v->drag_from_y, ex = v->drag_to_x, ey = v->drag_to_y;
    if (fx < 0 || ex < 0) {
      fx = 0.56f * W, fy = 0.58f * H, ex = 0.64f * W, ey = 0.72f * H;
    }
    TutorialDrag d = tutorial_drag_at(g_clock);
    float hx = fx + (ex - fx) * d.along, hy = fy + (ey - fy) * d.along;
    float ring = 0.06f * reference;
    qv_ui_style target = floating(ex - ring / 2, ey - ring / 2, ring, ring, kZ + 2);
    target.radius = ring / 2;
    target.border = {qv_layout_color{0.93f, 0.70f, 0.20f, 0.5f + 0.5f * d.along}, 3, 3, 3, 3, 0};
    kit::rect(ui, qv_ui_id("tutorial/drag_cue/target"), target);
    float dx = hx - fx, dy = hy - fy, len = sqrtf(dx * dx + dy * dy);
    if (len > 2) {
      // A bar along the way, turned about its middle.
      uint32_t bar = qv_ui_id("tutorial/drag_cue");
      passthrough_rect(ui, bar, fx + dx / 2 - len / 2, fy + dy / 2 - 3, len, 6, qv_layout_color{0.93f, 0.70f, 0.20f, 0.85f},
                       3);
      qv_ui_tween turn = qv_ui_tween_identity();
      turn.v[QV_UI_TW_ROTATION] = atan2f(dy, dx);
      qv_ui_animate_set(ui, bar, &turn);
    }
    // The hand trails the way, pointing along it, clear of the card.
    qv_layout_rect card_rect = {cx, cy, cw, ch};
    HandSpot way[8];
    uint32_t count = spots_around(hx, hy, way);
    for (uint32_t i = 0; i < count; ++i)
      if (way[i].turn == 4 * kEighth) {
        HandSpot first = way[i];
        way[i] = way[0];
        way[0] = first;
      }
    hand(ui, hand_for(way, count, reference, W, H, &card_rect, 1, d.press));
  } else if (has_focus) {
    hand(ui, pointer);
  }
}
