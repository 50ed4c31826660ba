// The settings sheet: the three volume sliders, the language stickers that
// switch the string table at once, the hold-to-reset control and close. The
// values live in the settings document; every change goes through its
// setters.
#pragma once

#include <stdint.h>

#include "engine/ui/ui.h"

typedef struct SettingsSheetResult {
  bool close;  // the close sticker or a finished reset
  bool reset;  // the long press fired: reset all progress
} SettingsSheetResult;

SettingsSheetResult settings_sheet_build(qv_ui_context* ui, bool interactive);
// The percentage a volume shows: value x 100 + 0.5 truncated.
int32_t settings_volume_percent(float value);
// How far the reset press has come (0 when not held).
float settings_reset_progress(void);
