// The choice event overlay and the choice journal, built inside the HUD's
// element tree: the offered choice with its two options, the resolve and the
// settled result, the journal's rows with every status, the detail of a
// focused row with changing a decision, the final choice's confirmation and
// the card that closes the campaign once an ending is reached. The event
// overlay sets the frame's diorama request (mode 0).
//
// The offered choice's card opens by itself whenever nothing else is shown
// and no sheet covers the game; a choice the player closed undecided waits
// (the rank call-out and the journal show it) until it is opened again.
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
  bool full_play;   // the tutorial gate allows the choices
  bool sheet_open;  // a modal sheet covers the game: nothing is shown, nothing opens
} ChoiceScreensFrame;

void choice_screens_build(qv_ui_context* ui, GameApp* app, const ChoiceScreensFrame* frame);
// The top overlay's close button of the event overlay.
void choice_screens_build_close(qv_ui_context* ui, bool interactive);
// Opens the journal, focused on `choice` (0: none).
void choice_screens_open_journal(int32_t choice);
// The back key, in this order: the ending's card, the final choice's
// confirmation, the event overlay (back to the journal row it was opened
// from), the journal; the sealed final choice shown after its confirmation
// takes the key and stays. False when none is shown.
bool choice_screens_back(void);
bool choice_screens_shown(void);
// The overlays shown, one bit each: the event card 1, the journal 2, the
// confirmation 4, the ending's card 8.
uint32_t choice_screens_open_set(void);
// Whether the offered choice waits undecided with no card of it shown (its
// card open beneath a sheet is not shown).
bool choice_screens_waiting(const GameplayView* view, bool sheet_open);
void choice_screens_reset(void);

// >>queries (tests)
int32_t choice_screens_event_choice(void);  // the event card's choice, 0 when none
int32_t choice_screens_journal_focus(void);
