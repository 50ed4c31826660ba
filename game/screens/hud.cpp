// The HUD's element tree, built every frame from a HudView.
#include "game/screens/hud.h"

#include <math.h>
#include <string.h>

#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "engine/core/hash.h"
#include "engine/render/atlas.h"
#include "game/screens/ui_kit.h"
#include "game/systems/abilities.h"

using namespace kit;

namespace {

// The fraction the boss bar shows, kept between frames so that it can ease towards the real
// health.
float g_boss_display = 1.0f;
uint32_t g_icon_atlas;
// Region names in the icon atlas, indexed by HudIcon, so their order must follow that enum's
// values.
const char* const kIconNames[HUD_ICON_COUNT] = {"coin", "population", "gear", "upgrades", "tram",
                                                "golden", "snacks", "flame", "boss", "rank"};
// Refreshed by lever_prompt whenever the prompt is built, before the shake is computed from it.
bool g_prompt_hovered;

// The lower bound is tested first, so if the bounds cross on a tiny layout, a value below lo still
// gives lo.
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// A duration in a tooltip: whole seconds, else one decimal ("22,5").
l10n_arg seconds_arg(float s) {
  float r = roundf(s);
  return fabsf(s - r) < 0.01f ? l10n_arg_int((int64_t)r) : l10n_arg_fixed1(s);
}

// Measures taken once per hud_build and handed to the blocks, in layout units. Many sizes scale
// from sticker, and shorter, the smaller side, sets the screen margins.
struct Layout {
  float w, h, sticker, shorter;
  bool portrait;
};

// >>keeping clear of the HUD's fixed blocks
// What the blocks placed over the scene (the boss bar, the banner, the
// call-out) keep clear of, from the last layout.
const char* const kFixedBlocks[] = {"hud/money_stack",       "hud/population",        "hud/coin_top",
                                    "settings/gear",         "upgrades_panel/toggle", "trolley_ladder/toggle",
                                    "gameplay/ability_dock", "gameplay/lever_gauge",  "gameplay/dilemma_rank_callout"};
const uint32_t kFixedCount = sizeof kFixedBlocks / sizeof kFixedBlocks[0];

uint32_t fixed_rects(qv_ui_context* ui, qv_layout_rect out[kFixedCount]) {
  uint32_t n = 0;
  for (const char* id : kFixedBlocks)
    if (last_rect(ui, id, &out[n])) ++n;
  return n;
}

// The place nearest to `want` that meets none of the fixed blocks.
qv_layout_rect keep_clear(qv_ui_context* ui, qv_layout_rect want, float margin, const Layout& L) {
  qv_layout_rect fixed[kFixedCount];
  uint32_t n = fixed_rects(ui, fixed);
  return kit::keep_clear(want, margin, L.w, L.h, fixed, n);
}

// The band between the HUD's left blocks and its right column at the top.
void top_band(qv_ui_context* ui, const Layout& L, float* left, float* right, float* bottom) {
  *left = 0;
  *right = L.w;
  *bottom = 0;
  const char* lefts[] = {"hud/money_stack", "hud/population", "hud/coin_top"};
  const char* rights[] = {"settings/gear", "upgrades_panel/toggle", "trolley_ladder/toggle"};
  qv_layout_rect r;
  for (const char* id : lefts)
    if (qv_ui_element_rect(ui, qv_ui_id(id), &r) && r.width > 0) {
      *left = fmaxf(*left, r.x + r.width);
      *bottom = fmaxf(*bottom, r.y + r.height);
    }
  for (const char* id : rights)
    if (qv_ui_element_rect(ui, qv_ui_id(id), &r) && r.width > 0) {
      *right = fminf(*right, r.x);
      *bottom = fmaxf(*bottom, r.y + r.height);
    }
}

// A sticker button with a label; true when clicked (and interactive).
bool sticker_button(qv_ui_context* ui, const char* base, const char* sticker_id, const char* button_id,
                    const char* caption, float label_ratio, const qv_ui_style& place, bool lit, bool interactive,
                    HudIcon icon) {
  qv_ui_open(ui, nullptr, qv_ui_id(base), &place, nullptr, false, nullptr);
  float w = place.sizing.width.min, h = place.sizing.height.min;
  qv_ui_style card = sticker(w, h, lit ? kGold : kPaper);
  qv_ui_style button = card;
  button.border = {};
  button.padding = {};
  button.sizing = {qv_layout_grow(), qv_layout_grow()};
  button.background = kNone;
  button.use_variants = false;
  button.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  button.gap = 4;
  follow_button(ui, &card, qv_ui_id(button_id));
  qv_ui_open(ui, nullptr, qv_ui_id(sticker_id), &card, nullptr, false, nullptr);
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(button_id), &button, nullptr, true, nullptr);
  hud_icon(ui, 0, icon, 0.62f * h);
  float room = w - 0.62f * h - 4 - 12 - 6;
  qv_ui_text_style t = text(fit_size(ui, caption, FONT_BOLD, fmaxf(11.0f, label_ratio * w / 1.2f * 0.8f), room), kInk);
  label(ui, caption, t);
  bool clicked = qv_ui_close(ui);
  qv_ui_close(ui);
  qv_ui_close(ui);
  return clicked && interactive;
}

void money_block(qv_ui_context* ui, const HudView* v, const Layout& L) {
  // When the coin sticker is shown elsewhere, this block leaves out its own card and starts below
  // that sticker. At a sticker width of 150 the top moves from 8 to 79.75.
  qv_ui_style s = floating(12, 8 + (v->coin_top_shown ? 0.425f * L.sticker + 8 : 0), 0, 0, 10);
  s.align_x = QV_LAYOUT_ALIGN_START;
  s.gap = 4;
  qv_ui_open(ui, nullptr, qv_ui_id("hud/money_stack"), &s, nullptr, false, nullptr);
  if (!v->coin_top_shown) {
    qv_ui_style card = sticker(L.sticker, 0.425f * L.sticker);
    card.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    card.use_variants = false;
    qv_ui_open(ui, nullptr, 0, &card, nullptr, false, nullptr);
    hud_icon(ui, qv_ui_id("hud/money_stack/icon"), HUD_ICON_COIN, 0.26f * L.sticker);
    label(ui, format_display_number(v->money), text(0.15f * L.sticker, kInk, FONT_MONO));
    qv_ui_close(ui);
  }
  if (v->hint_timer > 0) {
    // Number 1 selects the tram text, and any other number falls through to the gates text.
    int32_t row = v->hint_number == 1 ? L10N_KEY_HUD_HINT_NEXT_TRAM_SOON : L10N_KEY_HUD_HINT_GATES_AFTER_STOP;
    qv_ui_style hint = sticker(0, 0);
    // As wide as the money and population stickers together with the gap of 8 between them; the
    // height follows the wrapped text.
    hint.sizing = {qv_layout_fixed(2 * L.sticker + 8), qv_layout_fit()};
    hint.use_variants = false;
    qv_ui_open(ui, nullptr, 0, &hint, nullptr, false, nullptr);
    qv_ui_text_style t = text(14, kInk, FONT_BODY);
    t.wrap = QV_LAYOUT_WRAP_WORDS;
    label(ui, l10n_text(row), t);
    qv_ui_close(ui);
  }
  qv_ui_close(ui);
}

// Beside the money sticker (the hint goes below both).
void population_block(qv_ui_context* ui, const HudView* v, const Layout& L) {
  qv_ui_style s = floating(12 + L.sticker + 8, 8, L.sticker, 0.425f * L.sticker, 10);
  qv_ui_open(ui, nullptr, qv_ui_id("hud/population"), &s, nullptr, false, nullptr);
  qv_ui_style card = sticker(L.sticker, 0.425f * L.sticker);
  card.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  card.use_variants = false;
  card.gap = 8;
  qv_ui_open(ui, nullptr, 0, &card, nullptr, false, nullptr);
  hud_icon(ui, qv_ui_id("gameplay/population/icon"), HUD_ICON_POPULATION, 0.26f * L.sticker);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/population/value"), nullptr, nullptr, false, nullptr);
  // The figures shrink to the room beside the icon ("1000/1000" too).
  const char* count = fmt(ui, "%d/%d", v->population, v->population_cap);
  float room = L.sticker - 0.26f * L.sticker - 8 - 12 - 6;
  label(ui, count, text(fit_size(ui, count, FONT_MONO, 0.13f * L.sticker, room), kInk, FONT_MONO));
  qv_ui_close(ui);
  qv_ui_close(ui);
  qv_ui_close(ui);
}

// Builds one round ability button with its cooldown overlay and tooltip. The result is written to
// *clicked on every call, and it is true only when the ability is ready. The phase shifts the idle
// pulse, so two ready buttons do not swell in step.
void ability_button(qv_ui_context* ui, const char* name, HudIcon icon, const HudAbility* a, const char* tooltip,
                    float size, const HudFrame* f, float phase, bool portrait, bool* clicked) {
  char id[64];
  // Every id is formatted into the same buffer, so keep the returned number and not the text,
  // which the next call overwrites.
  auto make = [&](const char* part) {
    snprintf(id, sizeof id, "gameplay/ability/%s/%s", name, part);
    return qv_ui_id(id);
  };
  uint32_t button_id = make("button");
  qv_ui_style b = sticker(size, size, a->ready ? kGold : kPaper);
  b.radius = size / 2;
  // The state variants carry their own shape, so they need the round radius as well. Their scale
  // and offset are neutralised because the tween below does the moving.
  for (auto& var : b.variants) {
    var.radius = size / 2;
    var.scale = 1;
    var.offset_y = 0;
  }
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), button_id, &b, nullptr, true, nullptr);
  // Taken right after the button opens and before its children do, because the tooltip test
  // further down still needs the button's own state.
  const qv_ui_interaction* in = qv_ui_last_interaction(ui);
  float scale = 1.0f;
  // A ready button shrinks to 0.94 when held and grows to 1.07 when hovered; otherwise it swells
  // between 0.975 and 1.025 about every 2.1 s. One that is not ready stays still.
  if (a->ready) scale = in->held ? 0.94f : in->hovered ? 1.07f : 1 + 0.025f * sinf(3 * f->time + phase);
  qv_ui_tween t = qv_ui_tween_identity();
  t.v[QV_UI_TW_SCALE_X] = t.v[QV_UI_TW_SCALE_Y] = scale;
  qv_ui_animate_set(ui, button_id, &t);
  qv_ui_style shell = box(size * 0.72f, size * 0.72f, kNone);
  shell.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  qv_ui_open(ui, nullptr, make("shell"), &shell, nullptr, false, nullptr);
  hud_icon(ui, make("state"), icon, size * 0.66f);
  qv_ui_close(ui);
  if (!a->ready) {
    // The radial ring: a band whose height follows the remaining fraction.
    qv_ui_style ring = box(size, size * a->fraction, a->cooling ? kCooldown : qv_layout_color{1, 0.73f, 0.25f, 0.5f});
    ring.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
    // Anchored bottom to bottom, so the band sinks towards the lower edge as the fraction falls.
    ring.floating.element_point = QV_LAYOUT_ATTACH_CENTER_BOTTOM;
    ring.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_BOTTOM;
    // The band lies over the button, so the pointer has to pass through it for hover and the
    // tooltip to keep working.
    ring.floating.pointer_mode = QV_LAYOUT_POINTER_PASSTHROUGH;
    ring.radius = size * 0.2f;
    ring.floating.z_index = 21;
    kit::rect(ui, make("radial_ring"), ring);
    // The seconds on a paper badge at the button's lower right, clear of
    // the icon.
    float badge = size * 0.42f;
    qv_ui_style time = box(badge, badge, kPaper);
    time.radius = badge / 2;
    time.border = {kInk, 2, 2, 2, 2, 0};
    time.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
    time.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
    time.floating.parent_point = QV_LAYOUT_ATTACH_RIGHT_BOTTOM;
    time.floating.offset = {-badge * 0.15f, -badge * 0.15f};
    time.floating.pointer_mode = QV_LAYOUT_POINTER_PASSTHROUGH;
    time.floating.z_index = 22;
    qv_ui_open(ui, nullptr, make("time"), &time, nullptr, false, nullptr);
    const char* secs = fmt(ui, "%d", hud_whole_seconds(a->remaining));
    label(ui, secs, text(fit_size(ui, secs, FONT_MONO, badge * 0.62f, badge - 6), kInk, FONT_MONO));
    qv_ui_close(ui);
  }
  // Only hover counts here, so the tooltip can be read during the cooldown too.
  if (in->hovered) {
    qv_ui_style tip = sticker(0, 0);
    tip.use_variants = false;
    tip.sizing = {qv_layout_fit(), qv_layout_fit()};
    tip.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
    // Above the button in the portrait row, beside it in the landscape column.
    tip.floating.element_point = portrait ? QV_LAYOUT_ATTACH_LEFT_BOTTOM : QV_LAYOUT_ATTACH_LEFT_CENTER;
    tip.floating.parent_point = portrait ? QV_LAYOUT_ATTACH_LEFT_TOP : QV_LAYOUT_ATTACH_RIGHT_CENTER;
    tip.floating.offset = portrait ? qv_layout_vec2{0, -6} : qv_layout_vec2{8, 0};
    tip.floating.z_index = 60;
    tip.floating.pointer_mode = QV_LAYOUT_POINTER_PASSTHROUGH;
    tip.padding = {10, 10, 6, 6};
    qv_ui_open(ui, nullptr, make("tooltip"), &tip, nullptr, false, nullptr);
    qv_ui_text_style ts = text(14, kInk, FONT_BODY);
    ts.align = QV_LAYOUT_ALIGN_START;
    label(ui, tooltip, ts);
    qv_ui_close(ui);
  }
  *clicked = qv_ui_close(ui) && a->ready;
}

void ability_dock(qv_ui_context* ui, const HudView* v, const HudFrame* f, const Layout& L, HudActions* out) {
  if (!v->golden.owned && !v->snacks.owned) return;
  float size = L.portrait ? 0.15f * L.w : 0.075f * L.h + 20;
  qv_ui_style dock = L.portrait ? floating(0, 0, 0, 0, 20) : floating(16, 0, 0, 0, 20);
  dock.gap = 14;
  if (L.portrait) {
    // A row in the bottom-left corner, beside the lever gauge and below
    // the lever's prompt.
    dock.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    dock.floating.element_point = QV_LAYOUT_ATTACH_LEFT_BOTTOM;
    dock.floating.parent_point = QV_LAYOUT_ATTACH_LEFT_BOTTOM;
    dock.floating.offset = {12, -14};
  } else {
    // A column at the left edge, centred a little below the middle.
    dock.direction = QV_LAYOUT_TOP_TO_BOTTOM;
    dock.floating.element_point = QV_LAYOUT_ATTACH_LEFT_CENTER;
    dock.floating.parent_point = QV_LAYOUT_ATTACH_LEFT_CENTER;
    dock.floating.offset = {16, 0.08f * L.h};
  }
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/ability_dock"), &dock, nullptr, false, nullptr);
  bool clicked = false;
  if (v->snacks.owned) {
    const float* n = v->snacks.numbers;
    const char* tip;
    if (v->snacks_kind == SNACKS_MODE_SODA) {
      l10n_arg args[5] = {l10n_arg_number(n[0]), l10n_arg_number(n[1]), l10n_arg_number(n[2]), seconds_arg(n[3]),
                          seconds_arg(n[4])};
      tip = l10n_format(L10N_KEY_ABILITY_SNACKS_SODA_TOOLTIP, -1, args, 5);
    } else {
      l10n_arg radius = l10n_arg_number(n[0]);
      l10n_arg args[3] = {l10n_arg_text(l10n_format(L10N_KEY_UPGRADES_PREVIEW_METERS, -1, &radius, 1)),
                          seconds_arg(n[1]), seconds_arg(n[2])};
      tip = l10n_format(L10N_KEY_ABILITY_SNACKS_CHIPS_TOOLTIP, -1, args, 3);
    }
    ability_button(ui, "snacks", HUD_ICON_SNACKS, &v->snacks, tip, size, f, 0.0f, L.portrait, &clicked);
    out->snacks = clicked && f->interactive;
  }
  if (v->golden.owned) {
    const float* n = v->golden.numbers;
    l10n_arg args[3] = {l10n_arg_number(n[0]), seconds_arg(n[1]), seconds_arg(n[2])};
    const char* tip = l10n_format(L10N_KEY_ABILITY_GOLDEN_TOOLTIP, -1, args, 3);
    ability_button(ui, "golden", HUD_ICON_GOLDEN, &v->golden, tip, size, f, 1.7f, L.portrait, &clicked);
    out->golden = clicked && f->interactive;
  }
  qv_ui_close(ui);
}

// True when the sign was pressed (the lever is to be pulled).
bool lever_prompt(qv_ui_context* ui, const HudView* v, const HudFrame* f, const Layout& L) {
  if (!v->lever_prompt) return false;
  float pw = clampf(0.24f * L.w, 208, 360), ph = 2.05f * (0.032f * L.h);
  float cx = v->lever_x >= 0 ? v->lever_x : 0.5f * L.w;
  float by = v->lever_y >= 0 ? v->lever_y : 0.78f * L.h;
  float margin = 0.02f * L.shorter;
  float x = clampf(cx - pw / 2, margin, L.w - margin - pw);
  float strut = 18;
  float y = clampf(by - ph - strut, margin, L.h - margin - ph - strut);
  // Where the sign above the lever would hide the rails (tall windows, where
  // the loop comes close to the stop), it stands beside the lever instead,
  // below the rails, its post at its inner end down to the lever's foot.
  int side = 0;  // -1: left of the lever, 1: right of it
  if (v->track_front_y >= 0 && y < v->track_front_y && v->lever_x >= 0) {
    const float gap = 16;
    side = cx - gap - pw >= margin ? -1 : 1;
    x = side < 0 ? cx - gap - pw : cx + gap;
    y = v->track_front_y + 4;
    strut = clampf(by + 24 - (y + ph), 18, 2 * ph);
  }
  // Clear of the gauge, the dock and the stickers, as near the lever as that allows.
  qv_layout_rect place = keep_clear(ui, {x, y, pw, ph + strut}, margin, L);
  x = place.x;
  y = place.y;
  qv_ui_style s = floating(x, y, pw, ph + strut, 30);
  uint32_t root = qv_ui_id("gameplay/lever_prompt");
  // The sign stands over the lever and acts as the lever: a press on it
  // pulls it, as a press on the lever itself does.
  qv_ui_open(ui, nullptr, root, &s, nullptr, true, nullptr);
  g_prompt_hovered = qv_ui_last_interaction(ui)->hovered;
  bool pulled = qv_ui_last_interaction(ui)->clicked;
  uint32_t shake_id = qv_ui_id("gameplay/lever_prompt/shake");
  qv_ui_style shake = box(pw, ph + strut, kNone);
  shake.direction = QV_LAYOUT_TOP_TO_BOTTOM;
  if (side) shake.align_x = side < 0 ? QV_LAYOUT_ALIGN_END : QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, shake_id, &shake, nullptr, false, nullptr);
  qv_ui_tween t = qv_ui_tween_identity();
  t.v[QV_UI_TW_OFFSET_X] = hud_prompt_shake(f->time, g_prompt_hovered);
  qv_ui_animate_set(ui, shake_id, &t);
  qv_ui_style plate = sticker(pw, ph, kGold);
  plate.use_variants = false;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/lever_prompt/plate"), &plate, nullptr, false, nullptr);
  const char* pull = l10n_text(L10N_KEY_HUD_HINT_PULL_LEVER);
  label(ui, pull, text(fit_size(ui, pull, FONT_BOLD, 0.42f * ph, pw - 24)));
  qv_ui_close(ui);
  kit::rect(ui, qv_ui_id("gameplay/lever_prompt/strut"), box(6, strut, kInk));
  qv_ui_close(ui);
  qv_ui_close(ui);
  return pulled && f->interactive;
}

void lever_gauge(qv_ui_context* ui, const HudView* v, const HudFrame* f, const Layout& L) {
  float gw = L.portrait ? 0.4f * L.w : 190, gh = 70;
  qv_ui_style s = floating(0, 0, gw, gh, 12);
  s.floating.element_point = QV_LAYOUT_ATTACH_RIGHT_BOTTOM;
  s.floating.parent_point = QV_LAYOUT_ATTACH_RIGHT_BOTTOM;
  s.floating.offset = {-14, -14};
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/lever_gauge"), &s, nullptr, false, nullptr);
  qv_ui_style card = sticker(gw, gh);
  card.use_variants = false;
  qv_ui_open(ui, nullptr, 0, &card, nullptr, false, nullptr);
  qv_ui_style row = box(0, 16, kNone);
  row.sizing.width = qv_layout_grow();
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.gap = 3;
  qv_ui_open(ui, nullptr, 0, &row, nullptr, false, nullptr);
  const int ticks = 10;
  for (int i = 0; i < ticks; ++i) {
    // A tick lights once the charge reaches its midpoint: a charge of 0.25 gives 2.5 and lights
    // three ticks, while 0.24 lights two.
    bool lit = v->lever_charge * ticks >= (float)i + 0.5f;
    qv_ui_style tick = box(0, 16, lit ? kRed : kPaperDark);
    tick.radius = 3;
    kit::rect(ui, qv_ui_id_indexed("gameplay/lever_gauge/tick", (uint32_t)i), tick);
  }
  qv_ui_close(ui);
  qv_ui_style line = row;
  line.sizing.height = qv_layout_fit();
  line.align_x = QV_LAYOUT_ALIGN_CENTER;
  line.gap = 16;
  qv_ui_open(ui, nullptr, 0, &line, nullptr, false, nullptr);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/lever_gauge/pct"), nullptr, nullptr, false, nullptr);
  // The charge is not clamped here, so 1.2 reads as 120% while the row of ticks simply stays fully
  // lit.
  label(ui, fmt(ui, "%d%%", (int)lroundf(v->lever_charge * 100.0f)), text(18, kInk, FONT_MONO));
  qv_ui_close(ui);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/lever_gauge/speed"), nullptr, nullptr, false, nullptr);
  label(ui, fmt(ui, "%.1f\xC3\x97", (double)v->lever_speed), text(18, kInk, FONT_MONO));
  qv_ui_close(ui);
  qv_ui_close(ui);
  qv_ui_close(ui);
  if (v->lever_charge > 1.0f) {
    // Overcharge: five flames flicker along the gauge's top, alternating sides.
    for (int i = 0; i < 5; ++i) {
      // The phase step is a fifth of a full turn, which spreads the five flames evenly over the
      // cycle. Their size swings between 16 and 26.
      float k = 0.5f + 0.5f * sinf(2.6f * f->time + (float)i * 1.2566371f);
      float side = (i % 2 == 0) ? -1.0f : 1.0f;
      float fs = 16 + 10 * k;
      qv_ui_style flame = box(fs, fs, kNone);
      flame.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
      flame.floating.element_point = QV_LAYOUT_ATTACH_CENTER_BOTTOM;
      flame.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_TOP;
      // The integer division i / 2 puts flames on the two sides in pairs: the offsets are -18, 18,
      // -38, 38 and -58.
      flame.floating.offset = {side * (18.0f + 20.0f * (float)(i / 2)), 4};
      flame.floating.pointer_mode = QV_LAYOUT_POINTER_PASSTHROUGH;
      flame.floating.z_index = 13;
      qv_ui_open(ui, nullptr, qv_ui_id_indexed("gameplay/lever_gauge/flame", (uint32_t)i), &flame, nullptr, false,
                 nullptr);
      hud_icon(ui, 0, HUD_ICON_FLAME, fs);
      qv_ui_close(ui);
    }
  }
  qv_ui_close(ui);
}

void boss_bar(qv_ui_context* ui, const HudView* v, const HudFrame* f, const Layout& L) {
  if (!v->boss_present || v->boss_hp_max <= 0) {
    g_boss_display = 1.0f;
    return;
  }
  float target = clampf((float)v->boss_hp / (float)v->boss_hp_max, 0, 1);
  g_boss_display += (target - g_boss_display) * (1.0f - expf(-8.0f * f->dt));
  float bw = 0.22f * L.w < 180 ? 180 : 0.22f * L.w, bh = 34;
  float margin = 0.02f * L.shorter;
  float cx = v->boss_x >= 0 ? v->boss_x : L.w / 2, cy = v->boss_y >= 0 ? v->boss_y : 0.2f * L.h;
  // Above the boss, with its badge at the left, clear of the HUD's stickers,
  // dock and gauge.
  float badge_w = bh + 2;
  qv_layout_rect place = keep_clear(ui, {cx - bw / 2 - badge_w, cy - bh, bw + badge_w, bh}, margin, L);
  float x = place.x + badge_w, y = place.y;
  qv_ui_style s = floating(x, y, bw, bh, 14);
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/boss_bar"), &s, nullptr, false, nullptr);
  qv_ui_style frame = sticker(bw, bh, kInk);
  frame.use_variants = false;
  frame.padding = {4, 4, 4, 4};
  frame.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  frame.align_x = QV_LAYOUT_ALIGN_START;
  frame.gap = 0;
  qv_ui_open(ui, nullptr, 0, &frame, nullptr, false, nullptr);
  qv_ui_style badge = box(bh + 6, bh + 6, kNone);
  badge.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
  badge.floating.element_point = QV_LAYOUT_ATTACH_RIGHT_CENTER;
  badge.floating.parent_point = QV_LAYOUT_ATTACH_LEFT_CENTER;
  badge.floating.offset = {4, 0};
  badge.floating.z_index = 17;
  qv_ui_open(ui, nullptr, 0, &badge, nullptr, false, nullptr);
  hud_icon(ui, 0, HUD_ICON_BOSS, bh + 6);
  qv_ui_close(ui);
  qv_ui_style fill = box((bw - 14) * g_boss_display, bh - 14, kRed);
  fill.radius = 5;
  kit::rect(ui, 0, fill);
  for (int i = 1; i < 4; ++i) {
    qv_ui_style tick = box(2, bh - 14, kInk);
    tick.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
    tick.floating.offset = {(bw - 8) * (float)i / 4.0f, 4};
    tick.floating.z_index = 15;
    kit::rect(ui, qv_ui_id_indexed("gameplay/boss_bar/tick", (uint32_t)i), tick);
  }
  qv_ui_style value = box(0, 0, kNone);
  value.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
  value.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  value.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  value.sizing = {qv_layout_fit(), qv_layout_fit()};
  value.floating.z_index = 16;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/boss_bar/value"), &value, nullptr, false, nullptr);
  l10n_arg args[2] = {l10n_arg_int(v->boss_hp), l10n_arg_int(v->boss_hp_max)};
  label(ui, l10n_format(L10N_KEY_GAMEPLAY_BOSS_HEALTH, -1, args, 2), text(15, kPaper, FONT_MONO));
  qv_ui_close(ui);
  qv_ui_close(ui);
  qv_ui_close(ui);
}

bool rank_callout(qv_ui_context* ui, const HudView* v, const Layout& L) {
  if (v->rank <= 0) return false;
  // Unprojected in landscape: the top centre, clear of the money and
  // population stickers.
  float x = L.w / 2;
  if (v->rank_x >= 0) {
    x = v->rank_x;
  } else if (!L.portrait) {
    // Between the money and population stickers and the right column.
    float left, right, bottom;
    top_band(ui, L, &left, &right, &bottom);
    qv_layout_rect last;
    float half = qv_ui_element_rect(ui, qv_ui_id("gameplay/dilemma_rank_callout"), &last) ? last.width / 2 : 100;
    x = clampf(L.w / 2, left + 8 + half, right - 8 - half);
  }
  // Unprojected: top centre, or below the stickers in portrait.
  float y = v->rank_y >= 0 ? v->rank_y : L.portrait ? 8 + 3 * (0.432f * L.sticker + 8) + 4 : 10;
  qv_ui_style s = floating(x, y, 0, 0, 16);
  s.floating.element_point = QV_LAYOUT_ATTACH_CENTER_TOP;
  s.floating.parent_point = QV_LAYOUT_ATTACH_LEFT_TOP;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/dilemma_rank_callout"), &s, nullptr, false, nullptr);
  qv_ui_style card = sticker(0, 0);
  card.sizing = {qv_layout_fit(), qv_layout_fit()};
  card.padding = {10, 10, 5, 5};
  uint32_t hover_id = qv_ui_id("gameplay/dilemma_rank_callout/hover");
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), hover_id, &card, nullptr, true, nullptr);
  bool hovered = qv_ui_last_interaction(ui)->hovered;
  const char* line;
  if (v->rank_maxed) {
    l10n_arg a = l10n_arg_int(v->rank);
    line = l10n_format(L10N_KEY_GAMEPLAY_RANK_MAXED, -1, &a, 1);
  } else if (v->rank_goal > 0) {
    int32_t p = v->rank_progress < 0 ? 0 : v->rank_progress > v->rank_goal ? v->rank_goal : v->rank_progress;
    l10n_arg a[3] = {l10n_arg_int(v->rank), l10n_arg_int(p), l10n_arg_int(v->rank_goal)};
    line = l10n_format(L10N_KEY_GAMEPLAY_RANK_PROGRESS, -1, a, 3);
  } else {
    l10n_arg a = l10n_arg_int(v->rank);
    line = l10n_format(L10N_KEY_GAMEPLAY_RANK_ONLY, -1, &a, 1);
  }
  qv_ui_style compact = box(0, 0, kNone);
  compact.sizing = {qv_layout_fit(), qv_layout_fit()};
  compact.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  compact.gap = 6;
  qv_ui_open(ui, nullptr, qv_ui_id("gameplay/dilemma_rank_callout/compact"), &compact, nullptr, false, nullptr);
  hud_icon(ui, 0, HUD_ICON_RANK, 22);
  label(ui, line, text(15));
  qv_ui_close(ui);
  if (v->choice_waiting) {
    // A choice waits for its pick: the call-out opens it.
    qv_ui_style wait = box(0, 0, kRed);
    wait.sizing = {qv_layout_fit(), qv_layout_fit()};
    wait.radius = 8;
    wait.padding = {8, 8, 2, 2};
    qv_ui_open(ui, nullptr, qv_ui_id("gameplay/dilemma_rank_callout/waiting"), &wait, nullptr, false, nullptr);
    label(ui, l10n_text(L10N_KEY_GAMEPLAY_CHOICE_PENDING), text(12, kPaper));
    qv_ui_close(ui);
  }
  if (hovered) {
    qv_ui_open(ui, nullptr, qv_ui_id("gameplay/dilemma_rank_callout/details"), nullptr, nullptr, false, nullptr);
    label(ui, l10n_text(L10N_KEY_GAMEPLAY_DILEMMAS), text(13, kInk, FONT_BODY));
    float frac = v->rank_goal > 0 ? clampf((float)v->rank_progress / (float)v->rank_goal, 0, 1) : 1;
    qv_ui_style track = box(160, 8, kPaperDark);
    track.radius = 4;
    track.align_x = QV_LAYOUT_ALIGN_START;
    qv_ui_open(ui, nullptr, qv_ui_id("gameplay/dilemma_rank_callout/track"), &track, nullptr, false, nullptr);
    qv_ui_style bar = box(160 * frac, 8, kGreen);
    bar.radius = 4;
    kit::rect(ui, qv_ui_id("gameplay/dilemma_rank_callout/bar"), bar);
    qv_ui_close(ui);
    qv_ui_close(ui);
  }
  bool clicked = qv_ui_close(ui);
  qv_ui_close(ui);
  return clicked;
}

void boss_victory(qv_ui_context* ui, const HudView* v, const HudFrame* f, const Layout& L) {
  if (!v->boss_transition) return;
  float fade = clampf(v->boss_transition_time / 0.12f, 0, 1);
  float bw = clampf(0.72f * L.w, 330, 680);
  // Between the HUD's top blocks when there is room, else below them.
  float left, right, bottom;
  top_band(ui, L, &left, &right, &bottom);
  float x, rest = 0.12f * L.h;
  if (right - left - 16 >= 330) {
    bw = fminf(bw, right - left - 16);
    x = (left + right - bw) / 2;
  } else {
    bw = fminf(bw, L.w - 24);
    x = (L.w - bw) / 2;
    qv_layout_rect callout;
    if (qv_ui_element_rect(ui, qv_ui_id("gameplay/dilemma_rank_callout"), &callout) && callout.width > 0)
      bottom = fmaxf(bottom, callout.y + callout.height);
    rest = fmaxf(rest, bottom + 8);
  }
  float top = rest - 44.0f * (1.0f - fade);
  qv_ui_style s = floating(x, top, bw, 0, 40);
  uint32_t id = qv_ui_id("gameplay/boss_transition");
  qv_ui_open(ui, nullptr, id, &s, nullptr, false, nullptr);
  float pulse = 0.5f + 0.5f * sinf(7.0f * f->time);
  qv_ui_style card = sticker(bw, 0, qv_layout_color{0.96f, 0.90f - 0.08f * pulse, 0.70f, 1});
  card.sizing.height = qv_layout_fit();
  card.use_variants = false;
  card.padding = {14, 14, 10, 10};
  qv_ui_open(ui, nullptr, 0, &card, nullptr, false, nullptr);
  const char* people = l10n_text(L10N_KEY_GAMEPLAY_BOSS_VICTORY_PEOPLE);
  const char* rewards = l10n_text(L10N_KEY_GAMEPLAY_BOSS_VICTORY_REWARDS);
  label(ui, people, text(fit_size(ui, people, FONT_BOLD, 22, bw - 34), kRed));
  label(ui, rewards, text(fit_size(ui, rewards, FONT_BODY, 15, bw - 34), kInk, FONT_BODY));
  qv_ui_close(ui);
  qv_ui_close(ui);
  qv_ui_tween t = qv_ui_tween_identity();
  t.v[QV_UI_TW_OPACITY] = fade;
  qv_ui_animate_set(ui, id, &t);
}

}  // namespace

// The share of the width is clamped by orientation. A portrait layout 400 wide gives 96, and
// landscape reaches its cap of 150 at 640 wide.
float hud_sticker_width(float w, float h) {
  return w < h ? clampf(0.24f * w, 96, 150) : clampf(0.234375f * w, 120, 150);
}

// Rounds up, so the count shows 1 until the time has nearly run out. The small subtraction absorbs
// float error: 3.00001 shows 3 and not 4.
int32_t hud_whole_seconds(float seconds) { return seconds <= 0 ? 0 : (int32_t)ceilf(seconds - 1e-4f); }

float hud_prompt_shake(float time, bool hovered) {
  if (hovered) return 0.0f;
  float t = fmodf(time, 2.8f);
  // fmodf keeps the sign of its first argument, so a negative time is moved into the cycle here.
  if (t < 0) t += 2.8f;
  // Two bursts of 0.16 s in every 2.8 s, the second from 0.28 s. Each is one whole sine swing that
  // peaks at 5 units after 0.04 s and ends at zero, so the plate does not jump when it stops.
  if (t < 0.16f) return 5.0f * sinf(39.2699f * t);
  if (t > 0.28f && t < 0.44f) return 5.0f * sinf(39.2699f * (t - 0.28f));
  return 0.0f;
}

// This is the eased fraction that is drawn, which can lag behind the boss's real health.
float hud_boss_display_fraction(void) { return g_boss_display; }

// Zero means no atlas, and icons are then drawn as coloured discs.
void hud_set_icon_atlas(uint32_t atlas) { g_icon_atlas = atlas; }

void hud_flying_coin(qv_ui_context* ui, uint32_t id, const CoinFlight* c, int16_t z) {
  qv_ui_style cs = floating(c->x - c->size / 2, c->y - c->size / 2, c->size, c->size, z);
  qv_ui_open(ui, nullptr, id, &cs, nullptr, false, nullptr);
  hud_icon(ui, 0, HUD_ICON_COIN, c->size);
  qv_ui_close(ui);
  qv_ui_tween t = qv_ui_tween_identity();
  t.v[QV_UI_TW_ROTATION] = c->rotation;
  t.v[QV_UI_TW_OPACITY] = c->alpha;
  qv_ui_animate_set(ui, id, &t);
}

// Looks the icon up by the hash of its name. With no atlas, or no region of that name, it draws a
// disc of the same size and returns false, so the layout is the same either way.
bool hud_icon(qv_ui_context* ui, uint32_t id, HudIcon icon, float size) {
  qv_ui_style s = box(size, size, kNone);
  const qv_atlas* atlas = g_icon_atlas ? qv_atlas_get(g_icon_atlas) : nullptr;
  uint32_t region = atlas ? qv_atlas_find_region(atlas, qv_hash64_str(kIconNames[icon])) : QV_ATLAS_NO_REGION;
  if (region != QV_ATLAS_NO_REGION) {
    qv_ui_image_desc img{};
    img.sprite = g_icon_atlas;
    img.region = region;
    qv_ui_image(ui, id, &s, &img);
    return true;
  }
  // The stand-in: a disc in the icon's main colour.
  static const qv_layout_color kColors[HUD_ICON_COUNT] = {kGold, kGrey, kGrey, kGreen, kRed,
                                                          kGold, kRed,  kGold, kPaperDark, kGold};
  // This table is indexed by HudIcon as well, so a new icon needs an entry both here and in
  // kIconNames.
  s.background = kColors[icon];
  s.radius = size / 2;
  s.border = {kInk, 2, 2, 2, 2, 0};
  kit::rect(ui, id, s);
  return false;
}

// Clears only what carries over between frames; the icon atlas stays set.
void hud_reset(void) {
  g_boss_display = 1.0f;
  g_prompt_hovered = false;
}

HudActions hud_build(qv_ui_context* ui, const HudView* v, const HudFrame* f) {
  HudActions out = {};
  qv_layout_dims size = qv_ui_layout_size(ui);
  if (size.width <= 0 || size.height <= 0) size = {1280, 720};
  Layout L = {size.width, size.height, hud_sticker_width(size.width, size.height),
              fminf(size.width, size.height), size.width < size.height};
  qv_ui_style root = floating(0, 0, L.w, L.h, 0);
  qv_ui_open(ui, nullptr, qv_ui_id("sticker_hud"), &root, nullptr, false, nullptr);

  money_block(ui, v, L);
  population_block(ui, v, L);

  // The stickers down the right edge: settings, upgrades, tram.
  float sw = 1.2f * L.sticker, sh = 0.36f * L.sticker, x = L.w - 12 - sw, y = 8;
  // A toggle whose modal is open sits above that modal's sheet (z 300) and act while no other
  // modal than their own covers the HUD.
  bool all = f->interactive && v->full_play;
  bool any_modal = v->settings_open || v->upgrades_open || v->ladder_open;
  bool gear_live = f->toggles && (f->interactive || v->settings_open);
  bool upgrades_live = f->toggles && v->can_upgrades && (f->interactive || (v->upgrades_open && !v->settings_open));
  bool ladder_live = f->toggles && v->full_play && (f->interactive || (v->ladder_open && !v->settings_open));
  (void)any_modal;
  if (sticker_button(ui, "settings/gear", "settings/gear/sticker", "settings/gear/button",
                     l10n_text(L10N_KEY_HUD_SETTINGS), 0.13f, floating(x, y, sw, sh, v->settings_open ? 300 : 10), v->settings_open,
                     gear_live, HUD_ICON_GEAR))
    out.toggle_settings = true;
  y += sh + 8;
  if (sticker_button(ui, "upgrades_panel/toggle", "upgrades_panel/toggle/sticker", "upgrades_panel/toggle/button",
                     l10n_text(L10N_KEY_HUD_UPGRADES), 0.135f, floating(x, y, sw, sh, v->upgrades_open ? 300 : 10), v->upgrades_open,
                     upgrades_live, HUD_ICON_UPGRADES))
    out.toggle_upgrades = true;
  y += sh + 8;
  if (v->ladder_available &&
      sticker_button(ui, "trolley_ladder/toggle", "trolley_ladder/toggle/sticker",
                     "trolley_ladder_modal/toggle/button", l10n_text(L10N_KEY_HUD_TROLLEY), 0.135f,
                     floating(x, y, sw, sh, v->ladder_open ? 300 : 10), v->ladder_open, ladder_live, HUD_ICON_TRAM))
    out.toggle_ladder = true;

  HudFrame dock_frame = *f;
  dock_frame.interactive = all;
  ability_dock(ui, v, &dock_frame, L, &out);
  lever_gauge(ui, v, f, L);
  if (lever_prompt(ui, v, f, L)) out.pull_lever = true;
  boss_bar(ui, v, f, L);
  if (rank_callout(ui, v, L) && f->interactive) out.open_journal = true;
  boss_victory(ui, v, f, L);
  qv_ui_close(ui);
  return out;
}
