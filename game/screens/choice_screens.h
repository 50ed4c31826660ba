// The choice event overlay and the choice journal, built inside the HUD's
// element tree: the offered choice with its two options, the resolve and the
// settled result, the journal's rows with every status, the detail of a
// focused row with changing a decision, and the final choice's confirmation.
// The event overlay sets the frame's diorama request (mode 0).
//
// Not here: the selection rules (choice_select.h), the choices themselves
// (gameplay commands 9 and 10 change them).
#pragma once

#include "engine/ui/ui.h"
#include "game/runtime/game_app.h"

typedef struct ChoiceScreensFrame {
  bool interactive;
  float dt;
  float time;
  bool full_play;  // the tutorial gate allows the choices
} ChoiceScreensFrame;

void choice_screens_build(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* frame);
// The top overlay's close button of the event overlay.
void choice_screens_build_close(qv_ui_context* ui, bool interactive);
// Opens the journal, focused on `choice` (0: none).
void choice_screens_open_journal(int32_t choice);
// The back key: closes the confirmation, else the journal, else the event
// overlay; false when none is shown.
bool choice_screens_back(void);
bool choice_screens_shown(void);
void choice_screens_reset(void);
