#include "game/screens/settings_sheet.h"

#include <stdio.h>

#include "game/l10n/l10n.h"
#include "game/l10n/l10n_format.h"
#include "game/l10n/l10n_keys.h"
#include "game/screens/ui_kit.h"
#include "game/state/doc_settings.h"

using namespace kit;

namespace {

// How long the reset button must be held before its long press fires; it goes into that button's
// gesture options.
const float kResetHold = 1.5f;
float g_reset_progress;
// Short layouts (800 x 450) get tighter rows so the sheet fits below the gear.
float g_row = 44;

void volume_row(qv_ui_context* ui, const char* id, int32_t label_row, float value, void (*set)(float),
                bool interactive, float width) {
  qv_ui_style row = box(width, g_row, kNone);
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.gap = 12;
  qv_ui_open(ui, nullptr, qv_ui_id(id), &row, nullptr, false, nullptr);
  qv_ui_style name = box(0.36f * width, 0, kNone);
  name.sizing.height = qv_layout_fit();
  name.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, 0, &name, nullptr, false, nullptr);
  const char* name_text = l10n_text(label_row);
  qv_ui_text_style t = text(fit_size(ui, name_text, FONT_BODY, 17, 0.36f * width - 2), kInk, FONT_BODY);
  t.align = QV_LAYOUT_ALIGN_START;
  label(ui, name_text, t);
  qv_ui_close(ui);
  qv_ui_style track = box(0, 14, kPaperDark);
  track.sizing.width = qv_layout_grow();
  track.radius = 7;
  track.border = {kInk, 2, 2, 2, 2, 0};
  track.align_x = QV_LAYOUT_ALIGN_START;  // the fill runs from the left end to the knob
  qv_ui_style thumb = box(24, 24, kRed);
  thumb.radius = 12;
  thumb.border = {kInk, 2, 2, 2, 2, 0};
  float v = value;
  char slider_id[64];
  snprintf(slider_id, sizeof slider_id, "%s/slider", id);
  if (qv_ui_slider(ui, qv_ui_id(slider_id), &track, &thumb, &v, 0.0f, 1.0f, 0.0f) && interactive) set(v);
  qv_ui_style pct = box(64, 0, kNone);
  pct.sizing.height = qv_layout_fit();
  char pct_id[64];
  snprintf(pct_id, sizeof pct_id, "%s/value", id);
  qv_ui_open(ui, nullptr, qv_ui_id(pct_id), &pct, nullptr, false, nullptr);
  l10n_arg a = l10n_arg_int(settings_volume_percent(interactive ? v : value));
  label(ui, l10n_format(L10N_KEY_SETTINGS_VOLUME_PERCENT, -1, &a, 1), text(17, kInk, FONT_MONO));
  qv_ui_close(ui);
  qv_ui_close(ui);
}

bool small_sticker(qv_ui_context* ui, const char* sticker_id, const char* button_id, const char* text_value, float w,
                   bool lit, bool interactive) {
  qv_ui_style card = sticker(w, g_row - 4, lit ? kGold : kPaper);
  follow_button(ui, &card, qv_ui_id(button_id));
  qv_ui_open(ui, nullptr, qv_ui_id(sticker_id), &card, nullptr, false, nullptr);
  qv_ui_style b = card;
  b.border = {};
  b.padding = {};
  b.sizing = {qv_layout_grow(), qv_layout_grow()};
  b.background = kNone;
  b.use_variants = false;
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(button_id), &b, nullptr, true, nullptr);
  label(ui, text_value, text(16));
  bool clicked = qv_ui_close(ui);
  qv_ui_close(ui);
  return clicked && interactive;
}

}  // namespace

int32_t settings_volume_percent(float value) { return (int32_t)(value * 100.0f + 0.5f); }

float settings_reset_progress(void) { return g_reset_progress; }

SettingsSheetResult settings_sheet_build(qv_ui_context* ui, bool interactive) {
  SettingsSheetResult out = {};
  const settings_state* s = settings_live();
  qv_layout_dims size = qv_ui_layout_size(ui);
  qv_ui_style scrim = floating(0, 0, size.width, size.height, 200);
  scrim.background = kScrim;
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  bool compact = size.height < 600;
  g_row = compact ? 36 : 44;
  if (compact) {
    // Below the gear sticker.
    scrim.align_y = QV_LAYOUT_ALIGN_START;
    scrim.padding.top = 70;
  }
  qv_ui_open(ui, nullptr, qv_ui_id("settings/scrim"), &scrim, nullptr, true, nullptr);
  float sw = size.width < 560 ? size.width - 24 : 520;

  qv_ui_style sheet = sticker(sw, 0);
  sheet.sizing.height = qv_layout_fit();
  sheet.use_variants = false;
  sheet.padding = compact ? qv_layout_padding{18, 18, 8, 10} : qv_layout_padding{22, 22, 16, 18};
  sheet.gap = compact ? 4 : 10;
  sheet.radius = 16;
  // Interactive, so that a click on the sheet does not reach the scrim.
  qv_ui_open(ui, nullptr, qv_ui_id("settings/sheet"), &sheet, nullptr, true, nullptr);
  label(ui, l10n_text(L10N_KEY_SETTINGS_TITLE), text(compact ? 22 : 26, kRed));
  float inner = sw - 44;
  volume_row(ui, "settings/master", L10N_KEY_SETTINGS_MASTER, s->master_volume, settings_set_master_volume,
             interactive, inner);
  volume_row(ui, "settings/music", L10N_KEY_SETTINGS_MUSIC, s->music_volume, settings_set_music_volume, interactive,
             inner);
  volume_row(ui, "settings/sfx", L10N_KEY_SETTINGS_SFX, s->sfx_volume, settings_set_sfx_volume, interactive, inner);

  // Language: one sticker per language, the current one lit.
  qv_ui_style row = box(inner, 0, kNone);
  row.sizing.height = qv_layout_fit();
  row.direction = QV_LAYOUT_LEFT_TO_RIGHT;
  row.gap = 12;
  qv_ui_open(ui, nullptr, qv_ui_id("settings/language"), &row, nullptr, false, nullptr);
  qv_ui_style name = box(0.36f * inner, 0, kNone);
  name.sizing.height = qv_layout_fit();
  name.align_x = QV_LAYOUT_ALIGN_START;
  qv_ui_open(ui, nullptr, 0, &name, nullptr, false, nullptr);
  qv_ui_text_style lt = text(17, kInk, FONT_BODY);
  lt.align = QV_LAYOUT_ALIGN_START;
  label(ui, l10n_text(L10N_KEY_SETTINGS_LANGUAGE), lt);
  qv_ui_close(ui);
  struct Lang {
    uint32_t index;
    const char* code;
    int32_t row;
  } langs[2] = {{SETTINGS_LANGUAGE_EN, "en", L10N_KEY_SETTINGS_LANGUAGE_EN}, {SETTINGS_LANGUAGE_RU, "ru", L10N_KEY_SETTINGS_LANGUAGE_RU}};
  float bw = (inner - 0.36f * inner - 24) / 2;
  for (const Lang& l : langs) {
    char sid[64], bid[64];
    snprintf(sid, sizeof sid, "settings/language/%s%s", l.code, "/sticker");
    snprintf(bid, sizeof bid, "settings/language/%s%s", l.code, "/button");
    bool current = s->language == l.index;
    if (small_sticker(ui, sid, bid, l10n_text(l.row), bw, current, interactive) && !current)
      settings_set_language(l.index);
  }
  qv_ui_close(ui);

  // Reset: a long press with a fill that follows the hold.
  qv_ui_style reset = box(inner, g_row + 2, kNone);
  qv_ui_open(ui, nullptr, qv_ui_id("settings/reset"), &reset, nullptr, false, nullptr);
  qv_ui_style rb = sticker(inner, g_row + 2, qv_layout_color{0.97f, 0.86f, 0.82f, 1});
  qv_ui_gesture_opts hold = {kResetHold, false};
  qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id("settings/reset/button"), &rb, nullptr, true,
             &hold);
  const qv_ui_interaction* in = qv_ui_last_interaction(ui);
  g_reset_progress = in->held ? in->long_press_progress : 0.0f;
  if (g_reset_progress > 0.01f) {
    qv_ui_style fill = box((inner - 6) * (g_reset_progress > 1 ? 1 : g_reset_progress), g_row - 4,
                           qv_layout_color{0.80f, 0.16f, 0.13f, 0.45f});
    fill.radius = 8;
    fill.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
    fill.floating.element_point = QV_LAYOUT_ATTACH_LEFT_CENTER;
    fill.floating.parent_point = QV_LAYOUT_ATTACH_LEFT_CENTER;
    fill.floating.offset = {3, 0};
    fill.floating.pointer_mode = QV_LAYOUT_POINTER_PASSTHROUGH;
    fill.floating.z_index = 210;
    kit::rect(ui, qv_ui_id("settings/reset/fill"), fill);
  }
  label(ui, l10n_text(L10N_KEY_SETTINGS_RESET_HOLD), text(15, kRed));
  if (in->long_press && interactive) {
    out.reset = true;
    out.close = true;
  }
  qv_ui_close(ui);
  qv_ui_close(ui);

  qv_ui_open(ui, nullptr, qv_ui_id("settings/close"), nullptr, nullptr, false, nullptr);
  if (small_sticker(ui, "settings/close/sticker", "settings/close/button", l10n_text(L10N_KEY_COMMON_CLOSE), 180,
                    false, interactive))
    out.close = true;
  qv_ui_close(ui);
  qv_ui_close(ui);
  // A click on the scrim beside the sheet closes it, as on the other sheets.
  if (qv_ui_close(ui) && interactive) out.close = true;
  return out;
}
