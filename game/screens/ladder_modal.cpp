/*
 * Draws the tram ladder modal in one call per frame and carries out the purchase made in it.
 * ladder_stats() turns the track's level into the values shown, the sheet is built from them, and
 * clicks are gathered on the way and acted on once the sheet is closed. The caller gets true when
 * the modal should go and does the closing itself. The refusal flash is the state kept here
 * between frames, so ladder_modal_forget() has to run when the modal is left.
 */
#include "game/screens/ladder_modal.h"

#include <string.h>

#include "game/audio/game_audio.h"
#include "game/diorama/diorama.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/screens/ui_kit.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"

using namespace kit;

namespace {

// Seconds left of the refusal flash: set to kDeniedFlash by a refused purchase, counted down at
// the start of each build, and drawn while above zero.
float g_denied;
const float kDeniedFlash = 0.6f;


// Three arguments are always prepared, but at the maximum level just two are passed, because that
// wording has no next value. pct selects both the one-decimal number format and the matching
// wording, so the two stay in step.
void stat_row(qv_ui_context* ui, int32_t name_row, double value, double next, bool maxed, bool pct) {
  l10n_arg args[3] = {l10n_arg_text(l10n_text(name_row)), pct ? l10n_arg_fixed1(value) : l10n_arg_number(value),
                      pct ? l10n_arg_fixed1(next) : l10n_arg_number(next)};
  int32_t row = pct ? (maxed ? L10N_KEY_TROLLEY_STAT_MAX_PCT : L10N_KEY_TROLLEY_STAT_NEXT_PCT)
                    : (maxed ? L10N_KEY_TROLLEY_STAT_MAX : L10N_KEY_TROLLEY_STAT_NEXT);
  qv_ui_text_style t = text(16, kInk, FONT_BODY);
  t.align = QV_LAYOUT_ALIGN_START;
  label(ui, l10n_format(row, -1, args, maxed ? 2 : 3), t);
}

}  // namespace

// Any level is accepted and clamped to 0 through the maximum. Level 23 below a higher maximum is
// tier 3 with progress 0.3.
LadderStats ladder_stats(int32_t level) {
  LadderStats s = {};
  int32_t t = UPGRADE_TRACK_TROLLEY_LEVEL;
  s.max_level = UPGRADE_TROLLEY_MAX_LEVEL;
  s.level = level < 0 ? 0 : (level > s.max_level ? s.max_level : level);
  s.maxed = s.level >= s.max_level;
  // At the maximum the next values repeat the current ones, so no level past the end is looked up.
  int32_t next = s.maxed ? s.level : s.level + 1;
  s.damage = upgrade_stat(t, 1, s.level);
  s.speed = upgrade_stat(t, 2, s.level);
  s.coin_pct = 100.0 * upgrade_stat(t, 0, s.level);
  s.next_damage = upgrade_stat(t, 1, next);
  s.next_speed = upgrade_stat(t, 2, next);
  s.next_coin_pct = 100.0 * upgrade_stat(t, 0, next);
  // Rounds up so that a partly filled last tier counts: a maximum of 45 gives 5 tiers, and so does
  // 50.
  s.tier_count = (s.max_level + 9) / 10;
  s.tier = s.level / 10 + 1;
  // With a maximum of 50, level 50 would come out as tier 6 of 5 without this cap.
  if (s.tier > s.tier_count) s.tier = s.tier_count;
  // A maximum that is a multiple of ten has remainder 0, which would show an empty bar on a
  // finished ladder, hence the separate case.
  s.tier_progress = s.maxed ? 1.0f : (float)(s.level % 10) / 10.0f;
  return s;
}

void ladder_modal_forget(void) { g_denied = 0; }

bool ladder_modal_build(qv_ui_context* ui, GameApp* app, const LadderModalFrame* f) {
  bool close = false;
  // Stops at exactly zero, so a long frame cannot leave a negative time behind.
  g_denied = g_denied > f->dt ? g_denied - f->dt : 0.0f;
  diorama_request req = {};
  req.enabled = 1;
  req.mode = DIORAMA_MODE_TRAM;
  // Has to be repeated on each build, because screens_build() clears the request before the
  // screens draw.
  diorama_request_set(&req);

  // A track that is not found is shown as level 0.
  int32_t track = progression_find_track(UPGRADE_TROLLEY_TRACK);
  LadderStats s = ladder_stats(track >= 0 ? progression_level(track) : 0);
  // Read once before drawing, so the button's look and the purchase check at the end agree within
  // the frame.
  bool affordable = !s.maxed && upgrade_can_buy(UPGRADE_TROLLEY_TRACK);

  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  qv_ui_style scrim = floating(0, 0, W, H, 200);
  scrim.background = kScrim;
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/scrim"), &scrim, nullptr, true, nullptr);
  // The scrim is closed before the sheet is opened, so the sheet is not its child and this result
  // concerns the scrim alone.
  if (qv_ui_close(ui) && f->interactive) close = true;

  // Narrow layouts keep 12 units free on each side: a width of 400 gives a sheet of 376.
  float sw = W < 480 ? W - 24 : 456;
  qv_ui_style sheet = sticker(sw, 0);
  sheet.sizing.height = qv_layout_fit();
  sheet.use_variants = false;
  // The position passed here is replaced below by centre-to-centre attachment, which also centres
  // vertically although the fitted height is not known yet.
  sheet.floating = floating((W - sw) / 2, 0, sw, 0, 205).floating;
  sheet.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
  sheet.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  sheet.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  sheet.floating.offset = {0, 0};
  sheet.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  sheet.padding = {20, 20, 16, 16};
  sheet.gap = 10;
  sheet.radius = 16;
  // Interactive so that a click on the sheet does not reach the scrim.
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/sheet"), &sheet, nullptr, true, nullptr);
  label(ui, l10n_text(L10N_KEY_TROLLEY_TITLE), text(26, kRed));
  l10n_arg lv[2] = {l10n_arg_int(s.level), l10n_arg_int(s.max_level)};
  label(ui, l10n_format(L10N_KEY_TROLLEY_LEVEL_OF, -1, lv, 2), text(18, kInk, FONT_MONO));
  l10n_arg tier[2] = {l10n_arg_int(s.tier), l10n_arg_int(s.tier_count)};
  label(ui, l10n_format(L10N_KEY_TROLLEY_TIER_PROGRESS, -1, tier, 2), text(14, kGrey, FONT_BODY));
  // The sheet's width less its 20 units of padding on each side: 456 leaves 416.
  float inner = sw - 40;
  qv_ui_style bar = box(inner, 12, kPaperDark);
  bar.radius = 6;
  bar.border = {kInk, 2, 2, 2, 2, 0};
  bar.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/tier"), &bar, nullptr, false, nullptr);
  if (s.tier_progress > 0) {
    // The fill stays inside the bar's 2-unit border on each side: with an inner width of 416, half
    // progress gives 206 units, and the height is 12 less 4.
    qv_ui_style fill = box((inner - 4) * s.tier_progress, 8, kRed);
    fill.radius = 4;
    kit::rect(ui, 0, fill);
  }
  qv_ui_close(ui);
  // The preview: the diorama's tram, its generation's name along the foot.
  qv_ui_style preview = box(inner, 0.5f * inner, qv_layout_color{0.94f, 0.92f, 0.87f, 1});
  preview.radius = 10;
  preview.border = {kInk, 2, 2, 2, 2, 0};
  preview.align_y = QV_LAYOUT_ALIGN_END;
  preview.padding = {10, 10, 8, 8};
  kit::open_picture(ui, qv_ui_id("trolley_ladder_modal/preview"), preview);
  label(ui, upgrade_trolley_generation(s.level), text(14, kInk, FONT_MONO));
  qv_ui_close(ui);
  stat_row(ui, L10N_KEY_TROLLEY_DAMAGE, s.damage, s.next_damage, s.maxed, false);
  stat_row(ui, L10N_KEY_TROLLEY_SPEED, s.speed, s.next_speed, s.maxed, false);
  stat_row(ui, L10N_KEY_TROLLEY_COIN, s.coin_pct, s.next_coin_pct, s.maxed, true);

  // The price beside the button, the denied flash below them.
  qv_ui_style upgrade = box(inner, 0, kNone);
  upgrade.sizing.height = qv_layout_fit();
  upgrade.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  upgrade.gap = 14;
  upgrade.align_x = QV_LAYOUT_ALIGN_CENTER;
  upgrade.align_y = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/upgrade"), &upgrade, nullptr, false, nullptr);
  bool buy = false;
  if (s.maxed) {
    label(ui, l10n_text(L10N_KEY_TROLLEY_MAXED), text(18, kGreen));
  } else {
    // The price is asked for below the maximum level only, where there is a next level to buy.
    int64_t cost = upgrade_next_cost(UPGRADE_TROLLEY_TRACK);
    label(ui, format_display_number(cost), text(16, kInk, FONT_MONO));
    buy = sticker_button(ui, "trolley_ladder_modal/upgrade/sticker", "trolley_ladder_modal/upgrade/button",
                         l10n_text(L10N_KEY_TROLLEY_UPGRADE), {200, 44, 17, kGold}, affordable);
  }
  qv_ui_close(ui);
  if (g_denied > 0) {
    // The opacity falls from 0.85 to 0.25 as the time runs out, and then the strip disappears;
    // with 0.3 s left it is 0.55.
    qv_ui_style d = box(inner, 26, qv_layout_color{0.80f, 0.16f, 0.13f, 0.25f + 0.6f * g_denied / kDeniedFlash});
    d.radius = 6;
    qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/upgrade/denied"), &d, nullptr, false, nullptr);
    label(ui, l10n_text(L10N_KEY_UPGRADES_NOT_ENOUGH_COINS), text(14, kPaper));
    qv_ui_close(ui);
  }
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/close"), nullptr, nullptr, false, nullptr);
  bool closed = sticker_button(ui, "trolley_ladder_modal/close/sticker", "trolley_ladder_modal/close/button",
                               l10n_text(L10N_KEY_COMMON_CLOSE), {180, 44, 17, kGold}, true);
  qv_ui_close(ui);
  qv_ui_close(ui);
  // Clicks are acted on after the layout is complete. The level and the flash were already drawn
  // from the earlier values, so a purchase or a refusal becomes visible on the next build.
  if (f->interactive) {
    if (buy) {
      // The flash answers both cases: a price known to be out of reach, and a purchase that
      // upgrade_buy() itself turns down.
      if (affordable && upgrade_buy(&app->sim.runtime, UPGRADE_TROLLEY_TRACK)) game_audio_play_card_sound(false);
      else g_denied = kDeniedFlash;
    }
    if (closed) close = true;
  }
  return close;
}
