// The upgrades panel: a modal sheet with the upgrade tree (59 cards with
// their statuses, lines from parents to children), the hover card, the
// detail card with its buy sticker and the refused-purchase flash, and the
// close sticker that the tutorial's first purchase hides.
//
// Not here: the statuses and effect values (upgrade_tree_model.h), opening
// and closing the screen (the navigator; the result asks for a close).
#pragma once

#include "engine/ui/ui.h"
#include "game/runtime/game_app.h"

typedef struct UpgradesPanelFrame {
  bool interactive;
  float dt;
  float time;
  int32_t tutorial_gate_mode;
} UpgradesPanelFrame;

// Builds the panel into the open UI frame; true when it asks to close.
bool upgrades_panel_build(qv_ui_context* ui, GameApp* app, const UpgradesPanelFrame* frame);
// Forgets hover, selection and the flash (the panel closed).
void upgrades_panel_forget(void);
