// The tram ladder modal: the tram's level on "t.trolley_level", a tier
// progress bar, the tram preview (the diorama in mode 1), three stat rows
// with the next level's values, the upgrade sticker with its refused flash,
// and closing by the scrim or the close sticker.
#pragma once

#include "engine/ui/ui.h"
#include "game/runtime/game_app.h"

typedef struct LadderModalFrame {
  bool interactive;
  float dt;
} LadderModalFrame;

// Sets the frame's diorama request (mode 1) and builds the modal; true when
// it asks to close.
bool ladder_modal_build(qv_ui_context* ui, GameApp* app, const LadderModalFrame* frame);
void ladder_modal_forget(void);

// The stat row values of a level (damage and speed added by the ladder, the
// coin bonus in percent).
typedef struct LadderStats {
  int32_t level, max_level;
  double damage, speed, coin_pct;
  double next_damage, next_speed, next_coin_pct;
  bool maxed;
  int32_t tier, tier_count;  // ten levels a tier
  float tier_progress;       // 0-1 inside the tier
} LadderStats;
LadderStats ladder_stats(int32_t level);
