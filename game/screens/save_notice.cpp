#include "game/screens/save_notice.h"

#include "game/l10n/l10n.h"
#include "game/l10n/l10n_keys.h"
#include "game/save/save.h"
#include "game/screens/ui_kit.h"

using namespace kit;

namespace {

const float kMaxWidth = 560.0f;
const float kTextSize = 15.0f;
const float kPadding = 8.0f;
const float kMargin = 10.0f;
// In portrait layouts the ability dock and the lever gauge share the foot
// of the window: the notice sits above them. In landscape it sits between
// them, leaving the lever gauge's width and a margin free on either side.
const float kPortraitLift = 104.0f;
const float kLandscapeSideRoom = 210.0f;

}  // namespace

void save_notice_build(qv_ui_context* ui, int notice) {
  if (notice != GAME_SAVE_NOTICE_FAILING && notice != GAME_SAVE_NOTICE_OTHER_COPY) return;
  const char* message =
      l10n_text(notice == GAME_SAVE_NOTICE_OTHER_COPY ? L10N_KEY_HUD_SAVE_OTHER_COPY : L10N_KEY_HUD_SAVE_FAILING);
  qv_layout_dims size = qv_ui_layout_size(ui);
  const bool portrait = size.height > size.width;
  float w = portrait ? 0.9f * size.width : size.width - 2.0f * kLandscapeSideRoom;
  if (w > kMaxWidth) w = kMaxWidth;
  float text_size = fit_size(ui, message, FONT_BOLD, kTextSize, w - 2.0f * kPadding - 6.0f);
  float h = text_size * 1.2f + 2.0f * kPadding;
  float y = size.height - kMargin - h - (portrait ? kPortraitLift : 0.0f);
  qv_ui_style s = floating(0.5f * (size.width - w), y, w, h, 940);
  qv_ui_open(ui, nullptr, qv_ui_id("hud/save_notice"), &s, nullptr, false, nullptr);
  qv_ui_style card = box(w, h, kPaper);
  card.radius = 8;
  card.border = {kRed, 3, 3, 3, 3, 0};
  qv_ui_open(ui, nullptr, 0, &card, nullptr, false, nullptr);
  label(ui, message, text(text_size, kRed, FONT_BOLD));
  qv_ui_close(ui);
  qv_ui_close(ui);
}
