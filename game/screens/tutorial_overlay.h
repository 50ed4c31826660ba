// The tutorial overlay above the HUD: the card with the current beat's
// instruction (and, for the tie beat, the demonstration in the diorama's
// mode 2 with its cue), the spotlight's scrims and ring around the target,
// the lever stalk, the drag cue and the pressing hand.
//
// Not here: the tutorial's steps (the onboarding), the hand's timing and the
// spotlight's rectangles (tutorial_hand.h), the demonstration's script
// (game/diorama/diorama_demo.h).
#pragma once

#include "engine/ui/ui.h"
#include "game/runtime/game_app.h"
#include "game/screens/hud.h"

// Builds the overlay while the tutorial runs (steps 0-3); sets the diorama
// request for the demonstration.
void tutorial_overlay_build(qv_ui_context* ui, GameApp* app, const HudView* view, float dt);
void tutorial_overlay_reset(void);
