// The welcome-back card: what the time away earned (game/systems/away.h),
// over the HUD when the game is loaded, with the time away, the coins and a
// button that takes them; the coins then fly from the button to the wallet
// counter. The card holds the input while it shows; its button, a click
// beside it and the back key all answer it the same way, by taking the
// coins (there is nothing to decline).
//
// Not here: the offer itself and the grant (the gameplay command does it).
#pragma once

#include <stdint.h>

#include "engine/ui/ui.h"

typedef struct AwayCardView {
  int64_t coins;    // 0: no card
  int32_t seconds;  // the time away the coins pay for
} AwayCardView;

typedef struct AwayCardFrame {
  bool interactive;
  float dt;
} AwayCardFrame;

// Builds the card while `view` offers coins; true on the frame it is
// answered (the caller then takes the coins and starts the flight).
bool away_card_build(qv_ui_context* ui, const AwayCardView* view, const AwayCardFrame* frame);
// Whether the card was built in the last interface frame.
bool away_card_shown(void);
// The back key answers the card: true when it was shown.
bool away_card_back(void);

// The time away as the card says it ("3 часа", "2 hours 15 minutes"), whole
// minutes, at least one; a text of the frame arena.
const char* away_time_text(int32_t seconds);

// The coins flying from the card's button (its last laid-out place) to the
// wallet point (tx, ty) once the coins are taken; `sticker` is the HUD's
// sticker width, which sizes them. Above the HUD, below the sheets.
void away_card_flight_start(qv_ui_context* ui);
void away_card_flight_build(qv_ui_context* ui, float tx, float ty, float sticker, float dt, int16_t z);
bool away_card_flight_running(void);
void away_card_reset(void);
