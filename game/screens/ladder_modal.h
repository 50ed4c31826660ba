// The tram ladder modal: the tram's level on "t.trolley_level", its
// generation (mk1-mk6) as the tier with the progress inside it, the tram
// preview (the diorama in mode 1) above the six generations, three stat
// rows with the next level's values, the price with the coin beside the
// upgrade sticker and the refused flash, and closing by the scrim or the
// close sticker. Short layouts set the preview beside the rows.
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

// The stat rows of a level: what the tram deals a hit and how fast it runs
// with every upgrade as it is now, and with the ladder's next level; the
// coin bonus the ladder adds, in percent.
typedef struct LadderStats {
  int32_t level, max_level;
  double damage, speed, coin_pct;
  double next_damage, next_speed, next_coin_pct;
  bool maxed;
  int32_t tier, tier_count;  // the generation: mk1 ... mk6
  float tier_progress;       // 0-1 inside the generation
} LadderStats;
// `base_damage` and `base_speed` are the tram's damage a hit and speed in
// km/h without the ladder (every other upgrade counted).
LadderStats ladder_stats(int32_t level, double base_damage, double base_speed);
