/*
 * Draws the mock advertisement as a sheet over a dimming scrim, taking its content from
 * mock_ad_modal() anew on each build and drawing nothing when no request is pending. The pressed
 * button is remembered while the sheet is built and answered through mock_ad_press() after it is
 * closed.
 */
#include "engine/ui/ui.h"
#include "game/platform/platform_mock.h"
#include "game/screens/mock_ad_model.h"
#include "game/screens/ui_kit.h"

using namespace kit;

void mock_ad_modal_build(qv_ui_context* ui, bool interactive) {
  MockAdModal m = mock_ad_modal();
  if (!m.shown) return;
  qv_layout_dims size = qv_ui_layout_size(ui);
  float W = size.width > 0 ? size.width : 1280, H = size.height > 0 ? size.height : 720;
  qv_ui_style scrim = floating(0, 0, W, H, 1000);
  scrim.background = qv_layout_color{0.05f, 0.05f, 0.06f, 0.72f};
  scrim.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  qv_ui_open(ui, nullptr, qv_ui_id("platform_sdk/mock_ad/scrim"), &scrim, nullptr, true, nullptr);
  // The result is dropped on purpose: a click beside the sheet does not dismiss the advertisement,
  // since the bridge needs one of the button answers.
  qv_ui_close(ui);
  float sw = W < 460 ? W - 24 : 420;
  qv_ui_style sheet = sticker(sw, 0);
  sheet.sizing.height = qv_layout_fit();
  sheet.use_variants = false;
  sheet.floating = floating(0, 0, sw, 0, 1010).floating;
  sheet.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  sheet.floating.parent_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  sheet.floating.pointer_mode = QV_LAYOUT_POINTER_CAPTURE;
  sheet.padding = {20, 20, 16, 16};
  sheet.gap = 10;
  qv_ui_open(ui, nullptr, qv_ui_id("platform_sdk/mock_ad/modal"), &sheet, nullptr, true, nullptr);
  label(ui, m.title, text(22, kRed));
  label(ui, fmt(ui, "placement: %s", platform_mock_pending_placement()), text(15, kInk, FONT_MONO));
  if (m.note) label(ui, m.note, text(14, kInk, FONT_BODY));
  int32_t pressed = -1;
  for (int32_t i = 0; i < m.button_count; ++i) {
    qv_ui_style b = sticker(sw - 40, 40, i == 0 && m.rewarded ? kGold : kPaper);
    qv_ui_open(ui, qv_ui_default_user_data(QV_UI_KIND_BUTTON), qv_ui_id(m.button[i].id), &b, nullptr, true, nullptr);
    label(ui, m.button[i].label, text(16));
    // The close call stands first in the condition because it must run for each opened button,
    // even when input is not accepted.
    if (qv_ui_close(ui) && interactive) pressed = i;
  }
  // The longest status line is wider than the sheet: it breaks at a space.
  qv_ui_text_style status = text(12, kGrey, FONT_MONO);
  status.wrap = QV_LAYOUT_WRAP_WORDS;
  label(ui, platform_mock_last_result(), status);
  qv_ui_close(ui);
  // Answering last keeps the content, placement and status line of one frame consistent, as the
  // answer changes the mock's state.
  if (pressed >= 0) mock_ad_press(&m.button[pressed]);
}
