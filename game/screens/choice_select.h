// The choice overlay's selection state machine and the journal's row rules,
// without drawing: which side is under consideration, the pick that moves
// to resolving, the resolve animation, when a decision may still change, and
// every journal row's status from the gameplay view.
//
// States: idle (0), waiting for a pick (1), resolving (2). A pick of side 1
// or 2 is accepted only while waiting and only when it differs from the
// current side; it stores the side, resets the resolve timer and starts the
// resolve animation at 256 steps.
//
// Capacities: the ten choices of the campaign (1-9 and the final one, 10).
// Error policy: picks that do not apply report no change and change nothing.
#pragma once

#include <stdint.h>

#include "game/runtime/gameplay_runtime.h"

enum {
  CHOICE_SELECT_IDLE = 0,
  CHOICE_SELECT_WAITING = 1,
  CHOICE_SELECT_RESOLVING = 2,
};

enum { CHOICE_RESOLVE_STEPS = 256 };
#define CHOICE_RESOLVE_SECONDS 1.6f
#define CHOICE_REVEAL_SECONDS 0.35f

typedef struct ChoiceSelect {
  int32_t state;
  int32_t choice;  // 1-10, 0 when none
  int32_t side;    // 0 none, 1 left, 2 right
  int32_t hovered_side;
  float reveal_timer;
  float resolve_timer;
  int32_t resolve_steps;  // steps left of the resolve animation
} ChoiceSelect;

typedef struct ChoicePickResult {
  bool changed;
  bool had_side;  // a side had been chosen before (a switch, not a take)
} ChoicePickResult;

// Opens choice n with its current decision; waiting for a pick.
void choice_select_open(ChoiceSelect* s, int32_t choice, int32_t current_side);
void choice_select_close(ChoiceSelect* s);
ChoicePickResult choice_select_pick(ChoiceSelect* s, int32_t side);
// Advances the timers; resolving ends (idle, settled) after the resolve time.
void choice_select_step(ChoiceSelect* s, float dt);
// Back to waiting after "change the decision" (only from idle with a side).
bool choice_select_reopen(ChoiceSelect* s);
// Resolve progress 0-1 (the diorama's animation time): 1 once settled.
float choice_select_progress(const ChoiceSelect* s);
// The side under consideration: while waiting the hovered side, else the
// selected side, at least side 1.
int32_t choice_select_considered_side(const ChoiceSelect* s);
// The gameplay command a change dispatches: take (9) when no side was
// chosen, switch (10) when one was.
GameplayCommand choice_select_command(int32_t choice, int32_t side, bool had_side);

// >>journal
enum {
  JOURNAL_ROW_LOCKED = 0,        // rank not reached yet
  JOURNAL_ROW_QUEUED = 1,        // pending behind a lower choice
  JOURNAL_ROW_READY = 2,         // offered, waiting for a pick
  JOURNAL_ROW_CHOSEN_LEFT = 3,
  JOURNAL_ROW_CHOSEN_RIGHT = 4,
  JOURNAL_ROW_SEALED = 5,        // the final choice, decided
  JOURNAL_ROW_FINAL_LOCKED = 6,  // the final choice before its condition holds
};

int32_t journal_row_status(const GameplayView* view, int32_t choice);
// Whether a decided choice may switch sides (choices 1-9 only).
bool journal_may_change(const GameplayView* view, int32_t choice);
