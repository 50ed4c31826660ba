#include "game/screens/ladder_modal.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/audio/game_audio.h"
#include "game/diorama/diorama.h"
#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/screens/hud.h"
#include "game/screens/ui_kit.h"
#include "game/state/progression.h"
#include "game/systems/tram.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/systems/wallet.h"

using namespace kit;

namespace {

float g_denied;
const float kDeniedFlash = 0.6f;
const int32_t kGenerations = 6;  // mk1 ... mk6, ten levels each, the last to the top

void stat_row(qv_ui_context* ui, int32_t name_row, const char* value, const char* next, bool maxed, float w) {
  l10n_arg args[3] = {l10n_arg_text(l10n_text(name_row)), l10n_arg_text(value), l10n_arg_text(next)};
  const char* line = l10n_format(maxed ? L10N_KEY_TROLLEY_STAT_MAX : L10N_KEY_TROLLEY_STAT_NEXT, -1, args, maxed ? 2 : 3);
  qv_ui_style b = column(w, 0);
  qv_ui_open(ui, nullptr, 0, &b, nullptr, false, nullptr);
  label(ui, line, start_text(fit_size(ui, line, FONT_BODY, 16, w)));
  qv_ui_close(ui);
}

void pct_row(qv_ui_context* ui, double value, double next, bool maxed, float w) {
  l10n_arg args[3] = {l10n_arg_text(l10n_text(L10N_KEY_TROLLEY_COIN)), l10n_arg_fixed1(value), l10n_arg_fixed1(next)};
  const char* line =
      l10n_format(maxed ? L10N_KEY_TROLLEY_STAT_MAX_PCT : L10N_KEY_TROLLEY_STAT_NEXT_PCT, -1, args, maxed ? 2 : 3);
  qv_ui_style b = column(w, 0);
  qv_ui_open(ui, nullptr, 0, &b, nullptr, false, nullptr);
  label(ui, line, start_text(fit_size(ui, line, FONT_BODY, 16, w)));
  qv_ui_close(ui);
}

// A number as the current language writes it: whole, or with one decimal.
const char* number_text(qv_ui_context* ui, double v) {
  double r = (double)(int64_t)(v + (v < 0 ? -0.5 : 0.5));
  if (v - r < 0.05 && r - v < 0.05) return fmt(ui, "%lld", (long long)r);
  char buf[32];
  snprintf(buf, sizeof buf, "%.1f", v);
  char* dot = strchr(buf, '.');
  if (dot) *dot = '\0';
  return fmt(ui, "%s%s%s", buf, l10n_decimal_separator(), dot ? dot + 1 : "");
}

const char* speed_text(double kmh) {
  l10n_arg a = l10n_arg_number(kmh);
  return l10n_format(L10N_KEY_UPGRADES_PREVIEW_SPEED, -1, &a, 1);
}

// The six generations in a row, the current one lit.
void generations(qv_ui_context* ui, const LadderStats& s, float w) {
  qv_ui_style row = box(w, 0, kNone);
  row.sizing.height = qv_layout_fit();
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.gap = 4;
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/generations"), &row, nullptr, false, nullptr);
  float cw = (w - 4 * (kGenerations - 1)) / kGenerations;
  for (int32_t g = 1; g <= kGenerations; ++g) {
    bool now = g == s.tier, passed = g < s.tier;
    qv_ui_style cell = box(cw, 24, now ? kGold : passed ? kPaper : kPaperDark);
    cell.radius = 6;
    cell.border = {now ? kInk : kGrey, 2, 2, 2, 2, 0};
    qv_ui_open(ui, nullptr, qv_ui_id_indexed("trolley_ladder_modal/generation", (uint32_t)g), &cell, nullptr, false,
               nullptr);
    const char* name = upgrade_trolley_generation((g - 1) * 10);
    label(ui, name, text(fit_size(ui, name, FONT_MONO, 13, cw - 6), now ? kInk : kGrey, FONT_MONO));
    qv_ui_close(ui);
  }
  qv_ui_close(ui);
}

}  // namespace

LadderStats ladder_stats(int32_t level, double base_damage, double base_speed) {
  LadderStats s = {};
  int32_t t = UPGRADE_TRACK_TROLLEY_LEVEL;
  s.max_level = UPGRADE_TROLLEY_MAX_LEVEL;
  s.level = level < 0 ? 0 : (level > s.max_level ? s.max_level : level);
  s.maxed = s.level >= s.max_level;
  int32_t next = s.maxed ? s.level : s.level + 1;
  s.damage = base_damage + upgrade_stat(t, 1, s.level);
  s.speed = base_speed + upgrade_stat(t, 2, s.level);
  s.coin_pct = 100.0 * upgrade_stat(t, 0, s.level);
  s.next_damage = base_damage + upgrade_stat(t, 1, next);
  s.next_speed = base_speed + upgrade_stat(t, 2, next);
  s.next_coin_pct = 100.0 * upgrade_stat(t, 0, next);
  // The tiers are the tram's generations, so the tier and its name agree.
  s.tier_count = kGenerations;
  s.tier = upgrade_trolley_generation_index(s.level) + 1;
  int32_t first = (s.tier - 1) * 10, last = s.tier < kGenerations ? s.tier * 10 : s.max_level;
  s.tier_progress = s.maxed ? 1.0f : (float)(s.level - first) / (float)(last - first);
  return s;
}

void ladder_modal_forget(void) { g_denied = 0; }

bool ladder_modal_build(qv_ui_context* ui, GameApp* app, const LadderModalFrame* f) {
  bool close = false;
  g_denied = g_denied > f->dt ? g_denied - f->dt : 0.0f;
  // What the tram deals and how fast it runs with everything but the
  // ladder, with the choices' multipliers.
  int32_t track = progression_find_track(UPGRADE_TROLLEY_TRACK);
  int32_t level = track >= 0 ? progression_level(track) : 0;
  EffectFold fold;
  upgrade_fold_current(&fold);
  const GameplayParams& p = app->sim.runtime.params;
  double dmg_mult = p.tram_damage_mult > 0 ? p.tram_damage_mult : 1.0;
  double speed_mult = p.tram_speed_mult > 0 ? p.tram_speed_mult : 1.0;
  double base_damage = fold.kind[EFF_TRAM_BASE_DAMAGE] - upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 1, level);
  double base_speed = TRAM_BASE_SPEED_KMH + fold.kind[EFF_TRAM_SPEED] - upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 2, level);
  LadderStats s = ladder_stats(level, base_damage, base_speed);
  // The preview shows this generation's tram.
  diorama_request req = {};
  req.enabled = 1;
  req.mode = DIORAMA_MODE_TRAM;
  req.tram_generation = s.tier;
  diorama_request_set(&req);
  bool affordable = !s.maxed && upgrade_can_buy(UPGRADE_TROLLEY_TRACK);

  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  qv_ui_style scrim = floating(0, 0, W, H, 200);
  scrim.background = kScrim;
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/scrim"), &scrim, nullptr, true, nullptr);
  if (qv_ui_close(ui) && f->interactive) close = true;

  // Short layouts set the preview beside the rows. The sheet keeps clear of
  // the HUD's tram sticker, which stays above it to close it (beside its
  // column when the layout is wide enough, else below it), and of the
  // wallet counter; it is placed by its own height from its first frame.
  bool wide = H < 600 && W >= 640;
  float sw = wide ? (W - 24 < 640 ? W - 24 : 640) : (W - 24 < 456 ? W - 24 : 456);
  float right = 0;
  qv_layout_rect toggle;
  bool has_toggle = last_rect(ui, "trolley_ladder/toggle", &toggle);
  if (has_toggle && W >= H && (W + sw) / 2 + 8 > toggle.x) {
    float room = toggle.x - 8 - 16;  // left of the column, as far from the left edge
    if (room >= 0.6f * sw) {
      if (sw > room) sw = room;
      right = W - toggle.x + 8;
    }
  }
  float x = (W - right - sw) / 2;
  open_sheet_layer(ui, sheet_least_top(ui, x, sw, &toggle, has_toggle ? 1 : 0), right, 205);
  qv_ui_style sheet = sticker(sw, 0);
  sheet.sizing.height = qv_layout_fit();
  sheet.use_variants = false;
  sheet.padding = wide ? qv_layout_padding{16, 16, 10, 10} : qv_layout_padding{20, 20, 16, 16};
  sheet.gap = wide ? 6 : 10;
  sheet.radius = 16;
  sheet.align_x = QV_LAYOUT_ALIGN_CENTER;
  // Interactive so that a click on the sheet does not reach the scrim.
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/sheet"), &sheet, nullptr, true, nullptr);
  float inner = sw - sheet.padding.left - sheet.padding.right;
  const char* title = l10n_text(L10N_KEY_TROLLEY_TITLE);
  label(ui, title, text(fit_size(ui, title, FONT_BOLD, wide ? 22 : 26, inner), kRed));

  qv_ui_style body = box(inner, 0, kNone);
  body.sizing.height = qv_layout_fit();
  body.direction = wide ? QV_LAYOUT_LEFT_TO_RIGHT : QV_LAYOUT_TOP_TO_BOTTOM;
  body.align_y = QV_LAYOUT_ALIGN_START;
  body.gap = wide ? 14 : 10;
  qv_ui_open(ui, nullptr, 0, &body, nullptr, false, nullptr);
  float left_w = wide ? 0.46f * inner : inner, right_w = wide ? inner - left_w - 14 : inner;

  // The preview: the diorama's tram, its generation's name along the foot,
  // the six generations below with the progress inside the current one.
  qv_ui_style col = column(left_w, 6);
  col.align_x = QV_LAYOUT_ALIGN_CENTER;
  qv_ui_open(ui, nullptr, 0, &col, nullptr, false, nullptr);
  l10n_arg lv[2] = {l10n_arg_int(s.level), l10n_arg_int(s.max_level)};
  label(ui, l10n_format(L10N_KEY_TROLLEY_LEVEL_OF, -1, lv, 2), text(18, kInk, FONT_MONO));
  float ph = 0.5f * left_w;
  if (!wide && H < 900 && ph > 0.2f * H) ph = 0.2f * H;
  qv_ui_style preview = box(left_w, ph, qv_layout_color{0.94f, 0.92f, 0.87f, 1});
  preview.radius = 10;
  preview.border = {kInk, 2, 2, 2, 2, 0};
  preview.align_y = QV_LAYOUT_ALIGN_END;
  preview.padding = {10, 10, 8, 8};
  kit::open_picture(ui, qv_ui_id("trolley_ladder_modal/preview"), preview);
  label(ui, upgrade_trolley_generation(s.level), text(14, kInk, FONT_MONO));
  qv_ui_close(ui);
  generations(ui, s, left_w);
  l10n_arg tier[2] = {l10n_arg_int(s.tier), l10n_arg_int(s.tier_count)};
  label(ui, l10n_format(L10N_KEY_TROLLEY_TIER_PROGRESS, -1, tier, 2), text(14, kGrey, FONT_BODY));
  qv_ui_style bar = box(left_w, 12, kPaperDark);
  bar.radius = 6;
  bar.border = {kInk, 2, 2, 2, 2, 0};
  bar.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/tier"), &bar, nullptr, false, nullptr);
  if (s.tier_progress > 0) {
    qv_ui_style fill = box((left_w - 4) * s.tier_progress, 8, kRed);
    fill.radius = 4;
    kit::rect(ui, 0, fill);
  }
  qv_ui_close(ui);
  qv_ui_close(ui);

  // The stats, the upgrade with its price, the refused flash (its row kept
  // so nothing moves), the close sticker.
  qv_ui_open(ui, nullptr, 0, &(col = column(right_w, wide ? 6 : 8)), nullptr, false, nullptr);
  stat_row(ui, L10N_KEY_TROLLEY_DAMAGE, number_text(ui, dmg_mult * s.damage),
           number_text(ui, dmg_mult * s.next_damage),
           s.maxed, right_w);
  stat_row(ui, L10N_KEY_TROLLEY_SPEED, speed_text(speed_mult * s.speed), speed_text(speed_mult * s.next_speed), s.maxed,
           right_w);
  pct_row(ui, s.coin_pct, s.next_coin_pct, s.maxed, right_w);
  qv_ui_style upgrade = box(right_w, 44, kNone);
  upgrade.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  upgrade.gap = 10;
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/upgrade"), &upgrade, nullptr, false, nullptr);
  bool buy = false;
  int64_t cost = s.maxed ? 0 : upgrade_next_cost(UPGRADE_TROLLEY_TRACK);
  int64_t balance = wallet_balance(&app->sim);
  if (s.maxed) {
    const char* m = l10n_text(L10N_KEY_TROLLEY_MAXED);
    label(ui, m, text(fit_size(ui, m, FONT_BOLD, 18, right_w), kGreen));
  } else {
    qv_ui_style price = box(0, 0, kNone);
    price.sizing = {qv_layout_fit(), qv_layout_fit()};
    price.direction = QV_LAYOUT_LEFT_TO_RIGHT;
    price.gap = 4;
    qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/price"), &price, nullptr, false, nullptr);
    hud_icon(ui, qv_ui_id("trolley_ladder_modal/price/icon"), HUD_ICON_COIN, 20);
    label(ui, format_display_number(cost), text(16, kInk, FONT_MONO));
    qv_ui_close(ui);
    const char* up = l10n_text(L10N_KEY_TROLLEY_UPGRADE);
    float bw = right_w - 130 < 200 ? right_w - 130 : 200;
    buy = sticker_button(ui, "trolley_ladder_modal/upgrade/sticker", "trolley_ladder_modal/upgrade/button", up,
                         {bw, 44, fit_size(ui, up, FONT_BOLD, 17, bw - 20), kGold}, affordable);
  }
  qv_ui_close(ui);
  qv_ui_style d = box(right_w, 24, g_denied > 0 ? qv_layout_color{0.80f, 0.16f, 0.13f, 0.25f + 0.6f * g_denied / kDeniedFlash}
                                                : kNone);
  d.radius = 6;
  qv_ui_open(ui, nullptr, g_denied > 0 ? qv_ui_id("trolley_ladder_modal/upgrade/denied") : 0, &d, nullptr, false, nullptr);
  if (g_denied > 0) {
    const char* t = l10n_text(L10N_KEY_UPGRADES_NOT_ENOUGH_COINS);
    if (cost > balance) {
      l10n_arg m = l10n_arg_text(format_display_number(cost - balance));
      t = fmt(ui, "%s: %s", t, l10n_format(L10N_KEY_UPGRADES_SHORT_BY, -1, &m, 1));
    }
    label(ui, t, text(fit_size(ui, t, FONT_BOLD, 14, right_w - 12), kPaper));
  }
  qv_ui_close(ui);
  qv_ui_style close_row = box(right_w, 0, kNone);
  close_row.sizing.height = qv_layout_fit();
  qv_ui_open(ui, nullptr, qv_ui_id("trolley_ladder_modal/close"), &close_row, nullptr, false, nullptr);
  const char* c = l10n_text(L10N_KEY_COMMON_CLOSE);
  bool closed = sticker_button(ui, "trolley_ladder_modal/close/sticker", "trolley_ladder_modal/close/button", c,
                               {180, wide ? 38.0f : 44.0f, fit_size(ui, c, FONT_BOLD, 17, 160), kPaper}, true);
  qv_ui_close(ui);
  qv_ui_close(ui);
  qv_ui_close(ui);
  qv_ui_close(ui);
  close_sheet_layer(ui);
  if (f->interactive) {
    if (buy) {
      if (affordable && upgrade_buy(&app->sim.runtime, UPGRADE_TROLLEY_TRACK)) game_audio_play_card_sound(false);
      else g_denied = kDeniedFlash;
    }
    if (closed) close = true;
  }
  return close;
}
